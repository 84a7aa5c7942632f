/*
 * Builds the widgets for a list of preference rows, copies a settings record into them, writes
 * them back, and shows or enables rows and sections from the state of driver checks and lists. A
 * dialog is expected to call Build for each page, then SetRules, then Fill and ApplyRules, and
 * Store after OK. rows_ holds each Row through a unique_ptr, so a Row& captured by a button lambda
 * keeps its address while later rows are added. Every connection made here is recorded, and the
 * destructor cuts it. The "..." and colour buttons open requesters through GlobalRequesters; the
 * colour and font choosers add a new entry to their list setting at once.
 */
#include "qt/gui/preferences_rows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QSpinBox>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/formats.h"
#include "core/messages.h"
#include "core/text.h"
#include "qt/font_match.h"
#include "qt/gui/format_list.h"
#include "qt/gui/seams.h"

namespace tarnwick::gui {
namespace {

// Converts using the string's own length, so no terminating null is needed.
QString Qt8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Every row label and list entry is looked up as a key of the "Preferences" text group.
QString Text(const char* key) { return Qt8(Lookup("Preferences", key)); }

// Six upper-case hex digits, red, green, blue.
QString ColourText(Rgb c) {
  // Each channel becomes two hex digits padded with '0', so {255, 8, 0} gives "ff0800", and
  // toUpper makes it "FF0800".
  return QStringLiteral("%1%2%3")
      .arg(c.r, 2, 16, QLatin1Char('0'))
      .arg(c.g, 2, 16, QLatin1Char('0'))
      .arg(c.b, 2, 16, QLatin1Char('0'))
      .toUpper();
}

// Read back from hex text; StoreRow and the choosers parse the field or the item data with it.
Rgb ColourOf(const QString& text) { return ParseColour(text.toStdString()); }
QColor ToQColor(Rgb c) { return QColor(c.r, c.g, c.b); }
// QColor channels run from 0 to 255 here, so each fits a uint8_t.
Rgb FromQColor(const QColor& c) {
  return {static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue())};
}
bool SameColour(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// A block of the colour with a grey rim, so that white shows on white.
QIcon Swatch(Rgb c, int width, int height) {
  // The pixmap is filled first, then the rim is painted on top of it.
  QPixmap pixmap(width, height);
  pixmap.fill(ToQColor(c));
  QPainter painter(&pixmap);
  painter.setPen(QColor(128, 128, 128));
  // The rectangle stops one pixel short of the width and height so that its right and bottom edges
  // land inside the pixmap.
  painter.drawRect(0, 0, width - 1, height - 1);
  return QIcon(pixmap);
}

// The entries of a ","-separated list setting, blanks trimmed; empty
// entries name nothing and are left out.
std::vector<std::string> ListEntries(const std::string& list) {
  // For example, " FF0000, ,00FF00" gives {"FF0000", "00FF00"}.
  std::vector<std::string> entries;
  for (const std::string& part : Split(list, ',')) {
    std::string entry = TrimBlanks(part);
    if (!entry.empty()) entries.push_back(std::move(entry));
  }
  return entries;
}

// Adds an entry to a ","-separated list setting; a list that was empty
// does not start with an empty entry.
void AppendEntry(Settings& s, const SettingDef& listSetting, const std::string& entry) {
  // For example, "Arial" plus "Verdana" gives "Arial,Verdana", and "" plus "Verdana" gives
  // "Verdana".
  std::string list = GetText(s, listSetting);
  if (!list.empty()) list += ',';
  list += entry;
  SetText(s, listSetting, std::move(list));
}

// Surrounding blanks removed, then every tab, carriage return and line feed.
std::string Cleaned(const std::string& text) {
  // For example, "  a\tb\n " becomes "ab". Text and picture file rows are stored through this.
  std::string out = TrimBlanks(text);
  std::erase_if(out, [](char c) { return c == '\t' || c == '\r' || c == '\n'; });
  return out;
}

// A number typed into a field clamped into the setting's 32 bits.
int32_t ClampToInt32(int64_t v) {
  // For example, a field holding 9999999999 gives 2147483647.
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void SelectIndex(QComboBox* list, int64_t index) {
  // A value outside the entries selects nothing rather than a wrong entry.
  list->setCurrentIndex(index >= 0 && index < list->count() ? static_cast<int>(index) : -1);
}

// A spin field that accepts whatever is typed and reads the number at the
// start of it, clamped to its range. The text is rewritten when editing
// ends, so that a half-typed number is not turned over under the cursor.
// With hundredths it holds a value times 100 and shows it with two decimals.
class SpinField : public QSpinBox {
 public:
  // Non-hundredths fields clamp twice: first to 32 bits, then to the spin range.
  SpinField(QWidget* parent, bool hundredths) : QSpinBox(parent), hundredths_(hundredths) {
    // After editing ends, "12abc" is shown as "12", or as the clamped value if 12 lies outside the
    // range.
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] { lineEdit()->setText(textFromValue(value())); });
  }

 protected:
  // Because every text is accepted, the spin box never rejects a keystroke. valueFromText alone
  // decides the value.
  QValidator::State validate(QString&, int&) const override { return QValidator::Acceptable; }
  void fixup(QString&) const override {}

  int valueFromText(const QString& text) const override {
    const std::string t = text.toStdString();
    if (!hundredths_) return std::clamp<int>(ClampToInt32(ParseLeadingInteger(t)), minimum(), maximum());
    // For example, "1.5" gives 150. With a range of 10 to 500, "7.25" gives 725, which is clamped
    // to 500.
    double v = static_cast<double>(ParseDecimal(t)) * 100.0;
    // A text that reads as no number yields the range's minimum.
    if (std::isnan(v)) v = minimum();
    v = std::clamp(v, static_cast<double>(minimum()), static_cast<double>(maximum()));
    return static_cast<int>(std::lround(v));
  }

  // For example, 150 shows as "1.50" with hundredths and as "150" without.
  QString textFromValue(int value) const override {
    return hundredths_ ? QString::number(value / 100.0, 'f', 2) : QString::number(value);
  }

 private:
  bool hundredths_;
};

// Dates count seconds of the local clock as they stand: shown as UTC they
// show their own fields.
QDateTime DateValue(int64_t seconds) { return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC); }

}  // namespace

