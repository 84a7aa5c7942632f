#include "engine/batch_worker.h"

#include <FreeImage.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <new>
#include <string>
#include <thread>
#include <vector>

#include "engine/drawing.h"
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
