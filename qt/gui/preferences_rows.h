// The rows of the preferences dialog: each row is a label and the controls
// that edit one setting. Pages are described as tables of rows (RowDef);
// RowSet builds, fills and stores any such table the same way and applies
// the show and enable rules that tie rows together.
#pragma once

#include <QIcon>
#include <QMetaObject>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/theme.h"
#include "core/settings.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QWidget;

namespace tarnwick::gui {

enum class RowKind {
  List,         // drop-down list, 240 wide
  Check,        // check box without text
  Number,       // digits-only field and a unit list
  Slider,       // slider and spin field with one range
  Colour,       // colour button and read-only hex field
  ColourList,   // list of colours and a "..." button that adds one
  FontList,     // list of font names and a "..." button for the font requester
  Text,         // one-line text field, cleaned when stored
  PictureFile,  // text field and a "..." button for the watermark picture
  DateTime,
};

// How a row's control stands for its setting.
enum class Mapping {
  Plain,         // list index, check state, number, text or spin value as they are
  Offset100,     // the slider holds the value plus 100
  Hundredths,    // slider and spin hold the value times 100; the spin shows it with two decimals
  Language,      // the one entry "English"; stores "en"
  Theme,         // the theme choices; the dialog stores the name with the change request
  UiSize,        // an index the dialog stores with the change request
  InputFormat,   // InputFormats upper-cased, each item's data its index
  OutputFormat,  // FillOutputFormatList, each item's data its index
  Depth,         // "Auto" and the depth texts of one output format
  FontStyle,     // the entries carry the font requester's style flags as data
  NoSetting,     // shows its one entry and stores nothing
};

struct RowDef {
  const char* key = "";  // the label: a catalogue key of group "Preferences"
  RowKind kind = RowKind::List;
  const SettingDef* setting = nullptr;  // null for a row without setting
  std::vector<const char*> entries;     // catalogue keys of the list, or of the unit list
  int low = 0, high = 0;                // spin range of a slider row
  Mapping mapping = Mapping::Plain;
  const SettingDef* unitSetting = nullptr;  // the unit list's setting, when it has one
  const SettingDef* listSetting = nullptr;  // "Font Colors", "Back Colors" or "Fonts"
  std::string format;                       // the output format of a depth row
  std::string id;                           // object name of the row's control, unique in the dialog
  bool neverShown = false;
};

// A column of rows in a container at (0, 40) of its page, 450 by 215:
// a sub-page, or a scrolling area when it has an inner size.
struct SectionDef {
  std::string id;  // the container's object name
  int innerWidth = 0, innerHeight = 0;
  std::vector<RowDef> rows;
};

struct PageDef {
  const char* key;                      // page name, a catalogue key of "Preferences"
  int innerWidth = 0, innerHeight = 0;  // the whole page scrolls when set
  std::vector<RowDef> rows;
  std::vector<SectionDef> sections;
};

// While the driver row's value is one of `on`, the targets are enabled (or
// shown); otherwise disabled (or hidden). The value of a check box is 0 or
// 1, of a format list its item's data, of any other list its index.
struct RuleDef {
  std::string driver;
  bool show = false;
  std::vector<int> on;
  std::vector<std::string> targets;  // row ids or container object names
};

// The nine pages in list order, and the rules between their rows.
const std::vector<PageDef>& PreferencePages();
const std::vector<RuleDef>& PreferenceRules();

struct Row {
  RowDef def;
  QLabel* label = nullptr;
  QComboBox* list = nullptr;  // List, ColourList, FontList
  QCheckBox* check = nullptr;
  QLineEdit* field = nullptr;  // Number, Text, PictureFile; the hex field of Colour
  QComboBox* unit = nullptr;
  QSlider* slider = nullptr;
  QSpinBox* spin = nullptr;
  QPushButton* button = nullptr;  // the colour button or "..."
  QDateTimeEdit* date = nullptr;
  std::vector<QWidget*> Widgets() const;
};

class RowSet {
 public:
  // The rows edit `settings`; choosers open over `dialog`; format lists
  // carry `formatIcon` on every entry.
  RowSet(QWidget* dialog, Settings& settings, QIcon formatIcon);
  ~RowSet();
  RowSet(const RowSet&) = delete;
  RowSet& operator=(const RowSet&) = delete;

  // Creates the rows in container, 30 pixels apart from y = 10.
  void Build(QWidget* container, const std::vector<RowDef>& rows);
  // Takes the rules and applies each one again whenever its driver changes.
  void SetRules(std::vector<RuleDef> rules);

  // Every row from the settings; rows never shown are hidden.
  void Fill();
  void ApplyRules();
  // Every row into the settings, then "Do Image Color Correction".
  void Store();

  Row* Find(std::string_view id);
  // The theme name that the "UI Theme" row's selection stands for; "" when
  // there is no theme.
  std::string SelectedTheme(const Row& row) const;

 private:
  void FillRow(Row& row);
  void StoreRow(const Row& row);
  void ApplyRule(const RuleDef& rule);
  int DriverValue(const Row& row) const;
  void ChooseColour(Row& row);
  void ChooseListColour(Row& row);
  void ChooseFont(Row& row);
  void ChoosePicture(Row& row);
  template <typename Sender, typename Signal, typename Slot>
  void Connect(Sender* sender, Signal signal, Slot slot);

  QWidget* dialog_;
  Settings& settings_;
  QIcon formatIcon_;
  ThemeList themes_;
  std::vector<std::unique_ptr<Row>> rows_;
  std::vector<RuleDef> rules_;
  // Removed first when the set goes, so that no signal of a widget being
  // torn down reaches a row that is already gone.
  std::vector<QMetaObject::Connection> connections_;
};

}  // namespace tarnwick::gui