// Returns only the widgets the row's kind created, always beginning with the label. Rules and
// neverShown act on all of them together.
std::vector<QWidget*> Row::Widgets() const {
  std::vector<QWidget*> out;
  for (QWidget* w : std::initializer_list<QWidget*>{label, list, check, field, unit, slider, spin, button, date})
    if (w != nullptr) out.push_back(w);
  return out;
}

// settings_ is a reference, so Fill reads from, and Store writes to, the caller's record. The
// dialog parents every requester, and ApplyRule searches it for targets that are not rows.
RowSet::RowSet(QWidget* dialog, Settings& settings, QIcon formatIcon)
    : dialog_(dialog), settings_(settings), formatIcon_(std::move(formatIcon)) {}

// The widgets belong to the page containers, not to the RowSet. Cutting the connections here stops
// their lambdas, which capture this and Row references, from running after the RowSet is gone.
RowSet::~RowSet() {
  for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
}

template <typename Sender, typename Signal, typename Slot>
void RowSet::Connect(Sender* sender, Signal signal, Slot slot) {
  // The sender is also the context object, so a connection also ends when its widget is destroyed.
  connections_.push_back(QObject::connect(sender, signal, sender, slot));
}

// Rows stack from y = 10, one every 30 pixels. The label takes x 10 to 170 and the editor starts
// at 170. Calling Build again appends more rows to the same set, and those rows start again at y =
// 10 in their own container.
void RowSet::Build(QWidget* container, const std::vector<RowDef>& defs) {
  int y = 10;
  for (const RowDef& def : defs) {
    auto row = std::make_unique<Row>();
    Row& r = *row;
    r.def = def;
    const QString id = Qt8(def.id);
    r.label = new QLabel(Text(def.key), container);
    r.label->setObjectName(id + QStringLiteral(":label"));
    r.label->setGeometry(10, y + 3, 160, 20);
    // Lists and fields that carry this button are 214 wide instead of 240, which leaves x 389 to
    // 411 free for it.
    auto more = [&] {
      r.button = new QPushButton(QStringLiteral("..."), container);
      r.button->setObjectName(id + QStringLiteral(":more"));
      r.button->setGeometry(389, y - 1, 22, 22);
      // Without this the button could become the dialog's default, and Enter would press it.
      r.button->setAutoDefault(false);
    };
    switch (def.kind) {
      case RowKind::List:
      case RowKind::ColourList:
      case RowKind::FontList:
        r.list = new QComboBox(container);
        r.list->setObjectName(id);
        r.list->setGeometry(170, y, def.kind == RowKind::List ? 240 : 214, 21);
        if (def.kind == RowKind::List) {
          // English is the only entry, and StoreRow always writes "en" for this row.
          if (def.mapping == Mapping::Language) {
            r.list->addItem(QStringLiteral("English"));
          } else if (def.mapping == Mapping::InputFormat) {
            // Each item carries its index into InputFormats as data. FillRow, StoreRow and
            // DriverValue read that data rather than the item's position.
            const auto& formats = InputFormats();
            for (size_t i = 0; i < formats.size(); ++i)
              r.list->addItem(formatIcon_, Qt8(ToUpper(formats[i])), static_cast<int>(i));
          } else if (def.mapping == Mapping::Depth) {
            // "Auto" at index 0 stands for depth 0. For example, "8,24,32" gives the entries Auto,
            // 8, 24 and 32, and empty parts are skipped.
            r.list->addItem(Text("Auto"));
            for (const std::string& depth : Split(OutputDepths(def.format), ','))
              if (!depth.empty()) r.list->addItem(Qt8(depth));
          } else {
            // Item data for the Font Style rows: Bold is 256, Italic is 512, and Bold Italic is
            // both. ChooseFont finds the style entry by these values.
            static constexpr int kStyleFlags[] = {0, 256, 512, 768};
            for (size_t i = 0; i < def.entries.size(); ++i) {
              r.list->addItem(Text(def.entries[i]));
              if (def.mapping == Mapping::FontStyle && i < std::size(kStyleFlags))
                r.list->setItemData(static_cast<int>(i), kStyleFlags[i]);
            }
          }
        } else {
          // The entries of these lists are filled by FillRow from the list setting, not here.
          r.list->setIconSize(QSize(16, 16));
          more();
          if (def.kind == RowKind::ColourList)
            Connect(r.button, &QPushButton::clicked, [this, &r] { ChooseListColour(r); });
          else
            Connect(r.button, &QPushButton::clicked, [this, &r] { ChooseFont(r); });
        }
        break;
      case RowKind::Check:
        r.check = new QCheckBox(container);
        r.check->setObjectName(id);
        r.check->setGeometry(170, y, 240, 20);
        break;
      case RowKind::Number: {
        r.field = new QLineEdit(container);
        r.field->setObjectName(id);
        r.field->setGeometry(170, y, 160, 20);
        r.field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), r.field));
        // Ten digits hold every 32-bit value; more is clamped when stored.
        r.field->setMaxLength(10);
        r.unit = new QComboBox(container);
        r.unit->setObjectName(id + QStringLiteral(":unit"));
        r.unit->setGeometry(340, y - 1, 70, 21);
        for (const char* entry : def.entries) r.unit->addItem(Text(entry));
        break;
      }
      case RowKind::Slider: {
        // On Offset100 rows the slider runs 100 above the spin field, so a range of -100 to 100
        // gives a slider of 0 to 200. Both connections below add or remove this offset.
        const int offset = def.mapping == Mapping::Offset100 ? 100 : 0;
        r.slider = new QSlider(Qt::Horizontal, container);
        r.slider->setObjectName(id);
        r.slider->setGeometry(170, y, 170, 20);
        r.slider->setRange(def.low + offset, def.high + offset);
        // On Hundredths rows, low and high are already hundredths, so the spin range matches the
        // slider range.
        auto* spin = new SpinField(container, def.mapping == Mapping::Hundredths);
        r.spin = spin;
        r.spin->setObjectName(id + QStringLiteral(":spin"));
        r.spin->setGeometry(340, y, 70, 20);
        r.spin->setRange(def.low, def.high);
        QSlider* slider = r.slider;
        // Only a real change reaches the spin field: setValue rewrites its
        // text, which would turn a number being typed over under the cursor.
        Connect(r.slider, &QSlider::valueChanged, [spin, offset](int v) {
          if (spin->value() != v - offset) spin->setValue(v - offset);
        });
        // The slider emits valueChanged back only when its value really changes, and the guard
        // above then skips the spin field, so the two do not loop.
        Connect(r.spin, &QSpinBox::valueChanged, [slider, offset](int v) { slider->setValue(v + offset); });
        break;
      }
      case RowKind::Colour:
        r.button = new QPushButton(container);
        r.button->setObjectName(id);
        r.button->setGeometry(170, y - 1, 44, 22);
        r.button->setIconSize(QSize(34, 12));
        r.button->setAutoDefault(false);
        r.field = new QLineEdit(container);
        r.field->setObjectName(id + QStringLiteral(":hex"));
        r.field->setGeometry(220, y, 190, 20);
        r.field->setReadOnly(true);
        Connect(r.button, &QPushButton::clicked, [this, &r] { ChooseColour(r); });
        break;
      case RowKind::Text:
      case RowKind::PictureFile:
        r.field = new QLineEdit(container);
        r.field->setObjectName(id);
        r.field->setGeometry(170, y, def.kind == RowKind::Text ? 240 : 214, 20);
        if (def.kind == RowKind::PictureFile) {
          more();
          Connect(r.button, &QPushButton::clicked, [this, &r] { ChoosePicture(r); });
        }
        break;
      case RowKind::DateTime:
        r.date = new QDateTimeEdit(container);
        r.date->setObjectName(id);
        r.date->setGeometry(170, y, 240, 21);
        r.date->setDisplayFormat(QStringLiteral("yyyy/MM/dd HH:mm"));
        // UTC on the editor matches DateValue, so the stored seconds and the shown fields agree.
        r.date->setTimeSpec(Qt::UTC);
        // A date is stored in 32 bits.
        r.date->setDateTimeRange(DateValue(std::numeric_limits<int32_t>::min()),
                                 DateValue(std::numeric_limits<int32_t>::max()));
        r.date->setCalendarPopup(true);
        break;
    }
    rows_.push_back(std::move(row));
    y += 30;
  }
}

