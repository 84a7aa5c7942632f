/*
 * Builds the converter's main window and routes every menu entry, toolbar button, field button and
 * keyboard shortcut through one command number into RunCommand. The form's widgets sit at fixed
 * pixel places that LayoutMainWindow recomputes from the window size; PostLayout queues a resize
 * so that happens again after dialogs and rebuilds. The output folder box and format box mirror
 * the global settings and run context, and user choices write back into them. Dropped files and
 * the engine's input hook fill the form, while a dropped folder hands the drop to the batch
 * window. Theme changes made in the preferences come back through RefreshMainWindow, which
 * rebuilds menus, toolbar and buttons.
 */
#include "qt/gui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <vector>

#include "core/formats.h"
#include "core/messages.h"
#include "core/product.h"
#include "core/settings.h"
#include "core/text.h"
#include "engine/input_set.h"
#include "engine/run_context.h"
#include "net/targets.h"
#include "net/update_check.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/install_layout.h"
#include "qt/gui/about_dialog.h"
#include "qt/gui/batch_window.h"
#include "qt/gui/convert_checks.h"
#include "qt/gui/format_list.h"
#include "qt/gui/pictures.h"
#include "qt/gui/preferences_dialog.h"
#include "qt/gui/seams.h"
#include "qt/gui/search_dialog.h"
#include "qt/gui/window_state.h"

