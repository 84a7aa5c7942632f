/*
 * Tests how the settings file is loaded, saved and located. LoadConfig reads INI text into a
 * Settings record, ConfigText and SaveConfig write one out, ApplyExitSteps folds the window
 * placement in before a save, and ConfigPath picks the folder from the environment. Most tests
 * build a record from DefaultSettings (the window face's defaults) or ReadDefaults (what a file
 * gives to keys it lacks), pass it through text, and compare it setting by setting through Show.
 * Each load starts from a marker-filled record, so any field a load leaves untouched stands out.
 * Path tests restore the environment variables they change, and permission tests run in a forked
 * child.
 */
#include "config/config_file.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <set>

#include "config/ini.h"
#include "core/formats.h"
#include "core/text.h"
#include "platform/files.h"
#include "support/fixtures.h"
#include "support/test_support.h"

namespace tarnwick {
namespace {

// Every load and every default here uses this desktop; centring the 510 by 260 default window on
// it gives X = (1920 - 510) / 2 = 705 and Y = (1080 - 260) / 2 = 410.
constexpr DesktopSize kDesktop{1920, 1080};
// Passed as the current time, so date settings that default to "now" have a fixed, checkable
// value.
constexpr int32_t kNow = 1700000000;

using test::Show;
// Looks the setting up by group and key, so tests can name one without holding its SettingDef.
std::string Show(const Settings& s, const char* group, const char* key) { return Show(s, SettingOf(group, key)); }

// Compares two records one setting at a time through their shown text, so a failure names the
// group and key that differ rather than only reporting that the records are unequal.
void ExpectSameRecord(const Settings& actual, const Settings& expected, const std::string& what) {
  // AllSettings drives the loop, so a setting added to the table is compared without any change
  // here.
  for (const SettingDef& def : AllSettings())
    EXPECT_EQ(Show(actual, def), Show(expected, def)) << what << ": [" << def.group << "] " << def.key;
}

// What a file gives to every key it does not hold, written out value by
// value: the window face's defaults, except that the window is placed at
// 100, 100 rather than centred and "CFG" reads 0 (which starts the
// upgrades of older layouts). Dates are the time of the load.
const std::string kNowText = std::to_string(kNow);
// One row per setting; ReadDefaults finds a row by the pair of group and key, so the order of rows
// does not matter.
const struct {
  const char* group;
  const char* key;
  // Kept as text even for numbers and floats; ReadDefaults parses it by the setting's type.
  std::string value;
} kReadDefaults[] = {
    {"General", "CFG", "0"},
    {"General", "Language", "en"},
    {"General", "Update Range", "2"},
    {"General", "Update Date", kNowText},
    {"General", "Save Window Position", "1"},
    {"Window", "IsMaximized", "0"},
    {"Window", "X", "100"},
    {"Window", "Y", "100"},
    {"Window", "Width", "510"},
    {"Window", "Height", "260"},
    {"Interface", "UI Theme", "handdrawn"},
    {"Interface", "UI Size", "2"},
    {"Input", "Format", "jpg"},
    {"Input", "DDS Load As", "0"},
    {"Input", "GIF Frame Loading", "0"},
    {"Input", "ICO Frame Loading", "0"},
    {"Input", "TIFF Frame Loading", "0"},
    {"Input", "RAW Load As", "0"},
    {"Input", "RAW Header Size", "0"},
    {"Input", "RAW Image Width", "0"},
    {"Input", "RAW Image Height", "0"},
    {"Input", "RAW Tone Mapping", "2"},
    {"Output", "Format", "tga"},
    {"Output", "BMP BPP", "0"},
    {"Output", "BMP Compression", "0"},
    {"Output", "BMP Color Table", "0"},
    {"Output", "DDS BPP", "0"},
    {"Output", "EXR BPP", "0"},
    {"Output", "EXR Compression", "0"},
    {"Output", "GIF BPP", "0"},
    {"Output", "HDR BPP", "0"},
    {"Output", "ICO BPP", "0"},
    {"Output", "J2K BPP", "0"},
    {"Output", "JNG BPP", "0"},
    {"Output", "JP2 BPP", "0"},
    {"Output", "JPG BPP", "0"},
    {"Output", "JPG Quality", "95"},
    {"Output", "JPG Chroma", "0"},
    {"Output", "JPG Save As", "0"},
    {"Output", "JXR BPP", "0"},
    {"Output", "PBM BPP", "0"},
    {"Output", "PCX BPP", "0"},
    {"Output", "PFM BPP", "0"},
    {"Output", "PGM BPP", "0"},
    {"Output", "PNG BPP", "0"},
    {"Output", "PNG Compression", "0"},
    {"Output", "PNG Interlaced", "0"},
    {"Output", "PPM BPP", "0"},
    {"Output", "PSD BPP", "0"},
    {"Output", "TGA BPP", "0"},
    {"Output", "TGA Compression", "0"},
    {"Output", "TIFF BPP", "0"},
    {"Output", "TIFF Compression", "0"},
    {"Output", "TIFF Color Model", "0"},
    {"Output", "WBMP BPP", "0"},
    {"Output", "WEBP BPP", "0"},
    {"Output", "XPM BPP", "0"},
    {"Transform", "Do Image Rotation", "0"},
    {"Transform", "Image Rotation Type", "0"},
    {"Transform", "Image Rotation", "0"},
    {"Transform", "Image Rotation Back Color", "000000"},
    {"Transform", "Do Image Resize", "0"},
    {"Transform", "Image Width", "0"},
    {"Transform", "Image Width Unit", "0"},
    {"Transform", "Image Height", "0"},
    {"Transform", "Image Height Unit", "0"},
    {"Transform", "Keep Aspect Ratio", "1"},
    {"Transform", "Image Resize Type", "0"},
    {"Transform", "Image Resize Algorithm", "3"},
    {"Transform", "Do Image Flip Horizontal", "0"},
    {"Transform", "Do Image Flip Vertical", "0"},
    {"Adjustment", "Do Image Color Correction", "0"},
    {"Adjustment", "Image Brightness", "0"},
    {"Adjustment", "Image Contrast", "0"},
    {"Adjustment", "Image Gamma", "1.000000"},
    {"Adjustment", "Image Invert", "0"},
    {"Adjustment", "Do Image Greyscale", "0"},
    {"Adjustment", "Do Image Threshold", "0"},
    {"Adjustment", "Image Threshold", "0"},
    {"Frame", "Do Frame", "0"},
    {"Frame", "Solid Left", "0"},
    {"Frame", "Solid Right", "0"},
    {"Frame", "Solid Top", "0"},
    {"Frame", "Solid Bottom", "0"},
    {"Frame", "Solid Left Color", "000000"},
    {"Frame", "Solid Right Color", "000000"},
    {"Frame", "Solid Top Color", "000000"},
    {"Frame", "Solid Bottom Color", "000000"},
    {"Frame", "Solid Opacity", "255"},
    {"Watermark", "Do Watermark", "0"},
    {"Watermark", "Text", "Tarnwick by Lumacraft"},
    {"Watermark", "Fonts", "Arial,Tahoma,Verdana"},
    {"Watermark", "Font", "Arial"},
    {"Watermark", "Font Size", "14"},
    {"Watermark", "Font Leading", "0"},
    {"Watermark", "Font Colors", "000000,FFFFFF,FF0000,FF8000,FFFF00,008000,00FFFF,0000FF,8000FF"},
    {"Watermark", "Font Color", "FFFFFF"},
    {"Watermark", "Font Style", "0"},
    {"Watermark", "Font Effect", "0"},
    {"Watermark", "Text Antialiasing", "0"},
    {"Watermark", "Text Alignment", "0"},
    {"Watermark", "Text Padding", "0"},
    {"Watermark", "Text Opacity", "255"},
    {"Watermark", "Back Colors", "000000,FFFFFF,FF0000,FF8000,FFFF00,008000,00FFFF,0000FF,8000FF"},
    {"Watermark", "Back Color", "000000"},
    {"Watermark", "Back Opacity", "1"},
    {"Watermark", "Text Boundary", "0"},
    {"Watermark", "Text Position", "8"},
    {"Watermark", "Text X Offset", "10"},
    {"Watermark", "Text Y Offset", "10"},
    {"Watermark", "Text Rotation", "0"},
    {"Watermark", "Text Size", "0"},
    {"Watermark", "Text Scale", "10"},
    {"Watermark", "Image", ""},
    {"Watermark", "Image Greyscale", "0"},
    {"Watermark", "Image Opacity", "255"},
    {"Watermark", "Image Boundary", "0"},
    {"Watermark", "Image Position", "8"},
    {"Watermark", "Image X Offset", "10"},
    {"Watermark", "Image Y Offset", "10"},
    {"Watermark", "Image Rotation", "0"},
    {"Watermark", "Image Size", "0"},
    {"Watermark", "Image Scale", "10"},
    {"Advanced", "Filename Mask", "%filename%.%ext%"},
    {"Advanced", "File Timestamp", "0"},
    {"Advanced", "Custom Timestamp", kNowText},
    {"Advanced", "Out Folders History", "1"},
    {"Advanced", "Out Folders Number", "5"},
    {"Advanced", "Keep Subfolders", "1"},
    {"File", "Recent Out Folders", ""},
    {"File", "Recent Files", ""},
    {"Privacy", "Clean Recent Files", "0"},

};

// Builds the record a file with no keys should give, by parsing each setting's row from
// kReadDefaults by the setting's type.
Settings ReadDefaults() {
  Settings s;
  for (const SettingDef& def : AllSettings()) {
    // Linear search per setting; the table is small and this only runs in tests.
    const auto* row = std::find_if(std::begin(kReadDefaults), std::end(kReadDefaults), [&](const auto& r) {
      return std::string_view(r.group) == def.group && std::string_view(r.key) == def.key;
    });
    // Fails the test, rather than silently using some value, when a setting has no row, so a new
    // setting forces its read default to be written out here.
    EXPECT_NE(row, std::end(kReadDefaults)) << "no value written out for [" << def.group << "] " << def.key;
    // Skips a missing row instead of dereferencing the end iterator; the failure has already been
    // reported.
    if (row == std::end(kReadDefaults)) continue;
    // Float settings go through stof (so "1.000000" gives 1.0f); all other numeric kinds go
    // through stoll; everything else is stored as text.
    if (def.type == SettingType::Float)
      SetFloat(s, def, std::stof(row->value));
    else if (IsNumeric(def))
      SetInteger(s, def, std::stoll(row->value));
    else
      SetText(s, def, row->value);
  }
  return s;
}

// The defaults of a fresh start: unlike ReadDefaults, the window is centred on kDesktop and "CFG"
// is not 0.
Settings DefaultSettings() {
  Settings s;
  Defaults(s, false, kDesktop, kNow);
  return s;
}

// Ends every line, the last one included, with CR LF, which matches the writer's line ends.
std::string Crlf(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

// A write that fails as a full disk does.
long FailingWrite(int, const void*, size_t) {
  // Sets errno as a real failed write would, in case the saver reports or branches on it.
  errno = ENOSPC;
  return -1;
}
// A write that gets a few bytes out and then fails.
long ShortThenFailingWrite(int fd, const void* data, size_t size) {
  // Static, so the first call writes and the second fails; the reset at the failing call lets the
  // next save that uses this hook start with a short write again.
  static bool wrote = false;
  if (!wrote) {
    wrote = true;
    // Writes at most 10 bytes, so the file under construction is left partly written when the next
    // call fails.
    return ::write(fd, data, std::min<size_t>(size, 10));
  }
  wrote = false;
  errno = EIO;
  return -1;
}

using test::WriteHookGuard;

// Each test gets its own temporary folder and a config.ini path inside it, so tests never share
// files.
class ConfigFileTest : public ::testing::Test {
 protected:
  // Writes `bytes` as config.ini and loads it into a record that starts
  // from values no file gives, so that every field is seen to be set.
  Settings LoadText(const std::string& bytes, bool* opened = nullptr) {
    // Writes the bytes exactly as given, so line ends, byte order marks and invalid bytes reach
    // the reader unchanged.
    test::WriteFile(path, bytes);
    return LoadPath(path, opened);
  }
  Settings LoadPath(const std::string& file, bool* opened = nullptr) {
    // Starts from marker values so that a field the load forgot to set shows "dirty" or 77 instead
    // of a plausible default.
    Settings s = Dirty();
    const bool ok = LoadConfig(s, file, kDesktop, kNow);
    // The out-parameter reports whether LoadConfig returned true, which distinguishes a missing
    // file from an empty one.
    if (opened != nullptr) *opened = ok;
    return s;
  }
  // Calls all three setters on every setting, so whatever kind of value a setting holds, it starts
  // with a marker.
  static Settings Dirty() {
    Settings s;
    for (const SettingDef& def : AllSettings()) {
      SetInteger(s, def, 77);
      SetFloat(s, def, 77.0f);
      SetText(s, def, "dirty");
    }
    return s;
  }

  // Declared before path, because members are initialised in declaration order and path is built
  // from dir.
  test::TempDir dir;
  std::string path = dir / "config.ini";
};

// The file saved with the defaults on a 1920 by 1080 desktop.
TEST_F(ConfigFileTest, DefaultsFileBeginsWithTheKnownLines) {
  // The save must succeed here, or the file compared below would be stale or absent.
  ASSERT_TRUE(SaveConfig(DefaultSettings(), path));
  // The file opens with the UTF-8 byte order mark on a line of its own, then "CFG" is written as
  // 17 whatever the record holds, and X and Y are the centred 705 and 410.
  const std::string expected = "\xEF\xBB\xBF\r\n" + Crlf({
                                                        "[General]",
                                                        "CFG = 17",
                                                        "Language = en",
                                                        "Update Range = 2",
                                                        "Update Date = 1700000000",
                                                        "Save Window Position = 1",
                                                        "; ",
                                                        "[Window]",
                                                        "IsMaximized = 0",
                                                        "Width = 510",
                                                        "Height = 260",
                                                        "X = 705",
                                                        "Y = 410",
                                                        "; ",
                                                        "[Interface]",
                                                        "UI Theme = handdrawn",
                                                        "UI Size = 2",
                                                        "; ",
                                                        "[Input]",
                                                        "Format = jpg",
                                                        "; ",
                                                        "[Output]",
                                                        "Format = tga",
                                                        "TGA BPP = 0",
                                                        "TGA Compression = 0",
                                                        "; ",
                                                    });
  const std::string bytes = test::ReadFile(path);
  // Checked first so that substr below cannot run past a file shorter than the expected head.
  ASSERT_GE(bytes.size(), expected.size());
  EXPECT_EQ(bytes.substr(0, expected.size()), expected);
  // 13 is the length of "[Transform]" plus CR LF; the per-format keys of Output end right before
  // it.
  EXPECT_EQ(bytes.substr(expected.size(), 13), "[Transform]\r\n");
  // What SaveConfig writes must be byte for byte what ConfigText returns for the same record.
  EXPECT_EQ(bytes, ConfigText(DefaultSettings()));
}

// Every group in its order, each closed by "; ", CR LF throughout, no blank
// lines, and the keys of the table's groups in the table's order.
TEST_F(ConfigFileTest, WholeFileLayout) {
  const std::string text = ConfigText(DefaultSettings());
  ASSERT_TRUE(StartsWith(text, "\xEF\xBB\xBF\r\n"));
  ASSERT_TRUE(EndsWith(text, "[Privacy]\r\nClean Recent Files = 0\r\n; \r\n"));
  // Drops the 5 bytes of the mark line (three mark bytes and CR LF), leaving only group and key
  // lines.
  const std::string body = text.substr(5);
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < body.size();) {
    const size_t end = body.find("\r\n", pos);
    // Every line, the last included, must end in CR LF; a missing final line end stops the test
    // here.
    ASSERT_NE(end, std::string::npos);
    lines.push_back(body.substr(pos, end - pos));
    pos = end + 2;
  }
  // Regroup the lines and compare with the table.
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  for (const std::string& line : lines) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.find('\n'), std::string::npos);
    ASSERT_EQ(line.find('\r'), std::string::npos);
    if (line.front() == '[') {
      // A header may only follow the "; " that closes the group before it.
      ASSERT_TRUE(groups.empty() || groups.back().second.back() == "; ") << line;
      groups.push_back({line.substr(1, line.size() - 2), {}});
    } else {
      ASSERT_FALSE(groups.empty());
      // Keeps only the key part of "key = value", or the "; " closer itself, so the comparison
      // below is over keys and their order.
      groups.back().second.push_back(line == "; " ? line : line.substr(0, line.find(" = ")));
    }
  }
  std::vector<std::pair<std::string, std::vector<std::string>>> expected;
  for (const SettingDef& def : AllSettings()) {
    // Groups are started in the order AllSettings first lists them.
    if (expected.empty() || expected.back().first != def.group) expected.push_back({def.group, {}});
    const std::string group = def.group;
    // Window keys are written in their own order, set below, and of the Input and Output options
    // only "Format" is always written.
    if (group == "Window" || ((group == "Input" || group == "Output") && std::string(def.key) != "Format")) continue;
    expected.back().second.push_back(def.key);
  }
  for (auto& [group, keys] : expected) {
    // The written order of the window keys, which differs from the order the other keys use.
    if (group == "Window") keys = {"IsMaximized", "Width", "Height", "X", "Y"};
    // With "tga" as the output format, only the TGA options are written; "jpg" as the input format
    // has no options, so Input holds only "Format".
    if (group == "Output") keys.insert(keys.end(), {"TGA BPP", "TGA Compression"});
    keys.push_back("; ");
  }
  EXPECT_EQ(groups, expected);
  // Spot checks of a float, a comma list and an empty value as they appear in the text.
  EXPECT_NE(text.find("\r\nImage Gamma = 1.000000\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nFonts = Arial,Tahoma,Verdana\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nImage = \r\n"), std::string::npos);
}

