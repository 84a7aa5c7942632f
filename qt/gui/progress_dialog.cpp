#include "qt/gui/progress_dialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "core/formats.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/text.h"
#include "engine/drawing.h"
#include "engine/input_set.h"
#include "engine/pipeline.h"
#include "engine/run_context.h"
#include "platform/files.h"
#include "platform/thread.h"
#include "qt/gui/main_window.h"

namespace tarnwick::gui {
namespace {

QString Text(const char* group, const char* key) { return QString::fromStdString(Lookup(group, key)); }

QString ProgressText(int index, int count) {
  return QString::fromStdString(Format(Lookup("Msg", "Progress"), std::to_string(index), std::to_string(count)));
}

constexpr int kTextWidth = 280;  // the dialog's width less 20

// The checks of the Convert command in their order; false after the first
// that fails, with its status text and warning shown.
bool CheckConversion(MainWindow* window, Settings& s, RunContext& run, bool& fontLoaded) {
  const QString stopped = Text("Msg", "Conversion is not complete");
  auto fail = [&](const std::string& message, bool setStatus = true) {
    if (setStatus) window->SetStatus(stopped);
    WarningBox(message);
    return false;
  };
  if (GlobalInputSet().empty()) return fail(Lookup("Msg", "Empty input files"));
  if (run.outputFolder.empty()) return fail(Lookup("Msg", "Empty output folder"));
  if (!EndsWith(run.outputFolder, "/")) run.outputFolder += '/';
  if (!IsFolder(run.outputFolder)) return fail(Format(Lookup("Msg", "Invalid output folder"), run.outputFolder));
  if (s.doImageResize == 1 && s.imageWidth == 0) return fail(Lookup("Msg", "Invalid width"));
  if (s.doImageResize == 1 && s.imageHeight == 0) return fail(Lookup("Msg", "Invalid height"));
  if (s.doWatermark == 1) {
    PrepareDrawing(s, run);
    fontLoaded = LoadWatermarkFont(s, run);
    if (!fontLoaded) return fail(Format(Lookup("Msg", "Invalid watermark font"), s.font), false);
  }
  if (s.doWatermark == 2 && s.image.empty()) return fail(Lookup("Msg", "Empty watermark image"), false);
  if (s.doWatermark == 2 && FileSize(s.image) <= 0)
    return fail(Format(Lookup("Msg", "Invalid watermark image"), s.image), false);
  return true;
}

}  // namespace

void RunConversion(MainWindow* window) {
  Settings& s = GlobalSettings();
  RunContext& run = GlobalRunContext();
  const std::string input = TrimBlanks(window->inputField()->text().toStdString());
  run.inputPath = input;
  InputSet& inputs = GlobalInputSet();
  inputs.clear();
  // The form's fields stay as they are: no hook, no output folder taken.
  if (IsUsableInput(input)) inputs[input] = InputEntry{1, {}};
  run.outputFolder = TrimBlanks(window->outFolderBox()->currentText().toStdString());
  const int formatEntry = window->formatBox()->currentData().toInt();
  const auto& formats = OutputFormats();
  run.outputExtension =
      formatEntry >= 0 && static_cast<size_t>(formatEntry) < formats.size() ? formats[formatEntry] : std::string();
  window->SetStatus(Text("General", "Preparing"));

  bool fontLoaded = false;
  if (!CheckConversion(window, s, run, fontLoaded)) {
    if (fontLoaded && run.drawing != nullptr) run.drawing->ReleaseFont();
    return;
  }
  PrepareOutput(s, run, run.outputExtension);
  if (AddRecentOutFolder(s, run.outputFolder) == 1) window->RefreshOutFolderBox();
  window->SetStatus(Text("General", "Converting"));

  {
    ProgressDialog dialog(window, static_cast<int>(inputs.size()));
    dialog.Run();
  }
  if (fontLoaded && run.drawing != nullptr) run.drawing->ReleaseFont();
}

ProgressDialog::ProgressDialog(MainWindow* owner, int fileCount)
    : QDialog(owner), owner_(owner), fileCount_(fileCount) {
  setObjectName(QStringLiteral("progressDialog"));
  setWindowTitle(Text("Dialog", "Convert Progress"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(300, 110);
  fileText_ = new QLabel(this);
  fileText_->setObjectName(QStringLiteral("fileText"));
  fileText_->setGeometry(10, 13, kTextWidth, 20);
  bar_ = new QProgressBar(this);
  bar_->setGeometry(10, 40, kTextWidth, 20);
  bar_->setRange(0, fileCount + 1);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  ok_ = new QPushButton(Text("Dialog", "OK"), this);
  ok_->setGeometry(110, 75, 80, 25);
  ok_->setDefault(true);
  ok_->setEnabled(false);
  connect(ok_, &QPushButton::clicked, this, [this] {
    if (!workerHeld_) accept();
  });
  if (owner != nullptr) move(owner->geometry().center() - rect().center());

  // The budget of characters that fit the file text: an average width
  // measured on a sample of path characters.
  cw_ = QFontMetrics(font()).horizontalAdvance(QStringLiteral("abc123:\\-")) / 9;
  if (cw_ <= 0) cw_ = 7;
  budget_ = kTextWidth / cw_;

  timer_ = new QTimer(this);
  timer_->setInterval(15);
  connect(timer_, &QTimer::timeout, this, &ProgressDialog::Poll);
}

ProgressDialog::~ProgressDialog() {
  // A dialog torn down early still never leaves a worker running.
  if (worker_.joinable()) {
    progress_.RequestStop();
    progress_.gate.Resume();
    worker_.join();
  }
}

void ProgressDialog::Run() {
  progress_.Start();
  Settings& s = GlobalSettings();
  RunContext& run = GlobalRunContext();
  const bool started = StartThread(worker_, [this, &s, &run] {
    RunGuarded([&] { WorkerMain(s, run, GlobalInputSet(), progress_); });
    workerDone_.store(true);
  });
  // Without a worker (no memory for one) the run ends as stopped.
  if (!started) {
    stopped_ = true;
    workerDone_.store(true);
  }
  workerHeld_ = true;
  timer_->start();
  // exec() shows the dialog modally; the main window takes no input meanwhile.
  QTimer::singleShot(0, this, [this] {
    activateWindow();
    setFocus();
  });
  exec();
  timer_->stop();
  if (owner_ != nullptr) {
    owner_->activateWindow();
    owner_->setFocus();
  }
}

void ProgressDialog::Poll() {
  if (!workerHeld_) return;
  if (!workerDone_.load()) {
    int index;
    QString path;
    {
      std::lock_guard<std::mutex> guard(progress_.lock);
      index = progress_.currentIndex;
      path = QString::fromStdString(progress_.currentPath);
    }
    if (index > lastIndex_) {
      setWindowTitle(Text("Dialog", "Convert Progress") + QLatin1Char(' ') + ProgressText(index, fileCount_));
      if (path.size() * cw_ > kTextWidth) path = ShortenPath(path, budget_);
      fileText_->setText(path);
      bar_->setValue(index);
      lastIndex_ = index;
    }
    return;
  }
  Finish();
}

void ProgressDialog::Finish() {
  if (worker_.joinable()) worker_.join();
  workerHeld_ = false;
  int converted;
  {
    std::lock_guard<std::mutex> guard(progress_.lock);
    converted = progress_.convertedCount;
    // A file done between two polls still counts as shown: the end texts
    // never read "(0/1)" after the file was converted.
    lastIndex_ = std::max(lastIndex_, static_cast<int>(progress_.currentIndex));
  }
  if (stopped_) {
    const QString text = Text("Msg", "Conversion is not complete");
    owner_->SetStatus(text);
    setWindowTitle(text + QLatin1Char(' ') + ProgressText(lastIndex_, fileCount_));
    fileText_->setText(text);
  } else {
    const QString text = Text("Msg", "Conversion complete");
    owner_->SetStatus(text);
    setWindowTitle(text + QLatin1Char(' ') + ProgressText(lastIndex_, fileCount_));
    fileText_->setText(QString::fromStdString(
        Format(Lookup("Msg", "Files converted"), std::to_string(converted), std::to_string(fileCount_))));
    bar_->setValue(fileCount_ + 1);
  }
  ok_->setEnabled(true);
  ok_->setFocus();
}

void ProgressDialog::AskToStop() {
  progress_.gate.Pause();
  const int yes = QuestionBox(Lookup("Msg", "Warning"), Lookup("Msg", "Ask break conversion"));
  if (yes == 1) progress_.RequestStop();
  progress_.gate.Resume();
  // A stop once asked for cannot be taken back by a later No.
  if (yes == 1) stopped_ = true;
}

void ProgressDialog::closeEvent(QCloseEvent* e) {
  e->ignore();
  if (workerHeld_ && !workerDone_.load()) {
    AskToStop();
    return;
  }
  // The worker has ended; the result may not have been shown yet.
  if (workerHeld_) Finish();
  accept();
}

void ProgressDialog::reject() {
  // Escape acts as the close box.
  QCloseEvent e;
  closeEvent(&e);
}

}  // namespace tarnwick::gui
