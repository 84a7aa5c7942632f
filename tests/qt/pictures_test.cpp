// The image sets: built-in pictures and theme packs laid over them.
#include "qt/gui/pictures.h"

#include <gtest/gtest.h>

#include <zlib.h>
#include <QBuffer>
#include <QImage>

#include "config/theme_pack.h"
#include "platform/install_layout.h"
#include "support/test_support.h"
#include "support/test_zip.h"

namespace tarnwick::gui {
namespace {

using test::TempDir;
using test::WriteZip;
using test::ZipEntry;

// The three sets, walked wherever every picture must be checked.
constexpr ImageSet kSets[] = {ImageSet::Buttons, ImageSet::MenuIcons, ImageSet::ToolbarIcons};

// Converts to one pixel format, so equal pictures compare equal whatever format the pixmaps hold
// internally.
QImage Pixels(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32); }

bool SamePixels(const QPixmap& a, const QPixmap& b) { return Pixels(a) == Pixels(b); }

// A PNG of one colour.
std::string Png(int width, int height, QColor colour) {
  // Encoded in memory through a QBuffer; nothing is written to disk.
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// The same PNG with a header that claims another size (its CRC fixed).
std::string WithClaimedSize(std::string png, uint32_t width, uint32_t height) {
  // The PNG header chunk's 4-byte type; its data follows it, width first and then height.
  const size_t ihdr = png.find("IHDR");
  const auto put = [&](size_t at, uint32_t v) {
    // Writes v big-endian: for 100000 (0x000186A0), the bytes are 00 01 86 A0.
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
  };
  put(ihdr + 4, width);
  put(ihdr + 8, height);
  // The chunk's CRC covers the type and the 13 data bytes, 17 bytes from ihdr, and is stored right
  // after them.
  put(ihdr + 17, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + ihdr), 17)));
  return png;
}

// The middle pixel, enough to tell which one-colour file a picture came from.
QRgb Centre(const QPixmap& pixmap) {
  const QImage image = Pixels(pixmap);
  return image.pixel(image.width() / 2, image.height() / 2);
}

// Six distinct colours, so each file in a pack can be told apart by its centre pixel.
const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kYellow(255, 255, 0), kCyan(0, 255, 255),
    kMagenta(255, 0, 255);

class PicturesTest : public ::testing::Test {
 protected:
  // builtIn_ is never themed and serves as the reference; only pictures_ is changed.
  void SetUp() override {
    builtIn_.LoadBuiltIn();
    pictures_.LoadBuiltIn();
  }
  // Every picture of every set as the built-in one.
  void ExpectBuiltIn(const std::string& what) {
    for (ImageSet set : kSets)
      for (const QString& name : PictureNames(set))
        EXPECT_TRUE(SamePixels(pictures_.Picture(set, name), builtIn_.Picture(set, name)))
            << what << ": " << name.toStdString() << " of set " << static_cast<int>(set);
  }
  // The three trues load every set. OnlyTheFlaggedSetsAreLoaded passes false, false, true, and
  // only the toolbar icons change.
  void Apply(const std::string& folder, const ThemeList& themes) {
    ApplyTheme(pictures_, s_, folder, themes, true, true, true);
  }

  Pictures builtIn_, pictures_;
  Settings s_;
};

TEST_F(PicturesTest, BuiltInPicturesHaveTheirNamesAndSizes) {
  EXPECT_EQ(PictureNames(ImageSet::Buttons), QStringList({"Convert", "InFiles", "InFolder"}));
  const QStringList icons = {"New",
                             "Add",
                             "InFiles",
                             "InFolder",
                             "OutFolder",
                             "OutFormat",
                             "FavFolder",
                             "ImportFiles",
                             "ExportFiles",
                             "Exit",
                             "Copy",
                             "Delete",
                             "SelectAll",
                             "Convert",
                             "Error",
                             "Preferences",
                             "CustomConverter",
                             "Help",
                             "Email",
                             "Web",
                             "Updates",
                             "About"};
  EXPECT_EQ(PictureNames(ImageSet::MenuIcons), icons);
  EXPECT_EQ(PictureNames(ImageSet::ToolbarIcons), icons);

  // Convert is 64 px square; the two input buttons are 48 px.
  const std::pair<const char*, int> buttons[] = {{"Convert", 64}, {"InFiles", 48}, {"InFolder", 48}};
  for (const auto& [name, side] : buttons)
    EXPECT_EQ(pictures_.Picture(ImageSet::Buttons, name).size(), QSize(side, side)) << name;
  std::vector<QImage> seen;
  for (const QString& name : icons) {
    const QPixmap menu = pictures_.Picture(ImageSet::MenuIcons, name);
    EXPECT_EQ(menu.size(), QSize(16, 16)) << name.toStdString();
    // Built in, the toolbar icons are the menu icons.
    EXPECT_TRUE(SamePixels(menu, pictures_.Picture(ImageSet::ToolbarIcons, name))) << name.toStdString();
    // Every icon is a picture of its own, not an empty square.
    const QImage image = Pixels(menu);
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) > 200;
    EXPECT_GT(opaque, 40) << name.toStdString();
    // Each icon differs from every icon before it in the list.
    for (const QImage& other : seen) EXPECT_NE(image, other) << name.toStdString();
    seen.push_back(image);
  }
  EXPECT_EQ(pictures_.AboutBanner().size(), QSize(360, 40));
  // An unknown name, and a name that belongs to another set, both give a null pixmap.
  EXPECT_TRUE(pictures_.Picture(ImageSet::MenuIcons, "Nothing").isNull());
  EXPECT_TRUE(pictures_.Picture(ImageSet::Buttons, "New").isNull());
}