// Each distinct driver gets one connection. Its check's toggled signal, or its list's
// currentIndexChanged signal, reapplies every rule of that driver in order. A driver that names no
// row of this set gets no connection.
void RowSet::SetRules(std::vector<RuleDef> rules) {
  rules_ = std::move(rules);
  std::vector<std::string> drivers;
  for (const RuleDef& rule : rules_)
    if (std::find(drivers.begin(), drivers.end(), rule.driver) == drivers.end()) drivers.push_back(rule.driver);
  for (const std::string& driver : drivers) {
    Row* row = Find(driver);
    if (row == nullptr) continue;
    // The lambda reads rules_ when it fires, so it uses the rules held at that time.
    auto apply = [this, driver] {
      for (const RuleDef& rule : rules_)
        if (rule.driver == driver) ApplyRule(rule);
    };
    if (row->check != nullptr)
      Connect(row->check, &QCheckBox::toggled, apply);
    else if (row->list != nullptr)
      Connect(row->list, &QComboBox::currentIndexChanged, apply);
  }
}

// A linear search that returns the first row with the id, or null.
Row* RowSet::Find(std::string_view id) {
  for (const auto& row : rows_)
    if (row->def.id == id) return row.get();
  return nullptr;
}

// A list showing nothing counts as the first theme. With no themes, the result is empty, and the
// list shows only "None".
std::string RowSet::SelectedTheme(const Row& row) const {
  const int index = row.list != nullptr ? row.list->currentIndex() : -1;
  if (themes_.empty()) return {};
  return themes_[static_cast<size_t>(std::max(index, 0))].name;
}

