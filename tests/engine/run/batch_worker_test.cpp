#include "engine/run/batch_worker.h"

#include <FreeImage.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "engine/naming.h"
#include "engine/ops/drawing.h"
#include "engine/run/streamed.h"
#include "platform/files.h"
#include "support/test_support.h"

namespace tarnwick {
namespace {

// Several workers against one: the same files, names and results, reported
// in input order, whatever the interleaving.
class BatchWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Defaults(s, true, {}, 0);
    s.filenameMask = "%n%_%filename%_%width%.%ext%";
    run.outputExtension = "tga";
    run.outputFormatId = FIF_TARGA;
    run.autoDepth = true;
    run.runNumber = 1;
    run.counter = 1;
    for (int i = 0; i < 14; ++i) {
      const std::string name = "f" + std::to_string(10 + i) + (i % 5 == 3 ? "_bad.jpg" : ".jpg");
      if (i % 5 == 3)
        test::WriteFile(in / name, "broken");
      else
        test::MakeJpeg(in / name, 20 + i, 10 + i);
      inputs[in / name] = InputEntry{1, {}};
    }
  }

  struct Seen {
    std::vector<int32_t> order;
    std::vector<std::string> lines;
  };

  Seen Run(const std::string& folder, int jobs, int stopAfter = -1) {
    RunContext r = run;
    r.outputFolder = folder;
    Progress progress;
    progress.Start();
    BatchCounts counts;
    Seen seen;
    RunBatch(s, r, inputs, progress, counts, BatchSetup{jobs, false}, [&](const FileResult& f) {
      seen.order.push_back(f.index);
      seen.lines.push_back(f.inputPath.substr(in.path().size()) + " " +
                           f.outputPath.substr(std::min(f.outputPath.size(), folder.size())) + " " +
                           (f.ok ? "ok" : ReasonText(f.reason)));
      if (static_cast<int>(seen.order.size()) == stopAfter) progress.RequestStop();
    });
    EXPECT_EQ(counts.done.load(), static_cast<int32_t>(seen.order.size()));
    EXPECT_EQ(counts.converted.load() + counts.failed.load(), counts.done.load());
    EXPECT_EQ(r.counter, 1 + counts.converted.load());
    std::lock_guard<std::mutex> guard(progress.lock);
    EXPECT_EQ(progress.convertedCount, counts.converted.load());
    return seen;
  }

  test::TempDir in, out1, out4, outStop;
  Settings s;
  RunContext run;
  InputSet inputs;
};

TEST_F(BatchWorkerTest, OneWorkerAndFourAgree) {
  const Seen one = Run(out1.path(), 1);
  const Seen four = Run(out4.path(), 4);
  ASSERT_EQ(one.order.size(), 14u);
  for (size_t i = 0; i < one.order.size(); ++i) EXPECT_EQ(four.order[i], static_cast<int32_t>(i + 1));
  EXPECT_EQ(one.lines, four.lines);
  EXPECT_EQ(one.lines[0], "f10.jpg 00001_f10_20.tga ok");
  // A failed file shows the name before it and does not move the counter.
  EXPECT_EQ(one.lines[3], "f13_bad.jpg 00003_f12_22.tga not a JPEG or damaged");
  EXPECT_EQ(one.lines[4], "f14.jpg 00004_f14_24.tga ok");
  const auto names = test::ListFolder(out1.path());
  EXPECT_EQ(names.size(), 11u);
  EXPECT_EQ(names, test::ListFolder(out4.path()));
  for (const std::string& name : names) EXPECT_EQ(test::ReadFile(out1 / name), test::ReadFile(out4 / name)) << name;
}

