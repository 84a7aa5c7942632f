/*
 * Centres a dialog on its owner, runs it modally and then refocuses the owner.
 */
#include "qt/gui/small_dialog.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace tarnwick::gui {

int RunSmallDialog(QDialog& dialog, QWidget* owner) {
  // QPointer becomes null if owner is destroyed during exec, so focus goes back only to a live
  // owner.
  QPointer<QWidget> keep(owner);
  if (owner != nullptr) {
    QRect place(QPoint(0, 0), dialog.size());
    place.moveCenter(owner->window()->geometry().center());
    dialog.setGeometry(place);
  }
  dialog.setWindowModality(Qt::ApplicationModal);
  const int result = dialog.exec();
  if (keep) {
    keep->activateWindow();
    keep->setFocus(Qt::OtherFocusReason);
  }
  return result;
}

}  // namespace tarnwick::gui
