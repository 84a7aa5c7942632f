// One batch over many runs, with the built executable on real folder
// trees: shares that together make the one-run batch, its report, list
// entries that keep their folders, NUL-separated lists and dry runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <regex>

#include "platform/instance_lock.h"
#include "support/test_support.h"

namespace tarnwick {
namespace {

using namespace test;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

class ShardRunTest : public ::testing::Test {
 protected:
  std::string Jpeg(const std::string& name, int w = 40, int h = 30) { return test::MakeJpeg(dir / name, w, h); }
  std::string Folder(const std::string& name) {
    fs::create_directories(dir / name);
    return dir / name;
  }
  // The lines of a report without the time spent, with the output folder
  // named OUT, in path order.
  static Names Comparable(const std::string& report, const std::string& outFolder) {
    Names lines;
    for (std::string line : Lines(report)) {
      line = std::regex_replace(line, std::regex(R"("milliseconds":[0-9]+,)"), "");
      for (size_t at; (at = line.find(outFolder)) != std::string::npos;) line.replace(at, outFolder.size(), "OUT/");
      lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  test::TempDir dir;
  const std::string in = dir / "in/";
};

TEST_F(ShardRunTest, SharesTogetherMakeTheOneRunBatch) {
  for (int i = 0; i < 11; ++i)
    Jpeg("in/" + std::string(i % 3 == 0 ? "sub/" : "") + "p" + std::to_string(i) + ".jpg", 40 + i * 5, 30 + i);
  const std::vector<std::string> common{
      "-q", "--input-folder=" + in, "--recursive", "--filename-mask=%n%_%filename%.%ext%", "--width=50", "--height=50"};
  const auto run = [&](const std::string& out, std::vector<std::string> extra) {
    std::vector<std::string> args = common;
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"-o", out});
    return RunTarnwick(args, dir.path());
  };
  const std::string one = Folder("one/"), shared = Folder("shared/");
  const auto whole = run(one, {"--report=whole.jsonl"});
  ASSERT_EQ(whole.exitCode, 0) << whole.out;
  ASSERT_EQ(ListTree(one).size(), 11u);
  std::string merged;
  // Four shares, one of them run twice: the second time, with
  // --skip-existing, it finds its files done.
  for (const std::string k : {"0", "1", "2", "3"}) {
    const auto share = run(shared, {"--shard=" + k + "/4", "--report=r" + k + ".jsonl"});
    EXPECT_EQ(share.exitCode, 0) << share.out;
    merged += ReadFile(dir / ("r" + k + ".jsonl"));
  }
  EXPECT_EQ(ListTree(shared), ListTree(one));
  for (const std::string& name : ListTree(one)) EXPECT_EQ(ReadFile(shared + name), ReadFile(one + name)) << name;
  // "%n%" is each file's place in the whole set: sub/p0, sub/p3 ... come
  // after p1, p10, p2 in path order.
  EXPECT_EQ(ListTree(one),
            (Names{"00001_p1.tga", "00002_p10.tga", "00003_p2.tga", "00004_p4.tga", "00005_p5.tga", "00006_p7.tga",
                   "00007_p8.tga", "sub/00008_p0.tga", "sub/00009_p3.tga", "sub/00010_p6.tga", "sub/00011_p9.tga"}));
  EXPECT_EQ(Comparable(merged, shared), Comparable(ReadFile(dir / "whole.jsonl"), one));
  const Names wholeLines = Lines(ReadFile(dir / "whole.jsonl"));
  ASSERT_EQ(wholeLines.size(), 11u);
  EXPECT_TRUE(std::regex_match(wholeLines[0], std::regex("\\{\"input\":\"" + in + "p1.jpg\",\"output\":\"" + one +
                                                         "00001_p1.tga\",\"result\":\"converted\",\"reason\":null,"
                                                         "\"size\":" +
                                                         std::to_string(fs::file_size(one + "00001_p1.tga")) +
                                                         ",\"milliseconds\":[0-9]+,\"damaged\":false\\}")))
      << wholeLines[0];

  const auto again = run(shared, {"--shard=2/4", "--skip-existing", "--report=-"});
  EXPECT_EQ(again.exitCode, 0);
  const Names skipped = Lines(again.out);
  ASSERT_EQ(skipped.size(), 3u) << again.out;  // places 2, 6, 10
  for (const std::string& line : skipped) EXPECT_NE(line.find("\"result\":\"skipped\""), std::string::npos) << line;