// The load and save options of each format, in the order the file writes them.
TEST_F(ConfigFileTest, FormatOptionsInTheirWrittenOrder) {
  using Keys = std::vector<std::string>;
  // Each row gives a group, a format and the option keys it must own, in the order the file writes
  // them; an empty list means the format has none.
  const struct {
    const char* group;
    const char* format;
    Keys keys;
  } cases[] = {
      {"Input", "dds", {"DDS Load As"}},
      {"Input", "gif", {"GIF Frame Loading"}},
      {"Input", "ico", {"ICO Frame Loading"}},
      {"Input", "raw", {"RAW Load As", "RAW Header Size", "RAW Image Width", "RAW Image Height", "RAW Tone Mapping"}},
      {"Input", "tiff", {"TIFF Frame Loading"}},
      {"Input", "jpg", {}},
      {"Input", "png", {}},
      {"Output", "bmp", {"BMP BPP", "BMP Compression", "BMP Color Table"}},
      {"Output", "dds", {"DDS BPP"}},
      {"Output", "exr", {"EXR BPP", "EXR Compression"}},
      {"Output", "gif", {"GIF BPP"}},
      {"Output", "hdr", {"HDR BPP"}},
      {"Output", "ico", {"ICO BPP"}},
      {"Output", "j2k", {"J2K BPP"}},
      {"Output", "jng", {"JNG BPP"}},
      {"Output", "jp2", {"JP2 BPP"}},
      {"Output", "jpg", {"JPG BPP", "JPG Quality", "JPG Chroma", "JPG Save As"}},
      {"Output", "jxr", {"JXR BPP"}},
      {"Output", "pbm", {"PBM BPP"}},
      {"Output", "pcx", {"PCX BPP"}},
      {"Output", "pfm", {"PFM BPP"}},
      {"Output", "pgm", {"PGM BPP"}},
      {"Output", "png", {"PNG BPP", "PNG Compression", "PNG Interlaced"}},
      {"Output", "ppm", {"PPM BPP"}},
      {"Output", "psd", {"PSD BPP"}},
      {"Output", "tga", {"TGA BPP", "TGA Compression"}},
      {"Output", "tiff", {"TIFF BPP", "TIFF Compression", "TIFF Color Model"}},
      {"Output", "wbmp", {"WBMP BPP"}},
      {"Output", "webp", {"WEBP BPP"}},
      {"Output", "xpm", {"XPM BPP"}},
      {"Output", "raw", {}},
      {"Output", "", {}},
  };
  // Sums the options found per group, to compare with the table's count below.
  size_t inputKeys = 0, outputKeys = 0;
  for (const auto& c : cases) {
    Keys keys;
    // Each option returned must belong to the group that was asked for.
    for (const SettingDef* def : FormatOptionSettings(c.group, c.format)) {
      EXPECT_STREQ(def->group, c.group);
      keys.push_back(def->key);
    }
    EXPECT_EQ(keys, c.keys) << c.group << " " << c.format;
    (std::string(c.group) == "Input" ? inputKeys : outputKeys) += keys.size();
  }
  // The list covers every option of both groups ("Format" aside).
  size_t tableInput = 0, tableOutput = 0;
  // Counts the Input and Output settings other than "Format"; if the sums above match, no option
  // in the table is owned by no listed format.
  for (const SettingDef& def : AllSettings()) {
    if (std::string(def.key) == "Format") continue;
    if (std::string(def.group) == "Input") ++tableInput;
    if (std::string(def.group) == "Output") ++tableOutput;
  }
  EXPECT_EQ(inputKeys, tableInput);
  EXPECT_EQ(outputKeys, tableOutput);
}