void RowSet::Fill() {
  for (const auto& row : rows_) FillRow(*row);
}

// The integer value is read for every row that has a setting, and only the kinds that need it use
// it.
void RowSet::FillRow(Row& r) {
  const RowDef& def = r.def;
  Settings& s = settings_;
  const int64_t value = def.setting != nullptr ? GetInteger(s, *def.setting) : 0;
  switch (def.kind) {
    case RowKind::List:
      switch (def.mapping) {
        case Mapping::Language:
        case Mapping::NoSetting:
          r.list->setCurrentIndex(0);
          break;
        case Mapping::Theme: {
          // The theme list is rebuilt on each Fill. The entry whose name equals s.uiTheme is
          // selected, and the first entry is selected when none matches.
          themes_ = ThemeChoices(GlobalThemeList());
          r.list->clear();
          if (themes_.empty()) r.list->addItem(Text("None"));
          int selected = 0;
          for (size_t i = 0; i < themes_.size(); ++i) {
            r.list->addItem(Qt8(themes_[i].displayName));
            if (themes_[i].name == s.uiTheme) selected = static_cast<int>(i);
          }
          r.list->setCurrentIndex(selected);
          break;
        }
        case Mapping::InputFormat: {
          int selected = 0;
          // Matches by the item's data, and the last matching entry wins.
          for (int i = 0; i < r.list->count(); ++i)
            if (InputFormats()[static_cast<size_t>(r.list->itemData(i).toInt())] == s.inputFormat) selected = i;
          r.list->setCurrentIndex(r.list->count() > 0 ? selected : -1);
          break;
        }
        case Mapping::OutputFormat:
          FillOutputFormatList(r.list, false, formatIcon_, s);
          break;
        case Mapping::Depth:
          // Depth 0 selects "Auto". For example, 24 selects the entry "24", and a depth the list
          // lacks selects nothing.
          r.list->setCurrentIndex(value == 0 ? 0 : r.list->findText(QString::number(value), Qt::MatchExactly));
          break;
        default:
          SelectIndex(r.list, value);
          break;
      }
      break;
    case RowKind::Check:
      r.check->setChecked(value != 0);
      break;
    case RowKind::Number:
      // The field holds digits only; a negative value cannot stand in it.
      r.field->setText(QString::number(std::max<int64_t>(value, 0)));
      if (def.unitSetting != nullptr)
        SelectIndex(r.unit, GetInteger(s, *def.unitSetting));
      else
        r.unit->setCurrentIndex(0);
      break;
    case RowKind::Slider: {
      int v;
      if (def.mapping == Mapping::Hundredths) {
        const double scaled = static_cast<double>(GetFloat(s, *def.setting)) * 100.0;
        // For example, a gamma of 2.2 gives 220. A NaN gives 100, which is 1.00. The value is
        // clamped to ±1e9 so that lround fits in an int, and the spin range then clamps it again.
        v = std::isnan(scaled) ? 100 : static_cast<int>(std::lround(std::clamp(scaled, -1e9, 1e9)));
      } else {
        v = ClampToInt32(value);
      }
      // The spin field is set first so that its range clamps the value. The slider then follows
      // the clamped value: with Offset100, -30 gives a slider of 70.
      r.spin->setValue(v);
      r.slider->setValue(r.spin->value() + (def.mapping == Mapping::Offset100 ? 100 : 0));
      break;
    }
    case RowKind::Colour: {
      // The field shows the parsed colour in normalised hex, whatever form the setting held.
      const Rgb c = ParseColour(GetText(s, *def.setting));
      r.field->setText(ColourText(c));
      r.button->setIcon(Swatch(c, 34, 12));
      break;
    }
    case RowKind::ColourList: {
      // Each item shows the colour's name and carries its hex text as data. The stored colour is
      // selected if it is in the list, and otherwise the first entry stays selected.
      r.list->clear();
      for (const std::string& entry : ListEntries(GetText(s, *def.listSetting))) {
        const QString colour = ColourText(ParseColour(entry));
        r.list->addItem(Swatch(ParseColour(entry), 16, 16), Qt8(ColourName(colour.toStdString())), colour);
      }
      r.list->setCurrentIndex(r.list->count() > 0 ? 0 : -1);
      const int current = r.list->findData(ColourText(ParseColour(GetText(s, *def.setting))));
      if (current >= 0) r.list->setCurrentIndex(current);
      break;
    }
    case RowKind::FontList: {
      // An empty font list starts with the current font, at once.
      if (GetText(s, *def.listSetting).empty()) SetText(s, *def.listSetting, GetText(s, *def.setting));
      // Font names are compared exactly and case-sensitively, both here and in ChooseFont.
      r.list->clear();
      for (const std::string& name : ListEntries(GetText(s, *def.listSetting))) r.list->addItem(Qt8(name));
      r.list->setCurrentIndex(r.list->count() > 0 ? 0 : -1);
      const int current = r.list->findText(Qt8(GetText(s, *def.setting)), Qt::MatchExactly | Qt::MatchCaseSensitive);
      if (current >= 0) r.list->setCurrentIndex(current);
      break;
    }
    case RowKind::Text:
    case RowKind::PictureFile:
      r.field->setText(Qt8(GetText(s, *def.setting)));
      break;
    case RowKind::DateTime:
      r.date->setDateTime(DateValue(value));
      break;
  }
  // This runs after the widgets are set, and again on every Fill.
  if (def.neverShown)
    for (QWidget* w : r.Widgets()) w->hide();
}

