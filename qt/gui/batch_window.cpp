/*
 * Runs the batch window: a toolbar over a table of input files, the output folder and format
 * boxes, a convert button and a status line. Toolbar buttons, the context menu and the list's keys
 * all share one QAction per command and reach RunCommand, which does nothing while busy_ is set.
 * Folder imports and list exports run on a worker thread through RunWork, which keeps a WorkDialog
 * open and shares a WorkControl with the worker so that a stop question is answered before the
 * worker goes on. Convert checks the settings, asks at most once about existing outputs, runs
 * RunBatch under a ProgressDialog and writes each file's result back into the model.
 * OpenBatchWindow turns off the main form's own shortcuts while the window runs modally and turns
 * them back on afterwards.
 */
#include "qt/gui/batch_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <climits>
#include <thread>

#include "core/formats.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/text.h"
#include "engine/naming.h"
#include "engine/ops/drawing.h"
#include "engine/run/batch_worker.h"
#include "engine/run/input_walk.h"
#include "engine/run_context.h"
#include "platform/files.h"
#include "platform/thread.h"
#include "qt/gui/batch_list.h"
#include "qt/gui/convert_checks.h"
#include "qt/gui/format_list.h"
#include "qt/gui/main_window.h"
#include "qt/gui/pictures.h"
#include "qt/gui/progress_dialog.h"
#include "qt/gui/seams.h"

