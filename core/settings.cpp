/*
 * Turns the rows of settings_table.h into a compile-time table of setting definitions. Static
 * assertions check the options, the cross-references between rows and the ranges before any code
 * runs. Callers find a definition by id, or by group and key, and then read or write its field in
 * a Settings record through the member pointer the definition holds. Defaults walks every row and
 * applies its rule using the face, desktop size and time it is given. The colour helpers turn
 * six-digit hex text into a display name or into RGB bytes, and GlobalSettings holds the one
 * shared record.
 */
#include "core/settings.h"

#include <array>

#include "core/formats.h"
#include "core/messages.h"
#include "core/text.h"

namespace tarnwick {
namespace {

// The option and listing columns name other settings by their bare member.
namespace rows {
using enum SettingId;
// Each row becomes one SettingDef, in row order. #group turns the bare group token into text, so
// General becomes "General". The default column goes through a SettingDefault constructor: 17
// takes the int form, 1.0 the double form, "en" the text form, and StartTime() keeps its rule.
constexpr SettingDef kSettings[] = {
#define TARNWICK_ROW(group, member, key, kind, def, table, option, listing, range) \
  {                                                                                \
      #group,                                                                      \
      key,                                                                         \
      SettingType::kind,                                                           \
      SettingField(&Settings::member),                                             \
      SettingDefault(def),                                                         \
      KeywordTable::table,                                                         \
      option,                                                                      \
      listing,                                                                     \
      range},
    TARNWICK_SETTINGS(TARNWICK_ROW)
#undef TARNWICK_ROW
};
}  // namespace rows
using rows::kSettings;

// Exact, case-sensitive comparison that is true only when both texts end together. For "--WIDTH"
// against "--WIDTH-UNIT", the loop stops at the end of the first text while the second still holds
// '-', so the result is false.
constexpr bool SameText(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}

// Option names are unique, and their places number them 1 to n.
constexpr bool OptionsAreWellFormed() {
  // The number of rows that have an option is the n the places must fill.
  int count = 0;
  for (const SettingDef& def : kSettings)
    if (def.option.name != nullptr) ++count;
  for (size_t i = 0; i < std::size(kSettings); ++i) {
    const SettingOption& a = kSettings[i].option;
    if (a.name == nullptr) continue;
    // There are n distinct places, each between 1 and n, so together they are exactly 1 to n, each
    // used once.
    if (a.order < 1 || a.order > count) return false;
    for (size_t j = i + 1; j < std::size(kSettings); ++j) {
      const SettingOption& b = kSettings[j].option;
      if (b.name != nullptr && (b.order == a.order || SameText(a.name, b.name))) return false;
    }
  }
  return true;
}
static_assert(OptionsAreWellFormed(), "two options share a name or a place in the matching order");

// Indexes kSettings by the id's value, which is valid only because ids and rows are generated in
// the same order (see the assertion below).
constexpr bool HoldsNumber(SettingId id) {
  if (id == SettingId::None) return false;
  const SettingType t = kSettings[static_cast<size_t>(id)].type;
  return t == SettingType::Flag || t == SettingType::Int8 || t == SettingType::Int32 || t == SettingType::Date;
}

// A setting that an option also sets, that gates a listing line or that a
// line shows beside its own value holds a number.
constexpr bool ReferencesAreWellFormed() {
  for (const SettingDef& def : kSettings) {
    const SettingListing& l = def.listing;
    if (def.option.also != SettingId::None && !HoldsNumber(def.option.also)) return false;
    if (l.gate == SettingListing::Gate::When && !HoldsNumber(l.gateSetting)) return false;
    if (l.form != SettingListing::Form::Value && !HoldsNumber(l.partner)) return false;
    // A format text must be given exactly when the gate is Input or Output.
    // Listed().ForInput("dds") passes this check, while a format on an Always gate fails it.
    const bool byFormat = l.gate == SettingListing::Gate::Input || l.gate == SettingListing::Gate::Output;
    if (byFormat != (l.format != nullptr)) return false;
  }
  return true;
}
static_assert(ReferencesAreWellFormed(), "a row names a setting that holds no number, or a listing lacks its format");
// SettingId is generated from the same rows plus a final None, so None's value equals the row
// count and each id equals its row's position.
static_assert(std::size(kSettings) == static_cast<size_t>(SettingId::None));

// A range belongs to a number, holds its default and is no empty span.
constexpr bool RangesAreWellFormed() {
  for (const SettingDef& def : kSettings) {
    const SettingRange& r = def.range;
    if (!r.bounded) continue;
    // The row's own id is its position in the array, which HoldsNumber takes. Float settings such
    // as "Image Gamma" may also carry a range.
    if (!HoldsNumber(static_cast<SettingId>(&def - kSettings)) && def.type != SettingType::Float) return false;
    // For "JPG Quality", Range(1, 100) with default 95 passes.
    if (r.low > r.high || def.def.number < r.low || def.def.number > r.high) return false;
  }
  return true;
}
static_assert(RangesAreWellFormed(), "a range on a setting that holds no number, or one its default lies outside");

}  // namespace

std::span<const SettingDef> AllSettings() { return kSettings; }

// The id is the row's position, so no search is needed.
const SettingDef& Setting(SettingId id) { return kSettings[static_cast<size_t>(id)]; }

// Linear search that returns the first match. "Format" exists under both Input and Output, so only
// the group tells those two apart.
const SettingDef* FindSetting(std::string_view group, std::string_view key) {
  for (const SettingDef& def : kSettings)
    if (EqualNoCase(def.key, key) && EqualNoCase(def.group, group)) return &def;
  return nullptr;
}

const SettingDef& SettingOf(std::string_view group, std::string_view key) {
  const SettingDef* def = FindSetting(group, key);
  // The run-time counterpart of SettingKey, which catches a misspelt key at compile time.
  if (def == nullptr) std::abort();  // a misspelt key in the program itself
  return *def;
}

bool OutOfRange(const Settings& s, const SettingDef& def) {
  // Gamma compares in float, so a value typed as 0.01 counts as inside Range(0.01, 9.99). A
  // setting without a range is never out of range.
  if (def.type == SettingType::Float) return def.range.Excludes(GetFloat(s, def), true);
  return def.range.Excludes(static_cast<double>(GetInteger(s, def)));
}

bool IsNumeric(const SettingDef& def) {
  return def.type == SettingType::Flag || def.type == SettingType::Int8 || def.type == SettingType::Int32 ||
         def.type == SettingType::Date;
}

int64_t GetInteger(const Settings& s, const SettingDef& def) {
  if (auto p = std::get_if<int8_t Settings::*>(&def.field)) return s.**p;
  if (auto p = std::get_if<int32_t Settings::*>(&def.field)) return s.**p;
  // A float is truncated toward zero, so 2.7 reads as 2.
  if (auto p = std::get_if<float Settings::*>(&def.field)) return static_cast<int64_t>(s.**p);
  return 0;
}

void SetInteger(Settings& s, const SettingDef& def, int64_t value) {
  // Only the low byte survives for int8 fields: 300 & 0xFF gives 44, and 255 stores as -1. Int32
  // values wrap through uint32. A text field is left unchanged.
  if (auto p8 = std::get_if<int8_t Settings::*>(&def.field))
    s.** p8 = static_cast<int8_t>(static_cast<uint8_t>(value & 0xFF));
  else if (auto p32 = std::get_if<int32_t Settings::*>(&def.field))
    s.** p32 = static_cast<int32_t>(static_cast<uint32_t>(value));
  else if (auto pf = std::get_if<float Settings::*>(&def.field))
    s.** pf = static_cast<float>(value);
}

// An integer field is converted to float, so GetFloat works for every numeric setting.
float GetFloat(const Settings& s, const SettingDef& def) {
  if (auto p = std::get_if<float Settings::*>(&def.field)) return s.**p;
  return static_cast<float>(GetInteger(s, def));
}

void SetFloat(Settings& s, const SettingDef& def, float value) {
  if (auto p = std::get_if<float Settings::*>(&def.field)) s.** p = value;
}

const std::string& GetText(const Settings& s, const SettingDef& def) {
  // A text setting lives for the process, so a non-text field needs an equally long-lived empty
  // string to return a reference to.
  static const std::string kEmpty;
  if (auto p = std::get_if<std::string Settings::*>(&def.field)) return s.**p;
  return kEmpty;
}

void SetText(Settings& s, const SettingDef& def, std::string value) {
  // A field that holds no string is left unchanged, as SetFloat does for non-float fields.
  if (auto p = std::get_if<std::string Settings::*>(&def.field)) s.** p = std::move(value);
}

void Defaults(Settings& s, bool consoleFace, DesktopSize desktop, int32_t now) {
  using Rule = SettingDefault::Rule;
  const auto centred = [](int span, int extent, double fallback) {
    // With span 510 and desktop width 1920, x is (1920 - 510) / 2 = 705. A desktop of 510 or
    // narrower gives the fallback, 100.
    return span < extent ? (extent - span) / 2 : static_cast<int64_t>(fallback);
  };
  for (const SettingDef& def : kSettings) {
    const SettingDefault& d = def.def;
    switch (d.rule) {
      case Rule::StartTime:
        SetInteger(s, def, now);
        break;
      case Rule::CentredX:
        SetInteger(s, def, centred(d.span, desktop.width, d.number));
        break;
      case Rule::CentredY:
        SetInteger(s, def, centred(d.span, desktop.height, d.number));
        break;
      case Rule::FirstInput:
        // With no input formats offered, the row's own text is used ("jpg" for "Format").
        SetText(s, def, InputFormats().empty() ? d.text : InputFormats().front());
        break;
      case Rule::FirstOutput:
        SetText(s, def, OutputFormats().empty() ? d.text : OutputFormats().front());
        break;
      case Rule::WindowFaceOnly:
        // "Keep Aspect Ratio" becomes 1 in the window face and 0 in the console face.
        SetInteger(s, def, consoleFace ? 0 : static_cast<int64_t>(d.number));
        break;
      case Rule::Fixed:
        // A non-null text takes priority, so "Image" with "" stores an empty string. Otherwise the
        // setting's type decides between float (Gamma 1.0) and integer.
        if (d.text != nullptr)
          SetText(s, def, d.text);
        else if (def.type == SettingType::Float)
          SetFloat(s, def, static_cast<float>(d.number));
        else
          SetInteger(s, def, static_cast<int64_t>(d.number));
        break;
    }
  }
}

std::string ColourName(std::string_view colour) {
  struct Named {
    const char* key;
    const char* rgb;
  };
  static constexpr std::array<Named, 19> kNamed{{
      {"Black", "000000"}, {"Silver", "C0C0C0"}, {"Gray", "808080"},    {"White", "FFFFFF"},  {"Maroon", "800000"},
      {"Red", "FF0000"},   {"Purple", "800080"}, {"Fuchsia", "FF00FF"}, {"Green", "008000"},  {"Lime", "00FF00"},
      {"Olive", "808000"}, {"Yellow", "FFFF00"}, {"Navy", "000080"},    {"Blue", "0000FF"},   {"Teal", "008080"},
      {"Aqua", "00FFFF"},  {"Orange", "FF8000"}, {"Brown", "804000"},   {"Violet", "8000FF"},
  }};
  // Upper-casing first lets "ff8000" match "FF8000", which is looked up as ("Preferences",
  // "Orange").
  const std::string upper = ToUpper(colour);
  for (const Named& n : kNamed)
    if (upper == n.rgb) return Lookup("Preferences", n.key);
  // "123abc" has no named match, so it becomes the catalogue's "Color" text followed by "
  // #123ABC".
  return Lookup("Preferences", "Color") + " #" + upper;
}

Rgb ParseColour(std::string_view colour) {
  // A text of any other length yields zero for all three channels.
  if (colour.size() != 6) return {};
  auto hex = [&](size_t at) -> uint8_t {
    unsigned v = 0;
    for (size_t i = at; i < at + 2; ++i) {
      const char ch = colour[i];
      unsigned d;
      if (ch >= '0' && ch <= '9')
        d = static_cast<unsigned>(ch - '0');
      else if (ch >= 'a' && ch <= 'f')
        d = static_cast<unsigned>(ch - 'a' + 10);
      else if (ch >= 'A' && ch <= 'F')
        d = static_cast<unsigned>(ch - 'A' + 10);
      else
        break;
      // A character that is not a hex digit ends the pair early, keeping what was read so far:
      // "1G" gives 1 and "GG" gives 0.
      v = v * 16 + d;
    }
    return static_cast<uint8_t>(v);
  };
  // "FF8000" gives red 255, green 128 and blue 0.
  return {hex(0), hex(2), hex(4)};
}

Settings& GlobalSettings() {
  // Built on the first call. Its fields start zero or empty until Defaults fills them.
  static Settings settings;
  return settings;
}

}  // namespace tarnwick
