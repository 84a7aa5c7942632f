// The share of a batch that one of many runs takes: reading "K/N", which
// files it keeps, and the "%n%" each of them gets.
#include "engine/run/shard.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <set>

#include "engine/run/batch_worker.h"
#include "support/test_support.h"

namespace tarnwick {
namespace {

TEST(ShardTest, ReadsTwoNumbersWithTheFirstBelowTheSecond) {
  const struct {
    const char* text;
    bool ok;
    int32_t index, count;
  } cases[] = {
      {"0/1", true, 0, 1},     {"3/4", true, 3, 4},
      {" 2/10 ", true, 2, 10}, {"0/2147483647", true, 0, 2147483647},
      {"4/4", false, 0, 0},    {"5/4", false, 0, 0},
      {"0/0", false, 0, 0},    {"-1/4", false, 0, 0},
      {"+1/4", false, 0, 0},   {"1 /4", false, 0, 0},
      {"1/ 4", false, 0, 0},   {"1/4x", false, 0, 0},
      {"1", false, 0, 0},      {"1/2/3", false, 0, 0},
      {"/4", false, 0, 0},     {"1/", false, 0, 0},
      {"", false, 0, 0},       {"0/4294967296", false, 0, 0},
      {"a/b", false, 0, 0},    {"1.0/4", false, 0, 0},
  };
  for (const auto& c : cases) {
    Shard shard{7, 9};
    EXPECT_EQ(ParseShard(c.text, shard), c.ok) << c.text;
    EXPECT_EQ(shard.index, c.ok ? c.index : 7) << c.text;
    EXPECT_EQ(shard.count, c.ok ? c.count : 9) << c.text;
  }
}

InputSet SetOf(int files) {
  InputSet set;
  // Names whose path order differs from their creation order.
  for (int i = 0; i < files; ++i) set.emplace("/in/" + std::to_string(i * 7 % files) + ".jpg", InputEntry{1, ""});
  return set;
}

std::vector<std::string> Keys(const InputSet& set) {
  std::vector<std::string> keys;
  for (const auto& [key, entry] : set) keys.push_back(key);
  return keys;
}

TEST(ShardTest, SharesSplitThePathOrderWithoutGapsOrOverlaps) {
  const InputSet whole = SetOf(10);
  const std::vector<std::string> order = Keys(whole);  // "/in/0.jpg", "/in/1.jpg", "/in/2.jpg" ... by path
  for (int32_t count : {1, 2, 3, 4, 10, 11, 25}) {
    std::set<std::string> seen;
    for (int32_t index = 0; index < count; ++index) {
      InputSet share = whole;
      KeepShard(Shard{index, count}, share);
      std::vector<std::string> expected;
      for (size_t p = static_cast<size_t>(index); p < order.size(); p += static_cast<size_t>(count))
        expected.push_back(order[p]);
      EXPECT_EQ(Keys(share), expected) << index << "/" << count;
      // More shares than files: the shares past the last file are empty.
      if (index >= 10) {
        EXPECT_TRUE(share.empty()) << index << "/" << count;
      }
      for (const std::string& key : Keys(share)) EXPECT_TRUE(seen.insert(key).second) << key << " twice";
    }
    EXPECT_EQ(seen.size(), order.size()) << count;
  }
  InputSet empty;
  KeepShard(Shard{1, 3}, empty);
  EXPECT_TRUE(empty.empty());
  InputSet notShared = whole;
  KeepShard(Shard{}, notShared);
  EXPECT_EQ(notShared.size(), whole.size());
}

TEST(ShardTest, CounterIsThePlaceInTheWholeSet) {
  // Share 2 of 4 holds the whole set's places 2, 6, 10 (from 0): with the
  // counter starting at 1 they are numbered 3, 7, 11.
  EXPECT_EQ(ShardCounter(Shard{2, 4}, 1, 1), 3);
  EXPECT_EQ(ShardCounter(Shard{2, 4}, 1, 2), 7);
  EXPECT_EQ(ShardCounter(Shard{2, 4}, 1, 3), 11);
  EXPECT_EQ(ShardCounter(Shard{0, 1}, 1, 5), 5);
  EXPECT_EQ(ShardCounter(Shard{}, 1, 5), 5);
  EXPECT_EQ(ShardCounter(Shard{3, 2000000000}, 1, 3), 2147483647);  // held, never wrapped
}

// Four workers over one share, in this process (so that the thread
// checker sees them): the names of the whole batch, the failed file's
// number unused, and a dry run that names everything and writes nothing.
TEST(ShardTest, WorkersNameAShareAsTheWholeBatch) {
  test::TempDir in, out;
  Settings s;
  Defaults(s, true, {}, 0);
  s.filenameMask = "%n%_%filename%.%ext%";
  RunContext run;
  run.outputExtension = "tga";
  run.outputFormatId = FIF_TARGA;
  run.autoDepth = true;
  run.outputFolder = out.path();
  InputSet whole;
  for (int i = 0; i < 12; ++i) {
    const std::string path = in / ("f" + std::to_string(10 + i) + ".jpg");
    if (i == 4)
      test::WriteFile(path, "broken");
    else
      test::MakeJpeg(path, 16 + i, 12);
    whole[path] = InputEntry{1, {}};
  }
  InputSet share = whole;
  KeepShard(Shard{1, 3}, share);  // places 1, 4, 7, 10: f11, f14 (broken), f17, f20
  for (const bool dryRun : {true, false}) {
    RunContext r = run;
    Progress progress;
    progress.Start();
    BatchCounts counts;
    std::vector<std::string> seen;
    RunBatch(s, r, share, progress, counts, BatchSetup{4, false, Shard{1, 3}, dryRun}, [&](const FileResult& f) {
      seen.push_back(f.inputPath.substr(in.path().size()) + " " +
                     (f.named ? f.outputPath.substr(out.path().size()) : "-") + " " +
                     (f.ok ? "ok" : ReasonText(f.reason)));
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"f11.jpg 00002_f11.tga ok", "f14.jpg - not a JPEG or damaged",
                                              "f17.jpg 00008_f17.tga ok", "f20.jpg 00011_f20.tga ok"}))
        << dryRun;
    EXPECT_EQ(counts.converted.load(), 3);
    const std::vector<std::string> written{"00002_f11.tga", "00008_f17.tga", "00011_f20.tga"};
    EXPECT_EQ(test::ListFolder(out.path()), dryRun ? std::vector<std::string>{} : written);
  }
}

}  // namespace
}  // namespace tarnwick
