// The man page docs/tarnwick.1: it renders without a single warning, and it
// names every option the command line knows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/options.h"
#include "core/text.h"
#include "engine/naming.h"
#include "support/test_support.h"

namespace tarnwick {
namespace {

const std::string kManPage = std::string(TARNWICK_SOURCE_DIR) + "/docs/tarnwick.1";

// "--wm-text" as roff writes it, "\-\-wm\-text".
std::string RoffName(const std::string& option) {
  std::string roff;
  for (const char c : ToLower(option)) {
    if (c == '-') roff += '\\';
    roff += c;
  }
  return roff;
}

// True when the page holds the option as a whole name: "\-\-wm\-text" in
// "\-\-wm\-text\-size" does not count.
bool Names(const std::string& page, const std::string& option) {
  const std::string roff = RoffName(option);
  for (size_t at = page.find(roff); at != std::string::npos; at = page.find(roff, at + 1)) {
    const size_t end = at + roff.size();
    if (end == page.size()) return true;
    const char next = page[end];
    const bool continues = (next >= 'a' && next <= 'z') || (next >= '0' && next <= '9') ||
                           (next == '\\' && page.compare(end, 2, "\\-") == 0);
    if (!continues) return true;
  }
  return false;
}

TEST(ManPageTest, RendersWithoutWarnings) {
  for (const char* width : {"MANWIDTH=60", "MANWIDTH=80"}) {
    const test::RunResult r = test::RunProgram("man", {"--warnings", "-E", "UTF-8", "-l", kManPage}, {}, {width});
    EXPECT_EQ(r.exitCode, 0) << width;
    EXPECT_EQ(r.err, "") << width;
    EXPECT_NE(r.out.find("tarnwick - convert JPEG photos"), std::string::npos) << width;
  }
}

TEST(ManPageTest, NamesEveryOption) {
  const std::string page = test::ReadFile(kManPage);
  ASSERT_FALSE(page.empty());
  std::vector<std::string> options = SettingOptionNames();
  ASSERT_FALSE(options.empty());
  for (const std::string& batch : BatchOptionNames()) options.push_back(batch);
  // The run, console and first-parameter options, and the profile's own key.
  for (const char* other : {"-i", "--input", "-o", "--output", "-c", "--conversion", "--profile", "-d", "--debug", "-q",
                            "--quiet", "-p", "--pause", "-h", "-?", "--help", "-v", "--version", "--wm-solid-opacity"})
    options.emplace_back(other);
  for (const std::string& option : options) EXPECT_TRUE(Names(page, option)) << option;
  // The first-parameter switches are written in upper case.
  EXPECT_NE(page.find(".BR \\-T "), std::string::npos);
  EXPECT_NE(page.find(".B \\-U\n"), std::string::npos);
}

TEST(ManPageTest, NamesEveryMaskToken) {
  const std::string page = test::ReadFile(kManPage);
  std::vector<std::string> tokens(std::begin(kMaskTokens), std::end(kMaskTokens));
  tokens.emplace_back("%eol%");  // the watermark text's line break
  for (const std::string& token : tokens) EXPECT_NE(page.find(".B " + token + "\n"), std::string::npos) << token;
}

}  // namespace
}  // namespace tarnwick
