// The preferences dialog: frame, start page, OK, Cancel, Defaults, the
// value mappings of its rows, the choosers and the show and enable rules.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>

#include "config/config_file.h"
#include "config/theme.h"
#include "core/messages.h"
#include "engine/run_context.h"
#include "platform/clock.h"
#include "qt/gui/format_list.h"
#include "qt/gui/preferences_dialog.h"
#include "qt/gui/preferences_rows.h"
#include "qt/gui/seams.h"
#include "qt/gui/window_state.h"
#include "support/fixtures.h"
#include "support/test_support.h"

namespace tarnwick::gui {
namespace {

// Fixed clock value handed to Defaults in SetUp, so the default settings every case starts from do
// not depend on when the suite runs.
constexpr int32_t kNow = 1700000000;  // 2023-11-14 22:13:20

using test::Show;

// Reads one setting of the global record as its display text, looked up by group and key. Cases
// use it to check a stored value by name without knowing the field's type.
std::string Show(const char* group, const char* key) { return Show(GlobalSettings(), SettingOf(group, key)); }

// The settings that differ between two records, as "Group/Key".
std::set<std::string> Differences(const Settings& a, const Settings& b) {
  // Compares every defined setting through its display text, so a change counts only if it shows.
  // An empty result means the two records agree on all settings.
  std::set<std::string> out;
  for (const SettingDef& def : AllSettings())
    if (Show(a, def) != Show(b, def)) out.insert(std::string(def.group) + "/" + def.key);
  return out;
}

// A solid 16x16 pixmap handed to the dialog as the format icon, so the format lists can be checked
// for a non-null icon.
QIcon TestIcon() {
  QPixmap p(16, 16);
  p.fill(Qt::red);
  return QIcon(p);
}

// Every case starts from defaults built for a 1920x1080 desktop at kNow. The working and window
// state are fresh, and the configuration file sits inside a private temporary directory. The theme
// list holds three themes, and one of them has an empty display name.
class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Builds the text catalogue that the dialog's labels and list entries come from.
    // FrameGeometryTextsAndEscape checks that no shown text falls back to NO_STRING.
    BuildCatalogue();
    Defaults(GlobalSettings(), false, DesktopSize{1920, 1080}, kNow);
    GlobalWorkingState() = WorkingState{};
    GlobalWindowState() = WindowState{};
    GlobalWindowState().configPath = configPath_;
    // The third theme has no display name, and ThemeChangeRequest expects only the two named
    // themes in the list, so an unnamed theme is never offered.
    GlobalThemeList() = {{"handdrawn", "Hand Drawn"}, {"flat", "Flat"}, {"hidden", ""}};
    // No real requester may open: a chooser a case did not answer fails it.
    Requesters& r = GlobalRequesters();
    // Each requester fails the case when called. A case that expects a chooser replaces the
    // matching member of GlobalRequesters before pressing its button.
    r.chooseColour = [](QWidget*, const QColor&) -> std::optional<QColor> {
      ADD_FAILURE() << "unexpected colour requester";
      return std::nullopt;
    };
    r.chooseFont = [](QWidget*, const QFont&) -> std::optional<QFont> {
      ADD_FAILURE() << "unexpected font requester";
      return std::nullopt;
    };
    r.openFile = [](QWidget*, const QString&, const QString&, const QString&) {
      ADD_FAILURE() << "unexpected file requester";
      return QString();
    };
    // Records each question box as "title|text" and answers with answer_. DefaultsAsksFirst uses 0
    // to decline the reset and 1 to accept it.
    SetBoxPresenter([this](BoxKind, const std::string& title, const std::string& text) {
      questions_.push_back(title + "|" + text);
      return answer_;
    });
    // Besides the refreshed index, records whether the configuration file already exists when the
    // refresh runs. OkWithoutChangesSavesAndRefreshes uses this to prove the save comes before the
    // refresh.
    hooks_.refreshMainWindow = [this](int index) {
      refreshed_.push_back(index);
      savedBeforeRefresh_ = test::Exists(configPath_);
    };
    hooks_.formatIcon = TestIcon();
  }

  // The box presenter captures this, so it is cleared before the fixture is destroyed. The shared
  // requesters and theme list are reset so that the next case sees none of this case's lambdas.
  void TearDown() override {
    SetBoxPresenter(nullptr);
    ResetRequesters();
    GlobalThemeList().clear();
  }

  // Opens the dialog and runs body while it is open; body closes it. A
  // dialog the body leaves open is cancelled and fails the case.
  int Open(const std::function<void(QDialog&)>& body) {
    // OpenPreferences blocks in its own modal loop, so the body cannot run after it. A zero-delay
    // timer fires inside that loop and finds the open dialog as the active modal widget.
    bool ran = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      // Without a modal dialog the body never runs, ran stays false, and the EXPECT after
      // OpenPreferences fails as well.
      if (dialog == nullptr) {
        ADD_FAILURE() << "no modal dialog";
        return;
      }
      // Set before the body runs, so a body that stops early on an ASSERT still counts as having
      // run.
      ran = true;
      body(*dialog);
      // A body that returned without closing the dialog would leave OpenPreferences waiting
      // forever. Rejecting here ends the modal loop, so the case fails instead of hanging.
      if (dialog->isVisible()) {
        ADD_FAILURE() << "the dialog stayed open";
        dialog->reject();
      }
    });
    // Returns the dialog's result: the cases expect 1 after OK or an accepted Defaults, and 0
    // after Cancel or Escape.
    const int result = OpenPreferences(&owner_, hooks_);
    EXPECT_TRUE(ran);
    return result;
  }

  // Buttons are found by object name, so the same helper clicks both the dialog buttons and a
  // row's colour or ":more" buttons.
  static void Press(QDialog& d, const char* button) { Get<QPushButton>(d, button)->click(); }

  // Callers use the widget at once. A missing name therefore stops the run with the name printed,
  // instead of a crash without a message.
  template <typename W>
  static W* Get(QDialog& d, const std::string& name) {
    W* w = d.findChild<W*>(QString::fromStdString(name));
    if (w == nullptr) {
      std::fprintf(stderr, "no widget named %s\n", name.c_str());
      std::abort();
    }
    return w;
  }

  // Declared before configPath_, because members are initialised in declaration order and the path
  // is built from the directory.
  test::TempDir dir_;
  std::string configPath_ = dir_ / "config.ini";
  // Parent widget handed to OpenPreferences; it is never shown.
  QWidget owner_;
  PreferencesHooks hooks_;
  // Every index passed to refreshMainWindow, in order. An empty vector means no refresh took
  // place.
  std::vector<int> refreshed_;
  bool savedBeforeRefresh_ = false;
  // Each question box the dialog raised, as "title|text", in the order it was asked.
  std::vector<std::string> questions_;
  int answer_ = 0;
};

// Types into a spin field as a user does and ends the editing with Enter.
void Type(QSpinBox* spin, const QString& text) {
  // Select-all plus Delete empties the field, so the typed text replaces the old value instead of
  // joining it.
  spin->selectAll();
  QTest::keyClick(spin, Qt::Key_Delete);
  QTest::keyClicks(spin, text);
  // Return ends the edit, which makes the spin box read and fix up the text. For example, "150"
  // typed into JPG Quality becomes 100.
  QTest::keyClick(spin, Qt::Key_Return);
}

// The entry texts of a combo box in list order, for whole-list comparisons.
QStringList Items(const QComboBox* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
  return items;
}

// Object names of the nine pages, in the order of the page tree. Index i here is page index i in
// the window state and in the tree.
const char* const kPageIds[] = {"page:General",    "page:Interface", "page:Input",     "page:Output",  "page:Transform",
                                "page:Adjustment", "page:Frame",     "page:Watermark", "page:Advanced"};

