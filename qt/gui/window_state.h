// What the parts of the window face pass to each other, never stored.
#pragma once

#include <string>

namespace tarnwick::gui {

struct WindowState {
  // Set by Preferences for the main window's refresh: 1 when the theme
  // changed, 2 when only the icon size did.
  int themeChangeRequest = 0;
  int preferencesStartPage = 0;  // the page Preferences opens on
  std::string configPath;        // the configuration file the window reads and writes
};

WindowState& GlobalWindowState();

}  // namespace tarnwick::gui