TEST_F(PicturesTest, HandDrawnPackReplacesThePicturesItNames) {
  // The theme folder of the installation, where the Hand Drawn pack is found under its folder name
  // handdrawn.
  const std::string folder = ThemeFolder();
  ASSERT_EQ(ThemeDisplayName(folder, "handdrawn"), "Hand Drawn");
  s_.uiTheme = "handdrawn";
  // UI size 2 gives the 32 px toolbar icons checked below; menu icons stay 16 px.
  s_.uiSize = 2;
  Apply(folder, ScanThemes(folder));
  EXPECT_EQ(s_.uiTheme, "handdrawn");

  const QPixmap convert = pictures_.Picture(ImageSet::Buttons, "Convert");
  EXPECT_EQ(convert.size(), QSize(64, 64));
  EXPECT_FALSE(SamePixels(convert, builtIn_.Picture(ImageSet::Buttons, "Convert")));
  // The pack names no other button picture.
  for (const char* name : {"InFiles", "InFolder"})
    EXPECT_TRUE(SamePixels(pictures_.Picture(ImageSet::Buttons, name), builtIn_.Picture(ImageSet::Buttons, name)));
  for (const QString& name : PictureNames(ImageSet::MenuIcons)) {
    const QPixmap menu = pictures_.Picture(ImageSet::MenuIcons, name);
    const QPixmap toolbar = pictures_.Picture(ImageSet::ToolbarIcons, name);
    EXPECT_EQ(menu.size(), QSize(16, 16)) << name.toStdString();
    EXPECT_EQ(toolbar.size(), QSize(32, 32)) << name.toStdString();
    EXPECT_FALSE(SamePixels(menu, builtIn_.Picture(ImageSet::MenuIcons, name))) << name.toStdString();
  }
  // The pack does not change the About banner.
  EXPECT_TRUE(SamePixels(pictures_.AboutBanner(), builtIn_.AboutBanner()));

  // Loading the built-in pictures again forgets the theme.
  pictures_.LoadBuiltIn();
  ExpectBuiltIn("after LoadBuiltIn");
}