TEST_F(PreferencesTest, StartPageIsUsedOnceAndReset) {
  // Each case loads a start page and gives the header and page expected. The values 12 and -1 lie
  // outside 0..8 and fall back to General, page 0.
  struct Case {
    int startPage;
    const char* header;
    int shown;
  } const cases[] = {{3, "Output", 3}, {0, "General", 0}, {8, "Advanced", 8}, {12, "General", 0}, {-1, "General", 0}};
  for (const Case& c : cases) {
    // The start page is used once: the dialog resets the stored value to 0 as it opens, which the
    // body checks while the dialog is still up.
    GlobalWindowState().preferencesStartPage = c.startPage;
    Open([&](QDialog& d) {
      EXPECT_EQ(GlobalWindowState().preferencesStartPage, 0);
      EXPECT_EQ(Get<QLabel>(d, "header")->text().toStdString(), c.header) << c.startPage;
      auto* tree = Get<QTreeWidget>(d, "pages");
      ASSERT_EQ(tree->selectedItems().size(), 1);
      EXPECT_EQ(tree->selectedItems().first()->text(0).toStdString(), c.header);
      // Exactly one page is visible, the one at the expected index; every other page is hidden.
      for (int i = 0; i < 9; ++i) EXPECT_EQ(Get<QWidget>(d, kPageIds[i])->isVisible(), i == c.shown) << kPageIds[i];
      // The page tree holds the keyboard focus when the dialog opens.
      EXPECT_EQ(d.focusWidget(), tree);
      Press(d, "Cancel");
    });
  }
  // The next opening after a start page shows "General".
  GlobalWindowState().preferencesStartPage = 3;
  // This opening uses start page 3 and resets it, so the opening that follows shows General.
  Open([&](QDialog& d) { Press(d, "Cancel"); });
  Open([&](QDialog& d) {
    EXPECT_EQ(Get<QLabel>(d, "header")->text(), "General");
    // Choosing a page in the list shows it with its name.
    auto* tree = Get<QTreeWidget>(d, "pages");
    // Item 7 of the tree is Watermark, following the order of kPageIds.
    tree->setCurrentItem(tree->topLevelItem(7));
    EXPECT_EQ(Get<QLabel>(d, "header")->text(), "Watermark");
    EXPECT_TRUE(Get<QWidget>(d, "page:Watermark")->isVisible());
    EXPECT_FALSE(Get<QWidget>(d, "page:General")->isVisible());
    // Losing the selection keeps the page.
    tree->clearSelection();
    EXPECT_EQ(Get<QLabel>(d, "header")->text(), "Watermark");
    EXPECT_TRUE(Get<QWidget>(d, "page:Watermark")->isVisible());
    Press(d, "Cancel");
  });
}

// The dialog has a fixed size of 600x350. The rectangles below are in each widget's parent
// coordinates, so a sub-page such as Output:tga starts at y 40 inside its page area.
TEST_F(PreferencesTest, FrameGeometryTextsAndEscape) {
  const int result = Open([&](QDialog& d) {
    EXPECT_EQ(d.size(), QSize(600, 350));
    EXPECT_EQ(d.windowTitle(), "Preferences...");
    // The pages tree, the header band and the page area share the top margin of 10. The buttons
    // sit in one row at y 315, below the 295-pixel tree.
    struct Place {
      const char* name;
      QRect rect;
    } const places[] = {
        {"pages", {10, 10, 120, 295}},         {"headerBand", {140, 10, 450, 30}}, {"pageArea", {140, 50, 450, 255}},
        {"Defaults", {10, 315, 80, 25}},       {"OK", {420, 315, 80, 25}},         {"Cancel", {510, 315, 80, 25}},
        {"page:Output", {0, 0, 450, 255}},     {"Output:tga", {0, 40, 450, 215}},  {"Frame:Solid", {0, 40, 450, 215}},
        {"Watermark:Text", {0, 40, 450, 215}},
    };
    // Compared one by one, so a failure names the widget that moved.
    for (const Place& p : places) EXPECT_EQ(Get<QWidget>(d, p.name)->geometry(), p.rect) << p.name;
    auto* header = Get<QLabel>(d, "header");
    // The header's own geometry is relative to the band. Mapped to the dialog it adds the band's
    // origin, (140, 10) plus (10, 7), which gives (150, 17).
    EXPECT_EQ(QRect(header->mapTo(&d, QPoint(0, 0)), header->size()), QRect(150, 17, 330, 20));
    EXPECT_TRUE(header->font().bold());
    EXPECT_EQ(header->font().pointSize(), 10);
    EXPECT_EQ(Get<QWidget>(d, "headerBand")->palette().color(QPalette::Window), QColor(Qt::white));
    // The scroll contents can be taller than the 215- or 255-pixel viewports. Watermark:Text at
    // 610 pixels, for example, scrolls inside its 215-pixel sub-page.
    struct Inner {
      const char* name;
      QSize size;
    } const inners[] = {{"page:Transform", {420, 375}},
                        {"Frame:Solid", {420, 310}},
                        {"Watermark:Text", {420, 610}},
                        {"Watermark:Image", {420, 310}}};
    for (const Inner& i : inners) {
      auto* scroll = Get<QScrollArea>(d, i.name);
      EXPECT_EQ(scroll->widget()->size(), i.size) << i.name;
      EXPECT_EQ(scroll->frameShape(), QFrame::NoFrame);
    }
    EXPECT_EQ(Get<QPushButton>(d, "Defaults")->text(), "Defaults");
    EXPECT_EQ(Get<QPushButton>(d, "OK")->text(), "OK");
    EXPECT_EQ(Get<QPushButton>(d, "Cancel")->text(), "Cancel");

    // One row of every kind: label at (10, y + 3), controls from x = 170.
    struct RowPlace {
      const char* name;
      QRect rect;
    } const rows[] = {
        {"General/Update Range:label", {10, 43, 160, 20}},
        {"General/Update Range", {170, 40, 240, 21}},
        {"General/Save Window Position", {170, 70, 240, 20}},
        {"Transform/Image Width", {170, 160, 160, 20}},
        {"Transform/Image Width:unit", {340, 159, 70, 21}},
        {"Transform/Image Rotation", {170, 70, 170, 20}},
        {"Transform/Image Rotation:spin", {340, 70, 70, 20}},
        {"Transform/Image Rotation Back Color", {170, 99, 44, 22}},
        {"Transform/Image Rotation Back Color:hex", {220, 100, 190, 20}},
        {"Watermark/Font Color", {170, 130, 214, 21}},
        {"Watermark/Font Color:more", {389, 129, 22, 22}},
        {"Watermark/Font", {170, 40, 214, 21}},
        {"Watermark/Text", {170, 10, 240, 20}},
        {"Watermark/Image", {170, 10, 214, 20}},
        {"Watermark/Image:more", {389, 9, 22, 22}},
        {"Advanced/Custom Timestamp", {170, 70, 240, 21}},
        {"Output/TGA BPP", {170, 10, 240, 21}},
        {"Watermark/Text Scale:label", {10, 583, 160, 20}},
    };
    // Widths follow from the 240-pixel control column that starts at x 170. Unit lists and spins
    // sit at 340, after a 160- or 170-pixel control. A colour button is 44 wide, with its hex
    // field at 220. A 214-wide list ends at 384, and its 22-pixel ":more" button starts 5 pixels
    // later at 389.
    for (const RowPlace& r : rows) EXPECT_EQ(Get<QWidget>(d, r.name)->geometry(), r.rect) << r.name;
    // The colour swatch icon is 34x12 and fits inside the 44x22 button.
    EXPECT_EQ(Get<QPushButton>(d, "Transform/Image Rotation Back Color")->iconSize(), QSize(34, 12));
    // The custom timestamp is edited to the minute; seconds are not shown.
    EXPECT_EQ(Get<QDateTimeEdit>(d, "Advanced/Custom Timestamp")->displayFormat(), "yyyy/MM/dd HH:mm");

    // Every text the dialog shows is found in the catalogue.
    for (QLabel* label : d.findChildren<QLabel*>())
      EXPECT_FALSE(label->text().contains("NO_STRING")) << label->objectName().toStdString();
    // List entries come from the catalogue too, so they are checked the same way as labels.
    for (QComboBox* list : d.findChildren<QComboBox*>())
      for (const QString& item : Items(list))
        EXPECT_FALSE(item.contains("NO_STRING")) << list->objectName().toStdString();
    QStringList pageNames;
    auto* tree = Get<QTreeWidget>(d, "pages");
    for (int i = 0; i < tree->topLevelItemCount(); ++i) pageNames << tree->topLevelItem(i)->text(0);
    EXPECT_EQ(pageNames, (QStringList{"General", "Interface", "Input", "Output", "Transform", "Adjustment", "Frame",
                                      "Watermark", "Advanced"}));
    EXPECT_EQ(Get<QLabel>(d, "General/Update Range:label")->text(), "Check for Updates:");
    EXPECT_EQ(Items(Get<QComboBox>(d, "General/Language")), QStringList{"English"});
    EXPECT_EQ(Items(Get<QComboBox>(d, "Output/TGA BPP")), (QStringList{"Auto", "8", "16", "24", "32"}));
    EXPECT_EQ(Items(Get<QComboBox>(d, "Output/DDS BPP")), QStringList{"Auto"});
    EXPECT_EQ(Items(Get<QComboBox>(d, "Output/PCX Compression")), QStringList{"RLE"});
    EXPECT_EQ(Items(Get<QComboBox>(d, "Input/RAW Load As")),
              (QStringList{"Auto", "RGB 8-bit", "RGB 16-bit", "RGB 24-bit", "RGB 48-bit (HS)", "RGB 48-bit"}));
    // Only the count of text positions is fixed here, not their texts.
    EXPECT_EQ(Items(Get<QComboBox>(d, "Watermark/Text Position")).size(), 9);
    auto* style = Get<QComboBox>(d, "Watermark/Font Style");
    // Each font style entry carries its index times 256 as data. Entry 3, for example, carries
    // 768.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(style->itemData(i).toInt(), i * 256);
    // Both format lists are filled from the one offered format. Its data is index 0, and its icon
    // comes from hooks_.formatIcon.
    for (const char* formatList : {"Input/Format", "Output/Format"}) {
      auto* list = Get<QComboBox>(d, formatList);
      ASSERT_EQ(list->count(), 1);
      EXPECT_EQ(list->itemData(0).toInt(), 0);
      EXPECT_FALSE(list->itemIcon(0).isNull());
    }
    // The input list shows a different format from the output list, so the two lists are filled
    // from different sources.
    EXPECT_EQ(Get<QComboBox>(d, "Input/Format")->itemText(0), "JPG");
    EXPECT_EQ(Get<QComboBox>(d, "Output/Format")->itemText(0), "TGA");
    // Hex fields are read-only; a colour row changes only through its requester (see
    // ColourRowChangesOnlyThroughItsRequester).
    EXPECT_TRUE(Get<QLineEdit>(d, "Frame/Solid Left Color:hex")->isReadOnly());

    // Escape rejects the dialog. The result is then 0, with no refresh and no configuration file
    // written.
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
  });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(refreshed_.empty());
  EXPECT_FALSE(test::Exists(configPath_));
}