namespace tarnwick::gui {
namespace {

QString Text(const char* group, const char* key) { return QString::fromStdString(Lookup(group, key)); }

QIcon MenuIcon(const char* name) {
  return QIcon(GlobalPictures().Picture(ImageSet::MenuIcons, QString::fromLatin1(name)));
}

// One toolbar command: the number RunCommand switches on, its menu text key, its icon name and its
// shortcut, empty for commands without one.
struct BatchCommandDef {
  int number;
  const char* key;  // in the catalogue group "Menu"
  const char* icon;
  QKeySequence keys;
};

const BatchCommandDef kBatchCommands[] = {
    {kBatchAddFiles, "Select Input Files", "InFiles", {}},
    {kBatchAddFolder, "Select Input Folder", "InFolder", {}},
    {kBatchImport, "Import Input Files", "ImportFiles", {}},
    {kBatchExport, "Export Input Files", "ExportFiles", {}},
    {kBatchDelete, "Delete Input Files", "Delete", QKeySequence(Qt::Key_Delete)},
    {kBatchSelectAll, "Select All", "SelectAll", QKeySequence(Qt::CTRL | Qt::Key_A)},
    {kBatchCopy, "Copy", "Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
};
// A value in the layout that draws a separator; the layout loop checks for it before looking any
// number up.
constexpr int kBar = 0;
// The toolbar and the context menu: adding, lists, the list itself.
constexpr int kBatchLayout[] = {kBatchAddFiles, kBatchAddFolder, kBar,      kBatchImport, kBatchExport, kBar,
                                kBatchDelete,   kBatchSelectAll, kBatchCopy};

// An unknown number falls back to the first entry, so the lookup always returns a valid
// definition.
const BatchCommandDef& BatchDef(int number) {
  for (const BatchCommandDef& c : kBatchCommands)
    if (c.number == number) return c;
  return kBatchCommands[0];
}

// The window's title: the menu text without its dots.
QString BatchTitle() {
  // A trailing run of dots is chopped one at a time, so "Batch Convert..." becomes "Batch
  // Convert".
  QString title = MenuText("Batch Convert");
  while (title.endsWith(QLatin1Char('.'))) title.chop(1);
  return title;
}

std::string WithSlash(std::string folder) {
  // "/data/in" becomes "/data/in/", and an empty folder stays empty rather than becoming "/".
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// A worker that reads folders or writes a list, and the dialog that stands
// open meanwhile. The dialog's close box and Escape ask whether to stop;
// the worker waits at its next step while the question is open, so that
// the answer decides what is done.
struct WorkControl {
  // stop holds the answer to the stop question, done is set once the work body has returned,
  // asking is true while the question box is open, and steps is the progress count the dialog
  // shows.
  std::atomic<bool> stop{false}, done{false}, asking{false};
  std::atomic<long> steps{0};
  // For the worker, between its steps.
  bool Stopped() {
    // wait(true) blocks only while asking is true, so outside a question this returns at once with
    // the current answer.
    asking.wait(true);
    return stop.load();
  }
};

// What a worker's dialog shows: its object name, its title and text (keys
// in the catalogue; no text when text is null), the question that stops
// it and how many steps the work has (0 when not known).
struct WorkLook {
  const char* name;
  const char* title;
  const char* text;
  const char* question;
  long steps;
};

class WorkDialog : public QDialog {
 public:
  WorkDialog(QWidget* owner, const WorkLook& look, WorkControl& work)
      : QDialog(owner), question_(look.question), work_(work) {
    setObjectName(QString::fromLatin1(look.name));
    setWindowTitle(Text("Dialog", look.title));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The dialog has no buttons; it closes only through the timer below once the work is done.
    setFixedSize(300, 80);
    if (look.text != nullptr) (new QLabel(Text("General", look.text), this))->setGeometry(10, 13, 280, 20);
    auto* bar = new QProgressBar(this);
    bar->setGeometry(10, 40, 280, 20);
    // The step count is clamped into int; 0 gives the range 0 to 0, which QProgressBar shows as a
    // busy indicator.
    bar->setRange(0, static_cast<int>(std::clamp(look.steps, 0L, long{INT_MAX})));
    if (owner != nullptr) move(owner->geometry().center() - rect().center());
    // Every 15 ms the timer copies steps into the bar and checks done; a stopped worker ends its
    // body, sets done, and the next tick accepts.
    auto* timer = new QTimer(this);
    timer->setInterval(15);
    connect(timer, &QTimer::timeout, this, [this, timer, bar] {
      // Steps are capped at the maximum, so a count that runs past the estimate cannot overflow
      // the bar.
      if (bar->maximum() > 0) bar->setValue(static_cast<int>(std::min<long>(work_.steps.load(), bar->maximum())));
      if (!work_.done.load()) return;
      timer->stop();
      accept();
    });
    timer->start();
  }

 protected:
  void closeEvent(QCloseEvent* e) override {
    // The close box only asks; the dialog itself stays open until the worker ends.
    e->ignore();
    Ask();
  }
  // Escape lands here, so it asks as well and never closes the dialog directly.
  void reject() override { Ask(); }

 private:
  void Ask() {
    // Once the work is done, or while a question is already open, a further close or Escape does
    // nothing.
    if (work_.done.load() || work_.asking.load()) return;
    work_.asking.store(true);
    // Only an answer of 1 sets stop; any other answer lets the worker go on.
    if (WarningQuestionBox(Lookup("Msg", "Warning"), Lookup("Msg", question_)) == 1) work_.stop.store(true);
    work_.asking.store(false);
    // Clearing asking and notifying wakes a worker that is blocked in Stopped, so it reads the
    // answer just stored.
    work_.asking.notify_all();
  }

  const char* question_;
  WorkControl& work_;
};

// Runs body on a worker thread (on this one when none can be made), with
// its dialog open over owner unless the work ended at once. False when the
// work ended early (out of memory).
template <class Body>
bool RunWork(QWidget* owner, const WorkLook& look, WorkControl& work, Body&& body) {
  // whole receives RunGuarded's result, and done is set only after it, so the dialog never closes
  // before whole is stored.
  std::atomic<bool> whole{false};
  const auto task = [&] {
    whole.store(RunGuarded(body));
    work.done.store(true);
  };
  std::thread worker;
  // When no thread can be started the task runs here; done is then already true and no dialog is
  // shown.
  if (!StartThread(worker, task)) task();
  // Work that finished before this check, on either thread, also skips the dialog.
  if (!work.done.load()) {
    WorkDialog dialog(owner, look, work);
    dialog.exec();
    // The keys come back to the owner, its shortcuts with them.
    owner->activateWindow();
  }
  // The worker has set done before the dialog accepted, so the join waits at most for its last
  // statement; it also keeps the captured references valid until the thread ends.
  if (worker.joinable()) worker.join();
  return whole.load();
}

}  // namespace

BatchWindow::BatchWindow(MainWindow* owner) : QDialog(owner), owner_(owner) {
  setObjectName(QStringLiteral("batchWindow"));
  setWindowTitle(BatchTitle());
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
  setAcceptDrops(true);
  setSizeGripEnabled(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 0, 6, 0);
  toolbar_ = new QToolBar(this);
  toolbar_->setObjectName(QStringLiteral("batchToolbar"));
  toolbar_->setIconSize(QSize(16, 16));
  toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  layout->addWidget(toolbar_);

  layout->addWidget(new QLabel(Text("General", "Input Files"), this));
  model_ = new BatchListModel(this);
  list_ = new QTableView(this);
  list_->setObjectName(QStringLiteral("batchList"));
  list_->setModel(model_);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setWordWrap(false);
  list_->setShowGrid(false);
  list_->setTabKeyNavigation(false);
  list_->verticalHeader()->hide();
  // Rows of one fixed height: the view then never measures 100,000 rows.
  list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The fixed height is one text line plus four pixels.
  list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 4);
  list_->horizontalHeader()->setStretchLastSection(true);
  list_->horizontalHeader()->setHighlightSections(false);
  list_->setColumnWidth(BatchListModel::kName, 180);
  list_->setColumnWidth(BatchListModel::kFolder, 220);
  list_->setColumnWidth(BatchListModel::kSize, 80);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  // A fresh menu is built for each request and released with deleteLater once exec returns.
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu* menu = ContextMenu();
    menu->exec(list_->viewport()->mapToGlobal(at));
    menu->deleteLater();
  });
  layout->addWidget(list_, 1);