// doImageColorCorrection is worked out only after every row is stored, so it sees the new values.
// For example, brightness 0, contrast 0, gamma 1.0 and invert 0 give 0, and any other brightness
// gives 1.
void RowSet::Store() {
  for (const auto& row : rows_) StoreRow(*row);
  Settings& s = settings_;
  s.doImageColorCorrection =
      (s.imageBrightness != 0 || s.imageContrast != 0 || s.imageGamma != 1.0f || s.imageInvert != 0) ? 1 : 0;
}

void RowSet::StoreRow(const Row& r) {
  const RowDef& def = r.def;
  // A row with no setting, such as the PCX compression row, writes nothing.
  if (def.setting == nullptr) return;
  Settings& s = settings_;
  const SettingDef& target = *def.setting;
  switch (def.kind) {
    case RowKind::List:
      switch (def.mapping) {
        case Mapping::Language:
          SetText(s, target, "en");
          break;
        case Mapping::Theme:
        case Mapping::UiSize:
        case Mapping::NoSetting:
          break;  // the dialog stores these with the theme change request
        case Mapping::InputFormat:
        case Mapping::OutputFormat: {
          const auto& formats = def.mapping == Mapping::InputFormat ? InputFormats() : OutputFormats();
          // The stored text is the format at the item's data index. When nothing is selected, or
          // the index is out of range, the setting is left as it was.
          const int index = r.list->currentIndex() >= 0 ? r.list->currentData().toInt() : -1;
          if (index >= 0 && static_cast<size_t>(index) < formats.size())
            SetText(s, target, formats[static_cast<size_t>(index)]);
          break;
        }
        case Mapping::Depth:
          // "Auto" or an empty selection stores 0, and otherwise the entry's leading number is
          // stored, so "24" stores 24.
          SetInteger(s, target,
                     r.list->currentIndex() <= 0 ? 0 : ParseLeadingInteger(r.list->currentText().toStdString()));
          break;
        default:
          // A list showing nothing stores its first entry, never -1.
          SetInteger(s, target, std::max(r.list->currentIndex(), 0));
          break;
      }
      break;
    case RowKind::Check:
      SetInteger(s, target, r.check->isChecked() ? 1 : 0);
      break;
    case RowKind::Number:
      // For example, "0042" stores 42. A value above 32 bits stores 2147483647, and the value
      // never goes below 0.
      SetInteger(s, target, std::max<int32_t>(ClampToInt32(ParseLeadingInteger(r.field->text().toStdString())), 0));
      // Without a unit setting, the unit list only shows and stores nothing.
      if (def.unitSetting != nullptr) SetInteger(s, *def.unitSetting, std::max(r.unit->currentIndex(), 0));
      break;
    case RowKind::Slider:
      // For example, a spin value of 150 stores 1.5f.
      if (def.mapping == Mapping::Hundredths)
        SetFloat(s, target, static_cast<float>(r.spin->value()) / 100.0f);
      else
        SetInteger(s, target, r.spin->value());
      break;
    case RowKind::Colour:
      // The read-only field holds what ChooseColour last set, re-parsed and normalised before it
      // is stored.
      SetText(s, target, ColourText(ColourOf(r.field->text())).toStdString());
      break;
    case RowKind::ColourList:
      // Stores the selected item's hex data, not its displayed name.
      SetText(s, target, r.list->currentIndex() >= 0 ? r.list->currentData().toString().toStdString() : "000000");
      break;
    case RowKind::FontList:
      SetText(s, target, r.list->currentText().toStdString());
      break;
    case RowKind::Text:
    case RowKind::PictureFile:
      SetText(s, target, Cleaned(r.field->text().toStdString()));
      break;
    case RowKind::DateTime:
      // Seconds are read in UTC, the same as DateValue, and setDateTimeRange keeps them within 32
      // bits.
      SetInteger(s, target, r.date->dateTime().toSecsSinceEpoch());
      break;
  }
}