// Files whose steps work on rows are streamed, ahead of their turn or in
// it, never held whole: the same names, lines and bytes as the whole-bitmap
// path with one worker, whatever the number of workers, with the counter,
// subfolders still to be made and outputs that exist already.
TEST_F(BatchWorkerTest, StreamedFilesMatchTheWholeBitmapPath) {
  struct Case {
    const char* mask;
    bool subfolders;
    bool skipExisting;
    bool resize;
    int again = 0;  // files written once more in their turn, into another folder
    bool frame = false;
  };
  const Case cases[] = {
      {"%n%_%filename%_%width%.%ext%", false, false, false},
      {"%n%_%filename%.%ext%", true, false, true},
      {"%filename%_%width%.%ext%", false, true, false},
      {"%n%_%filename%.%ext%", true, true, false},
      // Folders named by the counter, there already: after a failed file
      // each later file's folder is another than the one guessed ahead.
      {"n%n%/%filename%.%ext%", false, false, false, 8},
      // A frame is drawn over the rows by every worker at once.
      {"%n%_%filename%_%width%.%ext%", true, false, true, 0, true},
  };
  const char* const subfolders[] = {"", "one/", "two/deeper/"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + (c.subfolders ? " subfolders" : "") + (c.skipExisting ? " skip" : "") +
                 (c.frame ? " frame" : ""));
    s.filenameMask = c.mask;
    s.keepSubfolders = c.subfolders ? 1 : 0;
    s.doImageResize = c.resize ? 1 : 0;
    s.imageWidth = s.imageHeight = 16;  // narrower than every file: resized while decoding
    s.doFrame = c.frame ? 1 : 0;
    s.solidLeft = s.solidTop = 2;
    s.solidRight = s.solidBottom = 3;
    s.solidLeftColor = "FF8000";
    s.solidOpacity = 160;
    if (c.frame) {
      run.drawing = AcquireDrawingLayer();
      ASSERT_NE(run.drawing, nullptr) << "libtarnwick_qt.so beside the test";
    }
    InputSet set = inputs;
    int i = 0;
    for (auto& entry : set) entry.second.subfolder = c.subfolders ? subfolders[i++ % 3] : "";
    std::vector<std::vector<std::string>> lines, trees;
    std::vector<test::TempDir> folders(3);
    for (int pass = 0; pass < 3; ++pass) {
      const int jobs = pass == 2 ? 4 : 1;
      UseStreamedPath(pass != 0);
      if (c.mask[0] == 'n')
        for (int n = 1; n <= 14; ++n) std::filesystem::create_directory(folders[pass] / ("n" + FiveDigits(n)));
      // Outputs of an earlier run, kept under --skip-existing.
      if (c.skipExisting) {
        test::WriteFile(folders[pass] / "f11_21.tga", "earlier");
        test::WriteFile(folders[pass] / "00004_f16.tga", "earlier");
      }
      RunContext r = run;
      r.outputFolder = folders[pass].path();
      Progress progress;
      progress.Start();
      BatchCounts counts;
      const uint64_t streamedBefore = StreamedConversions();
      std::vector<std::string> seen;
      BatchSetup setup{jobs, c.skipExisting};
      RunBatch(s, r, set, progress, counts, setup, [&](const FileResult& f) {
        seen.push_back(std::to_string(f.index) + " " +
                       f.outputPath.substr(std::min(f.outputPath.size(), r.outputFolder.size())) + " " +
                       (f.ok        ? "ok"
                        : f.skipped ? "skipped"
                                    : ReasonText(f.reason)) +
                       (f.named ? " named" : ""));
      });
      // Every converted file was streamed (some twice), none on the
      // whole-bitmap path.
      EXPECT_EQ(StreamedConversions() - streamedBefore,
                pass == 0 ? 0u : static_cast<uint64_t>(counts.converted.load() + c.again))
          << "jobs " << jobs;
      EXPECT_GE(counts.converted.load(), 8);
      EXPECT_EQ(counts.failed.load(), 3);  // the broken files among them
      lines.push_back(seen);
      trees.push_back(test::ListTree(folders[pass].path()));
    }
    UseStreamedPath(true);
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_EQ(lines[0], lines[2]);
    ASSERT_EQ(trees[0], trees[1]);
    ASSERT_EQ(trees[0], trees[2]);
    for (const std::string& name : trees[0]) {
      const std::string whole = test::ReadFile(folders[0] / name);
      EXPECT_TRUE(test::ReadFile(folders[1] / name) == whole) << name;
      EXPECT_TRUE(test::ReadFile(folders[2] / name) == whole) << name;
    }
    // No temporary file is left beside the outputs.
    for (const auto& tree : trees)
      for (const std::string& name : tree) EXPECT_TRUE(name[0] != '.' && name.find("/.") == std::string::npos) << name;
    if (c.skipExisting) {
      EXPECT_EQ(test::ReadFile(folders[2] / "f11_21.tga"), "earlier");
      EXPECT_EQ(test::ReadFile(folders[2] / "00004_f16.tga"), "earlier");
    }
  }
}

