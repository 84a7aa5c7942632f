/*
 * Gives the update check, the about box and the converter search empty bodies, so callers link
 * while each call does nothing.
 */
#include "qt/gui/pending.h"

#include <QComboBox>

#include "core/formats.h"
#include "core/settings.h"
#include "core/text.h"
#include "qt/gui/pictures.h"

namespace tarnwick::gui {

void PendingCheckForUpdate() {}
void PendingScheduledUpdateCheck() {}
void PendingOpenAbout(QWidget*, const QPixmap&) {}
void PendingOpenConverterSearch(QWidget*) {}

}  // namespace tarnwick::gui