TEST_F(PicturesTest, SmallPackReplacesOnlyWhatItNamesAtEveryUiSize) {
  TempDir dir;
  // Section and key names differ in case from other packs ("[icons]", "NEW"), yet New is replaced,
  // so they are matched without regard to case. "new" and "my_icon" name files by stem plus
  // "_<side>.png". "my_icon.PNG" is a full file name.
  WriteZip(dir / "small.zip", {{"theme.cfg",
                                "[Theme]\r\nName = Small\r\n[Buttons]\r\nConvert = big.png\r\n[icons]\r\nNEW=new\r\n"
                                "Add = my_icon.PNG\r\nHelp = my_icon"},
                               {"new_16.png", Png(16, 16, kRed)},
                               {"new_24.png", Png(24, 24, kGreen)},
                               {"new_64.png", Png(64, 64, kMagenta)},
                               {"my_icon.PNG", Png(20, 20, kBlue)},
                               {"my_icon_16.png", Png(16, 16, kCyan)},
                               {"my_icon_24.png", Png(24, 24, kYellow)},
                               {"big.png", Png(64, 64, kYellow)}});
  struct Case {
    int uiSize;
    int newSide;  // 0: no file of that size, the built-in stays
    QColor newColour;
    int helpSide;
  } const cases[] = {{0, 16, kRed, 16}, {1, 24, kGreen, 24}, {2, 0, {}, 0}, {4, 64, kMagenta, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("UI Size " + std::to_string(c.uiSize));
    // Reloads the built-in pictures each round, so a picture taken in the previous round cannot
    // stand in for a missing one.
    pictures_.LoadBuiltIn();
    s_.uiTheme = "small";
    s_.uiSize = c.uiSize;
    Apply(dir.path(), ScanThemes(dir.path()));

    EXPECT_EQ(Centre(pictures_.Picture(ImageSet::Buttons, "Convert")), kYellow.rgb());
    // Menu icons always take the 16 px files: New red, Help cyan.
    EXPECT_EQ(Centre(pictures_.Picture(ImageSet::MenuIcons, "New")), kRed.rgb());
    EXPECT_EQ(Centre(pictures_.Picture(ImageSet::MenuIcons, "Help")), kCyan.rgb());
    // A full file name serves every size.
    for (ImageSet set : {ImageSet::MenuIcons, ImageSet::ToolbarIcons}) {
      EXPECT_EQ(pictures_.Picture(set, "Add").size(), QSize(20, 20));
      EXPECT_EQ(Centre(pictures_.Picture(set, "Add")), kBlue.rgb());
    }
    const QPixmap toolbarNew = pictures_.Picture(ImageSet::ToolbarIcons, "New");
    const QPixmap toolbarHelp = pictures_.Picture(ImageSet::ToolbarIcons, "Help");
    if (c.newSide != 0) {
      EXPECT_EQ(toolbarNew.size(), QSize(c.newSide, c.newSide));
      EXPECT_EQ(Centre(toolbarNew), c.newColour.rgb());
    } else {
      EXPECT_TRUE(SamePixels(toolbarNew, builtIn_.Picture(ImageSet::ToolbarIcons, "New")));
    }
    if (c.helpSide != 0)
      EXPECT_EQ(toolbarHelp.size(), QSize(c.helpSide, c.helpSide));
    else
      EXPECT_TRUE(SamePixels(toolbarHelp, builtIn_.Picture(ImageSet::ToolbarIcons, "Help")));

    for (ImageSet set : kSets)
      for (const QString& name : PictureNames(set)) {
        // Skips the four pictures the pack names.
        if (name == "New" || name == "Add" || name == "Help" || (set == ImageSet::Buttons && name == "Convert"))
          continue;
        EXPECT_TRUE(SamePixels(pictures_.Picture(set, name), builtIn_.Picture(set, name))) << name.toStdString();
      }
  }
}

TEST_F(PicturesTest, OnlyTheFlaggedSetsAreLoaded) {
  TempDir dir;
  WriteZip(dir / "t.zip",
           {{"theme.cfg", "[Buttons]\r\nConvert = c.png\r\n[Icons]\r\nNew = c.png\r\n"}, {"c.png", Png(16, 16, kRed)}});
  s_.uiTheme = "t";
  // Only the third flag is set: the toolbar New changes, while the menu New and the Convert button
  // stay built in.
  ApplyTheme(pictures_, s_, dir.path(), {}, false, false, true);
  EXPECT_EQ(Centre(pictures_.Picture(ImageSet::ToolbarIcons, "New")), kRed.rgb());
  EXPECT_TRUE(SamePixels(pictures_.Picture(ImageSet::MenuIcons, "New"), builtIn_.Picture(ImageSet::MenuIcons, "New")));
  EXPECT_TRUE(
      SamePixels(pictures_.Picture(ImageSet::Buttons, "Convert"), builtIn_.Picture(ImageSet::Buttons, "Convert")));
}

TEST_F(PicturesTest, MissingThemeFallsBackToTheLastOfTheList) {
  TempDir dir;
  WriteZip(dir / "apple.zip", {{"theme.cfg", "[Icons]\r\nNew = n.png\r\n"}, {"n.png", Png(16, 16, kGreen)}});
  WriteZip(dir / "berry.zip", {{"theme.cfg", "[Icons]\r\nNew = n.png\r\n"}, {"n.png", Png(16, 16, kRed)}});
  const ThemeList themes = ScanThemes(dir.path());
  s_.uiTheme = "deleted";
  Apply(dir.path(), themes);
  // The named pack is gone, so the last pack in the scanned list is applied and stored in the
  // setting.
  EXPECT_EQ(s_.uiTheme, "berry");
  EXPECT_EQ(Centre(pictures_.Picture(ImageSet::MenuIcons, "New")), kRed.rgb());

  // No theme at all: nothing changes, not even the setting.
  pictures_.LoadBuiltIn();
  s_.uiTheme = "deleted";
  Apply(dir.path(), {});
  EXPECT_EQ(s_.uiTheme, "deleted");
  ExpectBuiltIn("no theme");
}

// Packs that are broken in every way leave the built-in pictures; a good
// picture beside bad ones in the same pack is still taken.
TEST_F(PicturesTest, BadPacksLeaveTheBuiltInPictures) {
  // New is named by stem and Add by a full file name. Most packs below have no add.png, so their
  // only chance to change a picture is new_16.png.
  const std::string cfg = "[Theme]\r\nName = Bad\r\n[Icons]\r\nNew = new\r\nAdd = add.png\r\n";
  const std::string good = Png(16, 16, kRed);
  std::string lyingBig = test::ZipBytes({{"theme.cfg", cfg}, {"new_16.png", good}});
  // The zip states a size for the entry that differs from its real data.
  test::PatchUncompressedSize(lyingBig, "new_16.png", 0xFFFFFFF0u);
  std::string lyingSmall = test::ZipBytes({{"theme.cfg", cfg}, {"new_16.png", good}});
  test::PatchUncompressedSize(lyingSmall, "new_16.png", 20);
  std::string lyingCfg = test::ZipBytes({{"theme.cfg", cfg}, {"new_16.png", good}});
  test::PatchUncompressedSize(lyingCfg, "theme.cfg", 0xFFFFFFF0u);
  std::string hugeCfg = cfg;
  // One byte over the config size limit.
  hugeCfg.resize(kMaxThemeCfgBytes + 1, ' ');
  std::string garbage;
  // 5000 bytes of a fixed pattern, used where the cases need content that is no PNG, config or
  // zip.
  for (int i = 0; i < 5000; ++i) garbage += static_cast<char>((i * 7919) % 251);

  struct Case {
    const char* what;
    std::string zip;  // the pack's bytes
  } const cases[] = {
      {"not a PNG", test::ZipBytes({{"theme.cfg", cfg}, {"new_16.png", "GIF89a not really"}})},
      {"PNG signature, then garbage",
       test::ZipBytes({{"theme.cfg", cfg}, {"new_16.png", "\x89PNG\r\n\x1a\n" + garbage}})},
      {"truncated PNG", test::ZipBytes({{"theme.cfg", cfg}, {"new_16.png", good.substr(0, good.size() / 2)}})},
      {"claims 100000 by 100000",
       test::ZipBytes({{"theme.cfg", cfg}, {"new_16.png", WithClaimedSize(good, 100000, 100000)}})},
      {"too large", test::ZipBytes({{"theme.cfg", cfg}, {"new_16.png", Png(1025, 1, kRed)}})},
      {"picture missing", test::ZipBytes({{"theme.cfg", cfg}, {"old_16.png", good}})},
      {"picture empty", test::ZipBytes({{"theme.cfg", cfg}, {"new_16.png", ""}})},
      {"size claims 4 GB", lyingBig},
      {"size claims less", lyingSmall},
      {"theme.cfg claims 4 GB", lyingCfg},
      {"theme.cfg too large", test::ZipBytes({{"theme.cfg", hugeCfg}, {"new_16.png", good}})},
      {"theme.cfg garbage", test::ZipBytes({{"theme.cfg", garbage}, {"new_16.png", good}})},
      {"theme.cfg missing", test::ZipBytes({{"new_16.png", good}, {"_16.png", good}})},
      {"no zip", garbage},
      {"empty file", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    test::WriteFile(dir / "bad.zip", c.zip);
    pictures_.LoadBuiltIn();
    s_.uiTheme = "bad";
    s_.uiSize = 0;
    Apply(dir.path(), ScanThemes(dir.path()));
    // A pack that fails keeps the setting; there is no fallback to another pack.
    EXPECT_EQ(s_.uiTheme, "bad") << c.what;
    ExpectBuiltIn(c.what);
  }

  // The largest accepted picture, beside a bad one.
  TempDir dir;
  WriteZip(dir / "mixed.zip", {{"theme.cfg", cfg}, {"new_16.png", "no PNG"}, {"add.png", Png(1024, 1024, kBlue)}});
  s_.uiTheme = "mixed";
  // An empty list, yet the named pack is loaded, so the list is needed only for the fallback.
  Apply(dir.path(), {});
  // A 1024 px side is accepted and not scaled down, while a 1025 px width above was refused.
  EXPECT_EQ(pictures_.Picture(ImageSet::MenuIcons, "Add").size(), QSize(1024, 1024));
  // The broken new_16.png leaves New built in while Add is still taken.
  EXPECT_TRUE(SamePixels(pictures_.Picture(ImageSet::MenuIcons, "New"), builtIn_.Picture(ImageSet::MenuIcons, "New")));
}

}  // namespace
}  // namespace tarnwick::gui
