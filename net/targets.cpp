/*
 * Builds the desktop "open" targets (manual path, web pages, mail links, converter search) and
 * keeps the one installed open function in a function-local static, which SetShellOpen replaces
 * and OpenTarget calls only when one is set.
 */
#include "net/targets.h"

#include <cctype>

#include "core/product.h"
#include "core/text.h"
#include "platform/install_layout.h"

namespace tarnwick {
namespace {

// A function-local static is built on first use, so it exists before any caller reaches it.
ShellOpen& InstalledOpen() {
  static ShellOpen open;
  return open;
}

}  // namespace

void SetShellOpen(ShellOpen open) { InstalledOpen() = std::move(open); }

void OpenTarget(const std::string& target) {
  // An empty std::function tests false, so targets opened before SetShellOpen are dropped.
  if (InstalledOpen()) InstalledOpen()(target);
}

std::string CleanExtension(std::string_view text) {
  // Twelve characters, not bytes: "éxr" keeps its x and r.
  const std::string lower = ToLower(text);
  std::string out;
  size_t characters = 0;
  // The loop counts characters, not bytes: i jumps by the lead byte's length, so "é" counts as one
  // character and is skipped whole.
  for (size_t i = 0; i < lower.size() && characters < 12; ++characters) {
    const unsigned char c = static_cast<unsigned char>(lower[i]);
    const size_t length = Utf8LeadLength(c);
    // Casting to unsigned char keeps std::isalnum's argument in range for high bytes.
    if (length == 1 && std::isalnum(c)) out += static_cast<char>(c);
    i += length;
  }
  return out;
}

std::string HelpFileTarget() { return ManualPath(); }
std::string FeedbackMailTarget() {
  return std::string("mailto:") + kSupportMail + "?subject=" + TitleText(kProductName, kProgramVersion) + " Feedback";
}
std::string HomePageTarget() { return std::string(kWebSite) + "/tarnwick/"; }
std::string WebSiteTarget() { return kWebSite; }
std::string SupportMailTarget() { return std::string("mailto:") + kSupportMail; }
std::string ConverterSearchTarget(const std::string& from, const std::string& to) {
  // The from and to strings are pasted into the address as given.
  return std::string(kWebSite) + "/find/" + from + "-" + to + "/";
}
std::string UninstallPageTarget() { return std::string(kWebSite) + "/tarnwick/uninstall.html"; }

}  // namespace tarnwick