  // The actions live on the list: their keys work while it has the focus,
  // and Ctrl+A or Ctrl+C in the folder field stay the field's.
  for (int number : kBatchLayout) {
    if (number == kBar) {
      toolbar_->addSeparator();
      continue;
    }
    const BatchCommandDef& c = BatchDef(number);
    // Parented to the list and given a widget shortcut, each action fires from the keyboard only
    // while the list has focus.
    auto* a = new QAction(MenuIcon(c.icon), MenuText(c.key), list_);
    a->setData(number);
    a->setShortcut(c.keys);
    a->setShortcutContext(Qt::WidgetShortcut);
    connect(a, &QAction::triggered, this, [this, number] { RunCommand(number); });
    list_->addAction(a);
    // The same action object goes on the toolbar and, through ContextMenu, into the menu, so its
    // shortcut is registered once.
    toolbar_->addAction(a);
  }
  // The context menu from the keyboard, as Shift+F10 gives it elsewhere.
  auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), list_, nullptr, nullptr, Qt::WidgetShortcut);
  // The menu opens at the centre of the current cell, or at the viewport's top-left corner when
  // there is no current row.
  connect(menuKey, &QShortcut::activated, this, [this] {
    const QRect current = list_->visualRect(list_->currentIndex());
    emit list_->customContextMenuRequested(current.isValid() ? current.center() : QPoint(0, 0));
  });

  auto* form = new QGridLayout();
  form->addWidget(new QLabel(Text("General", "Output Folder"), this), 0, 0, 1, 2);
  outFolderBox_ = new QComboBox(this);
  outFolderBox_->setObjectName(QStringLiteral("batchOutFolderBox"));
  outFolderBox_->setEditable(true);
  // Typed folders are not added to the list here; a folder joins it only through
  // AddRecentOutFolder when a conversion starts.
  outFolderBox_->setInsertPolicy(QComboBox::NoInsert);
  // Drops anywhere on the window add files; none becomes text here.
  outFolderBox_->lineEdit()->setAcceptDrops(false);
  form->addWidget(outFolderBox_, 1, 0);
  folderButton_ = new QToolButton(this);
  folderButton_->setObjectName(QStringLiteral("batchFolderButton"));
  folderButton_->setAutoRaise(true);
  folderButton_->setIcon(MenuIcon("OutFolder"));
  folderButton_->setToolTip(MenuText("Select Output Folder"));
  // The button is reached by Tab but takes no focus when clicked.
  folderButton_->setFocusPolicy(Qt::TabFocus);
  connect(folderButton_, &QToolButton::clicked, this, [this] { SelectOutputFolder(); });
  form->addWidget(folderButton_, 1, 1);
  form->addWidget(new QLabel(Text("General", "Output Format"), this), 2, 0, 1, 2);
  formatBox_ = new QComboBox(this);
  formatBox_->setObjectName(QStringLiteral("batchFormatBox"));
  // Convert reads each entry's data as an index into OutputFormats().
  FillOutputFormatList(formatBox_, true, MenuIcon("New"));
  form->addWidget(formatBox_, 3, 0);
  convertButton_ = new QPushButton(QIcon(GlobalPictures().Picture(ImageSet::Buttons, QStringLiteral("Convert"))),
                                   Text("General", "Convert"), this);
  convertButton_->setObjectName(QStringLiteral("batchConvertButton"));
  convertButton_->setIconSize(QSize(32, 32));
  convertButton_->setAutoDefault(true);
  // Auto-default without being default: Enter converts only while the button itself has focus.
  convertButton_->setDefault(false);
  connect(convertButton_, &QPushButton::clicked, this, [this] { Convert(); });
  // The button spans the four form rows in the third column, beside both boxes.
  form->addWidget(convertButton_, 0, 2, 4, 1);
  form->setColumnStretch(0, 1);
  layout->addLayout(form);

  statusBar_ = new QStatusBar(this);
  statusBar_->setSizeGripEnabled(false);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("batchStatusText"));
  statusBar_->addWidget(status_, 1);
  layout->addWidget(statusBar_);

  // The shortcut belongs to the window, so F5 converts whatever child has the focus.
  auto* convertKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
  connect(convertKey, &QShortcut::activated, this, [this] { Convert(); });

  QWidget::setTabOrder(list_, outFolderBox_);
  QWidget::setTabOrder(outFolderBox_, formatBox_);
  QWidget::setTabOrder(formatBox_, convertButton_);
  QWidget::setTabOrder(convertButton_, folderButton_);

  // Filled before the first show; with no typed text the most recent folder is selected.
  RefreshOutFolderBox();
  SetStatus(Text("General", "Ready"));
  resize(640, 460);
  // A first placement before the frame exists; the timer below corrects it.
  if (owner != nullptr) move(owner->geometry().center() - rect().center());
  // Once shown, the window's frame is known: the centre is then set right.
  QTimer::singleShot(0, this, [this] {
    // The window moves by the gap between the owner's centre and its own, now measured with the
    // frame.
    if (owner_ != nullptr) move(pos() + owner_->geometry().center() - geometry().center());
  });
  list_->setFocus();
  // The filter catches the Menu key on the list.
  list_->installEventFilter(this);
}

