#include "config/theme.h"

namespace tarnwick {

// Placeholder until the zip reader lands: no packs are found.
ThemeList ScanThemes(const std::string&) { return {}; }
std::string ThemeDisplayName(const std::string&, const std::string& themeName) { return themeName; }

}  // namespace tarnwick
