// Parts of the window face that land separately; until then they do nothing.
#pragma once

#include <QIcon>
#include <QPixmap>

class QComboBox;

class QWidget;

namespace tarnwick::gui {

void PendingCheckForUpdate();
void PendingScheduledUpdateCheck();
void PendingOpenAbout(QWidget* owner, const QPixmap& banner);
void PendingOpenConverterSearch(QWidget* owner);

}  // namespace tarnwick::gui