// Pressing OK with nothing edited still saves the settings and refreshes the main window once with
// index 0. The settings keep every value, and the theme change request returns to 0.
TEST_F(PreferencesTest, OkWithoutChangesSavesAndRefreshes) {
  // Set to the one offered output format, so OK does not move it to the first format and
  // Differences stays empty.
  GlobalSettings().outputFormat = "tga";
  const Settings before = GlobalSettings();
  // A non-zero request shows that OK rewrites it: unchanged theme and size give 0.
  GlobalWindowState().themeChangeRequest = 2;
  const int result = Open([&](QDialog& d) { Press(d, "OK"); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(refreshed_, std::vector<int>{0});
  // The refresh hook saw the file already written, so saving came first.
  EXPECT_TRUE(savedBeforeRefresh_);
  EXPECT_EQ(Differences(GlobalSettings(), before), std::set<std::string>{});
  ASSERT_TRUE(test::Exists(configPath_));
  // The file holds exactly the text ConfigText makes from the settings after OK.
  EXPECT_EQ(test::ReadFile(configPath_), ConfigText(GlobalSettings()));
  EXPECT_EQ(GlobalWindowState().themeChangeRequest, 0);
}

// Moves every control of the dialog away from its value; colour and file
// requesters answer with something new, the font requester with Tahoma.
void ChangeEveryRow(QDialog& d) {
  // Inverting each channel always gives a new colour, because 255 - c equals c for no whole
  // number. For example, 000000 becomes FFFFFF.
  GlobalRequesters().chooseColour = [](QWidget*, const QColor& c) -> std::optional<QColor> {
    return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue());
  };
  GlobalRequesters().chooseFont = [](QWidget*, const QFont&) -> std::optional<QFont> {
    QFont f("Tahoma", 20);
    f.setBold(true);
    return f;
  };
  // Any path differs from the default picture, so the picture row always changes.
  GlobalRequesters().openFile = [](QWidget*, const QString&, const QString&, const QString&) {
    return QString("/tmp/mark.png");
  };
  // Moves each list one step forward, wrapping around. A one-entry list stays put, since (0 + 1) %
  // 1 is 0, and that is why OkStoresEveryRow leaves out those settings.
  for (QComboBox* list : d.findChildren<QComboBox*>())
    if (list->count() > 0) list->setCurrentIndex((list->currentIndex() + 1) % list->count());
  // Toggling always changes a check box, whatever its state at opening.
  for (QCheckBox* check : d.findChildren<QCheckBox*>()) check->toggle();
  // Goes to the other end of the range: a spin at its minimum goes to the maximum, and any other
  // value to the minimum. The value changes unless minimum and maximum are equal.
  for (QSpinBox* spin : d.findChildren<QSpinBox*>())
    spin->setValue(spin->value() == spin->minimum() ? spin->maximum() : spin->minimum());
  // Walks the named line edits that the user can type into.
  for (QLineEdit* field : d.findChildren<QLineEdit*>()) {
    const QString name = field->objectName();
    // Skips unnamed editors, the read-only hex fields and the inner editors that Qt builds into
    // spins and lists, whose names start with qt_.
    if (name.isEmpty() || field->isReadOnly() || name.startsWith("qt_")) continue;
    // Number fields carry a validator and get their value plus 3, so "0" becomes "3". Text fields
    // get an "x" appended.
    const bool digits = field->validator() != nullptr;
    field->setText(digits ? QString::number(field->text().toInt() + 3) : field->text() + "x");
  }
  // One day later always changes the stored timestamp.
  for (QDateTimeEdit* date : d.findChildren<QDateTimeEdit*>()) date->setDateTime(date->dateTime().addDays(1));
  // Clicks every row button (names with '/'), which runs the colour, font and file requesters.
  for (QPushButton* button : d.findChildren<QPushButton*>()) {
    const QString name = button->objectName();
    // The two colour-list ":more" buttons are left out, so Font Colors and Back Colors keep their
    // entries. The font requester's family is already in the default font list, so Fonts stays the
    // same as well.
    if (name.contains('/') && name != "Watermark/Font Color:more" && name != "Watermark/Back Color:more")
      button->click();
  }
}

// After every row has been moved, OK must change exactly the settings that some row edits. The
// expected set is built from the row definitions themselves, so a new row is covered without
// editing this case.
TEST_F(PreferencesTest, OkStoresEveryRow) {
  const Settings before = GlobalSettings();
  const int result = Open([&](QDialog& d) {
    ChangeEveryRow(d);
    Press(d, "OK");
  });
  EXPECT_EQ(result, 1);
  // Every setting that a row edits has changed, and no other, except those
  // of lists with one entry: language, the offered formats, the depths of
  // formats without a depth list and the two watermark sizes.
  std::set<std::string> expected;
  // Rows sit either directly on a page or inside its sections, and both places are collected.
  for (const PageDef& page : PreferencePages()) {
    std::vector<const RowDef*> rows;
    for (const RowDef& r : page.rows) rows.push_back(&r);
    for (const SectionDef& s : page.sections)
      for (const RowDef& r : s.rows) rows.push_back(&r);
    for (const RowDef* r : rows) {
      // A row can also own a unit setting, such as the unit list next to a width. That setting
      // changes along with the row.
      for (const SettingDef* def : {r->setting, r->unitSetting})
        if (def != nullptr) expected.insert(std::string(def->group) + "/" + def->key);
    }
  }
  // These rows show one-entry lists, which ChangeEveryRow cannot move.
  for (const char* same : {"General/Language", "Input/Format", "Output/Format", "Output/DDS BPP", "Output/PCX BPP",
                           "Output/PSD BPP", "Watermark/Text Size", "Watermark/Image Size"})
    expected.erase(same);
  // No row edits this setting, but OK recomputes it from the adjustments that were just changed
  // (see ColourCorrectionFollowsTheAdjustments).
  expected.insert("Adjustment/Do Image Color Correction");
  EXPECT_EQ(Differences(GlobalSettings(), before), expected);
  EXPECT_EQ(Show("Watermark", "Font"), "Tahoma");
  EXPECT_EQ(Show("Watermark", "Font Size"), "20");
  EXPECT_EQ(Show("Watermark", "Font Style"), "1");
  EXPECT_EQ(Show("Watermark", "Image"), "/tmp/mark.png");
  // Moving the theme list one step lands on Flat, its first entry, which is stored under its name
  // "flat".
  EXPECT_EQ(Show("Interface", "UI Theme"), "flat");
  // 1 is the request value for a changed theme, as in the ThemeChangeRequest cases.
  EXPECT_EQ(GlobalWindowState().themeChangeRequest, 1);
  // The saved file matches the settings after OK.
  EXPECT_EQ(test::ReadFile(configPath_), ConfigText(GlobalSettings()));
}

// Cancel drops every edit, except entries that a ":more" requester added to a colour or font list.
// Those are written into the global lists at once and remain after Cancel.
TEST_F(PreferencesTest, CancelStoresNothingButChooserAdditions) {
  const Settings before = GlobalSettings();
  const int result = Open([&](QDialog& d) {
    ChangeEveryRow(d);
    // Replaced after ChangeEveryRow so that the two ":more" presses below add known entries.
    GlobalRequesters().chooseColour = [](QWidget*, const QColor&) -> std::optional<QColor> {
      return QColor(0x12, 0x34, 0x56);
    };
    GlobalRequesters().chooseFont = [](QWidget*, const QFont&) -> std::optional<QFont> { return QFont("Zed Sans"); };
    // Back Color is not one of the colours already listed, so it is appended to the Back Color
    // list.
    Press(d, "Watermark/Back Color:more");
    Press(d, "Watermark/Font:more");
    auto* back = Get<QComboBox>(d, "Watermark/Back Color");
    // A colour without a name is listed as "Color #" plus its hex, and the entry's data holds the
    // hex without the '#'.
    EXPECT_EQ(back->currentText(), "Color #123456");
    // The hex is stored in the form it takes in the colour list: six digits, no '#'.
    EXPECT_EQ(back->currentData().toString(), "123456");
    Press(d, "Cancel");
  });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(refreshed_.empty());
  EXPECT_FALSE(test::Exists(configPath_));
  // Only the two lists differ from before; the chosen colour and font are dropped with the rest.
  EXPECT_EQ(Differences(GlobalSettings(), before), (std::set<std::string>{"Watermark/Back Colors", "Watermark/Fonts"}));
  // The new colour is appended to the default palette after a comma.
  EXPECT_EQ(GlobalSettings().backColors, std::string(TARNWICK_PALETTE) + ",123456");
  EXPECT_EQ(GlobalSettings().fonts, "Arial,Tahoma,Verdana,Zed Sans");
  EXPECT_EQ(GlobalSettings().backColor, "000000");
  EXPECT_EQ(GlobalSettings().font, "Arial");
}

// The family is stored without the bracketed foundry suffix, both as the chosen font and in the
// Fonts list.
TEST_F(PreferencesTest, FontRequesterNamesStoreNoFoundry) {
  // Qt names a family that two foundries provide with the foundry added;
  // fontconfig knows the family only by its own name.
  const int result = Open([&](QDialog& d) {
    GlobalRequesters().chooseFont = [](QWidget*, const QFont&) -> std::optional<QFont> {
      QFont f;
      f.setFamily(QStringLiteral("Nimbus Sans [UKWN]"));
      return f;
    };
    Press(d, "Watermark/Font:more");
    // The list shows the family without the suffix at once, before OK.
    EXPECT_EQ(Get<QComboBox>(d, "Watermark/Font")->currentText(), "Nimbus Sans");
    Press(d, "OK");
  });
  EXPECT_EQ(result, 1);
  // The family without its suffix is new, so it is also appended to Fonts.
  EXPECT_EQ(GlobalSettings().font, "Nimbus Sans");
  EXPECT_EQ(GlobalSettings().fonts, "Arial,Tahoma,Verdana,Nimbus Sans");
}

// Typed text is fixed up when the edit ends: values are clamped to the range, and trailing junk or
// unreadable text is dropped. Gamma is edited in hundredths and shown with two decimals, so a
// typed 0 becomes 1 (0.01) and 12 becomes 999 (9.99).
TEST_F(PreferencesTest, SpinFieldsClampWhatIsTyped) {
  struct Case {
    const char* row;
    const char* typed;
    int value;
    const char* text;
  } const cases[] = {
      {"Output/JPG Quality", "150", 100, "100"},        {"Output/JPG Quality", "a", 1, "1"},
      {"Output/JPG Quality", "42x", 42, "42"},          {"Output/JPG Quality", "", 1, "1"},
      {"Adjustment/Image Gamma", "0", 1, "0.01"},       {"Adjustment/Image Gamma", "12", 999, "9.99"},
      {"Adjustment/Image Gamma", "1.234", 123, "1.23"}, {"Adjustment/Image Brightness", "-250", -100, "-100"},
  };
  // Each case opens the dialog again and presses OK, so the last case for each row decides what is
  // stored.
  for (const Case& c : cases) {
    Open([&](QDialog& d) {
      auto* spin = Get<QSpinBox>(d, std::string(c.row) + ":spin");
      auto* slider = Get<QSlider>(d, c.row);
      // The slider follows the spin, so both are checked after the same typed edit.
      Type(spin, c.typed);
      EXPECT_EQ(spin->value(), c.value) << c.row << " " << c.typed;
      EXPECT_EQ(spin->text().toStdString(), c.text) << c.row << " " << c.typed;
      // The brightness slider starts at 0 where the spin shows -100, so it runs 100 ahead of the
      // spin. The other sliders here have the same value as their spin.
      const int offset = std::string(c.row) == "Adjustment/Image Brightness" ? 100 : 0;
      EXPECT_EQ(slider->value(), c.value + offset) << c.row << " " << c.typed;
      Press(d, "OK");
    });
  }
  // The last JPG case typed nothing and ended at 1. The last gamma case stored 123 hundredths,
  // which is 1.23, and brightness ended at -100.
  EXPECT_EQ(GlobalSettings().jpgQuality, 1);
  EXPECT_FLOAT_EQ(GlobalSettings().imageGamma, 1.23f);
  EXPECT_EQ(GlobalSettings().imageBrightness, -100);
}

// Sliders and spins show the same setting through fixed mappings. Brightness and contrast are
// offset by 100, and gamma is counted in hundredths.
TEST_F(PreferencesTest, SliderMappings) {
  GlobalSettings().imageBrightness = 25;
  GlobalSettings().imageContrast = -40;
  GlobalSettings().imageGamma = 2.2f;
  Open([&](QDialog& d) {
    auto* brightness = Get<QSlider>(d, "Adjustment/Image Brightness");
    auto* brightnessSpin = Get<QSpinBox>(d, "Adjustment/Image Brightness:spin");
    // Brightness 25 plus the offset of 100 gives a slider value of 125.
    EXPECT_EQ(brightness->value(), 125);
    EXPECT_EQ(brightnessSpin->value(), 25);
    // Contrast uses the same offset: -40 + 100 = 60.
    EXPECT_EQ(Get<QSlider>(d, "Adjustment/Image Contrast")->value(), 60);
    brightness->setValue(0);
    // Moving the slider updates its spin: slider 0 gives -100.
    EXPECT_EQ(brightnessSpin->value(), -100);
    EXPECT_EQ(brightnessSpin->text(), "-100");

    auto* gamma = Get<QSlider>(d, "Adjustment/Image Gamma");
    auto* gammaSpin = Get<QSpinBox>(d, "Adjustment/Image Gamma:spin");
    // A gamma of 2.2 is 220 hundredths, both on the slider and in the spin, and the spin shows it
    // as "2.20".
    EXPECT_EQ(gamma->value(), 220);
    EXPECT_EQ(gammaSpin->value(), 220);
    EXPECT_EQ(gammaSpin->text(), "2.20");
    gamma->setValue(5);
    EXPECT_EQ(gammaSpin->text(), "0.05");
    // One step adds one hundredth, and the slider follows to 6.
    gammaSpin->stepBy(1);
    EXPECT_EQ(gammaSpin->text(), "0.06");
    EXPECT_EQ(gamma->value(), 6);
    Press(d, "OK");
  });
  // Contrast was never touched and keeps its loaded value.
  EXPECT_EQ(GlobalSettings().imageBrightness, -100);
  EXPECT_EQ(GlobalSettings().imageContrast, -40);
  EXPECT_FLOAT_EQ(GlobalSettings().imageGamma, 0.06f);
}

// On OK, colour correction becomes 1 when any adjustment is active: brightness or contrast not 0,
// gamma not 1.00 as shown, or invert set. A gamma of 0.999 shows as 1.00 and counts as no change,
// while 1.01 turns correction on.
TEST_F(PreferencesTest, ColourCorrectionFollowsTheAdjustments) {
  struct Case {
    int brightness, contrast;
    float gamma;
    int invert, expected;
  } const cases[] = {{0, 0, 1.0f, 0, 0},  {0, 0, 1.01f, 0, 1}, {5, 0, 1.0f, 0, 1},
                     {0, -3, 1.0f, 0, 1}, {0, 0, 1.0f, 1, 1},  {0, 0, 0.999f, 0, 0}};
  // Each case opens the dialog and presses OK once, using the global settings record.
  for (const Case& c : cases) {
    Settings& s = GlobalSettings();
    s.imageBrightness = c.brightness;
    s.imageContrast = c.contrast;
    s.imageGamma = c.gamma;
    s.imageInvert = static_cast<int8_t>(c.invert);
    // The flag is loaded as the opposite of the expected result, so every case proves that OK
    // recomputes it.
    s.doImageColorCorrection = static_cast<int8_t>(1 - c.expected);
    Open([&](QDialog& d) { Press(d, "OK"); });
    // Read through s, the same global record the dialog wrote into.
    EXPECT_EQ(s.doImageColorCorrection, c.expected) << c.brightness << " " << c.contrast << " " << c.gamma;
  }
  // 0.999 shows as 1.00 and is stored as 1.
  EXPECT_FLOAT_EQ(GlobalSettings().imageGamma, 1.0f);
}

// The TGA depth list is Auto, 8, 16, 24 and 32. A loaded depth selects its entry: 16 is index 2,
// and 0 selects Auto at index 0. A depth that is not listed, such as 12 or -8, leaves no entry
// selected and stores 0. Choosing Auto stores 0 and choosing 24 stores 24.
TEST_F(PreferencesTest, DepthLists) {
  struct Case {
    int loaded;
    const char* choose;  // nullptr: leave the list as it opens
    int shownIndex;
    int stored;
  } const cases[] = {{0, nullptr, 0, 0}, {0, "24", 0, 24},     {16, nullptr, 2, 16},
                     {16, "Auto", 2, 0}, {12, nullptr, -1, 0}, {-8, nullptr, -1, 0}};
  for (const Case& c : cases) {
    GlobalSettings().tgaBpp = c.loaded;
    Open([&](QDialog& d) {
      auto* list = Get<QComboBox>(d, "Output/TGA BPP");
      // Checked before any choice, so the case proves how the loaded depth is shown.
      EXPECT_EQ(list->currentIndex(), c.shownIndex) << c.loaded;
      if (c.choose != nullptr) list->setCurrentIndex(list->findText(c.choose));
      Press(d, "OK");
    });
    // The depth that OK stored, checked against what the case loaded and chose.
    EXPECT_EQ(GlobalSettings().tgaBpp, c.stored) << c.loaded << " " << (c.choose ? c.choose : "-");
  }
}

// OK sets the theme change request from what changed. Keeping the theme and size gives 0, a new
// size alone gives 2, and a new theme gives 1 whatever the size.
TEST_F(PreferencesTest, ThemeChangeRequest) {
  struct Case {
    const char* theme;  // display name chosen
    int size;
    int request;
    const char* storedTheme;
  } const cases[] = {{"Hand Drawn", 2, 0, "handdrawn"},
                     {"Hand Drawn", 1, 2, "handdrawn"},
                     {"Flat", 2, 1, "flat"},
                     {"Flat", 0, 1, "flat"}};
  for (const Case& c : cases) {
    GlobalSettings().uiTheme = "handdrawn";
    GlobalSettings().uiSize = 2;
    // A start value of 7 that no rule produces, so each case proves the request is written.
    GlobalWindowState().themeChangeRequest = 7;
    Open([&](QDialog& d) {
      auto* themes = Get<QComboBox>(d, "Interface/UI Theme");
      // The themes with a display name, by name.
      EXPECT_EQ(Items(themes), (QStringList{"Flat", "Hand Drawn"}));
      EXPECT_EQ(themes->currentText(), "Hand Drawn");
      // The list shows display names, but the stored theme is the internal name, such as "flat".
      themes->setCurrentIndex(themes->findText(c.theme));
      Get<QComboBox>(d, "Interface/UI Size")->setCurrentIndex(c.size);
      Press(d, "OK");
    });
    // Checked per case, so a failure shows the theme and size that were chosen.
    EXPECT_EQ(GlobalWindowState().themeChangeRequest, c.request) << c.theme << " " << c.size;
    EXPECT_EQ(GlobalSettings().uiTheme, c.storedTheme);
    EXPECT_EQ(GlobalSettings().uiSize, c.size);
  }
  // Without any theme the list offers "None", which stands for no name.
  GlobalThemeList().clear();
  // The theme before this opening is "flat", left by the last case. Picking "None" stores an empty
  // name, which counts as a new theme and gives request 1.
  Open([&](QDialog& d) {
    EXPECT_EQ(Items(Get<QComboBox>(d, "Interface/UI Theme")), QStringList{"None"});
    Press(d, "OK");
  });
  EXPECT_EQ(GlobalSettings().uiTheme, "");
  EXPECT_EQ(GlobalWindowState().themeChangeRequest, 1);
}

// The hex field only shows the colour; the colour button and its requester are the only way to
// change it. The requester is always offered the colour the row holds.
TEST_F(PreferencesTest, ColourRowChangesOnlyThroughItsRequester) {
  GlobalSettings().solidLeftColor = "ff8000";
  std::vector<QColor> presets;
  std::optional<QColor> answer;
  GlobalRequesters().chooseColour = [&](QWidget*, const QColor& c) {
    presets.push_back(c);
    return answer;
  };
  Open([&](QDialog& d) {
    auto* hex = Get<QLineEdit>(d, "Frame/Solid Left Color:hex");
    EXPECT_EQ(hex->text(), "FF8000");
    Press(d, "Frame/Solid Left Color");  // cancelled
    answer = QColor(0xFF, 0x80, 0x00);
    Press(d, "Frame/Solid Left Color");  // the same colour
    EXPECT_EQ(hex->text(), "FF8000");
    answer = QColor(0x00, 0xFF, 0x80);
    Press(d, "Frame/Solid Left Color");
    EXPECT_EQ(hex->text(), "00FF80");
    // Keys typed into the read-only hex field change nothing.
    QTest::keyClicks(hex, "12");
    EXPECT_EQ(hex->text(), "00FF80");
    Press(d, "OK");
  });
  // All three presses were offered FF8000. The cancelled press and the same-colour answer both
  // left the row at FF8000, so the third press was offered that colour too.
  EXPECT_EQ(presets, (std::vector<QColor>{QColor(0xFF, 0x80, 0), QColor(0xFF, 0x80, 0), QColor(0xFF, 0x80, 0)}));
  // Stored as upper-case hex without '#'.
  EXPECT_EQ(GlobalSettings().solidLeftColor, "00FF80");
}

// Colour list entries are read past spaces and case. A chosen colour already in the list is
// selected without being added, and the list string keeps its exact form.
TEST_F(PreferencesTest, ColourListsAddOnlyNewColours) {
  GlobalSettings().fontColors = "000000, ff8000 ,FFFFFF";
  GlobalSettings().fontColor = "FFFFFF";
  std::optional<QColor> answer = QColor(0xFF, 0x80, 0x00);
  QColor preset;
  GlobalRequesters().chooseColour = [&](QWidget*, const QColor& c) {
    preset = c;
    return answer;
  };
  Open([&](QDialog& d) {
    auto* list = Get<QComboBox>(d, "Watermark/Font Color");
    // Named colours are listed by name; "ff8000 " with its spaces and lower case is read as
    // Orange.
    EXPECT_EQ(Items(list), (QStringList{"Black", "Orange", "White"}));
    EXPECT_EQ(list->currentText(), "White");
    EXPECT_EQ(list->iconSize(), QSize(16, 16));
    // Each entry's icon is filled with its colour; the centre pixel of entry 1 is orange.
    EXPECT_EQ(list->itemIcon(1).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(0xFF, 0x80, 0x00));
    // The requester is offered the current entry, White.
    Press(d, "Watermark/Font Color:more");
    EXPECT_EQ(preset, QColor(Qt::white));
    EXPECT_EQ(list->count(), 3);
    // Orange matched the existing entry, so the list kept 3 entries and selected it.
    EXPECT_EQ(list->currentText(), "Orange");
    Press(d, "OK");
  });
  EXPECT_EQ(GlobalSettings().fontColors, "000000, ff8000 ,FFFFFF");
  // The chosen colour is stored in upper case, even though its list entry is written in lower
  // case.
  EXPECT_EQ(GlobalSettings().fontColor, "FF8000");

  // A new colour joins the list at once and stays there after Cancel.
  answer = QColor(0x12, 0x34, 0x56);
  // Opens with the colour stored by the previous OK.
  Open([&](QDialog& d) {
    auto* list = Get<QComboBox>(d, "Watermark/Font Color");
    EXPECT_EQ(list->currentText(), "Orange");
    Press(d, "Watermark/Font Color:more");
    EXPECT_EQ(Items(list), (QStringList{"Black", "Orange", "White", "Color #123456"}));
    EXPECT_EQ(list->currentIndex(), 3);
    // The list string is extended while the dialog is still open, with a comma and the hex.
    EXPECT_EQ(GlobalSettings().fontColors, "000000, ff8000 ,FFFFFF,123456");
    Press(d, "Cancel");
  });
  EXPECT_EQ(GlobalSettings().fontColors, "000000, ff8000 ,FFFFFF,123456");
  EXPECT_EQ(GlobalSettings().fontColor, "FF8000");

  // An empty list gains the colour without an empty entry before it.
  GlobalSettings().backColors = "";
  // The Back Color list opens with no entries.
  Open([&](QDialog& d) {
    EXPECT_EQ(Get<QComboBox>(d, "Watermark/Back Color")->count(), 0);
    Press(d, "Watermark/Back Color:more");
    Press(d, "OK");
  });
  // With an empty list string the new colour is the whole string, with no leading comma.
  EXPECT_EQ(GlobalSettings().backColors, "123456");
  EXPECT_EQ(GlobalSettings().backColor, "123456");
}

// The font requester is offered the current family and size. Its answer sets the family, the size
// and the style rows. A family not yet in Fonts is appended; one already listed only becomes
// selected.
TEST_F(PreferencesTest, FontChooser) {
  GlobalSettings().fonts = "Arial, Tahoma ,Verdana";
  GlobalSettings().font = "Tahoma";
  GlobalSettings().fontSize = 14;
  QFont preset;
  std::optional<QFont> answer;
  // Records the font offered to the requester and answers with answer, which each case sets.
  GlobalRequesters().chooseFont = [&](QWidget*, const QFont& f) {
    preset = f;
    return answer;
  };
  struct Case {
    const char* family;
    int points;
    bool bold, italic;
    const char* listed;
    const char* fonts;
    const char* style;
  } const cases[] = {
      {"Ac,me Sans", 22, true, true, "Acme Sans", "Arial, Tahoma ,Verdana,Acme Sans", "Bold Italic"},
      {"Verdana", 9, false, true, "Verdana", "Arial, Tahoma ,Verdana", "Italic"},
  };
  // Fonts is reset at the top of each case, so the appended family in the first case does not
  // carry into the second.
  for (const Case& c : cases) {
    GlobalSettings().fonts = "Arial, Tahoma ,Verdana";
    QFont chosen;
    chosen.setFamily(c.family);  // the constructor would split the name at its comma
    chosen.setPointSize(c.points);
    chosen.setBold(c.bold);
    chosen.setItalic(c.italic);
    answer = chosen;
    Open([&](QDialog& d) {
      auto* list = Get<QComboBox>(d, "Watermark/Font");
      EXPECT_EQ(Items(list), (QStringList{"Arial", "Tahoma", "Verdana"}));
      EXPECT_EQ(list->currentText(), "Tahoma");
      Press(d, "Watermark/Font:more");
      // The offered font is built from the selected family, Tahoma, and the stored size of 14.
      EXPECT_EQ(preset.family(), "Tahoma");
      EXPECT_EQ(preset.pointSize(), 14);
      // Commas are removed from the family, so "Ac,me Sans" is listed and stored as "Acme Sans". A
      // comma would otherwise split the comma-separated Fonts string.
      EXPECT_EQ(list->currentText(), c.listed);
      EXPECT_EQ(GlobalSettings().fonts, c.fonts);
      // The size field follows the chosen point size.
      EXPECT_EQ(Get<QLineEdit>(d, "Watermark/Font Size")->text(), QString::number(c.points));
      EXPECT_EQ(Get<QComboBox>(d, "Watermark/Font Style")->currentText(), c.style);
      Press(d, "OK");
    });
    EXPECT_EQ(GlobalSettings().font, c.listed);
    EXPECT_EQ(GlobalSettings().fontSize, c.points);
    // Restored so the next case is offered Tahoma at 14 again.
    GlobalSettings().font = "Tahoma";
    GlobalSettings().fontSize = 14;
  }
  // A cancelled requester changes nothing.
  answer.reset();
  // A requester that returns no font leaves the selected family as it was.
  Open([&](QDialog& d) {
    Press(d, "Watermark/Font:more");
    EXPECT_EQ(Get<QComboBox>(d, "Watermark/Font")->currentText(), "Tahoma");
    Press(d, "Cancel");
  });
}

// The picture requester is offered the stored path with its outer spaces trimmed. An empty answer
// counts as cancelled and leaves the field exactly as it was, spaces included.
TEST_F(PreferencesTest, PictureChooser) {
  GlobalSettings().image = "  /pics/old.png ";
  struct Call {
    QString title, initial, filter;
  };
  std::vector<Call> calls;
  QString answer;
  // Records every call with its title, starting path and filter, and answers with answer.
  GlobalRequesters().openFile = [&](QWidget*, const QString& title, const QString& initial, const QString& filter) {
    calls.push_back({title, initial, filter});
    return answer;
  };
  Open([&](QDialog& d) {
    auto* field = Get<QLineEdit>(d, "Watermark/Image");
    Press(d, "Watermark/Image:more");
    // The first press got an empty answer, so the field keeps its untrimmed text.
    EXPECT_EQ(field->text(), "  /pics/old.png ");
    answer = "/pics/new one.jpg";
    Press(d, "Watermark/Image:more");
    EXPECT_EQ(field->text(), "/pics/new one.jpg");
    Press(d, "OK");
  });
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].title, "Select Watermark Image");
  // Only the path passed to the requester is trimmed.
  EXPECT_EQ(calls[0].initial, "/pics/old.png");
  // The filter is one string of "description|patterns" pairs separated by '|', with patterns
  // joined by ';'.
  EXPECT_EQ(calls[0].filter,
            "All Supported Files|*.png;*.bmp;*.rle;*.dib;*.jpg;*.jpeg;*.jpe;*.jif|Portable Network Graphics|*.png|"
            "Windows or OS/2 Bitmap|*.bmp;*.rle;*.dib|JPEG File|*.jpg;*.jpeg;*.jpe;*.jif|All Files (*.*)|*.*");
  // A chosen path with a space inside is stored exactly as chosen.
  EXPECT_EQ(GlobalSettings().image, "/pics/new one.jpg");
}