// Every setting set away from its default survives a save and a load.
TEST_F(ConfigFileTest, RoundTripOverEveryKey) {
  // The round trip below depends on these lists: only the formats named here have their options
  // written.
  ASSERT_EQ(InputFormats(), std::vector<std::string>{"jpg"});
  ASSERT_EQ(OutputFormats(), std::vector<std::string>{"tga"});
  // The per-format keys the file carries with the current lists.
  const std::set<std::string> offered{"Output/TGA BPP", "Output/TGA Compression"};

  const Settings defaults = DefaultSettings();
  Settings changed = defaults;
  // Starts the expectation from the read defaults; each setting the file will carry is overwritten
  // below.
  Settings expected = ReadDefaults();
  // A running index that makes each changed value differ from its neighbours.
  int i = 0;
  for (const SettingDef& def : AllSettings()) {
    ++i;
    const std::string group = def.group, key = def.key;
    const int64_t d = GetInteger(defaults, def);
    switch (def.type) {
      case SettingType::Flag:
        // Flips a 0/1 flag; a flag at 7 would become 6, but every flag default here is 0 or 1.
        SetInteger(changed, def, d ^ 1);
        break;
      case SettingType::Int8:
        // Odd positions take a negative value, even ones go above the default: for i = 3 this
        // gives -4, for i = 4 the default plus 5. Both stay within 8 bits.
        SetInteger(changed, def, i % 2 ? -(1 + i % 50) : d + 1 + i % 50);
        break;
      case SettingType::Int32:
      case SettingType::Date:
        // Values beyond 16 bits and with either sign: i = 3 gives -100021, i = 4 gives 100028.
        SetInteger(changed, def, (i % 2 ? -1 : 1) * (100000 + 7 * i));
        break;
      case SettingType::Float:
        // Whole numbers plus 0.25 are exact in a float and print exactly at six decimals, so the
        // round trip can be compared through Show.
        SetFloat(changed, def, 2.25f + static_cast<float>(i));
        break;
      default:
        // Inner blanks, tabs, "=", ";", "[" and non-ASCII letters are kept.
        SetText(changed, def, "v" + std::to_string(i) + " \t=;[été]," + key);
        break;
    }
    // "CFG" is always written as 17, and "Save Window Position" must stay 1
    // for the window group to be written (its 0 has a test of its own).
    if (key == "CFG") SetInteger(changed, def, 5);
    if (key == "Save Window Position") SetInteger(changed, def, 1);
    if (key != "Save Window Position" && key != "CFG") {
      // Guards the test itself: a setting whose changed value equals its default would prove
      // nothing.
      ASSERT_NE(Show(changed, def), Show(defaults, def)) << key;
    }

    const bool perFormat = (group == "Input" || group == "Output") && key != "Format";
    // Options of formats other than the current ones are not written, so the load gives them their
    // read default, which the expectation already holds.
    if (perFormat && offered.count(group + "/" + key) == 0) continue;  // not written: read default
    if (key == "CFG") {
      // The writer always puts 17, so the loaded value is 17 whatever was set.
      SetInteger(expected, def, 17);
    } else if (def.type == SettingType::Float) {
      SetFloat(expected, def, GetFloat(changed, def));
    } else if (IsNumeric(def)) {
      SetInteger(expected, def, GetInteger(changed, def));
    } else {
      SetText(expected, def, GetText(changed, def));
    }
  }
  // The per-format keys not written are still in the record until the save.
  EXPECT_NE(changed.rawLoadAs, 0);
  EXPECT_NE(changed.jpgQuality, 95);

  ASSERT_TRUE(SaveConfig(changed, path));
  const std::string saved = test::ReadFile(path);
  const Settings loaded = LoadPath(path);
  // Every setting the file carries comes back as set, and every other one reads its default.
  ExpectSameRecord(loaded, expected, "round trip");
  // Saving what was loaded gives the same bytes again.
  EXPECT_EQ(ConfigText(loaded), saved);
  // The same file with LF line ends reads alike.
  std::string lf = saved;
  // Erases the CR of each CR LF pair, so the next search finds the following pair.
  for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
  ASSERT_EQ(lf.find('\r'), std::string::npos);
  ExpectSameRecord(LoadText(lf), expected, "LF line ends");
}

