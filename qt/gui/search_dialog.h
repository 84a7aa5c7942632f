// The custom-converter search dialog (window 6): two extensions typed in
// send the user to the vendor's page that finds a converter between them.
#pragma once

#include <string>

class QWidget;

namespace tarnwick::gui {

// The cleaned "From" and "To" extensions of the last Search, kept for the
// rest of the run.
struct ConverterSearchTerms {
  std::string from;
  std::string to;
};
const ConverterSearchTerms& LastConverterSearch();

// Opens the dialog modally over owner, both fields empty and the keyboard
// focus in "From", and returns when it closes. Search (or Enter) cleans
// both extensions; when either comes out empty a warning is shown and the
// dialog stays open as it was, else the dialog hides, the converter search
// page is opened and the dialog closes. Escape and the close box close it
// without searching.
void OpenConverterSearch(QWidget* owner);

}  // namespace tarnwick::gui
