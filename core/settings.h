// The settings record: every choice a user can make, named by its
// configuration key. The rows of settings_table.h declare each setting once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/keywords.h"
#include "core/settings_table.h"

namespace tarnwick {

enum class SettingType { Flag, Int8, Int32, Float, Text, Colour, ColourList, Date };

namespace detail {
template <SettingType T>
struct Storage {
  using type = int32_t;
};
template <>
struct Storage<SettingType::Flag> {
  using type = int8_t;
};
template <>
struct Storage<SettingType::Int8> {
  using type = int8_t;
};
template <>
struct Storage<SettingType::Float> {
  using type = float;
};
template <>
struct Storage<SettingType::Text> {
  using type = std::string;
};
template <>
struct Storage<SettingType::Colour> {
  using type = std::string;
};
template <>
struct Storage<SettingType::ColourList> {
  using type = std::string;
};
}  // namespace detail

struct Settings {
#define TARNWICK_FIELD(group, member, key, kind, ...) detail::Storage<SettingType::kind>::type member{};
  TARNWICK_SETTINGS(TARNWICK_FIELD)
#undef TARNWICK_FIELD
};

// Names a setting by its member: a misspelt name does not compile. None
// names no setting.
enum class SettingId : uint16_t {
#define TARNWICK_ID(group, member, ...) member,
  TARNWICK_SETTINGS(TARNWICK_ID)
#undef TARNWICK_ID
      None
};

namespace detail {
// Never defined: a SettingKey that names no setting reaches it while the
// compiler evaluates the key, and the build stops there.
void NoSuchSetting();
struct SettingName {
  std::string_view group, key;
};
inline constexpr SettingName kSettingNames[] = {
#define TARNWICK_NAME(group, member, key, ...) {#group, key},
    TARNWICK_SETTINGS(TARNWICK_NAME)
#undef TARNWICK_NAME
};
}  // namespace detail

// A setting named by its group and key as the configuration file spells
// them ({"Watermark", "Font Size"}), looked up by the compiler: a misspelt
// name does not compile, where a lookup at run time would abort.
struct SettingKey {
  SettingId id;
  consteval SettingKey(std::string_view group, std::string_view key) : id(Find(group, key)) {}

 private:
  static consteval SettingId Find(std::string_view group, std::string_view key) {
    for (size_t i = 0; i < std::size(detail::kSettingNames); ++i)
      if (detail::kSettingNames[i].group == group && detail::kSettingNames[i].key == key)
        return static_cast<SettingId>(i);
    detail::NoSuchSetting();
    return SettingId::None;
  }
};

// The option that stores a setting (see settings_table.h).
struct SettingOption {
  const char* name = nullptr;  // upper-case, "--WIDTH"; null when none
  int order = 0;               // place in the matching order, from 1
  int value = 1;               // what a switch stores
  SettingId also = SettingId::None;
  int alsoValue = 0;                 // what the option stores in `also`
  const char* profileKey = nullptr;  // its key in a profile, when not `name`

  constexpr SettingOption Sets(SettingId other, int v) const {
    SettingOption o = *this;
    o.also = other;
    o.alsoValue = v;
    return o;
  }
  constexpr SettingOption Stores(int v) const {
    SettingOption o = *this;
    o.value = v;
    return o;
  }
  constexpr SettingOption InProfiles(const char* key) const {
    SettingOption o = *this;
    o.profileKey = key;
    return o;
  }
};
constexpr SettingOption Option(const char* name, int order) { return {name, order}; }

// How the debug listing shows a setting (see settings_table.h).
struct SettingListing {
  enum class Gate : uint8_t { Never, Always, When, Input, Output };
  enum class Form : uint8_t { Value, WithUnit, Pair };
  Gate gate = Gate::Never;
  const char* label = nullptr;  // null: the key
  SettingId gateSetting = SettingId::None;
  int gateValue = 0;
  const char* format = nullptr;  // the extension of an Input or Output gate
  Form form = Form::Value;
  SettingId partner = SettingId::None;  // the unit or the second of a pair

  constexpr SettingListing When(SettingId other, int v) const {
    SettingListing l = *this;
    l.gate = Gate::When;
    l.gateSetting = other;
    l.gateValue = v;
    return l;
  }
  constexpr SettingListing ForInput(const char* ext) const { return For(Gate::Input, ext); }
  constexpr SettingListing ForOutput(const char* ext) const { return For(Gate::Output, ext); }
  constexpr SettingListing WithUnit(SettingId unit) const { return With(Form::WithUnit, unit); }
  constexpr SettingListing Pair(SettingId second) const { return With(Form::Pair, second); }