TEST_F(ConfigFileTest, ValueEncodingsOnWriting) {
  Settings s = DefaultSettings();
  const struct {
    float gamma;
    const char* line;
  } floats[] = {
      {1.0f, "Image Gamma = 1.000000"},
      {2.2f, "Image Gamma = 2.200000"},
      {0.01f, "Image Gamma = 0.010000"},
      {-1.5f, "Image Gamma = -1.500000"},
      {1234567.0f, "Image Gamma = 1234567.000000"},
      {std::numeric_limits<float>::infinity(), "Image Gamma = +Infinity"},
      {-std::numeric_limits<float>::infinity(), "Image Gamma = -Infinity"},
  };
  for (const auto& c : floats) {
    s.imageGamma = c.gamma;
    // Floats are written with six decimals and infinities as "+Infinity" or "-Infinity".
    EXPECT_NE(ConfigText(s).find(std::string("\r\n") + c.line + "\r\n"), std::string::npos) << c.line;
    const float back = LoadText(ConfigText(s)).imageGamma;
    // Infinities must come back exactly; finite values are allowed the small rounding that
    // EXPECT_FLOAT_EQ accepts.
    if (std::isinf(c.gamma))
      EXPECT_EQ(back, c.gamma);
    else
      EXPECT_FLOAT_EQ(back, c.gamma) << c.line;
  }
  s.imageBrightness = -20;
  s.textPosition = -3;
  s.updateDate = -86400;
  // The tab between the two folders must be written as it is, since it separates the list's
  // entries.
  s.recentOutFolders = "/a b/\t/c/";
  const std::string text = ConfigText(s);
  for (const char* line :
       {"Image Brightness = -20", "Text Position = -3", "Update Date = -86400", "Recent Out Folders = /a b/\t/c/"})
    EXPECT_NE(text.find(std::string("\r\n") + line + "\r\n"), std::string::npos) << line;
}

// A value can hold no line break: it would start a line of its own and set
// other keys. It is written as a blank.
TEST_F(ConfigFileTest, LineBreaksInValuesCannotAddLines) {
  Settings s = DefaultSettings();
  // Holds a CR LF pair and a lone LF, written to look like an Output header and a key line.
  s.text = "one\r\n[Output]\r\nJPG Quality = 5\nX";
  const Settings loaded = LoadText(ConfigText(s));
  // Each CR and each LF became one blank, so "\r\n" left two blanks and "\n" left one.
  EXPECT_EQ(loaded.text, "one  [Output]  JPG Quality = 5 X");
  // The JPG Quality read from the watermark text did not become a line of its own; the setting
  // keeps its read default.
  EXPECT_EQ(loaded.jpgQuality, 95);
}

