// The batch window: a list of input files and folders converted in one go
// by the batch engine of the console, on every usable core. Owned by the
// converter form and modal over it, so only one conversion runs at a time.
#pragma once

#include <QDialog>
#include <QStringList>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QTableView;
class QToolBar;
class QToolButton;

namespace tarnwick::gui {

class BatchListModel;
class MainWindow;

// Command numbers of the batch window's toolbar and context menu.
enum BatchCommand : int {
  kBatchAddFiles = 1,
  kBatchAddFolder,
  kBatchImport,
  kBatchExport,
  kBatchDelete,
  kBatchSelectAll,
  kBatchCopy,
};

class BatchWindow : public QDialog {
  Q_OBJECT

 public:
  explicit BatchWindow(MainWindow* owner);
  ~BatchWindow() override;

  void RunCommand(int command);
  // Adds files and folders (with their subfolders) as a drop does.
  void AddPaths(const QStringList& paths);
  // The Convert command: checks, the overwrite question, the run.
  void Convert();

  void SetStatus(const QString& text);
  QString StatusText() const;
  // True while a conversion or a folder import runs.
  bool busy() const { return busy_; }

  BatchListModel* model() const { return model_; }
  QTableView* list() const { return list_; }
  QComboBox* outFolderBox() const { return outFolderBox_; }
  QComboBox* formatBox() const { return formatBox_; }
  QPushButton* convertButton() const { return convertButton_; }
  QToolButton* folderButton() const { return folderButton_; }
  QToolBar* toolbar() const { return toolbar_; }
  // The context menu of the list, built afresh.
  QMenu* ContextMenu();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void AddInputFiles();
  void AddInputFolder();
  void ImportList();
  void ExportList();
  void DeleteSelected();
  void CopySelected();
  void SelectOutputFolder();
  void RefreshOutFolderBox();
  // Reads folders on a worker thread behind the "Importing" dialog; files
  // join at once. Shows the outcome in the status bar.
  void Import(const std::vector<std::string>& folders, const std::vector<std::string>& files);
  std::vector<int> SelectedRows() const;

  MainWindow* owner_;
  BatchListModel* model_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  QTableView* list_ = nullptr;
  QComboBox* outFolderBox_ = nullptr;
  QToolButton* folderButton_ = nullptr;
  QComboBox* formatBox_ = nullptr;
  QPushButton* convertButton_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  QLabel* status_ = nullptr;
  bool busy_ = false;
};

// Opens the batch window over the form with the dropped paths (files and
// folders) in its list; returns when it is closed.
void OpenBatchWindow(MainWindow* owner, const QStringList& paths = {});

}  // namespace tarnwick::gui