  // More shares than files: the last shares are empty, and done.
  const std::string spare = Folder("spare/");
  const auto empty =
      RunTarnwick({"--input-folder=" + in, "--shard=20/25", "--report=empty.jsonl", "-o", spare}, dir.path());
  EXPECT_EQ(empty.exitCode, 0);
  EXPECT_NE(empty.out.find("Import complete, new files added: 0\n"), std::string::npos) << empty.out;
  EXPECT_EQ(empty.out.find("Conversion stopped"), std::string::npos) << empty.out;
  EXPECT_EQ(ReadFile(dir / "empty.jsonl"), "");
  EXPECT_TRUE(ListTree(spare).empty());
  // One share is the whole batch.
  const auto single = run(spare, {"--shard=0/1"});
  EXPECT_EQ(single.exitCode, 0);
  EXPECT_EQ(ListTree(spare), ListTree(one));
}

TEST_F(ShardRunTest, AFailedFileKeepsItsNumberInAShare) {
  for (const char* name : {"a.jpg", "c.jpg", "d.jpg"}) Jpeg(std::string("in/") + name);
  WriteFile(in + "b.jpg", "not a picture");
  const std::string one = Folder("one/"), shared = Folder("shared/");
  const std::vector<std::string> mask{"-q", "--input-folder=" + in, "--filename-mask=%n%_%filename%.%ext%", "-o"};
  auto args = mask;
  args.push_back(one);
  EXPECT_EQ(RunTarnwick(args).exitCode, 1);
  // One run: the failed file takes no number.
  EXPECT_EQ(ListTree(one), (Names{"00001_a.tga", "00002_c.tga", "00003_d.tga"}));
  for (const char* share : {"--shard=0/2", "--shard=1/2"}) {
    args = mask;
    args.insert(args.end(), {shared, share});
    RunTarnwick(args);
  }
  // Shares: every file has its place, the failed one too.
  EXPECT_EQ(ListTree(shared), (Names{"00001_a.tga", "00003_c.tga", "00004_d.tga"}));
}

TEST_F(ShardRunTest, ReportOnStandardOutputTakesThePlaceOfTheStatusLines) {
  Jpeg("in/good.jpg");
  WriteFile(in + "bad.jpg", "not a picture");
  const std::string out = Folder("out/");
  const auto r = RunTarnwick({"--input-folder=" + in, "-o", out, "--report=-"});
  EXPECT_EQ(r.exitCode, 1);
  const Names lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_EQ(std::regex_replace(lines[0], std::regex(R"("milliseconds":[0-9]+)"), "\"milliseconds\":0"),
            "{\"input\":\"" + in +
                "bad.jpg\",\"output\":null,\"result\":\"failed\",\"reason\":\"not a JPEG or damaged\",\"size\":null,"
                "\"milliseconds\":0,\"damaged\":false}");
  EXPECT_EQ(lines[1].substr(0, lines[1].find(",\"result\"")),
            "{\"input\":\"" + in + "good.jpg\",\"output\":\"" + out + "good.tga\"");

  // The shares of a batch run side by side: with another copy running,
  // a share goes on at once, and its report stays alone on the output.
  const InstanceLock held("Tarnwick 2.7");
  ASSERT_TRUE(held.Held());
  const auto share = RunTarnwick({"--input-folder=" + in, "-o", out, "--report=-", "--shard=1/2"});
  EXPECT_EQ(share.exitCode, 0);
  EXPECT_EQ(Lines(share.out).size(), 1u) << share.out;
  EXPECT_EQ(share.out.substr(0, share.out.find(",\"output\"")), "{\"input\":\"" + in + "good.jpg\"");
}

TEST_F(ShardRunTest, WrongValuesAreErrorsBeforeAnythingIsDone) {
  Jpeg("in/a.jpg");
  const std::string out = Folder("out/");
  WriteFile(dir / "bad.ini", "[CLI]\n--shard=2/2\n");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"--shard=4/4"}, 2, "Error: Invalid shard value\n"},
      {{"--shard=1/0"}, 2, "Error: Invalid shard value\n"},
      {{"--shard=-1/2"}, 2, "Error: Invalid shard value\n"},
      {{"--shard=1of2"}, 2, "Error: Invalid shard value\n"},
      {{"--shard"}, 2, "Error: Incorrect number of parameters\n"},
      {{"--profile=" + (dir / "bad.ini")}, 2, "Error: Invalid shard value\n"},
      {{"--input-root=" + (dir / "nosuch")}, 2, "Error: Invalid input root\n"},
      {{"--input-root=" + in + "a.jpg"}, 2, "Error: Invalid input root\n"},
      {{"--report=" + out}, 2, "Error: Invalid report file\n"},
      {{"--report=" + (dir / "nosuch/r.jsonl")}, 2, "Error: Invalid report file\n"},
      {{"--report"}, 2, "Error: Incorrect number of parameters\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"-q", "--input-folder=" + in, "-o", out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunTarnwick(args);
    EXPECT_EQ(r.exitCode, c.status) << c.args[0];
    EXPECT_EQ(r.out, c.out) << c.args[0];
  }
  EXPECT_TRUE(ListTree(out).empty());
  // A good share from a profile.
  WriteFile(dir / "good.ini", "[CLI]\n--shard=1/2\n");
  Jpeg("in/b.jpg");
  EXPECT_EQ(RunTarnwick({"-q", "--input-folder=" + in, "-o", out, "--profile=" + (dir / "good.ini")}).exitCode, 0);
  EXPECT_EQ(ListTree(out), Names{"b.tga"});
}

