// The uninstall page ("-U", window 10): one ticked box and "Next", which
// sends the user to the maker's uninstall page when the box is ticked.
#pragma once

#include <QWidget>

class QCheckBox;
class QPushButton;

namespace tarnwick::gui {

class UninstallPage : public QWidget {
  Q_OBJECT

 public:
  UninstallPage();
  QCheckBox* box() const { return box_; }
  QPushButton* next() const { return next_; }

 private:
  QCheckBox* box_;
  QPushButton* next_;
};

}  // namespace tarnwick::gui
