// Any bytes as a theme pack: written as the only pack of a theme folder,
// scanned for its display name, then read the way a theme is applied
// ("theme.cfg" whole, every picture file it names at every size), and
// applied by the window face's own code, which decodes the PNG files it
// names. The same bytes also go to ThemeValue as text.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <QGuiApplication>

#include "config/theme.h"
#include "config/theme_pack.h"
#include "core/settings.h"
#include "fuzz/fuzz_support.h"
#include "qt/gui/picture_names.h"
#include "qt/gui/pictures.h"

using namespace tarnwick;

namespace {

// What any value must look like: one line's part between two "=".
void CheckValue(std::string_view cfg, const std::string& value) {
  if (value.size() > cfg.size()) fuzz::Fail("a value longer than its text", value);
  if (value.find("\r\n") != std::string::npos) fuzz::Fail("a value across a line end", value);
  if (value.find('=') != std::string::npos) fuzz::Fail("a value holding \"=\"", value);
}

void CheckValues(std::string_view cfg) {
  for (const char* name : gui::kIconNames) CheckValue(cfg, ThemeValue(cfg, "Icons", name));
  CheckValue(cfg, ThemeValue(cfg, "Theme", "Name"));
  CheckValue(cfg, ThemeValue(cfg, "Buttons", "Convert"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Pictures are pixmaps, which need an application on some platform.
  static int argc = 3;
  static char name[] = "fuzz_theme", option[] = "-platform", platform[] = "offscreen";
  static char* argv[] = {name, option, platform, nullptr};
  new QGuiApplication(argc, argv);  // kept for the life of the process
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckValues(bytes);

  static const std::string folder = [] {
    const std::string path = fuzz::ScratchFolder() + "gfx/";
    mkdir(path.c_str(), 0700);
    return path;
  }();
  const std::string path = folder + "pack.zip";
  if (!fuzz::WriteBytes(path, data, size)) fuzz::Fail("cannot write the pack");

  const ThemeList themes = ScanThemes(folder);
  if (themes.size() != 1 || themes[0].name != "pack") fuzz::Fail("the pack is not listed alone");

  ThemePack pack;
  if (!pack.Open(path)) {
    if (themes[0].displayName != "pack") fuzz::Fail("a pack that does not open has a display name of its own");
    return 0;
  }
  // The display name comes from the first 255 bytes of "theme.cfg".
  if (themes[0].displayName.size() > 255) fuzz::Fail("a display name beyond 255 bytes", themes[0].displayName);

  const std::optional<std::string> cfg = pack.Extract("theme.cfg", kMaxThemeCfgBytes);
  if (!cfg) return 0;
  CheckValues(*cfg);
  std::set<std::string> files;
  for (const char* name : gui::kIconNames) {
    const std::string value = ThemeValue(*cfg, "Icons", name);
    if (value.empty()) continue;
    for (int pixels : {16, 24, 32, 48, 64}) files.insert(value + "_" + std::to_string(pixels) + ".png");
    files.insert(value);
  }
  files.insert(ThemeValue(*cfg, "Buttons", "Convert"));
  pack.ExtractEach(files, kMaxPictureBytes, [&](const std::string& name, const std::string& picture) {
    const auto it = pack.Entries().find(name);
    if (it == pack.Entries().end()) fuzz::Fail("an entry handed out that the directory lacks", name);
    if (picture.size() != it->second || picture.size() > kMaxPictureBytes)
      fuzz::Fail("an entry handed out at another size than its own", name);
  });

  // Applied, every picture it names is decoded (PNG, by its header at most
  // 1024 by 1024 pixels); what does not decode keeps the built-in picture.
  Settings s;
  Defaults(s, false, {}, 0);
  s.uiTheme = "pack";
  gui::Pictures pictures;
  gui::ApplyTheme(pictures, s, folder, themes, true, true, true);
  for (const gui::ImageSet set : {gui::ImageSet::Buttons, gui::ImageSet::MenuIcons, gui::ImageSet::ToolbarIcons})
    for (const QString& name : gui::PictureNames(set)) {
      const QPixmap picture = pictures.Picture(set, name);
      if (!picture.isNull() && (picture.width() > 1024 || picture.height() > 1024))
        fuzz::Fail("a theme picture beyond 1024 pixels", name.toStdString());
    }
  return 0;
}
