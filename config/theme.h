// Theme packs: zip archives "<name>.zip" in the theme folder, each holding
// "theme.cfg" (display name, picture files by picture name) and PNG files.
// "theme.cfg" is read as UTF-8. Everything here is without Qt; the pack
// reader is config/theme_pack.h, and the pictures are decoded by the window
// face (qt/gui/pictures.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// A value of "theme.cfg": the first line of the section that starts with
// key (all without regard to case), the part between its first "=" and the
// next, trimmed; "" when missing.
std::string ThemeValue(std::string_view cfg, std::string_view section, std::string_view key);

// Toolbar icon pixels for "UI Size": 16, 24, 32, 48, 64; 16 for any other.
int IconPixelSize(int uiSize);

struct ThemeEntry {
  std::string name;         // the file name without ".zip"
  std::string displayName;  // "Name" of its "[Theme]", "" when it has none
};
// In the order of ScanThemes: by file name, byte-wise ascending.
using ThemeList = std::vector<ThemeEntry>;

// The process's theme list, filled once by the window face.
ThemeList& GlobalThemeList();

// ScanThemes and ThemeDisplayName are defined with the pack reader
// (config/theme_pack.cpp), which only the window face links.
//
// Every regular file "*.zip" of themeFolder (ending with "/"), sorted by
// name byte-wise, so that "the last theme" is the same on every machine
// (a folder listing has no order of its own). The extension is matched
// in lower case only, as ApplyTheme finds the pack by name + ".zip"; a
// file named just ".zip" names no theme.
ThemeList ScanThemes(const std::string& themeFolder);
// The name from the first 255 bytes of the pack's "theme.cfg" (up to a
// zero byte); "" when it holds none or the pack has no "theme.cfg"; the
// theme name itself when the pack is missing, empty or no zip archive.
std::string ThemeDisplayName(const std::string& themeFolder, const std::string& themeName);
// The themes with a display name, by name without regard to case.
ThemeList ThemeChoices(const ThemeList& themes);

}  // namespace tarnwick