// Text from the fields is cleaned when stored. Tabs, carriage returns and line feeds are removed
// and outer spaces trimmed, so "  a\tb\r\nc  " is stored as "abc". Number fields store 0 when
// empty. They clamp values past the 32-bit range to 2147483647 and drop leading zeros, so "0042"
// becomes 42.
TEST_F(PreferencesTest, FieldsStoreCleanedAndClampedValues) {
  struct Case {
    const char* row;
    const char* text;
    const char* group;
    const char* key;
    const char* stored;
  } const cases[] = {
      {"Watermark/Text", "  a\tb\r\nc  ", "Watermark", "Text", "abc"},
      {"Advanced/Filename Mask", " \t%filename%_%n%\n ", "Advanced", "Filename Mask", "%filename%_%n%"},
      {"Input/RAW Header Size", "", "Input", "RAW Header Size", "0"},
      {"Transform/Image Width", "99999999999", "Transform", "Image Width", "2147483647"},
      {"Frame/Solid Top", "0042", "Frame", "Solid Top", "42"},
  };
  // Each case sets one field, presses OK and checks the stored text through Show.
  for (const Case& c : cases) {
    Open([&](QDialog& d) {
      // setText skips the keyboard filter, so the cleaning on OK is what is tested.
      Get<QLineEdit>(d, c.row)->setText(c.text);  // as pasted
      Press(d, "OK");
    });
    // Checked after each OK, while the next case has not yet changed anything.
    EXPECT_EQ(Show(c.group, c.key), c.stored) << c.row;
  }
  // Number fields take digits only.
  Open([&](QDialog& d) {
    // Typed keys, unlike setText, pass through the field's digit filter.
    auto* field = Get<QLineEdit>(d, "Frame/Solid Left");
    field->clear();
    // The minus sign and the letter are refused, so "-1a2" becomes "12".
    QTest::keyClicks(field, "-1a2");
    EXPECT_EQ(field->text(), "12");
    // The unit list stores its index: index 1 stores 1.
    Get<QComboBox>(d, "Transform/Image Height:unit")->setCurrentIndex(1);
    // The time is given in UTC, and the setting stores it as whole seconds since the Unix epoch.
    Get<QDateTimeEdit>(d, "Advanced/Custom Timestamp")
        ->setDateTime(QDateTime(QDate(2024, 2, 29), QTime(13, 45), Qt::UTC));
    Press(d, "OK");
  });
  EXPECT_EQ(GlobalSettings().solidLeft, 12);
  EXPECT_EQ(GlobalSettings().imageHeightUnit, 1);
  EXPECT_EQ(GlobalSettings().customTimestamp, 1709214300);
}