BatchWindow::~BatchWindow() = default;

QMenu* BatchWindow::ContextMenu() {
  // Parented to the window, the menu stays alive until the caller deletes it.
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("batchContextMenu"));
  for (QAction* a : toolbar_->actions()) menu->addAction(a);
  return menu;
}

void BatchWindow::RunCommand(int command) {
  // While an import, export or conversion runs, the nested event loop still delivers the list's
  // shortcuts, and this guard drops them.
  if (busy_) return;
  switch (command) {
    case kBatchAddFiles:
      AddInputFiles();
      break;
    case kBatchAddFolder:
      AddInputFolder();
      break;
    case kBatchImport:
      ImportList();
      break;
    case kBatchExport:
      ExportList();
      break;
    case kBatchDelete:
      DeleteSelected();
      break;
    case kBatchSelectAll:
      list_->selectAll();
      break;
    case kBatchCopy:
      CopySelected();
      break;
    default:
      break;
  }
}

void BatchWindow::SetStatus(const QString& text) { status_->setText(text); }
QString BatchWindow::StatusText() const { return status_->text(); }

std::vector<int> BatchWindow::SelectedRows() const {
  std::vector<int> rows;
  // Each selection range is expanded into row numbers in selection order, not sorted.
  for (const QItemSelectionRange& range : list_->selectionModel()->selection())
    for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
  return rows;
}

void BatchWindow::AddInputFiles() {
  const QStringList files = GlobalRequesters().openFiles(this, Text("Dialog", "Select Input Files"), QString(),
                                                         QString::fromStdString(InputDialogFilter()));
  std::vector<std::string> paths;
  for (const QString& f : files) paths.push_back(f.toStdString());
  // Files picked in the dialog are added one by one, with no source folder.
  if (!paths.empty()) Import({}, paths);
}

void BatchWindow::AddInputFolder() {
  const QString folder = GlobalRequesters().chooseFolder(this, Text("Dialog", "Select Input Folder"), QString());
  // The chosen folder gets a trailing slash before it is walked.
  if (!folder.isEmpty()) Import({WithSlash(folder.toStdString())}, {});
}

void BatchWindow::AddPaths(const QStringList& paths) {
  std::vector<std::string> folders, files;
  for (const QString& p : paths) {
    const std::string path = p.toStdString();
    // Dropped folders are walked on the worker; dropped files are added directly.
    if (IsFolder(path))
      folders.push_back(WithSlash(path));
    else
      files.push_back(path);
  }
  if (!folders.empty() || !files.empty()) Import(folders, files);
}