 private:
  constexpr SettingListing For(Gate g, const char* ext) const {
    SettingListing l = *this;
    l.gate = g;
    l.format = ext;
    return l;
  }
  constexpr SettingListing With(Form f, SettingId other) const {
    SettingListing l = *this;
    l.form = f;
    l.partner = other;
    return l;
  }
};
constexpr SettingListing Listed(const char* label = nullptr) { return {SettingListing::Gate::Always, label}; }

// The values a user may choose for a number (see settings_table.h).
struct SettingRange {
  double low = 0;
  double high = 0;
  bool bounded = false;  // false: the setting has no range

  // Outside the range; NaN is outside any range. A float setting compares
  // in float, so that the typed bound itself ("0.01") is inside.
  bool Excludes(double value, bool asFloat = false) const {
    if (!bounded) return false;
    if (value != value) return true;
    if (asFloat) {
      const float v = static_cast<float>(value);
      return v < static_cast<float>(low) || v > static_cast<float>(high);
    }
    return value < low || value > high;
  }
};
constexpr SettingRange Range(double low, double high) { return {low, high, true}; }

// A default: a number or a text, whichever the setting's type takes, or a
// rule that Defaults applies with what it is given (see settings_table.h);
// the number or text then stands where the rule has nothing to go on.
struct SettingDefault {
  enum class Rule : uint8_t { Fixed, StartTime, CentredX, CentredY, FirstInput, FirstOutput, WindowFaceOnly };
  double number = 0;
  const char* text = nullptr;
  Rule rule = Rule::Fixed;
  int span = 0;  // the window's extent along the axis of a centred default
  constexpr SettingDefault(int v) : number(v) {}
  constexpr SettingDefault(double v) : number(v) {}
  constexpr SettingDefault(const char* t) : text(t) {}
  constexpr SettingDefault(Rule r, double v, const char* t = nullptr, int extent = 0)
      : number(v), text(t), rule(r), span(extent) {}
};
// The time Defaults is given ("now").
constexpr SettingDefault StartTime() { return {SettingDefault::Rule::StartTime, 0}; }
// A window of `span` centred on the desktop's width or height; `fallback`
// when the desktop is no larger.
constexpr SettingDefault CentredX(int span, int fallback) {
  return {SettingDefault::Rule::CentredX, static_cast<double>(fallback), nullptr, span};
}
constexpr SettingDefault CentredY(int span, int fallback) {
  return {SettingDefault::Rule::CentredY, static_cast<double>(fallback), nullptr, span};
}
// The first offered input or output format.
constexpr SettingDefault FirstInput(const char* fallback) { return {SettingDefault::Rule::FirstInput, 0, fallback}; }
constexpr SettingDefault FirstOutput(const char* fallback) { return {SettingDefault::Rule::FirstOutput, 0, fallback}; }
// `value` in the window face, 0 in the console face.
constexpr SettingDefault WindowFaceOnly(int value) { return {SettingDefault::Rule::WindowFaceOnly, double(value)}; }

using SettingField = std::variant<int8_t Settings::*, int32_t Settings::*, float Settings::*, std::string Settings::*>;

struct SettingDef {
  const char* group;
  const char* key;
  SettingType type;
  SettingField field;
  SettingDefault def;
  KeywordTable keywordTable;  // None when the value is a plain number or text
  SettingOption option;
  SettingListing listing;
  SettingRange range;
};

// True when the setting's value in s lies outside its range.
bool OutOfRange(const Settings& s, const SettingDef& def);

// Every setting, in configuration-file order.
std::span<const SettingDef> AllSettings();
// The setting a member names.
const SettingDef& Setting(SettingId id);
// The setting of a group and key, both compared without regard to case.
const SettingDef* FindSetting(std::string_view group, std::string_view key);
// The same, for code that names a setting it knows exists.
const SettingDef& SettingOf(std::string_view group, std::string_view key);

bool IsNumeric(const SettingDef& def);  // flag, int8, int32, date
int64_t GetInteger(const Settings& s, const SettingDef& def);
// Stores a number; an int8 or a flag keeps the low 8 bits.
void SetInteger(Settings& s, const SettingDef& def, int64_t value);
float GetFloat(const Settings& s, const SettingDef& def);
void SetFloat(Settings& s, const SettingDef& def, float value);
const std::string& GetText(const Settings& s, const SettingDef& def);
void SetText(Settings& s, const SettingDef& def, std::string value);

struct DesktopSize {
  int width = 0;
  int height = 0;
};

// Fills every setting with its default. The console face starts with
// "Keep Aspect Ratio" 0; the window is centred on the desktop.
void Defaults(Settings& s, bool consoleFace, DesktopSize desktop, int32_t now);

// The display text of a colour: its catalogue name, or "Color #RRGGBB".
std::string ColourName(std::string_view colour);

// A colour text read as red, green and blue; a text not six long is black.
struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};
Rgb ParseColour(std::string_view colour);

// The process-wide record that both faces fill and the engine reads.
Settings& GlobalSettings();

}  // namespace tarnwick
