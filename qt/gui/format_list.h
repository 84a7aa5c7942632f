// The output format drop-down lists of the main window and of the
// preferences page "Output".
#pragma once

#include <QIcon>

#include "core/settings.h"

class QComboBox;

namespace tarnwick::gui {

// Refills list with the non-empty entries of OutputFormats, upper-cased and,
// withDescriptions, followed by " (" description ")"; each item carries icon
// and its OutputFormats index as data. Selects the entry that equals the
// "Output" "Format" setting exactly, else the first.
void FillOutputFormatList(QComboBox* list, bool withDescriptions, const QIcon& icon);
// The same for another settings record.
void FillOutputFormatList(QComboBox* list, bool withDescriptions, const QIcon& icon, const Settings& s);

}  // namespace tarnwick::gui