namespace tarnwick::gui {
namespace {

// Marks a separator in the menu and toolbar lists; no command in kCommands uses -1.
constexpr int kSeparator = -1;

struct CommandDef {
  int number;
  const char* key;     // in the catalogue group "Menu"
  const char* suffix;  // the shortcut shown right-aligned in the menu
  const char* icon;
};

constexpr CommandDef kCommands[] = {
    {kCmdNew, "New", "\tCtrl+N", "New"},
    {kCmdSelectInputFile, "Select Input File", "", "Add"},
    {kCmdSelectOutputFolder, "Select Output Folder", "", "OutFolder"},
    {kCmdExit, "Exit", "\tAlt+X", "Exit"},
    {kCmdConvert, "Convert", "\tF5", "Convert"},
    {kCmdBatchConvert, "Batch Convert", "\tF6", "InFiles"},
    {kCmdCustomConverter, "Custom Converter", "", "CustomConverter"},
    {kCmdPreferences, "Preferences", "", "Preferences"},
    {kCmdManual, "Manual", "\tF1", "Help"},
    {kCmdSendFeedback, "Send Feedback", "", "Email"},
    {kCmdVisitHomepage, "Visit Homepage", "", "Web"},
    {kCmdCheckForNewVersion, "Check For New Version", "", "Updates"},
    {kCmdAbout, "About", "", "About"},
    {kCmdOutputFormatOptions, "Output Format Options", "", "OutFormat"},
};

// A linear search; an unknown number falls back to the first row, so it shows New's text and icon
// instead of failing.
const CommandDef& Def(int number) {
  for (const CommandDef& c : kCommands)
    if (c.number == number) return c;
  return kCommands[0];
}

struct MenuDef {
  const char* title;
  std::vector<int> entries;
};

const std::vector<MenuDef>& Menus() {
  // Built once on the first call and shared by every later rebuild of the menu bar.
  static const std::vector<MenuDef> menus = {
      {"File", {kCmdNew, kSeparator, kCmdSelectInputFile, kCmdSelectOutputFolder, kSeparator, kCmdExit}},
      {"Converter", {kCmdConvert, kCmdBatchConvert, kSeparator, kCmdCustomConverter, kSeparator, kCmdPreferences}},
      {"Help",
       {kCmdManual, kSeparator, kCmdSendFeedback, kCmdVisitHomepage, kCmdCheckForNewVersion, kSeparator, kCmdAbout}},
  };
  return menus;
}

constexpr int kToolbar[] = {kCmdNew,          kCmdSelectInputFile, kCmdSelectOutputFolder,
                            kSeparator,       kCmdPreferences,     kSeparator,
                            kCmdConvert,      kSeparator,          kCmdManual,
                            kCmdSendFeedback, kCmdVisitHomepage,   kCmdCheckForNewVersion};

struct FieldButtonDef {
  int command;
  int x, y;  // where it is created; the layout moves it to the right edge
};
// The order matches the three fieldButtons_ slots and the ys table in LayoutMainWindow.
constexpr FieldButtonDef kFieldButtons[] = {
    {kCmdSelectInputFile, 364, 19}, {kCmdSelectOutputFolder, 364, 59}, {kCmdOutputFormatOptions, 396, 99}};

QString Text(const char* group, const char* key) { return QString::fromStdString(Lookup(group, key)); }

QIcon MenuIcon(const char* name) {
  return QIcon(GlobalPictures().Picture(ImageSet::MenuIcons, QString::fromLatin1(name)));
}

// With the fixed height also set as maximum, only the width can change.
constexpr int kMinWidth = 510;
constexpr int kFixedHeight = 260;
// The notice line stands at a fixed place of the client area (below the
// menu bar), whatever the toolbar's height.
constexpr int kNoticeFromBottom = 70;

}  // namespace

QString MenuText(const char* key) { return Text("Menu", key); }

// Keeps k characters from each end around "...": a 20-character text with n 11 gives k 4 and an
// 11-character result; n 10 gives k 3 and 9 characters; n 4 or less gives just "...".
QString ShortenPath(const QString& text, int n) {
  if (text.size() <= n) return text;
  const int k = (n - 3) / 2;
  if (k <= 0) return QStringLiteral("...");
  return text.left(k) + QStringLiteral("...") + text.right(k);
}

// Menus and toolbar are built before the form because CreateForm places the notice line from
// layout_.toolbarHeight.
MainWindow::MainWindow() {
  Settings& s = GlobalSettings();
  setWindowTitle(QString::fromStdString(TitleText(kProductName, kProgramVersion)));
  setObjectName(QStringLiteral("mainWindow"));
  // Only wider, never higher or lower.
  setMinimumSize(kMinWidth, kFixedHeight);
  setMaximumHeight(kFixedHeight);
  // A stored size beyond the screen (a hand-edited file) would have Qt
  // build a window of that size first, however large.
  QSize size(s.width, s.height);
  // boundedTo caps width and height separately, so a stored position is kept even when the size
  // shrinks.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size());
  resize(size);
  move(s.x, s.y);
  setAcceptDrops(true);

  BuildMenus();
  BuildMainToolbar();
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("statusText"));
  statusBar()->addWidget(status_, 1);
  statusBar()->setSizeGripEnabled(true);
  // Kept for LayoutMainWindow, which subtracts it from the panel height.
  layout_.statusBarHeight = statusBar()->sizeHint().height();
  CreateForm();
  AddShortcuts();
  // The hook lets the engine fill the form when an input is added; the destructor clears it so the
  // engine never calls into a destroyed window.
  SetInputAddedHook([this](const std::string& path) { InputAdded(path); });
}

MainWindow::~MainWindow() { SetInputAddedHook(nullptr); }

