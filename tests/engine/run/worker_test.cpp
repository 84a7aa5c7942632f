#include "engine/run/worker.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/run/streamed.h"
#include "support/fixtures.h"

namespace tarnwick {
namespace {

// The worker on a thread of its own while this thread watches the shared
// progress values under their lock, as the console run and the progress
// dialog do. Nothing here waits for a time: the watcher polls until it has
// seen what it needs, and the results do not depend on how the threads
// interleave.
class WorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Defaults(s, true, {}, 0);
    test::PrepareTargaRun(run, dir.path());
  }

  enum class Stop { Never, BeforeStart, OnceStarted };

  struct Seen {
    int32_t index = 0;
    std::string path;
    int32_t converted = 0;
  };

  // Runs the worker over inputs (in their order). OnceStarted asks for the
  // stop while the first file is under way: from its result, before the
  // worker looks at the running flag again.
  Seen RunWorker(const std::vector<std::string>& files, Stop stop) {
    InputSet inputs;
    for (const std::string& file : files) inputs[file] = InputEntry{1, {}};
    Progress progress;
    progress.Start();
    if (stop == Stop::BeforeStart) progress.RequestStop();
    const FileResultCallback onResult = [&](const FileResult& r) {
      if (stop == Stop::OnceStarted && r.index == 1) progress.RequestStop();
    };
    std::atomic<bool> done{false};
    std::thread worker([&] {
      WorkerMain(s, run, inputs, progress, onResult);
      done.store(true);
    });
    for (bool last = false; !last; std::this_thread::yield()) {
      last = done.load();
      std::lock_guard<std::mutex> guard(progress.lock);
      // The index moves from 0 to the last file, with the path set alongside.
      const int32_t index = progress.currentIndex;
      EXPECT_TRUE(index >= 0 && index <= static_cast<int32_t>(files.size())) << index;
      EXPECT_EQ(progress.currentPath, index == 0 ? "" : files[static_cast<size_t>(index - 1)]);
    }
    worker.join();
    std::lock_guard<std::mutex> guard(progress.lock);
    return {progress.currentIndex, progress.currentPath, progress.convertedCount};
  }

  test::TempDir dir;
  Settings s;
  RunContext run;
};

TEST_F(WorkerTest, ProgressAndStopRequests) {
  test::MakeJpeg(dir / "good.jpg", 640, 480);
  test::MakeJpeg(dir / "more.jpg", 640, 480);
  test::WriteFile(dir / "bad.jpg", std::string(300, 'x'));
  using Names = std::vector<std::string>;
  const struct {
    Names inputs;
    Stop stop;
    int32_t index;      // the current index once the worker has ended
    int32_t converted;  // the converted count it leaves
    Names written;      // the outputs that exist
  } cases[] = {
      {{"good.jpg"}, Stop::Never, 1, 1, {"good.tga"}},
      {{"bad.jpg"}, Stop::Never, 1, 0, {}},
      {{"good.jpg", "more.jpg"}, Stop::Never, 2, 2, {"good.tga", "more.tga"}},
      // A stop before the start: no file is begun.
      {{"good.jpg", "more.jpg"}, Stop::BeforeStart, 0, 0, {}},
      // A stop once the first file is under way: it is finished and
      // counted, and no other begins.
      {{"good.jpg", "more.jpg"}, Stop::OnceStarted, 1, 1, {"good.tga"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inputs.back() + " stop " + std::to_string(static_cast<int>(c.stop)));
    Names inputs;
    for (const std::string& name : c.inputs) inputs.push_back(dir / name);
    for (const char* output : {"good.tga", "more.tga", "bad.tga"}) std::remove((dir / output).c_str());
    run.outputPath.clear();
    run.counter = 1;
    const Seen seen = RunWorker(inputs, c.stop);
    EXPECT_EQ(seen.index, c.index);
    EXPECT_EQ(seen.path, c.index == 0 ? "" : inputs[static_cast<size_t>(c.index - 1)]);
    EXPECT_EQ(seen.converted, c.converted);
    Names written;
    for (const std::string& name : test::ListFolder(dir.path()))
      if (name.size() > 4 && name.substr(name.size() - 4) == ".tga") written.push_back(name);
    EXPECT_EQ(written, c.written);
    // Only a saved file moves the counter on.
    EXPECT_EQ(run.counter, 1 + c.converted);
    for (const std::string& name : written) {
      FIBITMAP* back = FreeImage_Load(FIF_TARGA, (dir / name).c_str(), 0);
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(FreeImage_GetWidth(back), 640u);
      EXPECT_EQ(FreeImage_GetHeight(back), 480u);
      FreeImage_Unload(back);
    }
    if (!written.empty()) EXPECT_EQ(run.outputPath, dir / written.back());
  }
}

// A plain file takes the streamed path, one loop for every face, and its
// bytes are those of the whole bitmap.
TEST_F(WorkerTest, PlainFileStreamsTheWholeBitmapsBytes) {
  const std::string input = test::MakeJpeg(dir / "plain.jpg", 333, 211);
  InputSet inputs;
  inputs[input] = InputEntry{1, {}};
  std::string bytes[2];
  for (const bool streamed : {false, true}) {
    UseStreamedPath(streamed);
    const uint64_t before = StreamedConversions();
    Progress progress;
    progress.Start();
    std::vector<std::string> lines;
    WorkerMain(s, run, inputs, progress,
               [&](const FileResult& r) { lines.push_back(r.outputPath + (r.ok ? " ok" : " failed")); });
    UseStreamedPath(true);
    EXPECT_EQ(StreamedConversions() - before, streamed ? 1u : 0u);
    EXPECT_EQ(lines, std::vector<std::string>{dir / "plain.tga ok"});
    bytes[streamed] = test::ReadFile(dir / "plain.tga");
    std::remove((dir / "plain.tga").c_str());
  }
  EXPECT_EQ(bytes[0].size(), 18u + 333u * 211u * 3u + 26u);
  EXPECT_TRUE(bytes[0] == bytes[1]);
}

// The stop question holds the worker at a safe point; a Yes given while it
// waits takes effect before any file begins.
TEST_F(WorkerTest, StopAnsweredWhilePausedBeginsNoFile) {
  const std::string input = test::MakeJpeg(dir / "held.jpg", 320, 240);
  InputSet inputs;
  inputs[input] = InputEntry{1, {}};
  Progress progress;
  progress.Start();
  progress.gate.Pause();
  std::thread worker([&] { WorkerMain(s, run, inputs, progress); });
  progress.RequestStop();
  progress.gate.Resume();
  worker.join();
  std::lock_guard<std::mutex> guard(progress.lock);
  EXPECT_EQ(progress.currentIndex, 0);
  EXPECT_EQ(progress.convertedCount, 0);
  EXPECT_FALSE(test::Exists(dir / "held.tga"));
  EXPECT_EQ(run.pauseGate, nullptr);
}

}  // namespace
}  // namespace tarnwick