TEST_F(ConfigFileTest, ReadingCases) {
  const struct {
    const char* name;
    std::string file;
    const char* group;
    const char* key;
    std::string value;
  } cases[] = {
      {"lower case, no blanks", "[output]\njpg quality=80\n", "Output", "JPG Quality", "80"},
      {"blanks and tabs", "\t [Output] \r\n \tJPG Quality \t=\t 81 \t\r\n", "Output", "JPG Quality", "81"},
      {"trailing unit", "[Transform]\r\nImage Width = 12px\r\n", "Transform", "Image Width", "12"},
      {"no digits", "[Transform]\r\nImage Width = px\r\n", "Transform", "Image Width", "0"},
      {"no digits, nonzero default", "[Watermark]\r\nText X Offset = px\r\n", "Watermark", "Text X Offset", "0"},
      {"empty number", "[Watermark]\r\nText X Offset =\r\n", "Watermark", "Text X Offset", "0"},
      {"sign", "[Adjustment]\r\nImage Brightness = -20\r\n", "Adjustment", "Image Brightness", "-20"},
      {"plus sign", "[Adjustment]\r\nImage Brightness = +7\r\n", "Adjustment", "Image Brightness", "7"},
      {"no exponent", "[Output]\r\nJPG Quality = 1e2\r\n", "Output", "JPG Quality", "1"},
      {"int8 keeps 8 bits", "[Watermark]\r\nText Position = 260\r\n", "Watermark", "Text Position", "4"},
      {"int8 negative", "[Watermark]\r\nText Position = -1\r\n", "Watermark", "Text Position", "-1"},
      {"flag out of range", "[General]\r\nSave Window Position = 7\r\n", "General", "Save Window Position", "7"},
      {"float", "[Adjustment]\r\nImage Gamma = 2.5\r\n", "Adjustment", "Image Gamma", std::to_string(2.5f)},
      {"float, comma", "[Adjustment]\r\nImage Gamma = 1,5\r\n", "Adjustment", "Image Gamma", std::to_string(1.0f)},
      {"float, no number", "[Adjustment]\r\nImage Gamma = abc\r\n", "Adjustment", "Image Gamma", std::to_string(0.0f)},
      {"+Infinity", "[Adjustment]\r\nImage Gamma = +Infinity\r\n", "Adjustment", "Image Gamma", "inf"},
      {"-Infinity", "[Adjustment]\r\nImage Gamma = -Infinity\r\n", "Adjustment", "Image Gamma", "-inf"},
      {"text trimmed", "[Watermark]\r\nText =  \t Hello  World \t \r\n", "Watermark", "Text", "Hello  World"},
      {"text empty", "[Watermark]\r\nText =\r\n", "Watermark", "Text", ""},
      {"text with =", "[Watermark]\r\nText = a = b\r\n", "Watermark", "Text", "a = b"},
      {"Latin-1 without mark", "[Watermark]\r\nText = caf\xE9\r\n", "Watermark", "Text", "caf\xC3\xA9"},
      {"UTF-8 with mark", "\xEF\xBB\xBF\r\n[Watermark]\r\nText = caf\xC3\xA9\r\n", "Watermark", "Text", "caf\xC3\xA9"},
      {"UTF-8 key case", "\xEF\xBB\xBF[WATERMARK]\r\nTEXT = x\r\n", "Watermark", "Text", "x"},
      {"tab list", "[File]\r\nRecent Out Folders = /a/\t/b/\r\n", "File", "Recent Out Folders", "/a/\t/b/"},
      {"key in another group", "[General]\r\nJPG Quality = 5\r\n", "Output", "JPG Quality", "95"},
      {"key before any group", "JPG Quality = 5\r\n[Output]\r\n", "Output", "JPG Quality", "95"},
      {"first of two", "[Output]\r\nJPG Quality = 5\r\njpg quality = 6\r\n", "Output", "JPG Quality", "5"},
      {"same key, two groups", "[Transform]\r\nImage Rotation = 90\r\n[Watermark]\r\nImage Rotation = 45\r\n",
       "Watermark", "Image Rotation", "45"},
      {"commented out", "[Output]\r\n; JPG Quality = 5\r\n", "Output", "JPG Quality", "95"},
      {"not offered, still read", "[Input]\r\nRAW Tone Mapping = 4\r\n", "Input", "RAW Tone Mapping", "4"},
      {"Output Format", "[Output]\r\nFormat = png\r\n", "Output", "Format", "png"},
      {"Input Format default", "[Input]\r\n", "Input", "Format", "jpg"},
  };
  // Each case loads its file, checks the one setting it targets, then checks that nothing else
  // moved.
  for (const auto& c : cases) {
    const Settings s = LoadText(c.file);
    EXPECT_EQ(Show(s, c.group, c.key), c.value) << c.name;
    // Everything else reads its default.
    Settings expected = ReadDefaults();
    // The expectation takes the loaded value of the targeted setting, which was already checked
    // above, so only the other settings are tested against their defaults.
    const SettingDef& def = SettingOf(c.group, c.key);
    if (def.type == SettingType::Float)
      SetFloat(expected, def, GetFloat(s, def));
    else if (IsNumeric(def))
      SetInteger(expected, def, GetInteger(s, def));
    else
      SetText(expected, def, GetText(s, def));
    // This case's file also sets the Transform "Image Rotation", so that setting is expected at 90
    // too.
    if (std::string(c.name) == "same key, two groups") expected.imageRotation = 90;
    ExpectSameRecord(s, expected, c.name);
  }
}

TEST_F(ConfigFileTest, UpgradesOfOlderLayouts) {
  // Each row gives a file, then the filename mask and the "RAW Load As" value expected once its
  // layout has been upgraded.
  const struct {
    const char* file;
    const char* mask;
    int rawLoadAs;
  } cases[] = {
      {"[Advanced]\r\nFilename Mask = %filename%\r\n[Input]\r\nRAW Load As = 1\r\n", "%filename%.%ext%", 3},
      {"[General]\r\nCFG = 17\r\n[Advanced]\r\nFilename Mask = %filename%\r\n[Input]\r\nRAW Load As = 1\r\n",
       "%filename%", 1},
      {"[General]\r\nCFG = 10\r\n[Advanced]\r\nFilename Mask = x_%ext%\r\n[Input]\r\nRAW Load As = 0\r\n", "x_%ext%",
       0},
      {"[General]\r\nCFG = 10\r\n[Advanced]\r\nFilename Mask = %FILENAME%.%EXT%\r\n", "%FILENAME%.%EXT%", 0},
      {"[General]\r\nCFG = 11\r\n[Advanced]\r\nFilename Mask = a\r\n[Input]\r\nRAW Load As = 2\r\n", "a", 4},
      {"[General]\r\nCFG = 13\r\n[Input]\r\nRAW Load As = -1\r\n", "%filename%.%ext%", 1},
      {"[General]\r\nCFG = 14\r\n[Input]\r\nRAW Load As = 1\r\n", "%filename%.%ext%", 1},
      {"[General]\r\nCFG = abc\r\n[Advanced]\r\nFilename Mask =\r\n", ".%ext%", 0},
      {"[Advanced]\r\nFilename Mask = %filename%\r\n", "%filename%.%ext%", 0},
  };
  // The outcomes, row by row: without "CFG" (read as 0), "%filename%" gains ".%ext%" and a RAW
  // mode of 1 becomes 3; at 17 nothing changes; at 10, a mask that already has an extension stays;
  // at 11, RAW mode 2 becomes 4; at 13, -1 becomes 1; at 14, 1 stays; a non-numeric "CFG" counts
  // as 0 and an empty mask becomes ".%ext%".
  for (const auto& c : cases) {
    const Settings s = LoadText(c.file);
    EXPECT_EQ(s.filenameMask, c.mask) << c.file;
    EXPECT_EQ(s.rawLoadAs, c.rawLoadAs) << c.file;
  }
}