int RowSet::DriverValue(const Row& row) const {
  // A check gives 1 or 0. A list showing nothing gives -1, which no rule lists among its on
  // values.
  if (row.check != nullptr) return row.check->isChecked() ? 1 : 0;
  if (row.list == nullptr || row.list->currentIndex() < 0) return -1;
  // Format lists answer with the format's index, which is the value AddSubPageRules compares
  // against.
  if (row.def.mapping == Mapping::InputFormat || row.def.mapping == Mapping::OutputFormat)
    return row.list->currentData().toInt();
  return row.list->currentIndex();
}

// Each target is first sought among the rows. Failing that, it is sought as a child widget of the
// dialog with that object name, as with a section id such as "Frame:Solid". For example, a Do
// Frame list at index 1 shows that section, and at index 0 hides it. A target that is found
// nowhere is skipped.
void RowSet::ApplyRule(const RuleDef& rule) {
  const Row* driver = Find(rule.driver);
  if (driver == nullptr) return;
  const bool on = std::find(rule.on.begin(), rule.on.end(), DriverValue(*driver)) != rule.on.end();
  for (const std::string& target : rule.targets) {
    if (Row* row = Find(target)) {
      for (QWidget* w : row->Widgets()) {
        if (rule.show)
          w->setVisible(on);
        else
          w->setEnabled(on);
      }
    } else if (auto* w = dialog_->findChild<QWidget*>(Qt8(target))) {
      if (rule.show)
        w->setVisible(on);
      else
        w->setEnabled(on);
    }
  }
}

