#include "qt/gui/format_list.h"

#include <QComboBox>

#include "core/formats.h"
#include "core/text.h"

namespace tarnwick::gui {

void FillOutputFormatList(QComboBox* list, bool withDescriptions, const QIcon& icon) {
  FillOutputFormatList(list, withDescriptions, icon, GlobalSettings());
}

void FillOutputFormatList(QComboBox* list, bool withDescriptions, const QIcon& icon, const Settings& s) {
  // Refilling must not pile up a second copy of every entry.
  list->clear();
  const std::vector<std::string>& formats = OutputFormats();
  int selected = 0;
  for (size_t i = 0; i < formats.size(); ++i) {
    const std::string& entry = formats[i];
    if (entry.empty()) continue;
    std::string text = ToUpper(entry);
    if (withDescriptions) text += " (" + OutputDescription(entry) + ")";
    const int index = static_cast<int>(i);
    list->insertItem(index, icon, QString::fromStdString(text), index);
    if (entry == s.outputFormat) selected = index;
  }
  // Items are found by their data: a skipped empty entry shifts the places.
  const int place = list->findData(selected);
  list->setCurrentIndex(place >= 0 ? place : (list->count() > 0 ? 0 : -1));
}

}  // namespace tarnwick::gui
