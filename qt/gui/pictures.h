// The three image sets of the window face (button pictures, menu icons,
// toolbar icons) and the about banner: built-in pictures compiled into the
// module, which a theme pack may replace name by name.
#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>
#include <map>
#include <string>

#include "config/theme.h"
#include "core/settings.h"

namespace tarnwick::gui {

enum class ImageSet { Buttons, MenuIcons, ToolbarIcons };

// The names of a set, in their fixed order.
const QStringList& PictureNames(ImageSet set);

class Pictures {
 public:
  // Decodes every built-in picture into its set and the banner; names of
  // earlier themes are forgotten.
  void LoadBuiltIn();
  // The picture of that name; a null pixmap for a name the set lacks.
  QPixmap Picture(ImageSet set, const QString& name) const;
  QPixmap AboutBanner() const { return banner_; }
  void Replace(ImageSet set, const QString& name, const QPixmap& picture);

 private:
  std::map<QString, QPixmap>& Set(ImageSet set);
  const std::map<QString, QPixmap>& Set(ImageSet set) const;
  std::map<QString, QPixmap> buttons_, menuIcons_, toolbarIcons_;
  QPixmap banner_;
};

// The process's image sets.
Pictures& GlobalPictures();

// Loads the pictures of the theme "UI Theme" from themeFolder into the sets
// whose flag is set: buttons from "[Buttons]" at 16 pixels, menu icons from
// "[Icons]" at 16, toolbar icons from "[Icons]" at IconPixelSize("UI Size");
// a value without ".png" is a base name + "_" + pixels + ".png". A pack
// that is missing makes the theme that the list holds last the "UI Theme"
// (when the list is not empty); any pack or picture that cannot be read
// leaves the pictures as they were, and so does a name without a value.
// Limits: "theme.cfg" up to 1 MiB, a picture file up to 4 MiB (both as
// config/theme_pack.h), PNG only, at most 1024 by 1024 pixels by its
// header, checked before decoding.
void ApplyTheme(Pictures& pictures, Settings& s, const std::string& themeFolder, const ThemeList& themes, bool buttons,
                bool menuIcons, bool toolbarIcons);

}  // namespace tarnwick::gui