// Rules run in list order, so a later rule on the same target overrides an earlier one.
void RowSet::ApplyRules() {
  for (const RuleDef& rule : rules_) ApplyRule(rule);
}

// Only the field and the swatch change, and the settings are written later by Store. A cancelled
// or invalid choice, or the same colour, leaves everything as it was.
void RowSet::ChooseColour(Row& r) {
  const Rgb current = ColourOf(r.field->text());
  const std::optional<QColor> chosen = GlobalRequesters().chooseColour(dialog_, ToQColor(current));
  if (!chosen || !chosen->isValid()) return;
  const Rgb c = FromQColor(*chosen);
  if (SameColour(c, current)) return;
  r.field->setText(ColourText(c));
  r.button->setIcon(Swatch(c, 34, 12));
}

void RowSet::ChooseListColour(Row& r) {
  // With nothing selected, the requester starts from a default-constructed Rgb.
  const Rgb current = r.list->currentIndex() >= 0 ? ColourOf(r.list->currentData().toString()) : Rgb{};
  const std::optional<QColor> chosen = GlobalRequesters().chooseColour(dialog_, ToQColor(current));
  if (!chosen || !chosen->isValid()) return;
  const Rgb c = FromQColor(*chosen);
  const QString text = ColourText(c);
  // The list setting grows at once: Cancel keeps a colour once offered.
  const SettingDef& listSetting = *r.def.listSetting;
  const std::vector<std::string> entries = ListEntries(GetText(settings_, listSetting));
  // Colours are compared after parsing, so text forms that parse to the same colour count as one.
  const bool known =
      std::any_of(entries.begin(), entries.end(), [&](const std::string& e) { return SameColour(ParseColour(e), c); });
  if (!known) {
    r.list->addItem(Swatch(c, 16, 16), Qt8(ColourName(text.toStdString())), text);
    AppendEntry(settings_, listSetting, text.toStdString());
  }
  r.list->setCurrentIndex(r.list->findData(text));
}