// Some rows are enabled only while a check box or list (the driver) holds certain values, and some
// sub-pages are shown only then. Each case loads the driver with its on and off value. It checks
// the target at opening, then after switching the driver off and back on while the dialog is open.
TEST_F(PreferencesTest, ShowAndEnableRules) {
  struct Case {
    const char* driver;
    int on, off;  // driver values: check state or list index
    const char* target;
    bool show;
  } const cases[] = {
      {"Transform/Do Image Rotation", 1, 0, "Transform/Image Rotation Type", false},
      {"Transform/Do Image Rotation", 1, 0, "Transform/Image Rotation", false},
      {"Transform/Do Image Rotation", 1, 0, "Transform/Image Rotation Back Color", false},
      {"Transform/Do Image Resize", 1, 0, "Transform/Image Width", false},
      {"Transform/Do Image Resize", 1, 0, "Transform/Image Height", false},
      {"Transform/Do Image Resize", 1, 0, "Transform/Keep Aspect Ratio", false},
      {"Transform/Do Image Resize", 1, 0, "Transform/Image Resize Type", false},
      {"Transform/Do Image Resize", 1, 0, "Transform/Image Resize Algorithm", false},
      {"Adjustment/Do Image Threshold", 1, 0, "Adjustment/Image Threshold", false},
      {"Frame/Do Frame", 1, 0, "Frame:Solid", true},
      {"Watermark/Do Watermark", 1, 0, "Watermark:Text", true},
      {"Watermark/Do Watermark", 1, 2, "Watermark:Text", true},
      {"Watermark/Do Watermark", 2, 0, "Watermark:Image", true},
      {"Watermark/Do Watermark", 2, 1, "Watermark:Image", true},
      {"Advanced/File Timestamp", 2, 0, "Advanced/Custom Timestamp", false},
      {"Advanced/File Timestamp", 2, 1, "Advanced/Custom Timestamp", false},
      {"Input/RAW Load As", 1, 0, "Input/RAW Header Size", false},
      {"Input/RAW Load As", 2, 3, "Input/RAW Image Width", false},
      {"Input/RAW Load As", 1, 4, "Input/RAW Image Height", false},
      {"Input/RAW Load As", 4, 0, "Input/RAW Tone Mapping", false},
      {"Input/RAW Load As", 5, 2, "Input/RAW Tone Mapping", false},
  };
  // A driver is named "Group/Key", and the part before the slash is the group.
  for (const Case& c : cases) {
    const std::string driver = c.driver;
    const size_t slash = driver.find('/');
    const SettingDef& def = SettingOf(driver.substr(0, slash), driver.substr(slash + 1));
    // Both loaded values are tried, so the opening state is checked for on and for off.
    for (const int loaded : {c.on, c.off}) {
      SetInteger(GlobalSettings(), def, loaded);
      Open([&](QDialog& d) {
        std::vector<QWidget*> targets;
        // A target without '/' is a sub-page container and is checked alone. A row target instead
        // gathers every widget of the row: the control and its ":label", ":spin", ":unit" or
        // ":more" parts.
        if (auto* container = d.findChild<QWidget*>(c.target, Qt::FindChildrenRecursively);
            container != nullptr && !container->objectName().contains('/')) {
          targets.push_back(container);
        } else {
          for (QWidget* w : d.findChildren<QWidget*>())
            if (w->objectName() == c.target || w->objectName().startsWith(QString(c.target) + ":"))
              targets.push_back(w);
        }
        // A row needs at least its control and its label, and a sub-page needs its container. 2u
        // minus 1 gives the 1 required for shown targets.
        ASSERT_GE(targets.size(), 2u - (c.show ? 1 : 0)) << c.target;
        // Sub-pages are checked for being shown and rows for being enabled, on every widget
        // gathered.
        auto expectState = [&](bool on, const char* when) {
          for (QWidget* w : targets) {
            if (c.show)
              EXPECT_EQ(!w->isHidden(), on) << c.target << " " << when;
            else
              EXPECT_EQ(w->isEnabled(), on) << w->objectName().toStdString() << " " << when;
          }
        };
        // Check-box drivers are set through their state, where any non-zero value means checked.
        // List drivers are set by index.
        auto setDriver = [&](int value) {
          if (auto* check = d.findChild<QCheckBox*>(c.driver))
            check->setChecked(value != 0);
          else
            Get<QComboBox>(d, c.driver)->setCurrentIndex(value);
        };
        // At opening the target is on only when the loaded driver value is the on value.
        expectState(loaded == c.on, "at opening");
        // Switching to the off value at run time must turn the target off, and switching back must
        // turn it on.
        setDriver(c.off);
        expectState(false, "driver off");
        setDriver(c.on);
        expectState(true, "driver on");
        Press(d, "Cancel");
      });
    }
  }
  // Rows and sub-pages that the lists cannot show.
  GlobalSettings().doImageResize = 0;
  // Leaves the Text Size list with no matching entry.
  GlobalSettings().textSize = 0;
  // Some rows stay hidden whatever the settings. Only the sub-pages of the selected formats are
  // shown; Output:tga is shown, and the other listed sub-pages stay hidden.
  Open([&](QDialog& d) {
    EXPECT_TRUE(Get<QWidget>(d, "Advanced/Keep Subfolders")->isHidden());
    EXPECT_TRUE(Get<QWidget>(d, "Advanced/Keep Subfolders:label")->isHidden());
    EXPECT_TRUE(Get<QWidget>(d, "Watermark/Text Scale")->isHidden());
    EXPECT_TRUE(Get<QWidget>(d, "Watermark/Image Scale:spin")->isHidden());
    EXPECT_FALSE(Get<QWidget>(d, "Watermark/Text Rotation")->isHidden());
    // Flipping does not depend on resizing.
    EXPECT_TRUE(Get<QWidget>(d, "Transform/Do Image Flip Horizontal")->isEnabled());
    // The output format from the defaults is TGA, so its sub-page is the one shown.
    EXPECT_FALSE(Get<QWidget>(d, "Output:tga")->isHidden());
    for (const char* sub : {"Output:jpg", "Output:bmp", "Output:pcx", "Input:dds", "Input:raw", "Input:tiff"})
      EXPECT_TRUE(Get<QWidget>(d, sub)->isHidden()) << sub;
    Press(d, "OK");
  });
  // The hidden rows still store their values on OK: Keep Subfolders stores 1 and Text Scale stores
  // 10.
  EXPECT_EQ(GlobalSettings().keepSubfolders, 1);
  EXPECT_EQ(GlobalSettings().textScale, 10);
}