TEST_F(ConfigFileTest, MissingEmptyAndFolder) {
  bool opened = true;
  // No file: the defaults, the window centred.
  ExpectSameRecord(LoadPath(dir / "missing.ini", &opened), DefaultSettings(), "missing");
  EXPECT_FALSE(opened);
  // A folder in place of the file is treated like a missing file.
  ExpectSameRecord(LoadPath(dir.path(), &opened), DefaultSettings(), "folder");
  EXPECT_FALSE(opened);
  // An existing but empty file: the read defaults, the window at 100, 100.
  const Settings empty = LoadText("", &opened);
  EXPECT_TRUE(opened);
  ExpectSameRecord(empty, ReadDefaults(), "empty");
  EXPECT_EQ(empty.x, 100);
  EXPECT_EQ(empty.y, 100);
  EXPECT_EQ(empty.width, 510);
  EXPECT_EQ(empty.height, 260);
  EXPECT_EQ(empty.updateDate, kNow);
  EXPECT_EQ(empty.customTimestamp, kNow);
  EXPECT_EQ(empty.keepAspectRatio, 1);
  // A file holding only the mark line counts as empty.
  ExpectSameRecord(LoadText("\xEF\xBB\xBF\r\n"), ReadDefaults(), "only the mark");
}

TEST_F(ConfigFileTest, WindowGroupFollowsSaveWindowPosition) {
  Settings s = DefaultSettings();
  // With this 0, the window values below must be neither written nor read back.
  s.saveWindowPosition = 0;
  s.isMaximized = 1;
  s.x = 5;
  s.y = 6;
  s.width = 700;
  s.height = 500;
  ASSERT_TRUE(SaveConfig(s, path));
  const std::string text = test::ReadFile(path);
  // The Window group is still written, but only as its header followed at once by its "; " closer.
  EXPECT_NE(text.find("\r\n; \r\n[Window]\r\n; \r\n[Interface]\r\n"), std::string::npos);
  const Settings loaded = LoadPath(path);
  EXPECT_EQ(loaded.saveWindowPosition, 0);
  // Every window field reads its default, not the values set before the save.
  EXPECT_EQ(loaded.isMaximized, 0);
  EXPECT_EQ(loaded.x, 100);
  EXPECT_EQ(loaded.y, 100);
  EXPECT_EQ(loaded.width, 510);
  EXPECT_EQ(loaded.height, 260);
}

TEST_F(ConfigFileTest, ExitSteps) {
  // The fields are read here as maximised, minimised, X, Y, width and height, judging from the
  // cases below.
  const WindowPlacement normal{false, false, 11, 12, 800, 600};
  const WindowPlacement maximised{true, false, 0, 0, 1920, 1080};
  const WindowPlacement minimised{false, true, -32000, -32000, 160, 28};
  const WindowPlacement both{true, true, -32000, -32000, 160, 28};
  const struct {
    WindowPlacement window;
    int isMaximized, x, y, width, height;
  } cases[] = {
      {normal, 0, 11, 12, 800, 600},
      {maximised, 1, 1, 2, 3, 4},
      {minimised, 1, 1, 2, 3, 4},
      {both, 1, 1, 2, 3, 4},  // minimised from maximised: stays maximised
  };
  for (const auto& c : cases) {
    Settings s = DefaultSettings();
    s.isMaximized = 1;
    s.x = 1;
    s.y = 2;
    s.width = 3;
    s.height = 4;
    // The folder list must survive the exit steps while its history setting is on (the default).
    s.recentOutFolders = "/a/\t/b/";
    ApplyExitSteps(s, c.window);
    EXPECT_EQ(s.isMaximized, c.isMaximized);
    EXPECT_EQ(s.x, c.x);
    EXPECT_EQ(s.y, c.y);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.height, c.height);
    EXPECT_EQ(s.recentOutFolders, "/a/\t/b/");
  }
  Settings s = DefaultSettings();
  s.recentOutFolders = "/a/\t/b/";
  // With the history off, the exit steps clear the recent out-folders list.
  s.outFoldersHistory = 0;
  ApplyExitSteps(s, normal);
  EXPECT_EQ(s.recentOutFolders, "");
}

// A file saved while the window is minimised keeps the window
// placement of the previous save.
TEST_F(ConfigFileTest, MinimisedExitKeepsThePreviousPlacement) {
  Settings s = DefaultSettings();
  // A normal exit stores 40, 50, 900, 700 and marks the window not maximised.
  ApplyExitSteps(s, {false, false, 40, 50, 900, 700});
  ASSERT_TRUE(SaveConfig(s, path));
  Settings next = LoadPath(path);
  // Minimised at exit: the placement loaded from the first save is kept, so the second save writes
  // it again.
  ApplyExitSteps(next, {false, true, -32000, -32000, 160, 28});
  ASSERT_TRUE(SaveConfig(next, path));
  const Settings last = LoadPath(path);
  EXPECT_EQ(last.isMaximized, 0);
  EXPECT_EQ(last.x, 40);
  EXPECT_EQ(last.y, 50);
  EXPECT_EQ(last.width, 900);
  EXPECT_EQ(last.height, 700);
}

TEST_F(ConfigFileTest, FailedSaveLeavesTheOldFileWhole) {
  Settings s = DefaultSettings();
  s.jpgQuality = 42;
  ASSERT_TRUE(SaveConfig(s, path));
  const std::string before = test::ReadFile(path);
  s.text = "new text";
  // One hook fails on the first write and the other after a short write; each save must report
  // failure.
  for (long (*hook)(int, const void*, size_t) : {&FailingWrite, &ShortThenFailingWrite}) {
    // The guard installs the hook for one save and removes it when it goes out of scope.
    WriteHookGuard guard(hook);
    EXPECT_FALSE(SaveConfig(s, path));
  }
  // The old file's bytes are untouched, so the save never writes over the file in place.
  EXPECT_EQ(test::ReadFile(path), before);
  // The partly written file of each failed save has been removed.
  EXPECT_EQ(test::ListFolder(dir.path()), std::vector<std::string>{"config.ini"});  // no temporary file left
  // A folder that does not exist: nothing is written, nothing reported.
  EXPECT_FALSE(SaveConfig(s, dir / "missing/config.ini"));
  // The save does not create the missing folder.
  EXPECT_FALSE(test::Exists(dir / "missing"));
  // A save that works replaces the file whole.
  ASSERT_TRUE(SaveConfig(s, path));
  // Once writes work, the file holds exactly the new text, replacing the old one entirely.
  EXPECT_EQ(test::ReadFile(path), ConfigText(s));
  EXPECT_EQ(test::ListFolder(dir.path()), std::vector<std::string>{"config.ini"});
}

