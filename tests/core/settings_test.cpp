/*
 * Tests the settings table and the Settings record. AllSettings lists every SettingDef with its
 * group kept together, each group and key pair once. Defaults fills a Settings for one of two
 * faces, chosen by its bool, from a screen size and a timestamp. SetInteger and SetFloat write a
 * value through a SettingDef, and OutOfRange checks it against the table's range column. Colour
 * naming and parsing, and the version and title texts, are checked as well.
 */
#include "core/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/formats.h"
#include "core/messages.h"
#include "core/product.h"

namespace tarnwick {
namespace {

TEST(SettingsTest, TableHoldsEveryGroupInFileOrder) {
  const std::vector<std::string> expected{"General",    "Window", "Interface", "Input",    "Output", "Transform",
                                          "Adjustment", "Frame",  "Watermark", "Advanced", "File",   "Privacy"};
  std::vector<std::string> seen;
  // A group name is added only when it differs from the one before, so a group split into two runs
  // shows up twice and fails the comparison.
  for (const SettingDef& def : AllSettings())
    if (seen.empty() || seen.back() != def.group) seen.push_back(def.group);
  EXPECT_EQ(seen, expected);
  // Group and key name a setting once; "Format" and "Image Rotation" occur in
  // two groups.
  std::set<std::pair<std::string, std::string>> keys;
  // emplace reports false for a second copy of a group and key pair.
  for (const SettingDef& def : AllSettings()) EXPECT_TRUE(keys.emplace(def.group, def.key).second) << def.key;
  // FindSetting ignores case and still keeps apart the two settings named "Image Rotation".
  EXPECT_NE(FindSetting("transform", "image rotation"), FindSetting("Watermark", "Image Rotation"));
}

TEST(SettingsTest, DefaultsOfBothFaces) {
  Settings s;
  // The window position comes from the screen size: 1920x1080 gives 705,410. The timestamp 12345
  // becomes both updateDate and customTimestamp.
  Defaults(s, false, {1920, 1080}, 12345);
  EXPECT_EQ(s.x, 705);
  EXPECT_EQ(s.y, 410);
  EXPECT_EQ(s.keepAspectRatio, 1);
  EXPECT_EQ(s.cfg, 17);
  EXPECT_EQ(s.updateDate, 12345);
  EXPECT_EQ(s.customTimestamp, 12345);
  EXPECT_EQ(s.inputFormat, "jpg");
  EXPECT_EQ(s.outputFormat, "tga");
  EXPECT_EQ(s.jpgQuality, 95);
  EXPECT_FLOAT_EQ(s.imageGamma, 1.0f);
  EXPECT_EQ(s.imageResizeAlgorithm, 3);
  EXPECT_EQ(s.textPosition, 8);
  EXPECT_EQ(s.backOpacity, 1);
  EXPECT_EQ(s.filenameMask, "%filename%.%ext%");
  EXPECT_EQ(s.fonts, "Arial,Tahoma,Verdana");
  EXPECT_EQ(s.fontColors, "000000,FFFFFF,FF0000,FF8000,FFFF00,008000,00FFFF,0000FF,8000FF");
  EXPECT_EQ(s.backColors, "000000,FFFFFF,FF0000,FF8000,FFFF00,008000,00FFFF,0000FF,8000FF");
  EXPECT_FALSE(s.text.empty());

  // The other face turns off keepAspectRatio and places the window at 100,100 on a 500x200 screen.
  Defaults(s, true, {500, 200}, 0);
  EXPECT_EQ(s.keepAspectRatio, 0);
  EXPECT_EQ(s.x, 100);
  EXPECT_EQ(s.y, 100);
}

TEST(SettingsTest, Int8KeepsLowBits) {
  Settings s;
  const SettingDef& def = SettingOf("Watermark", "Text Position");
  // Text Position is a signed 8-bit setting. 260 is 256 + 4, so only 4 remains, while -1 stays -1.
  SetInteger(s, def, 260);
  EXPECT_EQ(s.textPosition, 4);
  SetInteger(s, def, -1);
  EXPECT_EQ(s.textPosition, -1);
}

TEST(SettingsTest, ColourNames) {
  // Colour names are catalogue texts, so the catalogue is built first. The hex is matched without
  // regard to case. An unknown colour becomes "Color #" followed by its hex in upper case.
  BuildCatalogue();
  EXPECT_EQ(ColourName("ff8000"), "Orange");
  EXPECT_EQ(ColourName("804000"), "Brown");
  EXPECT_EQ(ColourName("123456"), "Color #123456");
  EXPECT_EQ(ColourName("a1b2c3"), "Color #A1B2C3");
}

TEST(SettingsTest, ColourTexts) {
  const Rgb orange = ParseColour("FF8000");
  EXPECT_EQ(orange.r, 255);
  EXPECT_EQ(orange.g, 128);
  EXPECT_EQ(orange.b, 0);
  // Pairs of hex digits are read one at a time. "ZZ" gives 0, "1a" gives 0x1a, and "9G" gives 9
  // because reading stops at the first digit that is not hex. Input of the wrong length gives
  // black.
  const Rgb partial = ParseColour("ZZ1a9G");
  EXPECT_EQ(partial.r, 0);
  EXPECT_EQ(partial.g, 0x1a);
  EXPECT_EQ(partial.b, 9);
  const Rgb wrongLength = ParseColour("FFFFF");
  EXPECT_EQ(wrongLength.r + wrongLength.g + wrongLength.b, 0);
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// The range column: its bounds are inside, one step beyond is outside, NaN
// is outside, and a setting without a range takes anything.
TEST(SettingsTest, RangesOfTheTable) {
  Settings s;
  Defaults(s, true, {}, 0);
  const struct {
    SettingId id;
    double value;
    bool out;
  } cases[] = {
      {SettingId::imageBrightness, -100, false}, {SettingId::imageBrightness, 100, false},
      {SettingId::imageBrightness, -101, true},  {SettingId::imageContrast, 101, true},
      {SettingId::jpgQuality, 1, false},         {SettingId::jpgQuality, 0, true},
      {SettingId::jpgQuality, 101, true},        {SettingId::imageGamma, 0.01, false},
      {SettingId::imageGamma, 9.99, false},      {SettingId::imageGamma, 0.0099, true},
      {SettingId::imageGamma, 10, true},         {SettingId::imageGamma, std::nan(""), true},
      {SettingId::imageGamma, -INFINITY, true},  {SettingId::outFoldersNumber, 51, true},
      {SettingId::imageWidth, -5000, false},  // no range
  };
  for (const auto& c : cases) {
    const SettingDef& def = Setting(c.id);
    // Float settings go through SetFloat. The others are cut to integers, which is why 0.01 steps
    // are only tested on imageGamma.
    if (def.type == SettingType::Float)
      SetFloat(s, def, static_cast<float>(c.value));
    else
      SetInteger(s, def, static_cast<int64_t>(c.value));
    EXPECT_EQ(OutOfRange(s, def), c.out) << def.key << " = " << c.value;
  }
  // Every default lies in its range.
  Defaults(s, false, {}, 0);
  for (const SettingDef& def : AllSettings()) EXPECT_FALSE(OutOfRange(s, def)) << def.key;
}

TEST(ProductTest, VersionAndTitleTexts) {
  const std::pair<int, const char*> versions[] = {{270, "2.7"}, {271, "2.7.1"}, {200, "2.0"}, {305, "3.0.5"}};
  // Hundreds give the major number and tens the minor. Units are shown only when not zero: 271
  // gives "2.7.1", and 200 gives "2.0".
  for (const auto& [version, text] : versions) EXPECT_EQ(VersionText(version), text) << version;
  EXPECT_EQ(TitleText(kProductName, kProgramVersion), "Tarnwick 2.7");
}

}  // namespace
}  // namespace tarnwick