// Out-of-range loaded values open in a defined state, and OK stores them in their fixed form.
// Negative numbers become 0. Values past a range are clamped, and bad hex becomes 000000. An
// unknown theme falls to the first listed theme, and an unknown format falls to the one offered.
TEST_F(PreferencesTest, BadLoadedSettingsOpenInADefinedState) {
  Settings& s = GlobalSettings();
  s.solidLeft = -5;
  s.rawImageWidth = -1;
  s.tgaBpp = 12;
  s.uiTheme = "nope";
  s.uiSize = 7;
  s.solidTopColor = "12345";
  s.imageRotationBackColor = "GGGGGG";
  s.fontColor = "FF80";
  s.fontColors = "12,,ff8000 ";
  s.fonts = "";
  s.font = "Verdana";
  s.updateRange = 9;
  s.doWatermark = -3;
  s.imageGamma = std::nanf("");
  s.jpgQuality = 150;
  s.imageBrightness = 500;
  s.textPosition = 20;
  s.outFoldersNumber = 0;
  s.inputFormat = "bmp";
  // Everything below is checked before OK, while the dialog shows the loaded values.
  Open([&](QDialog& d) {
    EXPECT_EQ(Get<QLineEdit>(d, "Frame/Solid Left")->text(), "0");
    // 12 is not a listed depth, so no entry is selected; OK later stores 0.
    EXPECT_EQ(Get<QComboBox>(d, "Output/TGA BPP")->currentIndex(), -1);
    EXPECT_EQ(Get<QComboBox>(d, "Interface/UI Theme")->currentText(), "Flat");
    // Size 7 has no entry in the list, so nothing is selected.
    EXPECT_EQ(Get<QComboBox>(d, "Interface/UI Size")->currentIndex(), -1);
    EXPECT_EQ(Get<QLineEdit>(d, "Frame/Solid Top Color:hex")->text(), "000000");
    // Unreadable entries such as "12" and the empty one are not listed. The list string itself is
    // kept as loaded (see the check after OK).
    EXPECT_EQ(Items(Get<QComboBox>(d, "Watermark/Font Color")), (QStringList{"Black", "Orange"}));
    EXPECT_EQ(Get<QComboBox>(d, "Watermark/Font Color")->currentText(), "Black");
    // With an empty Fonts list, the current font becomes the only entry.
    EXPECT_EQ(Items(Get<QComboBox>(d, "Watermark/Font")), QStringList{"Verdana"});
    // The repaired Fonts list is written into the settings as soon as the dialog opens.
    EXPECT_EQ(GlobalSettings().fonts, "Verdana");
    EXPECT_EQ(Get<QComboBox>(d, "General/Update Range")->currentIndex(), -1);
    // A watermark value of -3 matches neither sub-page, so both stay hidden; OK stores 0.
    EXPECT_TRUE(Get<QWidget>(d, "Watermark:Text")->isHidden());
    EXPECT_TRUE(Get<QWidget>(d, "Watermark:Image")->isHidden());
    // A NaN gamma opens as 1.00.
    EXPECT_EQ(Get<QSpinBox>(d, "Adjustment/Image Gamma:spin")->text(), "1.00");
    EXPECT_EQ(Get<QSpinBox>(d, "Output/JPG Quality:spin")->value(), 100);
    // Brightness 500 is clamped to 100, which is slider 200 with the offset of 100.
    EXPECT_EQ(Get<QSlider>(d, "Adjustment/Image Brightness")->value(), 200);
    // The loaded input format bmp is not offered, so the list selects JPG, its only entry.
    EXPECT_EQ(Get<QComboBox>(d, "Input/Format")->currentText(), "JPG");
    Press(d, "OK");
  });
  // From here on, the values that OK stored, read from the same record s.
  EXPECT_EQ(s.solidLeft, 0);
  EXPECT_EQ(s.rawImageWidth, 0);
  // The unlisted depth stores 0, the value of Auto.
  EXPECT_EQ(s.tgaBpp, 0);
  EXPECT_EQ(s.uiTheme, "flat");
  // No "UI Size" entry was selected: the size in use stays (3 and 4 are
  // reached through the configuration file only).
  EXPECT_EQ(s.uiSize, 7);
  // The stored theme changed from "nope" to "flat", so the request is 1.
  EXPECT_EQ(GlobalWindowState().themeChangeRequest, 1);
  // Six hex digits are needed; shorter strings or non-hex letters give 000000.
  EXPECT_EQ(s.solidTopColor, "000000");
  EXPECT_EQ(s.imageRotationBackColor, "000000");
  EXPECT_EQ(s.fontColor, "000000");
  // The colour list string is stored exactly as loaded.
  EXPECT_EQ(s.fontColors, "12,,ff8000 ");
  EXPECT_EQ(s.font, "Verdana");
  EXPECT_EQ(s.updateRange, 0);
  // A watermark value outside the list is stored as 0.
  EXPECT_EQ(s.doWatermark, 0);
  EXPECT_FLOAT_EQ(s.imageGamma, 1.0f);
  EXPECT_EQ(s.jpgQuality, 100);
  EXPECT_EQ(s.imageBrightness, 100);
  EXPECT_EQ(s.textPosition, 0);
  EXPECT_EQ(s.outFoldersNumber, 1);
  // The input format changed to the offered one and is written to the file with the rest.
  EXPECT_EQ(s.inputFormat, "jpg");
  EXPECT_EQ(test::ReadFile(configPath_), ConfigText(s));
}