// Garbage, cut files, huge files and huge lines load without harm; what
// they do not carry reads its default.
TEST_F(ConfigFileTest, MalformedFilesLoadAsDefaults) {
  // A fixed seed makes the garbage the same on every run, so a failure can be repeated.
  uint32_t seed = 12345;
  const auto random = [&](size_t n) {
    std::string bytes;
    for (size_t i = 0; i < n; ++i) {
      // A linear congruential step; bits 16 to 23 of the state become each byte.
      seed = seed * 1103515245u + 12345u;
      bytes += static_cast<char>(seed >> 16);
    }
    return bytes;
  };
  const std::string garbage = random(64 << 10);
  // 64 KiB of random bytes, with and without a leading mark, read as an empty file would.
  ExpectSameRecord(LoadText(garbage), ReadDefaults(), "garbage");
  ExpectSameRecord(LoadText("\xEF\xBB\xBF" + garbage), ReadDefaults(), "garbage after the mark");
  std::string nuls(4096, '\0');
  ExpectSameRecord(LoadText(nuls), ReadDefaults(), "zero bytes");

  // Garbage around good lines: the good lines still read.
  const std::string good = "\r\n[Output]\r\nJPG Quality = 80\r\n";
  // The good part starts with CR LF, so its header begins a fresh line even after random bytes.
  EXPECT_EQ(LoadText(garbage + good + garbage).jpgQuality, 80);

  // Overlong lines: a long value is kept, a long line of no use is passed.
  const std::string longText(1 << 20, 'x');
  const Settings longValue = LoadText("[Watermark]\r\nText = " + longText + "\r\nFont Size = 20\r\n");
  EXPECT_EQ(longValue.text, longText);
  EXPECT_EQ(longValue.fontSize, 20);
  const Settings longJunk =
      LoadText("[Output]\r\n" + std::string(2 << 20, '#') + "\r\nJPG Quality = 70\r\n[" + std::string(1 << 20, 'G'));
  EXPECT_EQ(longJunk.jpgQuality, 70);
  // X at 100 rather than the centred 705 shows that the file still counted as read.
  EXPECT_EQ(longJunk.x, 100);
  // Numbers wrap to 32 bits: 10^100000 - 1 is -1 modulo 2^32, and
  // 2^32 + 80 is 80.
  EXPECT_EQ(LoadText("[Output]\r\nJPG Quality = " + std::string(100000, '9') + "\r\n").jpgQuality, -1);
  EXPECT_EQ(LoadText("[Output]\r\nJPG Quality = 4294967376\r\n").jpgQuality, 80);

  // Odd headers and lines.
  for (const char* odd : {"[", "]", "[]", "[Output", "=", "==", "[Output]\r\n=80", "[Output]\r\nJPG Quality",
                          "\xEF\xBB", "\xEF\xBB\xBF\xFF\xFE[Output]\r\n", "\r\r\r\n\n\n", "[Output]]\r\n"}) {
    const Settings s = LoadText(odd);
    EXPECT_EQ(s.jpgQuality, 95) << odd;
  }
}

// A file cut anywhere keeps every line it holds whole.
TEST_F(ConfigFileTest, TruncatedFiles) {
  // A few settings are moved off their defaults so that lines from several groups differ from the
  // read defaults.
  Settings full = DefaultSettings();
  full.jpgQuality = 80;
  full.tgaCompression = 1;
  full.text = "a longer watermark text";
  full.imageGamma = 2.5f;
  full.fontSize = 31;
  full.cleanRecentFiles = 1;
  full.x = 3;
  const std::string text = ConfigText(full);
  // Where each written line ends, in the full text.
  std::vector<std::pair<const SettingDef*, size_t>> lineEnds;
  for (const SettingDef& def : AllSettings()) {
    // Each group header is found with the CR LF before it, which the mark line supplies even for
    // the first group.
    const size_t header = text.find(std::string("\r\n[") + def.group + "]\r\n");
    ASSERT_NE(header, std::string::npos);
    const size_t line = text.find(std::string("\r\n") + def.key + " = ", header + 1);
    const size_t nextHeader = text.find("\r\n[", header + 1);
    // Keys not found before the next header are not written; for the last group nextHeader is
    // npos, so any key found after the header counts.
    if (line == std::string::npos || line > nextHeader) continue;  // not written
    // The offset just past the line's CR LF: a cut at or beyond it holds the whole line.
    lineEnds.push_back({&def, text.find("\r\n", line + 2) + 2});
  }
  // Pins the number of written lines, so a change to what the writer leaves out is noticed here.
  ASSERT_EQ(lineEnds.size(), 91u);  // every line the defaults write
  // Cuts every 13 bytes, from the empty file up to the whole one.
  for (size_t cut = 0; cut <= text.size(); cut += 13) {
    const Settings s = LoadText(text.substr(0, cut));
    for (const auto& [def, end] : lineEnds) {
      // "CFG" reads 0 until its line is whole, so an early cut upgrades.
      if (std::string(def->key) == "Filename Mask" || std::string(def->key) == "RAW Load As") continue;
      // Only lines wholly inside the cut are checked; a line cut in half may read anything.
      if (end <= cut) {
        EXPECT_EQ(Show(s, *def), Show(full, *def)) << "cut " << cut << ": " << def->key;
      }
    }
  }
}

// The reader takes at most 16 MiB; what lies beyond reads as absent.
TEST_F(ConfigFileTest, EnormousFile) {
  // This key lies within the limit and must be read.
  std::string big = "[Output]\r\nJPG Quality = 80\r\n";
  // Each filler line is a comment of 1025 bytes including CR LF.
  const std::string filler = "; " + std::string(1021, '-') + "\r\n";
  while (big.size() < IniFile::kMaxBytes + (1u << 20)) big += filler;
  big += "[Frame]\r\nSolid Left = 9\r\n";
  const Settings s = LoadText(big);
  EXPECT_EQ(s.jpgQuality, 80);
  // The Frame key lies past the limit and reads its default.
  EXPECT_EQ(s.solidLeft, 0);
  // The file still counts as read: X is the read default of 100, not the centred 705.
  EXPECT_EQ(s.x, 100);
}

// Saves the two environment variables ConfigPath reads before each test and puts them back after,
// so tests neither see nor leave behind one another's values.
class ConfigPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Remember("XDG_CONFIG_HOME", xdg_);
    Remember("HOME", home_);
  }
  void TearDown() override {
    Restore("XDG_CONFIG_HOME", xdg_);
    Restore("HOME", home_);
  }
  static void Remember(const char* name, std::optional<std::string>& slot) {
    const char* v = std::getenv(name);
    // The slot stays empty when the variable is unset, which tells Restore to unset it again.
    if (v != nullptr) slot = v;
  }
  static void Restore(const char* name, const std::optional<std::string>& slot) {
    if (slot)
      setenv(name, slot->c_str(), 1);
    else
      unsetenv(name);
  }
  // One slot per variable; empty means the variable was unset at the start.
  std::optional<std::string> xdg_, home_;
  test::TempDir dir;
};

TEST_F(ConfigPathTest, XdgConfigHomeTrimmed) {
  // The second value has blanks on both sides and a trailing slash; ConfigPath must trim the
  // blanks and not double the slash.
  const struct { std::string value; } cases[] = {{dir / "cfg"}, {"  " + dir / "cfg2/  "}};
  ASSERT_TRUE(MakeFolder(dir / "cfg"));
  ASSERT_TRUE(MakeFolder(dir / "cfg2"));
  for (const auto& c : cases) {
    setenv("XDG_CONFIG_HOME", c.value.c_str(), 1);
    const std::string base = TrimBlanks(c.value);
    // The expectation is built from the trimmed value: the base, one slash, then the two nested
    // folders.
    const std::string folder = (EndsWith(base, "/") ? base : base + "/") + "Lumacraft/tarnwick/";
    EXPECT_EQ(ConfigPath(), folder + "config.ini");
    // ConfigPath creates the folders, not just the path.
    EXPECT_TRUE(IsFolder(folder)) << folder;
  }
  // A second call finds the folders there.
  setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
  // Finding the folders already in place is not an error.
  EXPECT_EQ(ConfigPath(), dir / "cfg/Lumacraft/tarnwick/config.ini");
}