TEST_F(ShardRunTest, ListEntriesKeepTheirFoldersBelowTheRoot) {
  Jpeg("in/a/b/x.jpg");
  Jpeg("in/c/y.jpg");
  Jpeg("in/top.jpg");
  Jpeg("other/z.jpg");
  // As find prints them, in several spellings; other/ lies outside the root.
  WriteFile(dir / "list", "in/a/b/x.jpg\n./in/c/y.jpg\n" + in + "top.jpg\nother/z.jpg\n");
  const struct {
    std::vector<std::string> extra;
    Names tree;
  } cases[] = {
      {{"--input-root=in"}, {"a/b/x.tga", "c/y.tga", "top.tga", "z.tga"}},
      {{"--input-root=./in/../in/"}, {"a/b/x.tga", "c/y.tga", "top.tga", "z.tga"}},
      {{"--input-root=in", "--no-subfolders"}, {"top.tga", "x.tga", "y.tga", "z.tga"}},
      {{}, {"top.tga", "x.tga", "y.tga", "z.tga"}},  // a list alone flattens, as it always did
      {{"--input-root=" + dir.path()}, {"in/a/b/x.tga", "in/c/y.tga", "in/top.tga", "other/z.tga"}},
  };
  for (const auto& c : cases) {
    const std::string out = dir / "out/";
    fs::remove_all(out);
    fs::create_directories(out);
    std::vector<std::string> args{"-q", "--input-list=list", "-o", out};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto r = RunTarnwick(args, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(ListTree(out), c.tree) << (c.extra.empty() ? "" : c.extra[0]);
  }
  EXPECT_EQ(ReadFile(dir / "out/in/a/b/x.tga"), [&] {
    RunTarnwick({"-q", "-i", in + "a/b/x.jpg", "-o", dir.path()});
    return ReadFile(dir / "x.tga");
  }());
}

TEST_F(ShardRunTest, NulSeparatedListsHoldAnyName) {
  const Names names{"in/new\nline.jpg", "in/#hash.jpg", "in/ lead and trail .jpg", "in/sub/q\"uote.jpg",
                    "in/caf\xE9.jpg"};
  for (const std::string& name : names) Jpeg(name);
  const std::string out = Folder("out/");
  // find -print0 into the list; the folders themselves are no inputs.
  const auto r =
      RunProgram("/bin/sh",
                 {"-c", "find in -print0 | \"$1\" -q --input-list=- --null --input-root=in -o \"$2\" --report=-", "sh",
                  TARNWICK_BIN, out},
                 dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(ListTree(out),
            (Names{" lead and trail .tga", "#hash.tga", "caf\xE9.tga", "new\nline.tga", "sub/q\"uote.tga"}));
  // The newline stays in its record.
  ASSERT_EQ(Lines(r.out).size(), 5u) << r.out;
  EXPECT_NE(r.out.find("{\"input\":\"" + in + "new\\nline.jpg\",\"output\":\"" + out + "new\\nline.tga\""),
            std::string::npos)
      << r.out;
  // A JSON parser reads every record, and the exact bytes of every name.
  WriteFile(dir / "report.jsonl", r.out);
  const auto parsed = RunProgram("python3", {"-c", R"(
import base64, json, os, sys
for line in open(sys.argv[1], encoding="utf-8"):
    r = json.loads(line)
    name = base64.b64decode(r["output_base64"]) if "output_base64" in r else r["output"].encode()
    print(repr(os.path.relpath(name, sys.argv[2].encode())), r["result"], os.path.getsize(name) == r["size"])
)",
                                             dir / "report.jsonl", out});
  EXPECT_EQ(parsed.out,
            "b' lead and trail .tga' converted True\nb'#hash.tga' converted True\nb'caf\\xe9.tga' converted True\n"
            "b'new\\nline.tga' converted True\nb'sub/q\"uote.tga' converted True\n")
      << parsed.err;
  // The same list without --null: each line is a name, so none of those
  // cut at the newline exists.
  fs::remove_all(out);
  fs::create_directories(out);
  const auto lines = RunProgram(
      "/bin/sh", {"-c", "printf 'in/new\\nline.jpg\\n' | \"$1\" -q --input-list=- -o \"$2\"", "sh", TARNWICK_BIN, out},
      dir.path());
  EXPECT_EQ(lines.exitCode, 1);
  EXPECT_TRUE(ListTree(out).empty());
}

TEST_F(ShardRunTest, DryRunWritesNothingAndSaysWhatItWould) {
  Jpeg("in/a.jpg");
  Jpeg("in/sub/b.jpg");
  Jpeg("in/c.jpg");
  WriteFile(in + "bad.jpg", "not a picture");
  const std::string out = Folder("out/");
  WriteFile(out + "c.tga", "done before");
  const auto r = RunTarnwick({"--input-folder=" + in, "--recursive", "--skip-existing", "-o", out, "--dry-run",
                              "--report=" + (dir / "r.jsonl")});
  EXPECT_EQ(r.exitCode, 1);
  const Names lines = Lines(r.out);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(Names(lines.end() - 6, lines.end()), (Names{
                                                     "Would write: " + out + "a.tga",
                                                     "Failed: " + in + "bad.jpg: not a JPEG or damaged",
                                                     "Would skip: " + out + "c.tga",
                                                     "Would write: " + out + "sub/b.tga",
                                                     "Dry run, files to write: 2 of 4",
                                                     "Skipped: 1",
                                                 }));
  // Nothing written, no subfolder made, no temporary file left.
  EXPECT_EQ(ListTree(out), Names{"c.tga"});
  EXPECT_EQ(ReadFile(out + "c.tga"), "done before");
  const std::string report =
      std::regex_replace(ReadFile(dir / "r.jsonl"), std::regex(R"("milliseconds":[0-9]+)"), "\"ms\":0");
  EXPECT_EQ(report, "{\"input\":\"" + in + "a.jpg\",\"output\":\"" + out +
                        "a.tga\",\"result\":\"converted\",\"reason\":null,\"size\":null,\"ms\":0,\"damaged\":false,"
                        "\"dry_run\":true}\n"
                        "{\"input\":\"" +
                        in +
                        "bad.jpg\",\"output\":null,\"result\":\"failed\",\"reason\":\"not a JPEG "
                        "or damaged\",\"size\":null,\"ms\":0,\"damaged\":false,\"dry_run\":true}\n"
                        "{\"input\":\"" +
                        in + "c.jpg\",\"output\":\"" + out +
                        "c.tga\",\"result\":\"skipped\",\"reason\":null,\"size\":11,\"ms\":0,\"damaged\":false,"
                        "\"dry_run\":true}\n"
                        "{\"input\":\"" +
                        in + "sub/b.jpg\",\"output\":\"" + out +
                        "sub/b.tga\",\"result\":\"converted\",\"reason\":null,\"size\":null,\"ms\":0,\"damaged\":false,"
                        "\"dry_run\":true}\n");
}

TEST_F(ShardRunTest, AStoppedRunLeavesTheEarlierReport) {
  // Each file is enlarged with the slowest filter, so that the batch lasts
  // seconds and the signal comes while files are still waiting.
  for (int i = 0; i < 60; ++i) Jpeg("in/s" + std::to_string(100 + i) + ".jpg", 640, 480);
  const std::string out = Folder("out/");
  WriteFile(dir / "report.jsonl", "earlier\n");
  // The shell starts the run, signals it once its first output is there,
  // and gives its exit status. SIGTERM, since a shell starts a background
  // job with SIGINT ignored, and an ignored signal stays ignored.
  const auto r = RunProgram("/bin/sh",
                            {"-c",
                             "\"$1\" -q --input-folder=in -o \"$2\" --jobs=1 --width=2000 --height=1500 "
                             "--resize-algorithm=lanczos --report=report.jsonl & pid=$!\n"
                             "until [ -n \"$(ls \"$2\")\" ] || ! kill -0 $pid 2>/dev/null; do :; done\n"
                             "kill -TERM $pid; wait $pid",
                             "sh", TARNWICK_BIN, out},
                            dir.path());
  EXPECT_EQ(r.exitCode, 128 + SIGTERM);
  EXPECT_LT(ListTree(out).size(), 60u);
  EXPECT_EQ(ReadFile(dir / "report.jsonl"), "earlier\n");
  // No temporary file of the report is left beside it.
  EXPECT_EQ(ListFolder(dir.path()), (Names{"in", "out", "report.jsonl"}));
}

}  // namespace
}  // namespace tarnwick