void MainWindow::CreateForm() {
  auto* client = new QWidget(this);
  setCentralWidget(client);
  layout_.topOffset = 0;
  panel_ = new QWidget(client);
  panel_->setObjectName(QStringLiteral("formPanel"));
  // A first guess only; LayoutMainWindow sets the real height once the bar heights are known.
  panel_->setGeometry(0, layout_.topOffset, width(), height() - 130);

  // The field below covers a label's lowest 5 pixels: its text stands at
  // the top, so that descenders stay visible.
  auto label = [this](const char* key, int y) {
    auto* l = new QLabel(Text("General", key), panel_);
    l->setGeometry(10, y, 350, 20);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
  };
  label("Input File", 5);
  inputField_ = new QLineEdit(panel_);
  inputField_->setObjectName(QStringLiteral("inputField"));
  inputField_->setGeometry(10, 20, 350, 20);
  // Dropped files belong to the window's drop handling, not to the text:
  // the field passes drags on to the window.
  inputField_->setAcceptDrops(false);

  // Needs panel_ to exist, since the buttons are created as its children.
  BuildFieldButtons();
  fieldButtons_[0]->setGeometry(364, 19, 24, 24);

  // Rows are 40 pixels apart: the second field button lands at 30 + 29 = 59 and the third at 30 +
  // 69 = 99, the same y values as kFieldButtons.
  layout_.rowOffset = 30;
  label("Output Folder", layout_.rowOffset + 15);
  outFolderBox_ = new QComboBox(panel_);
  outFolderBox_->setObjectName(QStringLiteral("outFolderBox"));
  outFolderBox_->setGeometry(10, layout_.rowOffset + 30, 350, 21);
  // activated fires only on a user's choice, so the programmatic refills of the box do not
  // overwrite the run context.
  connect(outFolderBox_, &QComboBox::activated, this, &MainWindow::FolderChosen);
  fieldButtons_[1]->move(364, layout_.rowOffset + 29);

  label("Output Format", layout_.rowOffset + 55);
  formatBox_ = new QComboBox(panel_);
  formatBox_->setObjectName(QStringLiteral("formatBox"));
  formatBox_->setGeometry(10, layout_.rowOffset + 70, 350, 21);
  connect(formatBox_, &QComboBox::activated, this, &MainWindow::FormatChosen);
  fieldButtons_[2]->move(396, layout_.rowOffset + 69);

  convertButton_ = new QToolButton(panel_);
  convertButton_->setObjectName(QStringLiteral("convertButton"));
  convertButton_->setGeometry(400, 20, 100, 100);
  convertButton_->setIconSize(QSize(64, 64));
  convertButton_->setToolTip(MenuText("Convert"));
  convertButton_->setFocusPolicy(Qt::StrongFocus);
  connect(convertButton_, &QToolButton::clicked, this, [this] { StartConversion(); });
  // Return and Enter press the focused button, as Space does.
  convertButton_->installEventFilter(this);

  notice_ = new QLabel(QString::fromUtf8(kNoticeLine), client);
  notice_->setObjectName(QStringLiteral("noticeText"));
  // Placed from the stored window height for now; LayoutMainWindow moves it to the same distance
  // from the real height.
  notice_->setGeometry(10, GlobalSettings().height - kNoticeFromBottom - layout_.toolbarHeight, 350, 20);
  // The combo boxes are still empty here, so only the Convert button's picture takes effect at
  // this point.
  ReassignPictures();
  // Focus given to the window (after a dialog closes) reaches the input
  // field.
  setFocusProxy(inputField_);
  SetTabOrder();
}

void MainWindow::SetTabOrder() {
  // Row by row: each field, then its button; Convert last.
  QWidget* order[] = {inputField_, fieldButtons_[0], outFolderBox_, fieldButtons_[1],
                      formatBox_,  fieldButtons_[2], convertButton_};
  // Each widget is linked to the next; a null entry breaks the chain at that gap rather than
  // crashing.
  for (size_t i = 0; i + 1 < std::size(order); ++i)
    if (order[i] != nullptr && order[i + 1] != nullptr) QWidget::setTabOrder(order[i], order[i + 1]);
}

QMenu* MainWindow::createPopupMenu() {
  // No menu of toolbars on the menu bar or the toolbar.
  return nullptr;
}

void MainWindow::BuildMenus() {
  // Cleared first so a rebuild after a theme change does not add a second set of menus.
  menuBar()->clear();
  for (const MenuDef& m : Menus()) {
    QMenu* menu = menuBar()->addMenu(MenuText(m.title));
    for (int number : m.entries) {
      if (number == kSeparator) {
        menu->addSeparator();
        continue;
      }
      const CommandDef& c = Def(number);
      // The tab suffix only shows the keys right-aligned in the menu; the keys themselves act
      // through AddShortcuts.
      QAction* a = menu->addAction(MenuIcon(c.icon), MenuText(c.key) + QString::fromLatin1(c.suffix));
      a->setData(number);
      a->setIconVisibleInMenu(true);
      connect(a, &QAction::triggered, this, [this, number] { RunCommand(number); });
    }
  }
  // Recorded for LayoutMainWindow's panel height.
  layout_.menuHeight = menuBar()->sizeHint().height();
}

