// The message catalogue: every text the window face shows and some console
// texts, looked up by (group, key) without regard to case.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tarnwick {

// Builds the indexed catalogue from the built-in block. Calling it again
// rebuilds the same structure.
void BuildCatalogue();
// The entry's text, or "%NO_STRING_ERROR%". Main thread only.
std::string Lookup(std::string_view group, std::string_view key);
// Fills "%s1%" to "%s4%" (the s in any case); empty arguments leave theirs.
std::string Format(std::string_view text, std::string_view s1 = {}, std::string_view s2 = {}, std::string_view s3 = {},
                   std::string_view s4 = {});

// Message boxes. The window face installs the presenter (and tests install
// one that answers); until then a box is written to standard error and a
// question is answered No.
enum class BoxKind {
  Warning,          // warning icon, OK
  Error,            // error icon, OK
  Information,      // information icon, OK
  Question,         // question icon, Yes and No
  WarningQuestion,  // warning icon, Yes and No
};
// Returns 1 for Yes (or OK), 0 for No.
using BoxPresenter = std::function<int(BoxKind kind, const std::string& title, const std::string& text)>;
void SetBoxPresenter(BoxPresenter presenter);
// Titled ("Msg", "Warning") and ("Msg", "Error").
void WarningBox(const std::string& text);
void ErrorBox(const std::string& text);
// Boxes with their own title.
void InformationBox(const std::string& title, const std::string& text);
// 1 when the answer is Yes.
int QuestionBox(const std::string& title, const std::string& text);
// The same with the warning icon, for questions about losing work.
int WarningQuestionBox(const std::string& title, const std::string& text);

}  // namespace tarnwick