// Reads and updates the Watermark Font Size and Font Style rows by id, and skips either one when
// it is absent.
void RowSet::ChooseFont(Row& r) {
  Row* size = Find("Watermark/Font Size");
  Row* style = Find("Watermark/Font Style");
  QFont initial(r.list->currentText());
  // A size of 0 or less leaves the initial font at its default point size.
  const int points = size != nullptr ? ClampToInt32(ParseLeadingInteger(size->field->text().toStdString())) : 0;
  if (points > 0) initial.setPointSize(points);
  const std::optional<QFont> chosen = GlobalRequesters().chooseFont(dialog_, initial);
  if (!chosen) return;
  // A "," would split the name in the font list setting; Qt's foundry
  // suffix is no name fontconfig knows.
  const QString name =
      QString::fromStdString(FamilyWithoutFoundry(chosen->family().toStdString())).remove(QLatin1Char(','));
  // An empty name changes neither the list nor the setting, but the size and style rows are still
  // updated.
  if (!name.isEmpty()) {
    const std::vector<std::string> entries = ListEntries(GetText(settings_, *r.def.listSetting));
    if (std::find(entries.begin(), entries.end(), name.toStdString()) == entries.end()) {
      r.list->addItem(name);
      AppendEntry(settings_, *r.def.listSetting, name.toStdString());
    }
    r.list->setCurrentIndex(r.list->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
  }
  if (size != nullptr && chosen->pointSize() > 0) size->field->setText(QString::number(chosen->pointSize()));
  if (style != nullptr) {
    // For example, a bold italic font gives 768, which selects "Bold Italic". A flag value the
    // list lacks leaves the style row unchanged.
    const int flags = (chosen->bold() ? 256 : 0) | (chosen->italic() ? 512 : 0);
    const int index = style->list->findData(flags);
    if (index >= 0) style->list->setCurrentIndex(index);
  }
}

void RowSet::ChoosePicture(Row& r) {
  struct Type {
    const char* name;
    const char* patterns;
  };
  static constexpr Type kTypes[] = {
      {"Portable Network Graphics", "*.png"},
      {"Windows or OS/2 Bitmap", "*.bmp;*.rle;*.dib"},
      {"JPEG File", "*.jpg;*.jpeg;*.jpe;*.jif"},
  };
  // all joins every pattern with ';'. each collects name|patterns| pairs, one for each type.
  std::string all, each;
  for (const Type& t : kTypes) {
    if (!all.empty()) all += ';';
    all += t.patterns;
    each.append(t.name).append("|").append(t.patterns).append("|");
  }
  // Gives "All Supported Files|*.png;*.bmp;...|" followed by one pair for each type, then "All
  // Files (*.*)|*.*". The labels are the "Dialog" texts.
  const std::string filter =
      Lookup("Dialog", "All Supported Files") + "|" + all + "|" + each + Lookup("Dialog", "All Files") + " (*.*)|*.*";
  const QString chosen = GlobalRequesters().openFile(dialog_, Qt8(Lookup("Dialog", "Select Watermark Image")),
                                                     Qt8(TrimBlanks(r.field->text().toStdString())), Qt8(filter));
  // An empty result leaves the field as it was.
  if (!chosen.isEmpty()) r.field->setText(chosen);
}

}  // namespace tarnwick::gui
