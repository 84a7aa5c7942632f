/*
 * Reads single values out of theme.cfg text, maps the UI size setting to icon pixels, and holds
 * and filters the process-wide theme list. ThemeValue lower-cases a copy only to find the section
 * and the key, then cuts the value out of the original text at the same byte offsets. ThemeChoices
 * keeps only the themes that have a display name.
 */
#include "config/theme.h"

#include <algorithm>

#include "core/text.h"

namespace tarnwick {
namespace {

// Sections and keys are ASCII names; folding only ASCII keeps every byte
// position of the text, so hits map straight back onto it.
std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string StripEnds(std::string value, char c) {
  const size_t first = value.find_first_not_of(c);
  if (first == std::string::npos) return {};
  const size_t last = value.find_last_not_of(c);
  return value.substr(first, last - first + 1);
}

}  // namespace

std::string ThemeValue(std::string_view cfg, std::string_view section, std::string_view key) {
  const std::string text = AsciiLower(cfg);
  std::string headerText = "[";
  headerText += AsciiLower(section);
  headerText += ']';
  const size_t header = text.find(headerText);
  if (header == std::string::npos) return {};
  // The section ends at the next "[" anywhere after its header, including one inside a value.
  size_t sectionEnd = text.find('[', header + 1);
  if (sectionEnd == std::string::npos) sectionEnd = text.size();
  std::string lineStart = "\r\n";
  lineStart += AsciiLower(key);
  // The key has to follow a CR LF and matches as a prefix, so key "Name" also finds a line
  // starting "NameX".
  const size_t line = text.find(lineStart, header);
  if (line == std::string::npos || line >= sectionEnd) return {};
  const size_t start = line + 2;
  size_t end = text.find("\r\n", start);
  if (end == std::string::npos) end = text.size();
  const std::string_view whole = cfg.substr(start, end - start);
  const size_t eq = whole.find('=');
  if (eq == std::string_view::npos) return {};
  // Only the text up to a second "=" is kept: "Name = a=b" gives "a".
  std::string value(whole.substr(eq + 1, whole.find('=', eq + 1) - (eq + 1)));
  for (char c : {' ', '\t', '\r', '\n'}) value = StripEnds(value, c);
  return value;
}

int IconPixelSize(int uiSize) {
  static constexpr int kPixels[] = {16, 24, 32, 48, 64};
  return uiSize >= 0 && uiSize < 5 ? kPixels[uiSize] : 16;
}

ThemeList& GlobalThemeList() {
  static ThemeList list;
  return list;
}

ThemeList ThemeChoices(const ThemeList& themes) {
  ThemeList choices;
  for (const ThemeEntry& t : themes)
    if (!t.displayName.empty()) choices.push_back(t);
  // A stable sort keeps ScanThemes' byte-wise order among names that are equal without regard to
  // case.
  std::stable_sort(choices.begin(), choices.end(),
                   [](const ThemeEntry& a, const ThemeEntry& b) { return ToLower(a.name) < ToLower(b.name); });
  return choices;
}

// The pack reading (ScanThemes, ThemeDisplayName) is in theme_pack.cpp.

}  // namespace tarnwick