void MainWindow::BuildMainToolbar() {
  // On a rebuild the old toolbar is removed and deleted so only one stays in the top area.
  if (toolbar_ != nullptr) {
    removeToolBar(toolbar_);
    delete toolbar_;
  }
  toolbar_ = new QToolBar(this);
  toolbar_->setObjectName(QStringLiteral("mainToolbar"));
  toolbar_->setMovable(false);
  toolbar_->setFloatable(false);
  // Together with createPopupMenu returning null, the toolbar cannot be hidden or moved by the
  // user.
  toolbar_->toggleViewAction()->setEnabled(false);
  const int pixels = IconPixelSize(GlobalSettings().uiSize);
  toolbar_->setIconSize(QSize(pixels, pixels));
  toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  for (int number : kToolbar) {
    if (number == kSeparator) {
      toolbar_->addSeparator();
      continue;
    }
    const CommandDef& c = Def(number);
    QAction* a = toolbar_->addAction(
        QIcon(GlobalPictures().Picture(ImageSet::ToolbarIcons, QString::fromLatin1(c.icon))), MenuText(c.key));
    a->setToolTip(MenuText(c.key));
    a->setData(number);
    connect(a, &QAction::triggered, this, [this, number] { RunCommand(number); });
  }
  addToolBar(Qt::TopToolBarArea, toolbar_);
  layout_.toolbarHeight = toolbar_->sizeHint().height();
}

// On a rebuild each new button takes the old one's geometry, so a button already moved by the
// layout stays put; the first build uses kFieldButtons. show() is needed because a child created
// after its parent is visible stays hidden otherwise.
void MainWindow::BuildFieldButtons() {
  for (size_t i = 0; i < fieldButtons_.size(); ++i) {
    QRect place(kFieldButtons[i].x, kFieldButtons[i].y, 24, 24);
    if (fieldButtons_[i] != nullptr) {
      place = fieldButtons_[i]->geometry();
      delete fieldButtons_[i];
    }
    const CommandDef& c = Def(kFieldButtons[i].command);
    auto* b = new QToolButton(panel_);
    b->setObjectName(QStringLiteral("fieldButton%1").arg(i + 1));
    b->setAutoRaise(true);
    b->setIcon(MenuIcon(c.icon));
    b->setIconSize(QSize(16, 16));
    b->setToolTip(MenuText(c.key));
    b->setGeometry(place);
    const int number = c.number;
    connect(b, &QToolButton::clicked, this, [this, number] { RunCommand(number); });
    b->show();
    fieldButtons_[i] = b;
  }
}

void MainWindow::AddShortcuts() {
  // Shortcuts on the window itself, so the keys work wherever the focus sits in the form.
  const std::pair<QKeySequence, int> shortcuts[] = {{QKeySequence(Qt::CTRL | Qt::Key_N), kCmdNew},
                                                    {QKeySequence(Qt::ALT | Qt::Key_X), kCmdExit},
                                                    {QKeySequence(Qt::Key_F5), kCmdConvert},
                                                    {QKeySequence(Qt::Key_F6), kCmdBatchConvert},
                                                    {QKeySequence(Qt::Key_F1), kCmdManual}};
  for (const auto& [keys, number] : shortcuts) {
    auto* sc = new QShortcut(keys, this);
    const int command = number;
    connect(sc, &QShortcut::activated, this, [this, command] { RunCommand(command); });
  }
}

// Items already in the boxes keep their old icons after a theme reload, so each is set again here.
void MainWindow::ReassignPictures() {
  const Pictures& p = GlobalPictures();
  convertButton_->setIcon(QIcon(p.Picture(ImageSet::Buttons, QStringLiteral("Convert"))));
  const QIcon folder(p.Picture(ImageSet::MenuIcons, QStringLiteral("FavFolder")));
  for (int i = 0; i < outFolderBox_->count(); ++i) outFolderBox_->setItemIcon(i, folder);
  const QIcon format(p.Picture(ImageSet::MenuIcons, QStringLiteral("New")));
  for (int i = 0; i < formatBox_->count(); ++i) formatBox_->setItemIcon(i, format);
}

