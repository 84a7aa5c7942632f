/*
 * Decides whether fontconfig really knows a family name and, if it does, which installed family
 * answers to it. MatchFontFamily drops blank names, then accepts a name on any one of three signs:
 * an installed font lists it, the configuration's substitution gives it a family list unlike that
 * of a made-up name, or it stands in that made-up name's default list. Only an accepted name is
 * substituted and run through FcFontMatch, and the best match's first family is returned. Each
 * pattern, object set and font set made on the way is destroyed before the function returns.
 */
#include "qt/font_match.h"

#include <fontconfig/fontconfig.h>

#include <vector>

namespace tarnwick {
namespace {

// A family name that no configuration rule and no font can carry.
constexpr const char* kUnknownFamily = "Tarnwick Unknown Family 7f3c9a1e";

// The pointer is only valid while text lives unchanged, so each caller hands it straight to
// fontconfig.
const FcChar8* Fc(const std::string& text) { return reinterpret_cast<const FcChar8*>(text.c_str()); }

// Family names compare as fontconfig compares them: blanks and ASCII case
// do not count.
std::string FamilyKey(const std::string& name) {
  std::string key;
  // Blanks are dropped and only A to Z are lowered, so "DejaVu Sans" and "dejavusans" both give
  // "dejavusans"; other bytes, UTF-8 among them, pass through unchanged.
  for (const char c : name)
    if (c != ' ') key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return key;
}

bool SameFamily(const std::string& a, const std::string& b) { return FamilyKey(a) == FamilyKey(b); }

// A pattern asking for one family, after the configuration's substitutions.
FcPattern* SubstitutedRequest(const std::string& family) {
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return nullptr;
  FcPatternAddString(pattern, FC_FAMILY, Fc(family));
  // The configuration's pattern rules may add families before or after the requested one;
  // FcDefaultSubstitute then fills in the default properties that a match needs.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  return pattern;
}

std::vector<std::string> Families(const FcPattern* pattern) {
  std::vector<std::string> families;
  FcChar8* value = nullptr;
  // Values are read by index until fontconfig reports no more, which keeps the pattern's order; a
  // null pattern gives an empty list.
  for (int i = 0; pattern != nullptr && FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch; ++i)
    families.emplace_back(reinterpret_cast<const char*>(value));
  return families;
}

std::vector<std::string> SubstitutedFamilies(const std::string& family) {
  FcPattern* pattern = SubstitutedRequest(family);
  std::vector<std::string> families = Families(pattern);
  // The names were copied into std::string above, so destroying the pattern leaves them intact.
  if (pattern != nullptr) FcPatternDestroy(pattern);
  return families;
}

bool IsInstalledFamily(const std::string& family) {
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  bool found = false;
  if (pattern != nullptr && objects != nullptr) {
    FcPatternAddString(pattern, FC_FAMILY, Fc(family));
    if (FcFontSet* fonts = FcFontList(nullptr, pattern, objects)) {
      found = fonts->nfont > 0;
      FcFontSetDestroy(fonts);
    }
  }
  if (objects != nullptr) FcObjectSetDestroy(objects);
  if (pattern != nullptr) FcPatternDestroy(pattern);
  return found;
}

bool HasOwnRules(const std::vector<std::string>& families, const std::vector<std::string>& unknown) {
  // A different length already means rules added or removed families; otherwise positions from 1
  // on are compared, so the two requested names at the head do not count.
  if (families.size() != unknown.size()) return true;
  for (size_t i = 1; i < families.size(); ++i)
    if (families[i] != unknown[i]) return true;
  return false;
}

bool InDefaultList(const std::string& family, const std::vector<std::string>& unknown) {
  // Position 0 is the made-up name's own place and is skipped for the same reason.
  for (size_t i = 1; i < unknown.size(); ++i)
    if (SameFamily(family, unknown[i])) return true;
  return false;
}

}  // namespace

std::string FamilyWithoutFoundry(const std::string& family) {
  // Only a name that ends in ']' and has " [" past its first character loses the suffix: "Nimbus
  // Sans [urw]" gives "Nimbus Sans", while "[urw]" or " [urw]" come back unchanged.
  if (family.empty() || family.back() != ']') return family;
  const size_t open = family.rfind(" [");
  if (open == std::string::npos || open == 0) return family;
  return family.substr(0, open);
}

std::optional<std::string> MatchFontFamily(const std::string& family) {
  if (family.find_first_not_of(" \t") == std::string::npos) return std::nullopt;
  if (FcInit() == FcFalse) return std::nullopt;
  // The made-up name's substituted list is the baseline: what fontconfig hands any name it has no
  // rules for.
  const std::vector<std::string> unknown = SubstitutedFamilies(kUnknownFamily);
  // The tests short-circuit, so an installed family needs neither substitution run.
  const bool known =
      IsInstalledFamily(family) || HasOwnRules(SubstitutedFamilies(family), unknown) || InDefaultList(family, unknown);
  if (!known) return std::nullopt;

  FcPattern* request = SubstitutedRequest(family);
  if (request == nullptr) return std::nullopt;
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, request, &result);
  FcPatternDestroy(request);
  if (match == nullptr) return std::nullopt;
  const std::vector<std::string> families = Families(match);
  FcPatternDestroy(match);
  if (families.empty()) return std::nullopt;
  return families.front();
}

}  // namespace tarnwick
