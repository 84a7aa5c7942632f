#include "qt/gui/progress_dialog.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "core/messages.h"
#include "core/settings.h"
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

}  // namespace

ProgressDialog::ProgressDialog(MainWindow* owner, int fileCount)
    : ProgressDialog(owner, fileCount, [owner](const QString& text) {
        if (owner != nullptr) owner->SetStatus(text);
      }) {}

ProgressDialog::ProgressDialog(QWidget* owner, int fileCount, StatusSink status)
    : QDialog(owner), owner_(owner), status_(std::move(status)), fileCount_(fileCount) {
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

void ProgressDialog::Run(const Work& work) {
  progress_.Start();
  Settings& s = GlobalSettings();
  RunContext& run = GlobalRunContext();
  const bool started = StartThread(worker_, [this, &s, &run, &work] {
    RunGuarded([&] {
      if (work)
        work(progress_);
      else
        WorkerMain(s, run, GlobalInputSet(), progress_);
    });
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
    if (status_) status_(text);
    setWindowTitle(text + QLatin1Char(' ') + ProgressText(lastIndex_, fileCount_));
    fileText_->setText(text);
  } else {
    const QString text = Text("Msg", "Conversion complete");
    if (status_) status_(text);
    setWindowTitle(text + QLatin1Char(' ') + ProgressText(lastIndex_, fileCount_));
    fileText_->setText(QString::fromStdString(
        Format(Lookup("Msg", "Files converted"), std::to_string(converted), std::to_string(fileCount_))));
    bar_->setValue(fileCount_ + 1);
  }
  ok_->setEnabled(true);
  ok_->setFocus();
}

void ProgressDialog::AskToStop() {
  // While the question is open the dialog stands still: the box runs its
  // own event loop, and a poll inside it could show the end of a file that
  // the answer is about to stop.
  timer_->stop();
  progress_.gate.Pause();
  const int yes = WarningQuestionBox(Lookup("Msg", "Warning"), Lookup("Msg", "Ask break conversion"));
  if (yes == 1) progress_.RequestStop();
  progress_.gate.Resume();
  // A stop once asked for cannot be taken back by a later No.
  if (yes == 1) stopped_ = true;
  if (workerHeld_) timer_->start();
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