void BatchWindow::Import(const std::vector<std::string>& folders, const std::vector<std::string>& files) {
  // found is filled on the worker and is read here only after RunWork has joined it.
  InputSet found;
  // Files added one by one go straight into the output folder.
  for (const std::string& file : files) AddBatchInput(file, {}, found);
  bool stopped = false;
  if (!folders.empty()) {
    busy_ = true;
    WorkControl work;
    // Each folder is the source folder of its files: their subfolders are
    // kept below the output folder.
    RunWork(this, {"importDialog", "Import Progress", "Importing", "Ask break import", 0}, work, [&] {
      for (const std::string& folder : folders) {
        // Stopped is asked between folders and, through the callback, inside each walk.
        if (work.Stopped()) break;
        WalkInputFolder(folder, true, found, nullptr, [&work] { return work.Stopped(); });
      }
    });
    // A stopped import still adds everything found up to that point; only the status differs.
    stopped = work.stop.load();
    busy_ = false;
  }
  // The model takes the found entries, and paths already listed are not counted again.
  const long added = model_->Add(std::move(found));
  SetStatus(stopped ? Text("Msg", "Import is not complete")
                    : QString::fromStdString(Format(Lookup("Msg", "Import complete"), std::to_string(added))));
}

void BatchWindow::ImportList() {
  // The filter is written as label, patterns, label, patterns, separated by '|'.
  const std::string filter =
      Lookup("Dialog", "Text Files") + "|*.txt;*.lst;*.csv|" + Lookup("Dialog", "All Files") + " (*.*)|*.*";
  const QString file = GlobalRequesters().openFile(this, Text("Dialog", "Import Input Files"), QString(),
                                                   QString::fromStdString(filter));
  if (file.isEmpty()) return;
  InputSet found;
  // -1 means the list could not be opened; nothing is added then.
  if (ReadListFile(file.toStdString(), found) < 0) {
    WarningBox(Format(Lookup("Msg", "Unable to open file"), file.toStdString()));
    return;
  }
  const long added = model_->Add(std::move(found));
  SetStatus(QString::fromStdString(Format(Lookup("Msg", "Import complete"), std::to_string(added))));
}

void BatchWindow::ExportList() {
  const std::string filter = Lookup("Preferences", "Txt") + "|*.txt|" + Lookup("Preferences", "Csv") + "|*.csv";
  const QString file = GlobalRequesters().saveFile(this, Text("Dialog", "Export Input Files"), QString(),
                                                   QString::fromStdString(filter));
  if (file.isEmpty()) return;
  const std::string path = file.toStdString();
  // The chosen name's extension alone decides between CSV and one path a line.
  const bool csv = EndsWith(ToLower(path), ".csv");
  // A long list takes a while (the CSV asks every file's size): it is
  // written on a worker thread, and a stopped export leaves the file as it
  // was.
  long count = 0;
  bool saved = false;
  busy_ = true;
  WorkControl work;
  const bool whole =
      RunWork(this, {"exportDialog", "Export Progress", nullptr, "Ask break export", model_->rowCount()}, work, [&] {
        const std::string text = ListFileText(
            *model_, csv, ',', &count, [&work] { return work.Stopped(); }, &work.steps);
        // A question asked after the last row still decides.
        if (count >= 0 && work.Stopped()) count = -1;
        // The file is written only when the export was not stopped, so a stopped export leaves any
        // existing file untouched.
        saved = count >= 0 && WriteFileAtomically(path, text, false);
      });
  busy_ = false;
  // Three outcomes: a stopped export sets the status, and both a failed write and a body ended
  // early by RunGuarded leave saved false and warn.
  if (whole && count < 0) {
    SetStatus(Text("Msg", "Export is not complete"));
    return;
  }
  if (!saved) {
    WarningBox(Format(Lookup("Msg", "Unable to save file"), path));
    return;
  }
  SetStatus(QString::fromStdString(Format(Lookup("Msg", "Export complete"), std::to_string(count))));
}

void BatchWindow::DeleteSelected() {
  // Remove sorts the rows and drops repeats itself, so the raw selection can be passed on.
  model_->Remove(SelectedRows());
  list_->clearSelection();
}

