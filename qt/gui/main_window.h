// The converter form (window 0): one input file, one output folder, one
// output format and the Convert button, with menus, the main toolbar, three
// field buttons, the notice line and the status bar.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <array>

class QComboBox;
class QMimeData;
class QLabel;
class QLineEdit;
class QWidget;

namespace tarnwick::gui {

// Command numbers of the menus, toolbar, field buttons and shortcuts.
enum Command : int {
  kCmdNew = 0,
  kCmdExit = 3,
  kCmdSelectInputFile = 5,
  kCmdSelectOutputFolder = 7,
  kCmdOutputFormatOptions = 8,
  kCmdConvert = 14,
  kCmdBatchConvert = 15,
  kCmdCustomConverter = 16,
  kCmdPreferences = 17,
  kCmdManual = 18,
  kCmdSendFeedback = 21,
  kCmdVisitHomepage = 22,
  kCmdCheckForNewVersion = 23,
  kCmdAbout = 24,
};

// The measured heights and offsets the layout works from.
struct LayoutValues {
  int menuHeight = 0;
  int toolbarHeight = 0;
  int statusBarHeight = 0;
  int topOffset = 0;
  int rowOffset = 30;
};

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // CreateMainWindow: builds everything hidden, at the stored place and size.
  MainWindow();
  ~MainWindow() override;

  // Finishes the set-up and shows the window; the scheduled update check
  // runs unless the run mode is "T".
  void ShowMainWindow();

  void RunCommand(int command);
  void NewJob();
  bool SelectInputFile();
  void SelectOutputFolder();
  // What a drop onto the window delivers.
  void Drop(const QMimeData& mime);
  // The dropped paths, one per line: with a folder among them they open
  // the batch window, else only the first file is taken.
  void HandleDrop(const QString& paths);
  void StartConversion();

  void RefreshOutFolderBox();
  void RefreshMainWindow(int outputFormatIndex);
  void BuildMenus();
  void BuildMainToolbar();
  void BuildFieldButtons();
  void ReassignPictures();
  void LayoutMainWindow();
  // Asks for a new layout the way the other parts do: a posted size event.
  void PostLayout();

  void SetStatus(const QString& text);
  QString StatusText() const;

  // The controls, for the screenshot mode and tests.
  QWidget* panel() const { return panel_; }
  QLineEdit* inputField() const { return inputField_; }
  QComboBox* outFolderBox() const { return outFolderBox_; }
  QComboBox* formatBox() const { return formatBox_; }
  QToolButton* convertButton() const { return convertButton_; }
  QToolButton* fieldButton(int number) const { return fieldButtons_[number - 1]; }
  QToolBar* mainToolbar() const { return toolbar_; }
  QLabel* notice() const { return notice_; }
  const LayoutValues& layoutValues() const { return layout_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  QMenu* createPopupMenu() override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void CreateForm();
  void AddShortcuts();
  void SetTabOrder();
  void InputAdded(const std::string& path);
  void FolderChosen(int index);
  void FormatChosen(int index);

  LayoutValues layout_;
  QPointer<QToolBar> toolbar_;
  std::array<QPointer<QToolButton>, 3> fieldButtons_{};
  QWidget* panel_ = nullptr;
  QLineEdit* inputField_ = nullptr;
  QComboBox* outFolderBox_ = nullptr;
  QComboBox* formatBox_ = nullptr;
  QToolButton* convertButton_ = nullptr;
  QLabel* notice_ = nullptr;
  QLabel* status_ = nullptr;
};

// The window's command text: the catalogue text of its "Menu" key.
QString MenuText(const char* key);

// The first k characters, "..." and the last k, k = (n - 3) / 2, when text
// is longer than n characters; else text.
QString ShortenPath(const QString& text, int n);

}  // namespace tarnwick::gui