// "%rnd%" is drawn in each file's turn: files written ahead under another
// name are committed under theirs, with the bytes of the whole bitmap.
TEST_F(BatchWorkerTest, RandomNamesOfStreamedFilesAreGivenInTheTurn) {
  s.filenameMask = "%filename%.%ext%";
  UseStreamedPath(false);
  Run(out1.path(), 1);
  UseStreamedPath(true);
  s.filenameMask = "%rnd%_%filename%.%ext%";
  const uint64_t before = StreamedConversions();
  const Seen four = Run(out4.path(), 4);
  EXPECT_EQ(StreamedConversions() - before, 11u);
  const auto whole = test::ListFolder(out1.path());
  const auto named = test::ListFolder(out4.path());
  ASSERT_EQ(whole.size(), 11u);
  ASSERT_EQ(named.size(), 11u);
  for (size_t i = 0; i < named.size(); ++i) {
    // Five digits, then the name of one worker's file.
    ASSERT_EQ(named[i][5], '_') << named[i];
    const std::string name = named[i].substr(6);
    EXPECT_TRUE(test::ReadFile(out4 / named[i]) == test::ReadFile(out1 / name)) << named[i];
  }
  // Each line names the file's own output, drawn in its turn.
  for (const std::string& line : four.lines)
    if (line.ends_with(" ok")) {
      const size_t from = line.find(' ') + 1;
      EXPECT_NE(std::find(named.begin(), named.end(), line.substr(from, line.rfind(' ') - from)), named.end()) << line;
    }
}

// A disk that fills while the files are brought to it: each file says so
// in its turn, on either path, and no file, whole or partial, is left.
TEST_F(BatchWorkerTest, AFullDiskFailsEachFileInItsTurn) {
  FileSystemCalls().fsync = [](int) { return errno = ENOSPC, -1; };
  UseStreamedPath(false);
  const Seen whole = Run(out1.path(), 1);
  UseStreamedPath(true);
  const uint64_t before = StreamedConversions();
  const Seen four = Run(out4.path(), 4);
  const uint64_t streamed = StreamedConversions() - before;
  RestoreSystemCalls();
  EXPECT_EQ(streamed, 11u);
  EXPECT_EQ(whole.lines, four.lines);
  ASSERT_EQ(four.lines.size(), 14u);
  EXPECT_EQ(four.lines[0], "f10.jpg 00001_f10_20.tga disk full");
  EXPECT_EQ(test::ListFolder(out1.path()), std::vector<std::string>{});
  EXPECT_EQ(test::ListFolder(out4.path()), std::vector<std::string>{});
}

TEST_F(BatchWorkerTest, StopFinishesWhatWasBegunInOrder) {
  const Seen stopped = Run(outStop.path(), 3, 2);
  // No file after those already taken: a short prefix, in order, each
  // settled once.
  ASSERT_GE(stopped.order.size(), 2u);
  EXPECT_LE(stopped.order.size(), 5u);
  for (size_t i = 0; i < stopped.order.size(); ++i) EXPECT_EQ(stopped.order[i], static_cast<int32_t>(i + 1));
}

// The stop question shuts the pause gate: an answer given meanwhile takes
// effect before any worker begins a file.
TEST_F(BatchWorkerTest, StopAnsweredWhilePausedBeginsNoFile) {
  RunContext r = run;
  r.outputFolder = out4.path();
  Progress progress;
  progress.Start();
  progress.gate.Pause();
  BatchCounts counts;
  std::thread batch([&] { RunBatch(s, r, inputs, progress, counts, BatchSetup{4, false}, {}); });
  progress.RequestStop();
  progress.gate.Resume();
  batch.join();
  EXPECT_EQ(counts.done.load(), 0);
  EXPECT_EQ(test::ListFolder(out4.path()), std::vector<std::string>{});
  std::lock_guard<std::mutex> guard(progress.lock);
  EXPECT_EQ(progress.currentIndex, 0);
}