void BatchWindow::CopySelected() {
  std::vector<int> rows = SelectedRows();
  // Sorted, the clipboard follows the list order, with each path ending in a line break.
  std::sort(rows.begin(), rows.end());
  QString text;
  for (int row : rows) text += QString::fromStdString(model_->PathAt(row)) + QLatin1Char('\n');
  if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

void BatchWindow::SelectOutputFolder() {
  const QString chosen = GlobalRequesters().chooseFolder(
      this, Text("Dialog", "Select Output Folder"),
      QString::fromStdString(FolderPart(WithSlash(outFolderBox_->currentText().toStdString()))));
  // A cancelled request, or a name that is not a folder, leaves the box unchanged.
  if (chosen.isEmpty() || !IsFolder(chosen.toStdString())) return;
  outFolderBox_->setCurrentText(QString::fromStdString(WithSlash(chosen.toStdString())));
}

void BatchWindow::RefreshOutFolderBox() {
  const Settings& s = GlobalSettings();
  const QIcon icon = MenuIcon("FavFolder");
  // The typed text is saved first, since clear() also empties the edit field.
  const QString typed = outFolderBox_->currentText();
  outFolderBox_->clear();
  // Every slot up to outFoldersNumber is looked up, and empty ones are skipped.
  for (int i = 0; i < s.outFoldersNumber; ++i) {
    const std::string folder = RecentOutFolder(s, i);
    if (!folder.empty()) outFolderBox_->addItem(icon, QString::fromStdString(folder));
  }
  // The most recent folder first of all; a typed one stays.
  if (!typed.isEmpty())
    outFolderBox_->setCurrentText(typed);
  else
    outFolderBox_->setCurrentIndex(outFolderBox_->count() > 0 ? 0 : -1);
}

void BatchWindow::Convert() {
  if (busy_) return;
  Settings& s = GlobalSettings();
  RunContext& run = GlobalRunContext();
  const auto status = [this](const QString& text) { SetStatus(text); };
  // The input path and source folder are cleared: the batch run sets each file's input itself.
  run.inputPath.clear();
  run.sourceFolder.clear();
  run.outputFolder = TrimBlanks(outFolderBox_->currentText().toStdString());
  const int formatEntry = formatBox_->currentData().toInt();
  const auto& formats = OutputFormats();
  // An entry whose data lies outside the format table leaves the extension empty.
  run.outputExtension =
      formatEntry >= 0 && static_cast<size_t>(formatEntry) < formats.size() ? formats[formatEntry] : std::string();
  SetStatus(Text("General", "Preparing"));
  bool fontLoaded = false;
  // The font is released only when CheckConversion loaded one, on every return path below.
  const auto releaseFont = [&] {
    if (fontLoaded && run.drawing != nullptr) run.drawing->ReleaseFont();
  };
  // CheckConversion reports through the status line; its second argument says whether any file is
  // listed.
  if (!CheckConversion(status, model_->rowCount() > 0, s, run, fontLoaded)) {
    releaseFont();
    return;
  }
  PrepareOutput(s, run, run.outputExtension);
  // When the recent list changed, the text is cleared so that the refill selects the newest entry,
  // then the used folder is put back, and the main form's box is refilled as well.
  if (AddRecentOutFolder(s, run.outputFolder) == 1) {
    outFolderBox_->setCurrentText(QString());
    RefreshOutFolderBox();
    outFolderBox_->setCurrentText(QString::fromStdString(run.outputFolder));
    if (owner_ != nullptr) owner_->RefreshOutFolderBox();
  }

  BatchSetup setup;
  setup.jobs = AvailableCores();
  // Outputs whose names are known before loading: one question for all.
  if (NameKnownBeforeLoad(s)) {
    // The probe is a copy, so run keeps its cleared input path and subfolder for RunBatch.
    RunContext probe = run;
    for (const auto& [path, entry] : model_->inputs()) {
      probe.inputPath = path;
      probe.subfolder = entry.subfolder;
      // The first file whose output already exists triggers the one question, and the loop stops
      // there; with no such file nothing is asked.
      if (FileSize(OutputPath(s, probe)) == kFileMissing) continue;
      // Any answer other than 1 sets skipExisting.
      setup.skipExisting = WarningQuestionBox(Lookup("Msg", "Warning"), Lookup("Msg", "Ask overwrite file")) != 1;
      break;
    }
  }

  SetStatus(Text("General", "Converting"));
  const int total = model_->rowCount();
  // One slot per row, None until a file reports.
  std::vector<RowResult> results(static_cast<size_t>(total));
  BatchCounts counts;
  busy_ = true;
  {
    // The braces make the dialog go away before busy_ is cleared and the results are shown.
    ProgressDialog dialog(this, total, status);
    dialog.Run([&](Progress& progress) {
      RunBatch(s, run, model_->inputs(), progress, counts, setup, [&](const FileResult& r) {
        // r.index counts from 1, so file 1 fills row 0.
        RowResult& row = results[static_cast<size_t>(r.index - 1)];
        // ok wins over skipped, and anything else counts as failed; the reason is copied in every
        // case.
        row.state = r.ok        ? RowResult::State::Converted
                    : r.skipped ? RowResult::State::Skipped
                                : RowResult::State::Failed;
        row.reason = r.reason;
      });
    });
  }
  busy_ = false;
  releaseFont();
  // The results reach the model only after the run, so the view is not repainted while it is
  // converting.
  model_->SetResults(std::move(results));
  SetStatus(QString::fromStdString(
      Format(Lookup("Msg", "Files converted"), std::to_string(counts.converted.load()), std::to_string(total))));
  list_->setFocus();
}

void BatchWindow::closeEvent(QCloseEvent* e) {
  // A conversion or an import in hand ends through its own dialog.
  if (busy_) {
    // Ignoring the event keeps the window open while busy.
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

void BatchWindow::reject() {
  // Escape is ignored while busy, for the same reason.
  if (!busy_) QDialog::reject();
}

bool BatchWindow::eventFilter(QObject* watched, QEvent* e) {
  // The Menu key on the list opens the context menu where the current row is.
  if (watched == list_ && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Menu) {
    // The same placement as Shift+F10: centre of the current cell or the viewport's corner.
    const QRect current = list_->visualRect(list_->currentIndex());
    emit list_->customContextMenuRequested(current.isValid() ? current.center() : QPoint(0, 0));
    // Returning true consumes the key, so the list never sees it.
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

void BatchWindow::dragEnterEvent(QDragEnterEvent* e) {
  // Only drags that carry URLs are accepted, and none while busy.
  if (!busy_ && e->mimeData()->hasUrls()) {
    e->setDropAction(Qt::CopyAction);
    e->accept();
  }
}

void BatchWindow::dragMoveEvent(QDragMoveEvent* e) {
  if (!busy_ && e->mimeData()->hasUrls()) {
    e->setDropAction(Qt::CopyAction);
    e->accept();
  } else {
    // Refused moves give the drag source a "no drop" cursor.
    e->ignore();
  }
}

void BatchWindow::dropEvent(QDropEvent* e) {
  if (busy_ || !e->mimeData()->hasUrls()) return;
  e->setDropAction(Qt::CopyAction);
  e->accept();
  QStringList paths;
  // Only local files are kept; other URLs are dropped without notice.
  for (const QUrl& url : e->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  // The folders are read after the drop has ended, so that the program the
  // drag came from is not kept waiting.
  QTimer::singleShot(0, this, [this, paths] { AddPaths(paths); });
}

void OpenBatchWindow(MainWindow* owner, const QStringList& paths) {
  // The form takes no input meanwhile, its keys included: its F5 would
  // otherwise compete with the batch window's own.
  std::vector<QShortcut*> formKeys;
  // Only the form's direct shortcuts that are enabled now are turned off and recorded, so that
  // ones already off stay off afterwards.
  if (owner != nullptr)
    for (QShortcut* key : owner->findChildren<QShortcut*>(Qt::FindDirectChildrenOnly))
      if (key->isEnabled()) {
        key->setEnabled(false);
        formKeys.push_back(key);
      }
  // The window is a stack object run with exec, so the function returns only after it closes.
  BatchWindow window(owner);
  // Opened from a drop, the window may be shown while the form still
  // counts as the active one: it asks to be active once it is up.
  QTimer::singleShot(0, &window, [&window] { window.activateWindow(); });
  // Paths handed in are added once exec's event loop runs, after the window is shown.
  if (!paths.isEmpty()) QTimer::singleShot(0, &window, [&window, paths] { window.AddPaths(paths); });
  window.exec();
  // Exactly the recorded shortcuts are turned back on.
  for (QShortcut* key : formKeys) key->setEnabled(true);
  if (owner != nullptr) {
    // The form's folder box is refilled, since a conversion may have changed the recent folders.
    owner->RefreshOutFolderBox();
    owner->activateWindow();
    owner->setFocus();
  }
}

}  // namespace tarnwick::gui