void MainWindow::ShowMainWindow() {
  Settings& s = GlobalSettings();
  if (s.isMaximized == 1) setWindowState(windowState() | Qt::WindowMaximized);
  // With no history the box gets one blank item, which NewJob then keeps selected.
  if (TrimBlanks(s.recentOutFolders).empty()) outFolderBox_->insertItem(0, QString());
  FillOutputFormatList(formatBox_, true, MenuIcon("New"));
  NewJob();
  show();
  PostLayout();
  // Run mode "T" skips the scheduled update check.
  if (GlobalRunContext().runMode != "T") ScheduledUpdateCheck(GlobalSettings(), NowDate());
}

void MainWindow::LayoutMainWindow() {
  const int w = width(), h = height();
  // At the minimum width of 510 the fields are 510 - 160 = 350 wide, the buttons sit at 510 - 146
  // = 364 and Convert at 510 - 110 = 400, the same places CreateForm used.
  panel_->setGeometry(panel_->x(), layout_.topOffset, w,
                      h - layout_.menuHeight - layout_.toolbarHeight - layout_.statusBarHeight - 40);
  for (QWidget* field :
       {static_cast<QWidget*>(inputField_), static_cast<QWidget*>(outFolderBox_), static_cast<QWidget*>(formatBox_)})
    field->resize(w - 160, field->height());
  const int ys[] = {19, 59, 99};
  for (size_t i = 0; i < fieldButtons_.size(); ++i)
    if (fieldButtons_[i] != nullptr) fieldButtons_[i]->setGeometry(w - 146, ys[i], 24, 24);
  convertButton_->move(w - 110, convertButton_->y());
  notice_->move(10, h - kNoticeFromBottom - layout_.toolbarHeight);
  update();
}

// Posted rather than sent, so the layout runs after pending events, such as a closed dialog or a
// rebuilt toolbar, have been handled.
void MainWindow::PostLayout() { QApplication::postEvent(this, new QResizeEvent(size(), size())); }

void MainWindow::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  LayoutMainWindow();
}

void MainWindow::closeEvent(QCloseEvent* e) {
  // The quit flag: the event loop ends and start-up does the exit steps.
  e->accept();
  QApplication::quit();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* e) {
  // Only drags carrying URLs are accepted, and always as a copy.
  if (e->mimeData()->hasUrls()) {
    e->setDropAction(Qt::CopyAction);
    e->accept();
  }
}

void MainWindow::dragMoveEvent(QDragMoveEvent* e) {
  if (e->mimeData()->hasUrls()) {
    e->setDropAction(Qt::CopyAction);
    e->accept();
  } else {
    e->ignore();
  }
}

void MainWindow::dropEvent(QDropEvent* e) {
  if (!e->mimeData()->hasUrls()) return;
  e->setDropAction(Qt::CopyAction);
  e->accept();
  Drop(*e->mimeData());
}