TEST_F(BatchWorkerTest, UnderSkipExistingAnotherRunsOutputIsKept) {
  // Another run commits each name just before this one does: first with
  // other bytes, then with the very bytes this run made.
  static int commits = 0;
  commits = 0;
  FileSystemCalls().renameat2 = [](int from, const char* temp, int to, const char* name, unsigned flags) {
    const int theirs = openat(to, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const int mine = openat(from, temp, O_RDONLY | O_CLOEXEC);
    if (commits++ == 0) {
      EXPECT_EQ(write(theirs, "other run", 9), 9);
    } else {
      char buffer[1 << 16];
      for (ssize_t n; (n = read(mine, buffer, sizeof buffer)) > 0;) EXPECT_EQ(write(theirs, buffer, n), n);
    }
    close(mine);
    close(theirs);
    return static_cast<int>(syscall(SYS_renameat2, from, temp, to, name, flags));
  };
  InputSet two;
  for (const char* name : {"a.jpg", "b.jpg"}) two[test::MakeJpeg(in / name, 30, 20)] = InputEntry{1, {}};
  s.filenameMask = "";
  RunContext r = run;
  r.outputFolder = out1.path();
  Progress progress;
  progress.Start();
  BatchCounts counts;
  std::vector<std::string> results;
  RunBatch(s, r, two, progress, counts, BatchSetup{1, true}, [&](const FileResult& f) {
    results.push_back(f.outputPath.substr(out1.path().size()) + " " +
                      (f.ok        ? "ok"
                       : f.skipped ? "skipped"
                                   : ReasonText(f.reason)));
  });
  RestoreSystemCalls();
  EXPECT_EQ(results, (std::vector<std::string>{"a.tga output name taken by another run", "b.tga skipped"}));
  EXPECT_EQ(counts.failed.load(), 1);
  EXPECT_EQ(counts.skipped.load(), 1);
  EXPECT_EQ(counts.converted.load(), 0);
  EXPECT_EQ(test::ReadFile(out1 / "a.tga"), "other run");
  EXPECT_EQ(test::ReadFile(out1 / "b.tga").size(), 18u + 30 * 20 * 3 + 26);
  EXPECT_EQ(test::ListFolder(out1.path()), (std::vector<std::string>{"a.tga", "b.tga"}));
}

TEST_F(BatchWorkerTest, OutOfMemoryInAResultFailsNoThreadAndKeepsTheOrder) {
  // The printing of a result runs out of memory, once on each side of the
  // files the calling thread may work: nothing may escape a worker, and
  // the files after it still come in order.
  for (const int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    test::TempDir folder;
    RunContext r = run;
    r.outputFolder = folder.path();
    Progress progress;
    progress.Start();
    BatchCounts counts;
    std::vector<int32_t> order;
    RunBatch(s, r, inputs, progress, counts, BatchSetup{jobs, false}, [&](const FileResult& f) {
      if (f.index == 2 || f.index == 9) throw std::bad_alloc();
      order.push_back(f.index);
    });
    std::vector<int32_t> expected;
    for (int32_t i = 1; i <= 14; ++i)
      if (i != 2 && i != 9) expected.push_back(i);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(counts.done.load(), 14);
    // The files whose lines were lost were saved all the same.
    EXPECT_EQ(counts.converted.load(), 11);
    EXPECT_EQ(test::ListFolder(folder.path()).size(), 11u);
  }
}

// A frame and a text watermark drawn by four workers at once: the same
// bytes as one worker (and, under the thread sanitizer, no race in the
// shared drawing layer).
TEST_F(BatchWorkerTest, FourWorkersDrawFramesAndTextAsOne) {
  s.doFrame = 1;
  s.solidLeft = s.solidTop = s.solidRight = s.solidBottom = 3;
  s.doWatermark = 1;
  s.textXOffset = s.textYOffset = 0;  // room on the smallest file
  s.text = "T%n%";                    // counts the files saved before
  s.font = "Arial";
  s.fontSize = 5;
  s.textAntialiasing = 1;
  s.backOpacity = 128;
  run.drawing = AcquireDrawingLayer();
  ASSERT_NE(run.drawing, nullptr) << "libtarnwick_qt.so beside the test";
  ASSERT_TRUE(LoadWatermarkFont(s, run));
  const Seen one = Run(out1.path(), 1);
  const Seen four = Run(out4.path(), 4);
  // The one-file worker, file after file, is the reference.
  test::TempDir plain;
  {
    RunContext r = run;
    r.outputFolder = plain.path();
    Progress progress;
    progress.Start();
    WorkerMain(s, r, inputs, progress);
  }
  run.drawing->ReleaseFont();
  EXPECT_EQ(one.lines, four.lines);
  const auto names = test::ListFolder(out1.path());
  ASSERT_EQ(names.size(), 11u) << testing::PrintToString(one.lines);
  EXPECT_EQ(names, test::ListFolder(out4.path()));
  EXPECT_EQ(names, test::ListFolder(plain.path()));
  for (const std::string& name : names) {
    EXPECT_TRUE(test::ReadFile(out1 / name) == test::ReadFile(plain / name)) << name;
    EXPECT_TRUE(test::ReadFile(out4 / name) == test::ReadFile(plain / name)) << name;
  }
  // The drawing is there: every file differs from its undrawn conversion.
  s.doFrame = s.doWatermark = 0;
  test::TempDir undrawn;
  Run(undrawn.path(), 1);
  for (const std::string& name : names) EXPECT_FALSE(test::ReadFile(out1 / name) == test::ReadFile(undrawn / name));
}

}  // namespace
}  // namespace tarnwick
