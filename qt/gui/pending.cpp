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

const QStringList& PictureNames(ImageSet set) {
  static const QStringList buttons = {"Convert", "InFiles", "InFolder"};
  static const QStringList icons = {"New", "Add", "InFiles", "InFolder", "OutFolder", "OutFormat", "FavFolder",
                                    "ImportFiles", "ExportFiles", "Exit", "Copy", "Delete", "SelectAll",
                                    "Convert", "Error", "Preferences", "CustomConverter", "Help", "Email",
                                    "Web", "Updates", "About"};
  return set == ImageSet::Buttons ? buttons : icons;
}
void Pictures::LoadBuiltIn() {}
QPixmap Pictures::Picture(ImageSet set, const QString& name) const {
  auto it = Set(set).find(name);
  return it == Set(set).end() ? QPixmap() : it->second;
}
void Pictures::Replace(ImageSet set, const QString& name, const QPixmap& picture) { Set(set)[name] = picture; }
std::map<QString, QPixmap>& Pictures::Set(ImageSet set) {
  return set == ImageSet::Buttons ? buttons_ : set == ImageSet::MenuIcons ? menuIcons_ : toolbarIcons_;
}
const std::map<QString, QPixmap>& Pictures::Set(ImageSet set) const {
  return set == ImageSet::Buttons ? buttons_ : set == ImageSet::MenuIcons ? menuIcons_ : toolbarIcons_;
}
Pictures& GlobalPictures() {
  static Pictures pictures;
  return pictures;
}
void ApplyTheme(Pictures&, Settings&, const std::string&, const ThemeList&, bool, bool, bool) {}

}  // namespace tarnwick::gui
