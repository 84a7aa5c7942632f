// The modal progress dialog (window 3) of the window face's conversion: it
// runs the worker, shows the file in hand and lets the user stop.
#pragma once

#include <QDialog>
#include <functional>
#include <thread>

#include "engine/run/worker.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tarnwick::gui {

class MainWindow;

class ProgressDialog : public QDialog {
  Q_OBJECT

 public:
  // Where the status texts go.
  using StatusSink = std::function<void(const QString&)>;
  // The conversion the worker thread runs; it watches progress.running.
  using Work = std::function<void(Progress& progress)>;

  ProgressDialog(MainWindow* owner, int fileCount);
  ProgressDialog(QWidget* owner, int fileCount, StatusSink status);
  ~ProgressDialog() override;

  // Starts the worker (work, or WorkerMain over the input set) and runs
  // the dialog until OK.
  void Run(const Work& work = {});

  QLabel* fileText() const { return fileText_; }
  QProgressBar* bar() const { return bar_; }
  QPushButton* okButton() const { return ok_; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  void Poll();
  // The close box and Escape while the worker runs: ask, with the worker
  // held at a safe point.
  void AskToStop();
  void Finish();

  QWidget* owner_;
  StatusSink status_;
  int fileCount_;
  QLabel* fileText_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* ok_ = nullptr;
  QTimer* timer_ = nullptr;
  Progress progress_;
  std::thread worker_;
  std::atomic<bool> workerDone_{false};
  bool workerHeld_ = false;  // a worker handle is held
  int lastIndex_ = 0;
  bool stopped_ = false;
  int cw_ = 7;
  int budget_ = 40;
};

}  // namespace tarnwick::gui
