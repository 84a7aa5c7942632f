/*
 * Tests the message catalogue. A fixture runs BuildCatalogue before each test. Lookup finds a text
 * by group and key without regard to case and gives "%NO_STRING_ERROR%" on any miss. Format fills
 * %sN% placeholders from its arguments. The four box functions pass kind, title and text to
 * whatever presenter SetBoxPresenter has installed.
 */
#include "core/messages.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

class MessagesTest : public ::testing::Test {
 protected:
  // SetUp runs before each TEST_F, so every lookup sees a filled catalogue whatever order the
  // tests run in.
  void SetUp() override { BuildCatalogue(); }
};

// Misses are placed between hits so that each hit after a miss (an unknown key, an unknown group,
// the empty key or a non-ASCII key) shows that a failed lookup does not spoil the next one.
TEST_F(MessagesTest, LookupIgnoresCaseAndRecoversAfterMisses) {
  EXPECT_EQ(Lookup("msg", "error"), "Error");
  EXPECT_EQ(Lookup("MSG", "ERROR"), "Error");
  EXPECT_EQ(Lookup("Msg", "No such key"), "%NO_STRING_ERROR%");
  EXPECT_EQ(Lookup("Nowhere", "Error"), "%NO_STRING_ERROR%");
  EXPECT_EQ(Lookup("Msg", "Warning"), "Warning");
  EXPECT_EQ(Lookup("Menu", ""), "%NO_STRING_ERROR%");
  EXPECT_EQ(Lookup("Menu", "\xC3\xA9"), "%NO_STRING_ERROR%");
  EXPECT_EQ(Lookup("Preferences", "Medium"), "Medium");
}

TEST_F(MessagesTest, EveryGroupAnswers) {
  // The first and last entries of each group, and texts with line breaks.
  const struct {
    const char* group;
    const char* key;
    const char* text;
  } cases[] = {
      {"Menu", "File", "File"},
      {"Menu", "About", "About..."},
      {"General", "Input File", "Input File:"},
      {"General", "Converting", "Converting..."},
      {"Msg", "Error", "Error"},
      {"Msg", "Empty extensions", "Please, fill all required fields and try again!"},
      {"Msg", "Invalid output folder",
       "The following output folder is invalid or doesn't exist:\r\n%s1%\r\n\r\nPlease, correct the output path and "
       "try again!"},
      {"Dialog", "Select Input Files", "Select Input Files"},
      {"Dialog", "Defaults", "Defaults"},
      {"Preferences", "Title", "Preferences..."},
      {"Preferences", "Clean Recent Files", "Clean Recent Files List on Exit"},
      {"Preferences", "Strikeout", "Strikethrough"},
      {"About", "Email", "E-mail:"},
      {"Custom-Converter", "Search", "Search"},
      {"Uninstall", "Uninstall Text", "Full Uninstall - Visit Uninstall Center"},
      {"Uninstall", "Next", "Next"},
  };
  for (const auto& c : cases) EXPECT_EQ(Lookup(c.group, c.key), c.text) << c.group << "/" << c.key;
}

TEST_F(MessagesTest, FormatFillsPlaceholders) {
  // The placeholder number picks the argument, not its place in the text. "%s4%%s3%" with "", "",
  // "c", "d" becomes "dc". An empty argument leaves its placeholder in place, so "(%s1%/%s2%)"
  // with "" and "7" gives "(%s1%/7)". "%S1%" matches as well, so matching ignores case.
  EXPECT_EQ(Format("Files converted: %s1% of %s2%", "3", "10"), "Files converted: 3 of 10");
  EXPECT_EQ(Format("(%s1%/%s2%)", "", "7"), "(%s1%/7)");
  EXPECT_EQ(Format("%S1% and %s1%", "x"), "x and x");
  EXPECT_EQ(Format("", "x"), "");
  EXPECT_EQ(Format("%s4%%s3%", "", "", "c", "d"), "dc");
}

TEST_F(MessagesTest, BoxesGoThroughTheSeam) {
  // kKinds reads BoxKind 0 to 3 as Warning, Error, Information and Question, an order the expected
  // strings confirm.
  static const char* const kKinds[] = {"W", "E", "I", "Q"};
  std::vector<std::string> shown;
  SetBoxPresenter([&](BoxKind kind, const std::string& title, const std::string& text) {
    shown.push_back(std::string(kKinds[static_cast<int>(kind)]) + ":" + title + ":" + text);
    // The presenter's return value becomes QuestionBox's answer: 1 only for the text "yes?".
    return text == "yes?" ? 1 : 0;
  });
  // WarningBox and ErrorBox take only a text, and their titles "Warning" and "Error" come from the
  // functions themselves.
  WarningBox("careful");
  ErrorBox("broken");
  InformationBox("No Update", "latest");
  EXPECT_EQ(QuestionBox("Ask", "yes?"), 1);
  EXPECT_EQ(QuestionBox("Ask", "no?"), 0);
  // The lambda captures shown by reference, so it is removed before shown goes out of scope.
  SetBoxPresenter(nullptr);
  EXPECT_EQ(shown, (std::vector<std::string>{"W:Warning:careful", "E:Error:broken", "I:No Update:latest", "Q:Ask:yes?",
                                             "Q:Ask:no?"}));
  // Without a presenter a question is answered No.
  EXPECT_EQ(QuestionBox("Ask", "yes?"), 0);
}

}  // namespace
}  // namespace tarnwick