TEST_F(ConfigPathTest, HomeConfigWhenXdgIsUnsetOrBlank) {
  setenv("HOME", (dir / "home").c_str(), 1);
  ASSERT_TRUE(MakeFolder(dir / "home"));
  ASSERT_TRUE(MakeFolder(dir / "home/.config"));
  // Only the first of the two nested folders exists beforehand; ConfigPath must make the second.
  ASSERT_TRUE(MakeFolder(dir / "home/.config/Lumacraft"));  // one of the two there already
  // An unset, an empty and an all-blank XDG_CONFIG_HOME all fall back to HOME/.config.
  for (const char* xdg : {static_cast<const char*>(nullptr), "", "   "}) {
    if (xdg == nullptr)
      unsetenv("XDG_CONFIG_HOME");
    else
      setenv("XDG_CONFIG_HOME", xdg, 1);
    EXPECT_EQ(ConfigPath(), dir / "home/.config/Lumacraft/tarnwick/config.ini");
    EXPECT_TRUE(IsFolder(dir / "home/.config/Lumacraft/tarnwick"));
  }
}

TEST_F(ConfigPathTest, FolderThatCannotBeMadeIsSilent) {
  test::WriteFile(dir / "file", "not a folder");
  // XDG_CONFIG_HOME names a plain file, so no folder can be made under it.
  setenv("XDG_CONFIG_HOME", (dir / "file").c_str(), 1);
  const std::string path = ConfigPath();
  // The path is still returned as if the folders existed.
  EXPECT_EQ(path, dir / "file/Lumacraft/tarnwick/config.ini");
  Settings s;
  // Loading from it fails and gives the fresh-start defaults.
  EXPECT_FALSE(LoadConfig(s, path, kDesktop, kNow));
  ExpectSameRecord(s, DefaultSettings(), "no folder");
  EXPECT_FALSE(SaveConfig(s, path));
  // The plain file named in the environment is not touched.
  EXPECT_EQ(test::ReadFile(dir / "file"), "not a folder");
}

// Runs `work` in a child process as the unprivileged user "nobody" (the
// tests run as root, whom file permissions do not stop; as any other user
// the child keeps its user). The child's exit status: 0 when `work` found
// what it expected, else the number of its first failed step.
int AsUnprivilegedUser(const std::function<int()>& work) {
  // The child alone changes user, so the test process keeps its own user for the checks after.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Groups go first, then the group id, then the user id, because once the user id is dropped
    // the process may no longer change its groups; failing to drop exits with 100.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                             ::setresuid(65534, 65534, 65534) != 0))
      ::_exit(100);
    ::_exit(work());
  }
  int status = 0;
  // 200 marks a failed fork or wait, and 201 a child that did not exit normally; both differ from
  // every step number.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return 200;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 201;
}

// A folder the unprivileged user owns, in a place that user can reach.
class UserFolder {
 public:
  // mkdtemp fills in the template in place; on failure path_ stays empty, which callers check.
  UserFolder() {
    char name[] = "/tmp/tarnwick-config-XXXXXX";
    path_ = ::mkdtemp(name) != nullptr ? std::string(name) + "/" : std::string();
    // 0755 lets the other user reach files inside.
    if (!path_.empty()) ::chmod(path_.c_str(), 0755);
  }
  ~UserFolder() {
    std::error_code ec;
    // The error_code form means a failed removal does not throw from the destructor.
    std::filesystem::remove_all(path_, ec);
  }
  // path_ ends in a slash, so names join straight on.
  std::string operator/(const std::string& name) const { return path_ + name; }
  // Hands every file in it to the user; root keeps nothing there.
  void GiveAway() const {
    // Only root can hand files to another user; otherwise the files already belong to the user the
    // child runs as.
    if (::geteuid() != 0) return;
    // lchown changes a link itself, not the file it points to.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_))
      ::lchown(entry.path().c_str(), 65534, 65534);
    ::lchown(path_.c_str(), 65534, 65534);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// lstat reports a link's own mode; 0 if the name does not exist.
mode_t Mode(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// At exit the window face saves over the file it loaded at start. A file it
// could not read, or may not write, stays as it is; a link stays a link.
TEST(ConfigSaveRulesTest, UnreadableReadOnlyAndLinkedFiles) {
  // The held file sets Font Size to 77, which differs from the default of 14, so the loaded value
  // shows whether the file was read.
  const std::string held = Crlf({"\xEF\xBB\xBF", "[General]", "CFG = 17", "; ", "[Watermark]", "Font Size = 77", "; "});
  // One permission setup: the file's mode, whether config.ini is a link to a file in another
  // folder, and the expected outcomes.
  struct Case {
    const char* name;
    mode_t mode;
    bool linked;
    int loadedSize;  // what the start reads
    bool saved;      // whether the exit's save writes
  };
  const Case cases[] = {
      {"mode 000", 0000, false, 14, false},
      {"mode 0444", 0444, false, 77, false},
      {"link to a dotfile", 0600, true, 77, true},
      {"plain", 0640, false, 77, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UserFolder dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string path = dir / "config.ini";
    // For a link, the permissions and contents checked are those of the target file; the loads and
    // saves go through the link's name.
    const std::string file = c.linked ? dir / "dotfiles/tarnwick.ini" : path;
    if (c.linked) {
      ASSERT_TRUE(MakeFolder(dir / "dotfiles"));
      // A relative link target, resolved against the folder that holds the link.
      ASSERT_EQ(::symlink("dotfiles/tarnwick.ini", path.c_str()), 0);
    }
    test::WriteFile(file, held);
    // Hands the files to the other user before the mode is set, so the mode applies to that user.
    dir.GiveAway();
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);

    const int step = AsUnprivilegedUser([&] {
      Settings s;
      const bool loaded = LoadConfig(s, path, kDesktop, kNow);
      // LoadConfig must succeed exactly when the file can be read, and the font size must be the
      // one the case expects.
      if (loaded != (c.loadedSize == 77) || s.fontSize != c.loadedSize) return 1;
      // A file that could not be read at start is not saved over, even
      // once it can be.
      if (c.mode == 0000 && ::chmod(file.c_str(), 0644) != 0) return 2;
      s.fontSize = 78;
      // The save result is compared with the case's expectation; a save that was expected to fail
      // must also report false.
      if (SaveConfig(s, path) != c.saved) return 3;
      return 0;
    });
    EXPECT_EQ(step, 0);

    // The save keeps the file's mode; the 000 case shows the 0644 the child set.
    EXPECT_EQ(Mode(file) & 07777, c.mode == 0000 ? 0644 : c.mode) << "the file keeps its permissions";
    if (!c.saved) {
      // A refused save leaves the file's bytes as they were.
      EXPECT_EQ(test::ReadFile(file), held);
    }
    Settings after;
    // This reads as the test's own user; as root it can read even the 000 file the child opened
    // up.
    ASSERT_TRUE(LoadConfig(after, path, kDesktop, kNow));
    EXPECT_EQ(after.fontSize, c.saved ? 78 : 77);
    // A save through the link leaves config.ini a link rather than replacing it with a plain file.
    EXPECT_EQ(S_ISLNK(Mode(path)), c.linked);
    // Nothing was left beside either name.
    const std::vector<std::string> names =
        c.linked ? std::vector<std::string>{"config.ini", "dotfiles"} : std::vector<std::string>{"config.ini"};
    // No temporary or backup file was left beside config.ini or beside the link's target.
    EXPECT_EQ(test::ListFolder(dir.path()), names);
    if (c.linked) {
      EXPECT_EQ(test::ListFolder(dir / "dotfiles"), std::vector<std::string>{"tarnwick.ini"});
    }
  }
}

}  // namespace
}  // namespace tarnwick