// Non-local URLs are dropped here; the rest are joined with newlines for HandleDrop.
void MainWindow::Drop(const QMimeData& mime) {
  // Only drops that carry files count; they come as one text, a path a line.
  if (!mime.hasUrls()) return;
  QStringList paths;
  for (const QUrl& url : mime.urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  HandleDrop(paths.join(QLatin1Char('\n')));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
  if (watched == convertButton_ && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      convertButton_->animateClick();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, e);
}

// The first folder found sends the whole list to the batch window; otherwise only the first path
// becomes the input and any other dropped files are ignored.
void MainWindow::HandleDrop(const QString& paths) {
  if (paths.isEmpty()) return;
  const QStringList all = paths.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (const QString& path : all) {
    if (!IsFolder(path.toStdString())) continue;
    // A folder goes to the batch window, with the rest of the drop; it
    // opens once the drop has ended.
    QTimer::singleShot(0, this, [this, all] { OpenBatchWindow(this, all); });
    return;
  }
  const QString first = paths.section(QLatin1Char('\n'), 0, 0);
  AddInputFile(first.toStdString());
  // Lets the form repaint for up to 2 milliseconds after the input is added.
  QApplication::processEvents(QEventLoop::AllEvents, 2);
}

// Called through the input hook. A folder already shown in the box is left alone; otherwise the
// source folder, or failing that the file's own folder, becomes the output folder and joins the
// history.
void MainWindow::InputAdded(const std::string& path) {
  Settings& s = GlobalSettings();
  RunContext& run = GlobalRunContext();
  inputField_->setText(QString::fromStdString(path));
  if (!TrimBlanks(outFolderBox_->currentText().toStdString()).empty()) return;
  const std::string folder = run.sourceFolder.empty() ? FolderPart(path) : run.sourceFolder;
  AddRecentOutFolder(s, folder);
  run.outputFolder = folder;
  RefreshOutFolderBox();
}

void MainWindow::RunCommand(int command) {
  WindowState& state = GlobalWindowState();
  switch (command) {
    case kCmdNew:
      NewJob();
      break;
    case kCmdExit:
      close();
      break;
    case kCmdSelectInputFile:
      SelectInputFile();
      break;
    case kCmdSelectOutputFolder:
      SelectOutputFolder();
      break;
    case kCmdOutputFormatOptions:
      // Opens the preferences at page 3 and then falls through to the ordinary Preferences case;
      // NewJob resets the page to 0.
      state.preferencesStartPage = 3;
      [[fallthrough]];
    case kCmdPreferences: {
      PreferencesHooks hooks;
      hooks.refreshMainWindow = [this](int index) { RefreshMainWindow(index); };
      hooks.formatIcon = MenuIcon("New");
      OpenPreferences(this, hooks);
      // As after the other dialogs, the form takes the keys again.
      activateWindow();
      inputField_->setFocus();
      break;
    }
    case kCmdConvert:
      StartConversion();
      break;
    case kCmdBatchConvert:
      OpenBatchWindow(this);
      break;
    case kCmdCustomConverter:
      OpenConverterSearch(this);
      break;
    case kCmdManual:
      OpenTarget(HelpFileTarget());
      break;
    case kCmdSendFeedback:
      OpenTarget(FeedbackMailTarget());
      break;
    case kCmdVisitHomepage:
      OpenTarget(HomePageTarget());
      break;
    case kCmdCheckForNewVersion:
      CheckForUpdate();
      break;
    case kCmdAbout:
      OpenAbout(this, GlobalPictures().AboutBanner());
      break;
    default:
      break;
  }
}

// Refills the folder box from history, then deselects it so a new job starts without a chosen
// output folder.
void MainWindow::NewJob() {
  RefreshOutFolderBox();
  ResetWorkingState();
  GlobalWindowState().themeChangeRequest = 0;
  GlobalWindowState().preferencesStartPage = 0;
  inputField_->clear();
  outFolderBox_->setCurrentIndex(-1);
  // The one empty entry of an empty history stays the visible choice.
  if (outFolderBox_->count() == 1 && outFolderBox_->itemText(0).isEmpty()) outFolderBox_->setCurrentIndex(0);
  SetStatus(Text("General", "Ready"));
  inputField_->setFocus();
}

// True only when AddInputFile returns 1. run.inputPath, the dialog's starting place, is cleared
// afterwards either way.
bool MainWindow::SelectInputFile() {
  RunContext& run = GlobalRunContext();
  const QString file =
      GlobalRequesters().openFile(this, Text("Dialog", "Select Input Files"), QString::fromStdString(run.inputPath),
                                  QString::fromStdString(InputDialogFilter()));
  bool accepted = false;
  if (!file.isEmpty()) {
    accepted = AddInputFile(file.toStdString()) == 1;
    QApplication::processEvents(QEventLoop::AllEvents, 2);
  }
  run.inputPath.clear();
  PostLayout();
  return accepted;
}

void MainWindow::SelectOutputFolder() {
  RunContext& run = GlobalRunContext();
  std::string start = run.outputFolder;
  const std::string shown = outFolderBox_->currentText().toStdString();
  // The folder shown in the box wins over run.outputFolder as the dialog's start.
  if (!shown.empty()) start = FolderPart(shown);
  const QString chosen =
      GlobalRequesters().chooseFolder(this, Text("Dialog", "Select Output Folder"), QString::fromStdString(start));
  if (!chosen.isEmpty() && IsFolder(chosen.toStdString())) {
    std::string folder = chosen.toStdString();
    // The trailing slash matches CheckConversion's form, so history entries compare equal to
    // run.outputFolder.
    if (!EndsWith(folder, "/")) folder += '/';
    AddRecentOutFolder(GlobalSettings(), folder);
    run.outputFolder = folder;
    RefreshOutFolderBox();
  }
  PostLayout();
}

void MainWindow::RefreshOutFolderBox() {
  const Settings& s = GlobalSettings();
  // An empty history leaves the box as it is, blank item included.
  if (s.recentOutFolders.empty()) return;
  const QIcon icon(GlobalPictures().Picture(ImageSet::MenuIcons, QStringLiteral("FavFolder")));
  const std::string& current = GlobalRunContext().outputFolder;
  outFolderBox_->clear();
  int selected = 0;
  for (int i = 0; i < s.outFoldersNumber; ++i) {
    const std::string folder = RecentOutFolder(s, i);
    if (folder.empty()) continue;
    // The selection is the item's place in the box, not i, because empty slots are skipped: slots
    // "a/", "", "b/" with current "b/" select item 1.
    if (folder == current) selected = outFolderBox_->count();
    outFolderBox_->addItem(icon, QString::fromStdString(folder));
  }
  outFolderBox_->setCurrentIndex(outFolderBox_->count() > 0 ? selected : -1);
}

// A user pick goes straight into the run context as shown, without a trailing slash being added.
void MainWindow::FolderChosen(int) { GlobalRunContext().outputFolder = outFolderBox_->currentText().toStdString(); }

void MainWindow::FormatChosen(int index) {
  // The item data is an OutputFormats index, not the box position, since empty format entries were
  // skipped when filling.
  const int entry = formatBox_->itemData(index).toInt();
  const auto& formats = OutputFormats();
  if (entry >= 0 && static_cast<size_t>(entry) < formats.size()) GlobalSettings().outputFormat = formats[entry];
}

void MainWindow::RefreshMainWindow(int outputFormatIndex) {
  WindowState& state = GlobalWindowState();
  // Request 2 reloads the pictures and rebuilds only the toolbar; request 1 reloads everything and
  // rebuilds menus, toolbar and field buttons. Each resets the request to 0, so one call handles
  // at most one of them.
  if (state.themeChangeRequest == 2) {
    ApplyTheme(GlobalPictures(), GlobalSettings(), ThemeFolder(), GlobalThemeList(), false, false, true);
    BuildMainToolbar();
    PostLayout();
    state.themeChangeRequest = 0;
  }
  if (state.themeChangeRequest == 1) {
    ApplyTheme(GlobalPictures(), GlobalSettings(), ThemeFolder(), GlobalThemeList(), true, true, true);
    BuildMenus();
    BuildMainToolbar();
    BuildFieldButtons();
    SetTabOrder();
    ReassignPictures();
    PostLayout();
    state.themeChangeRequest = 0;
  }
  if (formatBox_ != nullptr) {
    // An index not found in the box leaves the current format selected.
    const int at = formatBox_->findData(outputFormatIndex);
    if (at >= 0) formatBox_->setCurrentIndex(at);
  }
  // A change in the history size set in the preferences refills the box.
  if (outFolderBox_->count() != GlobalSettings().outFoldersNumber) RefreshOutFolderBox();
}

// Also reached by the Convert button and F5 through RunCommand.
void MainWindow::StartConversion() { RunConversion(this); }

void MainWindow::SetStatus(const QString& text) { status_->setText(text); }
QString MainWindow::StatusText() const { return status_->text(); }

}  // namespace tarnwick::gui