// Defaults asks first. A declined question changes nothing and leaves the dialog open; an accepted
// one closes it with result 1. It then resets, saves and refreshes using the real screen size and
// the date from the clock seam.
TEST_F(PreferencesTest, DefaultsAsksFirst) {
  // A fixed clock makes the defaults built after the reset match the expected record at a known
  // date.
  SetNowSource([] { return std::time_t{1720000000}; });
  GlobalSettings().jpgQuality = 50;
  GlobalSettings().uiTheme = "flat";
  GlobalSettings().uiSize = 1;
  const Settings before = GlobalSettings();
  // The first question is declined.
  answer_ = 0;
  const int result = Open([&](QDialog& d) {
    // This edit is still in the dialog when the reset is declined, so the global record must still
    // equal before.
    Get<QSpinBox>(d, "Output/JPG Quality:spin")->setValue(70);
    Press(d, "Defaults");
    // Declining keeps the dialog open, and the settings and file stay untouched.
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(Differences(GlobalSettings(), before), std::set<std::string>{});
    EXPECT_FALSE(test::Exists(configPath_));
    answer_ = 1;
    // Accepting closes the dialog, as OK does.
    Press(d, "Defaults");
    EXPECT_FALSE(d.isVisible());
  });
  // Restores the real clock, so later cases do not see the fixed time.
  SetNowSource(nullptr);
  EXPECT_EQ(result, 1);
  const std::string question =
      "Reset to Defaults|Are you sure you want to reset all your settings to the default values?";
  EXPECT_EQ(questions_, (std::vector<std::string>{question, question}));
  Settings expected;
  // The reset uses the real primary screen, unlike SetUp's fixed 1920x1080, so the expected record
  // is built from the same screen.
  const QSize desktop = QGuiApplication::primaryScreen()->geometry().size();
  // Built the same way as the reset, so Differences must be empty and the saved file must match.
  Defaults(expected, false, DesktopSize{desktop.width(), desktop.height()}, DateFromTime(1720000000));
  EXPECT_EQ(Differences(GlobalSettings(), expected), std::set<std::string>{});
  // The file holds the default settings, which shows the reset was saved.
  EXPECT_EQ(test::ReadFile(configPath_), ConfigText(expected));
  EXPECT_EQ(refreshed_, std::vector<int>{0});
  // The dialog still showed "flat" and size 1, which the reset changed.
  EXPECT_EQ(GlobalWindowState().themeChangeRequest, 1);
}

