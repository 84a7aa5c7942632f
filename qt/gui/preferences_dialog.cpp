/*
 * Builds and runs the modal preferences dialog: a page list on the left, a white header band over
 * a page area on the right, and Defaults, OK and Cancel buttons underneath. A RowSet makes the
 * rows of every page and section, fills them and applies the preference rules. The constructor
 * order matters because BuildPages needs the RowSet and Fill needs the built pages. OK stores the
 * rows, and Defaults resets the shared settings after a question. Both of them set the theme
 * change request, save the configuration, refresh the main window through the hooks and close with
 * 1.
 */
#include "qt/gui/preferences_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeWidget>
#include <algorithm>
#include <memory>

#include "config/config_file.h"
#include "core/formats.h"
#include "core/messages.h"
#include "engine/run_context.h"
#include "platform/clock.h"
#include "qt/gui/preferences_rows.h"
#include "qt/gui/window_state.h"

namespace tarnwick::gui {
namespace {

constexpr int kPageCount = 9;

QString Qt8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

void SetWhite(QWidget* w) {
  QPalette palette = w->palette();
  palette.setColor(QPalette::Window, Qt::white);
  w->setPalette(palette);
  w->setAutoFillBackground(true);
}

// A borderless container at place that scrolls an inner widget of the
// given size in steps of 10 pixels; returns the inner widget.
QWidget* ScrollingContainer(QWidget* parent, const QString& name, QRect place, int innerWidth, int innerHeight,
                            QWidget** container) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(name);
  scroll->setGeometry(place);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget;
  inner->setFixedSize(innerWidth, innerHeight);
  scroll->setWidget(inner);
  scroll->verticalScrollBar()->setSingleStep(10);
  scroll->horizontalScrollBar()->setSingleStep(10);
  *container = scroll;
  return inner;
}

// A container for rows at place: plain, or scrolling when it has an inner
// size. Returns the widget that holds the rows.
QWidget* RowContainer(QWidget* parent, const QString& name, QRect place, int innerWidth, int innerHeight,
                      QWidget** container) {
  // A positive inner width picks the scrolling kind; with zero the rows go straight into a plain
  // widget at place.
  if (innerWidth > 0) return ScrollingContainer(parent, name, place, innerWidth, innerHeight, container);
  auto* plain = new QWidget(parent);
  plain->setObjectName(name);
  plain->setGeometry(place);
  *container = plain;
  return plain;
}

class PreferencesDialog final : public QDialog {
 public:
  // settings_ binds to the process-wide settings rather than a copy, and rows_ is made before the
  // pages because BuildPages builds its rows through it.
  PreferencesDialog(QWidget* owner, PreferencesHooks hooks)
      : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
        hooks_(std::move(hooks)),
        settings_(GlobalSettings()) {
    setWindowTitle(Qt8(Lookup("Preferences", "Title")));
    setFixedSize(600, 350);
    rows_ = std::make_unique<RowSet>(this, settings_, hooks_.formatIcon);
    BuildFrame();
    BuildPages();
    Fill();
  }

 private:
  void BuildFrame() {
    pageList_ = new QTreeWidget(this);
    pageList_->setObjectName(QStringLiteral("pages"));
    pageList_->setGeometry(10, 10, 120, 295);
    pageList_->setHeaderHidden(true);
    pageList_->setRootIsDecorated(false);
    pageList_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The selection stays as plain to see when the list loses the focus.
    QPalette palette = pageList_->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
      palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    pageList_->setPalette(palette);

    auto* band = new QFrame(this);
    band->setObjectName(QStringLiteral("headerBand"));
    band->setGeometry(140, 10, 450, 30);
    band->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    band->setLineWidth(1);
    SetWhite(band);
    header_ = new QLabel(band);
    header_->setObjectName(QStringLiteral("header"));
    header_->setGeometry(10, 7, 330, 20);  // (150, 17) in the dialog
    SetWhite(header_);

    auto button = [this](const char* key, int x) {
      auto* b = new QPushButton(Qt8(Lookup("Dialog", key)), this);
      b->setObjectName(QString::fromLatin1(key));
      b->setGeometry(x, 315, 80, 25);
      // Enter in a field must not press a button behind the user's back.
      b->setAutoDefault(false);
      return b;
    };
    // Defaults and OK both end in done(1), while Cancel ends in reject, which OpenPreferences
    // reports as 0.
    connect(button("Defaults", 10), &QPushButton::clicked, this, [this] { ResetToDefaults(); });
    connect(button("OK", 420), &QPushButton::clicked, this, [this] { Confirm(); });
    connect(button("Cancel", 510), &QPushButton::clicked, this, [this] { reject(); });
  }

  void BuildPages() {
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("pageArea"));
    area->setGeometry(140, 50, 450, 255);
    for (const PageDef& def : PreferencePages()) {
      QWidget* page = nullptr;
      // Each page covers the whole 450 by 255 area, and a scrolling page takes its rows in its
      // inner widget.
      QWidget* inner = RowContainer(area, QStringLiteral("page:") + QString::fromLatin1(def.key), QRect(0, 0, 450, 255),
                                    def.innerWidth, def.innerHeight, &page);
      page->hide();
      rows_->Build(inner, def.rows);
      for (const SectionDef& section : def.sections) {
        QWidget* container = nullptr;
        // Sections start 40 pixels down the page and can scroll independently of the page.
        QWidget* rowsParent = RowContainer(inner, Qt8(section.id), QRect(0, 40, 450, 215), section.innerWidth,
                                           section.innerHeight, &container);
        rows_->Build(rowsParent, section.rows);
      }
      pages_.push_back(page);
    }
  }

