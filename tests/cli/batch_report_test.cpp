// The run report: JSON text for any file name, one line per file, and a
// report file that is replaced whole or not at all.
#include "cli/batch_report.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tarnwick {
namespace {

using test::ReadFile;
using test::WriteFile;

TEST(BatchReportTest, JsonStringsOfAwkwardNames) {
  const struct {
    std::string text, json;
  } cases[] = {
      {"/in/a.jpg", R"("/in/a.jpg")"},
      {"say \"cheese\".jpg", R"("say \"cheese\".jpg")"},
      {"back\\slash", R"("back\\slash")"},
      {"two\nlines\r\tand\x01\x1f\x7f", R"("two\nlines\r\tand\u0001\u001f\u007f")"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xB7", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xB7\""},
      // Each byte outside valid UTF-8 becomes U+FFFD: a Latin-1 name, a
      // cut sequence, an overlong "/", a surrogate, a code above U+10FFFF.
      {"caf\xE9.jpg", R"("caf\ufffd.jpg")"},
      {"\xE2\x82", R"("\ufffd\ufffd")"},
      {"\xC0\xAF", R"("\ufffd\ufffd")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"", R"("")"},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.json;
  EXPECT_TRUE(IsUtf8("caf\xC3\xA9 \xF0\x9F\x93\xB7"));
  EXPECT_FALSE(IsUtf8("caf\xE9"));
  EXPECT_FALSE(IsUtf8("\xED\xA0\x80"));
  for (const auto& [bytes, base64] : std::vector<std::pair<std::string, std::string>>{
           {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"caf\xE9", "Y2Fm6Q=="}})
    EXPECT_EQ(Base64(bytes), base64) << base64;
}

TEST(BatchReportTest, LinesReadBackByAJsonParser) {
  const std::string plain = "/in/plain.jpg", quoted = "/in/\"q\"\nnew line.jpg", latin = "/in/caf\xE9.jpg";
  const std::string out = "/out/caf\xE9.tga", missing;
  const std::string lines =
      ReportLine(FileResult{1, plain, out, true, FailReason::None, false, false, true, 12}, 3644, false) + "\n" +
      ReportLine(FileResult{2, quoted, out, false, FailReason::NotJpeg, false, true, false, 3}, -1, false) + "\n" +
      ReportLine(FileResult{3, latin, out, false, FailReason::None, true, false, true, 0}, 18, true) + "\n";
  EXPECT_EQ(lines.substr(0, lines.find('\n')),
            R"({"input":"/in/plain.jpg","output":"/out/caf\ufffd.tga","output_base64":"L291dC9jYWbpLnRnYQ==",)"
            R"("result":"converted","reason":null,"size":3644,"milliseconds":12,"damaged":false})");
  test::TempDir dir;
  WriteFile(dir / "report.jsonl", lines);
  // Python's json module is strict about what a JSON text may hold; each
  // record is printed back with its exact path bytes.
  const char* script = R"(
import base64, json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    r = json.loads(line)
    name = base64.b64decode(r["input_base64"]) if "input_base64" in r else r["input"].encode()
    print(repr(name), r["output"] is None, r["result"], r["reason"], r["size"], r["milliseconds"], r["damaged"],
          r.get("dry_run", False))
)";
  const auto parsed = test::RunProgram("python3", {"-c", script, dir / "report.jsonl"});
  EXPECT_EQ(parsed.err, "");
  EXPECT_EQ(parsed.out,
            "b'/in/plain.jpg' False converted None 3644 12 False False\n"
            "b'/in/\"q\"\\nnew line.jpg' True failed not a JPEG or damaged None 3 True False\n"
            "b'/in/caf\\xe9.jpg' False skipped None 18 0 False True\n");
}

TEST(BatchReportTest, WrittenWholeAndNeverReplacedByAPartOne) {
  test::TempDir dir;
  const std::string path = dir / "report.jsonl";
  const std::string name = "/in/a.jpg", output = "/out/a.tga";
  const FileResult result{1, name, output, false, FailReason::Unreadable};
  {
    BatchReport report;
    ASSERT_TRUE(report.Open("report.jsonl", dir.path()));
    report.Add(result, false);
    // Nothing at the name while the run goes on.
    EXPECT_FALSE(test::Exists(path));
    EXPECT_EQ(test::ListFolder(dir.path()).size(), 1u);  // the temporary file
    EXPECT_TRUE(report.Finish(true));
  }
  const std::string first = ReadFile(path);
  EXPECT_EQ(first, R"({"input":"/in/a.jpg","output":null,"result":"failed","reason":"cannot be read","size":null,)"
                   R"("milliseconds":0,"damaged":false})"
                   "\n");
  {
    // A stopped run leaves the earlier report and no temporary file.
    BatchReport report;
    ASSERT_TRUE(report.Open(path, "/elsewhere/"));
    report.Add(result, false);
    report.Add(result, false);
    EXPECT_TRUE(report.Finish(false));
  }
  EXPECT_EQ(ReadFile(path), first);
  EXPECT_EQ(test::ListFolder(dir.path()), std::vector<std::string>{"report.jsonl"});
  {
    // A run that ends without Finish (an error on the way) changes nothing.
    BatchReport report;
    ASSERT_TRUE(report.Open(path, ""));
  }
  EXPECT_EQ(ReadFile(path), first);
  EXPECT_EQ(test::ListFolder(dir.path()).size(), 1u);
  {
    // A stopped run's report goes where there was none; a finished run's
    // replaces an earlier one.
    BatchReport partial;
    ASSERT_TRUE(partial.Open(dir / "partial.jsonl", ""));
    EXPECT_TRUE(partial.Finish(false));
    EXPECT_EQ(ReadFile(dir / "partial.jsonl"), "");
    BatchReport whole;
    ASSERT_TRUE(whole.Open(path, ""));
    EXPECT_TRUE(whole.Finish(true));
    EXPECT_EQ(ReadFile(path), "");
  }
  BatchReport folder, missingFolder, endsWithSlash;
  EXPECT_FALSE(folder.Open(dir.path(), ""));
  EXPECT_FALSE(missingFolder.Open(dir / "nosuch/report.jsonl", ""));
  EXPECT_FALSE(endsWithSlash.Open(dir / "report.jsonl/", ""));
}

}  // namespace
}  // namespace tarnwick
