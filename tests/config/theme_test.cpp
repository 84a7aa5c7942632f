/*
 * Tests theme lookup and theme packs. ThemeValue reads one key of one section from theme.cfg text.
 * ScanThemes lists a folder's .zip files with the Name read from each theme.cfg. ThemeChoices
 * keeps only entries with a display name, sorted by theme name ignoring case. ThemePack opens one
 * archive, lists its entries with their sizes and extracts them under a byte limit. Damaged,
 * truncated and misleading inputs must give empty results rather than failures.
 */
#include "config/theme.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>

#include "config/theme_pack.h"
#include "support/test_support.h"
#include "support/test_zip.h"

namespace tarnwick {
namespace {

using test::TempDir;
using test::WriteZip;
using test::ZipBytes;
using test::ZipEntry;

TEST(ThemeTest, ThemeValueCases) {
  const std::string pencil =
      "[Theme]\r\nName = Pencil\r\n[Buttons]\r\nConvert = convert_64.png\r\n[Icons]\r\nNew = new";
  // An expected value of "" covers both a missing key and an empty one. The cases fix these rules:
  // section names ignore case, and a key must start a line that follows CR LF. A key also matches
  // the start of a longer key, so "Newer" answers "New". Any "[" ends the section, and the value
  // stops before a further "=".
  struct Case {
    std::string cfg;
    const char* section;
    const char* key;
    const char* value;
  } const cases[] = {
      {pencil, "Theme", "Name", "Pencil"},
      {pencil, "Buttons", "Convert", "convert_64.png"},
      {pencil, "Icons", "New", "new"},  // last line, no line break after it
      {pencil, "icons", "NEW", "new"},
      {pencil, "Icons", "Convert", ""},  // only in an earlier section
      {pencil, "Buttons", "New", ""},    // only in a later section
      {pencil, "Missing", "Name", ""},
      {"[icons]\r\nNEW=new\r\n", "Icons", "New", "new"},
      {"[Icons]\r\nNewer = a\r\nNew = b\r\n", "Icons", "New", "a"},  // the start of a longer key
      {"[T]\r\nName = a = b\r\n", "T", "Name", "a"},
      {"[T]\r\nName =\r\n", "T", "Name", ""},
      {"[T]\r\nName\r\n", "T", "Name", ""},
      {"[T]\r\nName = \t x \t \r\n", "T", "Name", " x "},  // blanks, then tabs
      {"[T]\r\nName =\tx y\t\r\n", "T", "Name", "x y"},
      {"[T]Name = a\r\n", "T", "Name", ""},  // the key must start a line
      {"[T]\nName = a\n", "T", "Name", ""},  // lines end with CR LF
      {"[A]\r\nK=1\r\n[B]\r\nK=2", "B", "K", "2"},
      {"[Icons]\r\nAdd = a[1].png\r\nNew = n\r\n", "Icons", "New", ""},  // "[" ends the section
      {"[Theme]\r\nName = Crayon \xC3\xA9t\xC3\xA9\r\n", "Theme", "Name", "Crayon \xC3\xA9t\xC3\xA9"},
      {"", "Theme", "Name", ""},
  };
  // Trimming is traced by the case " \t x \t ". Leading blanks go, then leading tabs. Trailing
  // blanks go, then trailing tabs. That leaves " x ", with the blanks that the tabs shielded still
  // in place.
  for (const Case& c : cases)
    EXPECT_EQ(ThemeValue(c.cfg, c.section, c.key), c.value) << c.cfg << " / " << c.section << " / " << c.key;
}

TEST(ThemeTest, IconPixelSizes) {
  const std::pair<int, int> cases[] = {{0, 16}, {1, 24},  {2, 32},  {3, 48},       {4, 64},
                                       {5, 16}, {-1, 16}, {99, 16}, {INT_MIN, 16}, {INT_MAX, 16}};
  // UI sizes 0 to 4 map to 16, 24, 32, 48 and 64 pixels. Every other value, including negatives
  // and both int extremes, falls back to 16.
  for (const auto& [uiSize, pixels] : cases) EXPECT_EQ(IconPixelSize(uiSize), pixels) << uiSize;
}

TEST(ThemeTest, ChoicesHaveANameAndGoByThemeNameIgnoringCase) {
  const ThemeList themes = {{"zeta", "Zeta"}, {"Beta", "B"},  {"alpha", ""},
                            {"Alpha2", "A2"}, {"beta", "b2"}, {"Gamma", "G"}};
  std::vector<std::string> order;
  // "alpha" has an empty display name and is dropped. The rest sort by name ignoring case, and
  // ties keep their list order.
  for (const ThemeEntry& t : ThemeChoices(themes)) order.push_back(t.name + "=" + t.displayName);
  // "Beta" and "beta" tie and keep the order of the list.
  EXPECT_EQ(order, (std::vector<std::string>{"Alpha2=A2", "Beta=B", "beta=b2", "Gamma=G", "zeta=Zeta"}));
  EXPECT_TRUE(ThemeChoices({}).empty());
}

// Builds a minimal theme.cfg with CR LF endings. Its Name line becomes the display name that
// ScanThemes reports.
std::string Cfg(const std::string& name) { return "[Theme]\r\nName = " + name + "\r\n[Icons]\r\nNew = new\r\n"; }

TEST(ThemeTest, ScanListsZipFilesSortedWithTheirDisplayNames) {
  TempDir dir;
  WriteZip(dir / "zeta.zip", {{"theme.cfg", Cfg("Zeta Pack")}});
  WriteZip(dir / "alpha.zip", {{"theme.cfg", Cfg("Alpha")}, {"new_16.png", "x"}}, false);
  WriteZip(dir / "noname.zip", {{"theme.cfg", "[Theme]\r\nTitle = x\r\n"}});
  WriteZip(dir / "nocfg.zip", {{"new_16.png", "x"}});
  // The name starts within the first 255 bytes but ends beyond them.
  WriteZip(dir / "cut.zip", {{"theme.cfg", "[Theme]\r\n" + std::string(240, ';') + "\r\nName = Cut Off\r\n"}});
  // The name line ends exactly at byte 255.
  std::string edge = "[Theme]\r\n;";
  // Worked number: the prefix is 10 bytes and the suffix 13, so 255 - 10 - 13 = 232 semicolons.
  // That makes the text exactly 255 bytes long. The appended "s beyond" lies past the bytes read,
  // so the name stays "Edge", like a last line without a line break.
  edge += std::string(255 - edge.size() - std::string("\r\nName = Edge").size(), ';') + "\r\nName = Edge";
  ASSERT_EQ(edge.size(), 255u);
  WriteZip(dir / "edge.zip", {{"theme.cfg", edge + "s beyond"}});
  WriteZip(dir / "far.zip", {{"theme.cfg", "[Theme]\r\n" + std::string(300, ';') + "\r\nName = Far\r\n"}});
  // The length argument keeps the NUL byte in the text. The expected name "Ab" shows that reading
  // stops there.
  WriteZip(dir / "nul.zip", {{"theme.cfg", std::string("[Theme]\r\nName = Ab\0cd\r\n", 22)}});
  test::WriteFile(dir / "garbage.zip", "this is no zip archive at all");
  test::WriteFile(dir / "empty.zip", "");
  test::WriteFile(dir / "readme.txt", "x");
  WriteZip(dir / "UPPER.ZIP", {{"theme.cfg", Cfg("Upper")}});
  WriteZip(dir / ".zip", {{"theme.cfg", Cfg("No Name")}});
  ASSERT_EQ(mkdir((dir / "folder.zip").c_str(), 0755), 0);

  std::vector<std::string> listed;
  for (const ThemeEntry& t : ScanThemes(dir.path())) listed.push_back(t.name + "=" + t.displayName);
  // For cut, the first 255 bytes end right after "Name" with no "=", so its name is empty, as for
  // far, nocfg and noname. Unreadable archives (garbage, empty) take their file stem as display
  // name. UPPER.ZIP, ".zip", the folder and readme.txt are not listed.
  EXPECT_EQ(listed, (std::vector<std::string>{"alpha=Alpha", "cut=", "edge=Edge", "empty=empty", "far=",
                                              "garbage=garbage", "nocfg=", "noname=", "nul=Ab", "zeta=Zeta Pack"}));

  std::vector<std::string> offered;
  for (const ThemeEntry& t : ThemeChoices(ScanThemes(dir.path()))) offered.push_back(t.name);
  // ThemeChoices drops the four entries with empty display names from the scan. These are cut,
  // far, nocfg and noname.
  EXPECT_EQ(offered, (std::vector<std::string>{"alpha", "edge", "empty", "garbage", "nul", "zeta"}));

  // For a missing theme or a folder, ThemeDisplayName falls back to the theme name itself.
  // Scanning a folder that does not exist yields an empty list.
  EXPECT_EQ(ThemeDisplayName(dir.path(), "missing"), "missing");
  EXPECT_EQ(ThemeDisplayName(dir.path(), "folder"), "folder");
  EXPECT_TRUE(ScanThemes(dir / "no such folder/").empty());
}

TEST(ThemeTest, PackOpensOnlyRegularZipFiles) {
  TempDir dir;
  const std::string good = ZipBytes({{"theme.cfg", Cfg("Good")}});
  test::WriteFile(dir / "good.zip", good);
  test::WriteFile(dir / "half.zip", good.substr(0, good.size() / 2));
  test::WriteFile(dir / "garbage.zip", std::string(1000, 'P'));
  test::WriteFile(dir / "empty.zip", "");
  ASSERT_EQ(mkdir((dir / "folder.zip").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir / "fifo.zip").c_str(), 0644), 0);  // opening it would block
  const std::pair<const char*, bool> cases[] = {{"good.zip", true},    {"half.zip", false},   {"garbage.zip", false},
                                                {"empty.zip", false},  {"folder.zip", false}, {"fifo.zip", false},
                                                {"missing.zip", false}};
  for (const auto& [name, opens] : cases) {
    ThemePack pack;
    // A truncated archive, non-zip bytes, an empty file, a folder, a FIFO and a missing path are
    // all refused. A failed Open leaves IsOpen false and Entries empty.
    EXPECT_EQ(pack.Open(dir / name), opens) << name;
    EXPECT_EQ(pack.IsOpen(), opens) << name;
    if (!opens) {
      EXPECT_TRUE(pack.Entries().empty()) << name;
    }
  }
}

TEST(ThemePackTest, EntriesAndExtraction) {
  TempDir dir;
  const std::string png(300, 'p');
  WriteZip(dir / "p.zip", {{"theme.cfg", Cfg("P")},
                           {"empty.png", ""},
                           {"sub/", ""},
                           {"a.png", png},
                           {"twice.png", "first"},
                           {"twice.png", "second"}});
  ThemePack pack;
  ASSERT_TRUE(pack.Open(dir / "p.zip"));
  const std::map<std::string, uint64_t> expected = {{"theme.cfg", Cfg("P").size()}, {"a.png", 300}, {"twice.png", 5}};
  // The empty file and the "sub/" directory entry are not listed. For the duplicate name, the
  // first entry wins with size 5.
  EXPECT_EQ(pack.Entries(), expected);

  EXPECT_EQ(pack.Extract("a.png", kMaxPictureBytes), png);
  EXPECT_EQ(pack.Extract("a.png", 300), png);
  // The limit is inclusive: exactly 300 bytes passes and 299 refuses. An empty entry gives
  // nullopt, the same as a missing one.
  EXPECT_EQ(pack.Extract("a.png", 299), std::nullopt);
  EXPECT_EQ(pack.Extract("twice.png", 100), "first");
  EXPECT_EQ(pack.Extract("empty.png", 100), std::nullopt);
  EXPECT_EQ(pack.Extract("missing.png", 100), std::nullopt);
  // ExtractStart returns at most the requested number of bytes, returns less if the entry is
  // shorter, and returns "" when the entry is missing.
  EXPECT_EQ(pack.ExtractStart("a.png", 10), std::string(10, 'p'));
  EXPECT_EQ(pack.ExtractStart("twice.png", 255), "first");
  EXPECT_EQ(pack.ExtractStart("missing.png", 255), "");

  std::map<std::string, std::string> taken;
  pack.ExtractEach({"a.png", "theme.cfg", "missing.png"}, 1000,
                   [&](const std::string& name, const std::string& bytes) { taken[name] = bytes; });
  EXPECT_EQ(taken, (std::map<std::string, std::string>{{"a.png", png}, {"theme.cfg", Cfg("P")}}));
}

// Entries whose headers lie about their size, or whose data is damaged:
// nothing of them is handed out, and nothing large is read into memory.
TEST(ThemePackTest, LyingOrDamagedEntriesAreRefused) {
  TempDir dir;
  const std::string png(300, 'p');
  struct Case {
    const char* what;
    bool deflate;
    uint32_t claimed;  // 0: as written
    bool alsoLocal;
    bool flipData;
    std::string bytes;
    bool listed;
  } const cases[] = {
      {"claims 4 GB, deflated", true, 0xFFFFFFF0u, true, false, png, true},
      {"claims 4 GB, stored", false, 0xFFFFFFF0u, true, false, png, true},
      {"claims less, deflated", true, 10, true, false, png, true},
      {"claims less, stored", false, 10, true, false, png, true},
      {"claims more, deflated", true, 400, true, false, png, true},
      {"claims more, stored", false, 400, true, false, png, true},
      {"headers disagree", true, 10, false, false, png, false},
      {"bad CRC", false, 0, true, true, png, true},
      // 16 MiB of zeros deflate to a few KiB; the size claims 100 bytes.
      {"deflate bomb", true, 100, true, false, std::string(16 << 20, '\0'), true},
  };
  for (const Case& c : cases) {
    std::string zip = ZipBytes({{"theme.cfg", Cfg("X")}, {"a.png", c.bytes}}, c.deflate);
    // Patches the entry's uncompressed size in the central header. alsoLocal also patches the
    // local header. Patching only one gives "headers disagree", and then the entry is not even
    // listed.
    if (c.claimed != 0) {
      ASSERT_TRUE(test::PatchUncompressedSize(zip, "a.png", c.claimed, c.alsoLocal)) << c.what;
    }
    if (c.flipData) {
      // The search finds the 300 'p' bytes only because this case stores them uncompressed.
      // Changing one of them makes the data no longer match its CRC.
      const size_t at = zip.find(png);
      ASSERT_NE(at, std::string::npos);
      zip[at + 100] = 'q';
    }
    test::WriteFile(dir / "x.zip", zip);
    ThemePack pack;
    ASSERT_TRUE(pack.Open(dir / "x.zip")) << c.what;
    EXPECT_EQ(pack.Entries().count("a.png") == 1, c.listed) << c.what;
    // Every case refuses extraction, whether the size claim is too large, too small, inconsistent,
    // or the data is damaged.
    EXPECT_EQ(pack.Extract("a.png", kMaxPictureBytes), std::nullopt) << c.what;
    // The other entry of the pack is still fine.
    EXPECT_EQ(pack.Extract("theme.cfg", kMaxThemeCfgBytes), Cfg("X")) << c.what;
  }
}

}  // namespace
}  // namespace tarnwick
