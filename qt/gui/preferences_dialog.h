// The preferences dialog (window 1): nine pages of rows that edit the
// settings record, with OK, Defaults and Cancel.
#pragma once

#include <QIcon>
#include <functional>

class QWidget;

namespace tarnwick::gui {

struct PreferencesHooks {
  // Called after OK or Defaults stored and saved the settings, with the
  // index selected in the dialog's output format list: brings the main
  // window up to date (RefreshMainWindow).
  std::function<void(int outputFormatIndex)> refreshMainWindow;
  // The icon of every entry of the input and output format lists (the
  // "New" menu icon).
  QIcon formatIcon;
};

// Opens the dialog modally over owner on the page GlobalWindowState()
// .preferencesStartPage names (which it resets to 0), and returns when it
// closes: 1 after OK or Defaults answered Yes, 0 after Cancel, Escape or
// the close box.
int OpenPreferences(QWidget* owner, const PreferencesHooks& hooks);

}  // namespace tarnwick::gui