// Fills an output format list from the offered formats. The entry shows the format description in
// brackets when descriptions are on. A stored format is matched regardless of case, and an empty
// one falls to the first entry.
TEST(FormatListTest, FillsFromTheOfferedFormats) {
  BuildCatalogue();
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::blue);
  const QIcon icon(pixmap);
  struct Case {
    bool descriptions;
    const char* setting;
    const char* text;
  } const cases[] = {{true, "tga", "TGA (Truevision Targa)"},
                     {false, "tga", "TGA"},
                     {false, "TGA", "TGA"},
                     {true, "", "TGA (Truevision Targa)"}};
  // Each case uses a fresh settings record and list.
  for (const Case& c : cases) {
    Settings s;
    // The stored format, in upper case, lower case or empty; each selects entry 0.
    s.outputFormat = c.setting;
    QComboBox list;
    FillOutputFormatList(&list, c.descriptions, icon, s);
    // A second fill replaces the entries instead of adding to them, so the count stays 1.
    FillOutputFormatList(&list, c.descriptions, icon, s);  // a refill replaces the entries
    ASSERT_EQ(list.count(), 1);
    // The entry text with or without the description, as the case sets.
    EXPECT_EQ(list.itemText(0).toStdString(), c.text);
    EXPECT_EQ(list.itemData(0).toInt(), 0);
    EXPECT_EQ(list.currentIndex(), 0);
    EXPECT_EQ(list.itemIcon(0).pixmap(16, 16).toImage().pixelColor(4, 4), QColor(Qt::blue));
  }
}

}  // namespace
}  // namespace tarnwick::gui