  void Fill() {
    // A reference, so the reset to 0 below reaches the stored window state; a stored 12, for
    // example, is out of range and opens the first page.
    int& startPage = GlobalWindowState().preferencesStartPage;
    // A start page outside the list would open on no page at all.
    const int start = startPage >= 0 && startPage < kPageCount ? startPage : 0;
    for (const PageDef& def : PreferencePages())
      pageList_->addTopLevelItem(new QTreeWidgetItem(QStringList{Qt8(Lookup("Preferences", def.key))}));
    pageList_->setCurrentItem(pageList_->topLevelItem(start));

    QFont headerFont(QStringLiteral("MS Shell Dlg"), 10, QFont::Bold);
    header_->setFont(headerFont);

    rows_->Fill();
    rows_->SetRules(PreferenceRules());
    rows_->ApplyRules();

    // The selection handler is connected only after this, so selecting the start item above does
    // not run it a second time.
    ShowPage(start);
    startPage = 0;
    connect(pageList_, &QTreeWidget::itemSelectionChanged, this, [this] {
      const QList<QTreeWidgetItem*> selected = pageList_->selectedItems();
      // With nothing selected the index is -1, which ShowPage ignores, so the last shown page
      // stays.
      ShowPage(selected.isEmpty() ? -1 : pageList_->indexOfTopLevelItem(selected.first()));
    });
    pageList_->setFocus();
  }

  void ShowPage(int index) {
    // An out-of-range index leaves both the header and the visible page unchanged.
    if (index < 0 || index >= static_cast<int>(pages_.size())) return;
    header_->setText(Qt8(Lookup("Preferences", PreferencePages()[static_cast<size_t>(index)].key)));
    for (size_t i = 0; i < pages_.size(); ++i) pages_[i]->setVisible(static_cast<int>(i) == index);
  }

  // 2 when only the icon size differs from s, 1 when the theme does.
  int ThemeChangeRequest(const std::string& theme, int size, const Settings& s) const {
    // The theme test comes last, so a changed theme gives 1 even when the size changed as well;
    // when neither changed the result is 0.
    int request = 0;
    if (size != s.uiSize) request = 2;
    if (theme != s.uiTheme) request = 1;
    return request;
  }

  std::string SelectedTheme() { return rows_->SelectedTheme(*rows_->Find("Interface/UI Theme")); }
  // "UI Size" 3 and 4 come only from the configuration file and have no
  // entry: with nothing selected the size in use stays.
  int SelectedSize(int inUse) {
    const int index = rows_->Find("Interface/UI Size")->list->currentIndex();
    // A configured size of 3 has no entry, so the index is -1 and 3 is kept.
    return index >= 0 ? index : inUse;
  }

  void SaveAndRefresh(int outputFormatIndex) {
    // Saves before the main window refreshes; done(1) then closes the dialog with the accepted
    // result.
    SaveConfig(settings_, GlobalWindowState().configPath);
    if (hooks_.refreshMainWindow) hooks_.refreshMainWindow(outputFormatIndex);
    done(1);
  }

  void Confirm() {
    // The request is computed before uiTheme and uiSize are overwritten, because it needs the
    // values that were in use.
    rows_->Store();
    const std::string theme = SelectedTheme();
    const int size = SelectedSize(settings_.uiSize);
    GlobalWindowState().themeChangeRequest = ThemeChangeRequest(theme, size, settings_);
    settings_.uiTheme = theme;
    settings_.uiSize = size;
    const QComboBox* formats = rows_->Find("Output/Format")->list;
    // The format passed on is the item's data rather than its position, or 0 when nothing is
    // selected.
    SaveAndRefresh(formats->currentIndex() >= 0 ? formats->currentData().toInt() : 0);
  }

  void ResetToDefaults() {
    // Any answer other than 1 leaves the settings and the dialog as they are.
    if (QuestionBox(Lookup("Msg", "Reset to Defaults"), Lookup("Msg", "Ask reset to defaults")) != 1) return;
    DesktopSize desktop;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      desktop = {screen->geometry().width(), screen->geometry().height()};
    const int sizeInUse = settings_.uiSize;
    // The theme and size are not copied from the dialog here; the request compares the dialog's
    // selection with the settings that were just reset, and those are what gets saved.
    Defaults(settings_, false, desktop, NowDate());
    GlobalWindowState().themeChangeRequest = ThemeChangeRequest(SelectedTheme(), SelectedSize(sizeInUse), settings_);
    // The main window follows the reset format, not the dialog's selection.
    const auto& formats = OutputFormats();
    const auto it = std::find(formats.begin(), formats.end(), settings_.outputFormat);
    // A reset format at position 2 of OutputFormats passes 2; a format missing from that list
    // passes 0.
    SaveAndRefresh(it != formats.end() ? static_cast<int>(it - formats.begin()) : 0);
  }

  PreferencesHooks hooks_;
  Settings& settings_;
  QTreeWidget* pageList_ = nullptr;
  QLabel* header_ = nullptr;
  std::vector<QWidget*> pages_;
  // Last, so that it goes first: its connections end before any widget does.
  std::unique_ptr<RowSet> rows_;
};

}  // namespace

int OpenPreferences(QWidget* owner, const PreferencesHooks& hooks) {
  // The dialog lives on the stack for the modal exec and is destroyed before the function returns.
  PreferencesDialog dialog(owner, hooks);
  // Only done(1) counts; reject and closing the window both give 0.
  const int result = dialog.exec() == 1 ? 1 : 0;
  if (owner != nullptr) owner->activateWindow();
  return result;
}

}  // namespace tarnwick::gui
