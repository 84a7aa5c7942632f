// What the window face hands to the desktop's "open": the manual, web
// pages and mail links, and the converter search built from two typed
// extensions.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tarnwick {

// The desktop's "open" of a file, web address or mail link. The window
// face installs one (xdg-open through Qt); tests install their own. The
// result is never reported.
using ShellOpen = std::function<void(const std::string& target)>;
void SetShellOpen(ShellOpen open);
// Hands target to the installed "open"; does nothing without one.
void OpenTarget(const std::string& target);

// Lower-cased, cut to 12 characters, then every character that is not an
// ASCII letter or digit removed (".JPG" gives "jpg", "éxr" gives "xr").
std::string CleanExtension(std::string_view text);

std::string HelpFileTarget();      // the HTML manual beside the program
std::string FeedbackMailTarget();  // mailto:...?subject=Tarnwick 2.7 Feedback
std::string HomePageTarget();      // the web site's "/tarnwick/"
std::string WebSiteTarget();       // the web site's root
std::string SupportMailTarget();   // mailto: without subject
std::string ConverterSearchTarget(const std::string& from, const std::string& to);  // "/find/from-to/"
std::string UninstallPageTarget();                                                  // "/tarnwick/uninstall.html"

}  // namespace tarnwick
