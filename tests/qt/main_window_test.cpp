// The converter form on the offscreen platform: layout, commands, drops,
// the recent output folders, focus, and real conversions through the
// progress dialog (the Convert command's checks: convert_checks_test).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>

#include <unistd.h>

#include "config/theme.h"
#include "core/formats.h"
#include "core/messages.h"
#include "core/settings.h"
#include "engine/input_set.h"
#include "engine/run_context.h"
#include "net/targets.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "qt/gui/main_window.h"
#include "qt/gui/pictures.h"
#include "qt/gui/progress_dialog.h"
#include "qt/gui/seams.h"
#include "qt/gui/uninstall_page.h"
#include "support/form_fixture.h"
#include "support/test_support.h"

namespace tarnwick::gui {
namespace {

// Adds Open to the form fixture; every test builds its window through it.
class MainWindowTest : public test::FormFixture {
 protected:
  // A shown form, as start-up leaves it. The scheduled update check is
  // switched off: no test reaches the update server.
  std::unique_ptr<MainWindow> Open(bool updateSchedule = false) {
    if (!updateSchedule) GlobalSettings().updateRange = 5;
    auto window = std::make_unique<MainWindow>();
    window->ShowMainWindow();
    // Lets the pending show and layout events run, so sizes, positions and focus are final before
    // a test reads them.
    QApplication::processEvents();
    return window;
  }
};

// The field width is the window width minus 160. Its button sits 14 px right of the field's width,
// and Convert sits 50 px right. For example, width 800 gives 640, 654 and 690. Width 300 gets the
// same layout as 510, so 510 is the narrowest layout.
TEST_F(MainWindowTest, LayoutFollowsTheWidthOnly) {
  auto w = Open();
  const struct {
    int width;
    int field, button, convert;
  } cases[] = {{510, 350, 364, 400}, {800, 640, 654, 690}, {300, 350, 364, 400}};
  for (const auto& c : cases) {
    w->resize(c.width, 400);
    QApplication::processEvents();
    SCOPED_TRACE(c.width);
    // The requested height of 400 is ignored; the window stays 260 high.
    EXPECT_EQ(w->height(), 260);
    EXPECT_EQ(w->inputField()->width(), c.field);
    EXPECT_EQ(w->outFolderBox()->width(), c.field);
    EXPECT_EQ(w->formatBox()->width(), c.field);
    // Three 24×24 buttons, one per row, at y 19, 59 and 99.
    for (int b = 1; b <= 3; ++b) EXPECT_EQ(w->fieldButton(b)->geometry(), QRect(c.button, 19 + 40 * (b - 1), 24, 24));
    EXPECT_EQ(w->convertButton()->geometry(), QRect(c.convert, 20, 100, 100));
    // Labels and the notice line keep their places.
    EXPECT_EQ(w->inputField()->pos(), QPoint(10, 20));
    EXPECT_EQ(w->notice()->x(), 10);
  }
  const LayoutValues& v = w->layoutValues();
  // The panel takes what is left of 260 after the menu, toolbar and status bar heights and a
  // further 40.
  EXPECT_EQ(w->panel()->height(), 260 - v.menuHeight - v.toolbarHeight - v.statusBarHeight - 40);
  // The notice line stands at "Height" - 70 of the client area below the menu bar.
  EXPECT_EQ(w->notice()->mapTo(w.get(), QPoint(0, 0)).y() - v.menuHeight, 260 - 70);
}

// Checks what a freshly shown form lists, then that the New command returns it to that state.
TEST_F(MainWindowTest, FormListsAndNewJob) {
  auto w = Open();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Tarnwick 2.7"));
  ASSERT_EQ(w->formatBox()->count(), 1);
  EXPECT_EQ(w->formatBox()->itemText(0), QStringLiteral("TGA (Truevision Targa)"));
  // No recent folders: one empty entry.
  ASSERT_EQ(w->outFolderBox()->count(), 1);
  EXPECT_EQ(w->outFolderBox()->itemText(0), QString());
  EXPECT_EQ(w->StatusText(), QStringLiteral("Ready"));

  w->inputField()->setText(QStringLiteral("something"));
  w->SetStatus(QStringLiteral("busy"));
  // Set by hand so the test can see that New clears the run's output folder as well as the fields.
  GlobalRunContext().outputFolder = "/x/";
  w->RunCommand(kCmdNew);
  EXPECT_EQ(w->inputField()->text(), QString());
  EXPECT_EQ(w->outFolderBox()->currentText(), QString());
  EXPECT_EQ(w->StatusText(), QStringLiteral("Ready"));
  EXPECT_EQ(GlobalRunContext().outputFolder, "");
  // New adds no entry to the recent folder list.
  EXPECT_EQ(w->outFolderBox()->count(), 1);
}

// A drag that enters, moves over and is dropped at the middle of a widget,
// as the window system delivers it to the widget under the pointer.
void DropOn(QWidget* target, const QMimeData& data) {
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  QApplication::processEvents();
}

// Each of the five widgets is tried as the drop target on a fresh window, first with plain text
// and then with three file URLs.
TEST_F(MainWindowTest, DropsTakeTheFirstFileOnly) {
  const std::string a = test::MakeJpeg(dir / "a.jpg", 8, 8);
  const std::string b = test::MakeJpeg(dir / "b.jpg", 8, 8);
  const std::string c = test::MakeJpeg(dir / "c.jpg", 8, 8);
  QMimeData files;
  // Three files; only the first one, a, may be taken.
  files.setUrls({QUrl::fromLocalFile(QString::fromStdString(a)), QUrl::fromLocalFile(QString::fromStdString(b)),
                 QUrl::fromLocalFile(QString::fromStdString(c))});
  QMimeData text;
  // The same path as a, but as plain text rather than a URL.
  text.setText(QString::fromStdString(a));
  // Wherever on the form the drop lands, the input field first of all.
  const std::function<QWidget*(MainWindow&)> targets[] = {
      [](MainWindow& w) { return w.inputField(); }, [](MainWindow& w) { return w.panel(); },
      [](MainWindow& w) { return w.outFolderBox(); }, [](MainWindow& w) { return w.formatBox(); },
      [](MainWindow& w) { return w.convertButton(); }};
  for (size_t i = 0; i < std::size(targets); ++i) {
    SCOPED_TRACE(i);
    Defaults(GlobalSettings(), false, {}, 0);
    // Empties the input set, so the file taken in the previous round does not count in this one.
    ResetWorkingState();
    auto w = Open();
    QWidget* target = targets[i](*w);
    // Text is no file: nothing happens, not even an insertion.
    DropOn(target, text);
    EXPECT_EQ(w->inputField()->text(), QString());
    EXPECT_TRUE(GlobalInputSet().empty());

    DropOn(target, files);
    EXPECT_EQ(w->inputField()->text().toStdString(), a);
    ASSERT_EQ(GlobalInputSet().size(), 1u);
    EXPECT_EQ(GlobalInputSet().begin()->first, a);
    // The empty folder box took the file's folder.
    EXPECT_EQ(w->outFolderBox()->currentText().toStdString(), dir.path());
    EXPECT_EQ(GlobalRunContext().outputFolder, dir.path());
    // One folder in the recent list is stored as that path alone.
    EXPECT_EQ(GlobalSettings().recentOutFolders, dir.path());
  }
  // A window opened after the loop, with state still holding a from the last round; HandleDrop is
  // then called directly, without drag events.
  auto w = Open();
  w->HandleDrop(QString::fromStdString(a));
  // A path that does not exist is taken as typed (the size test passes it);
  // a file that is not accepted is not.
  test::WriteFile(dir / "n.png", "png");
  // A .png that exists is refused; the field still shows a.
  w->HandleDrop(QString::fromStdString(dir / "n.png"));
  EXPECT_EQ(w->inputField()->text().toStdString(), a);
  // An empty drop also leaves the field as it was.
  w->HandleDrop(QString());
  EXPECT_EQ(w->inputField()->text().toStdString(), a);
}

// The folder requester is replaced by a lambda. It records the start folder it is offered and
// returns answerFolder, which the test changes between calls.
TEST_F(MainWindowTest, OutputFolderRequesterAndHistory) {
  auto w = Open();
  std::string offered;
  QString answerFolder = QString::fromStdString(dir.path());
  GlobalRequesters().chooseFolder = [&](QWidget*, const QString&, const QString& start) {
    offered = start.toStdString();
    return answerFolder;
  };
  w->RunCommand(kCmdSelectOutputFolder);
  // The chosen folder replaces the single empty entry instead of adding one.
  ASSERT_EQ(w->outFolderBox()->count(), 1);
  EXPECT_EQ(w->outFolderBox()->currentText().toStdString(), dir.path());
  EXPECT_EQ(GlobalSettings().recentOutFolders, dir.path());
  // The next requester starts at the folder shown; a result that is no
  // folder changes nothing.
  answerFolder = QString::fromStdString(dir / "missing");
  // The answer is a folder that does not exist: the box keeps its one entry.
  w->RunCommand(kCmdSelectOutputFolder);
  EXPECT_EQ(offered, dir.path());
  EXPECT_EQ(w->outFolderBox()->count(), 1);
  // An empty answer acts as a cancel; the stored recent list is unchanged.
  answerFolder.clear();
  w->RunCommand(kCmdSelectOutputFolder);
  EXPECT_EQ(GlobalSettings().recentOutFolders, dir.path());

  // "Out Folders Number" 3 with five stored folders shows the first three.
  Settings& s = GlobalSettings();
  // Recent folders are stored as one tab-separated string, newest first.
  s.recentOutFolders = "/a/\t/b/\t/c/\t/d/\t/e/";
  s.outFoldersNumber = 3;
  // Rebuilds the box from the settings: /a/, /b/ and /c/ are shown; /d/ and /e/ are left out.
  w->RefreshOutFolderBox();
  ASSERT_EQ(w->outFolderBox()->count(), 3);
  EXPECT_EQ(w->outFolderBox()->itemText(2), QStringLiteral("/c/"));
  // The selected entry follows the run's output folder: /b/ is the second item, index 1.
  GlobalRunContext().outputFolder = "/b/";
  w->RefreshOutFolderBox();
  EXPECT_EQ(w->outFolderBox()->currentIndex(), 1);
}

// The file requester is replaced by a lambda that records the title and filter it receives and
// returns chosen.
TEST_F(MainWindowTest, InputFileRequesterFilterAndCancel) {
  auto w = Open();
  QString filter, title;
  const std::string jpg = test::MakeJpeg(dir / "in.jpg", 8, 8);
  QString chosen = QString::fromStdString(jpg);
  GlobalRequesters().openFile = [&](QWidget*, const QString& t, const QString&, const QString& f) {
    title = t;
    filter = f;
    return chosen;
  };
  // A file returned by the requester gives true and fills the field.
  EXPECT_TRUE(w->SelectInputFile());
  EXPECT_EQ(title, QStringLiteral("Select Input Files"));
  EXPECT_TRUE(filter.startsWith(QStringLiteral("All Supported Files|*.jpg"))) << filter.toStdString();
  EXPECT_EQ(w->inputField()->text().toStdString(), jpg);
  // An empty result acts as a cancel: false is returned and the run's input path is cleared. The
  // field keeps its earlier text.
  chosen.clear();
  GlobalRunContext().inputPath = "left over";
  EXPECT_FALSE(w->SelectInputFile());
  EXPECT_EQ(GlobalRunContext().inputPath, "");
  EXPECT_EQ(w->inputField()->text().toStdString(), jpg);
}

// Watches the progress dialog from inside its own loop and acts on it.
class DialogDriver {
 public:
  using Step = std::function<bool(ProgressDialog*)>;  // true: done with this step
  // RunCommand does not return while the progress dialog is open, so the test acts through this 5
  // ms timer, which fires inside the dialog's loop. Each tick runs the current step on the active
  // ProgressDialog. A step that returns true moves on to the next one.
  explicit DialogDriver(std::vector<Step> steps) : steps_(std::move(steps)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<ProgressDialog*>(QApplication::activeModalWidget());
      // While another modal widget, such as a question box, is active, the cast gives nullptr and
      // the step waits. Once all steps are done, the ticks do nothing.
      if (dialog == nullptr || next_ >= steps_.size()) return;
      if (steps_[next_](dialog)) ++next_;
    });
    timer_.start();
  }
  // True only when every step has returned true; if the dialog closed early, this stays false.
  bool Finished() const { return next_ == steps_.size(); }

 private:
  std::vector<Step> steps_;
  size_t next_ = 0;
  // Declared last, so it is destroyed first and no tick can run after steps_ is gone.
  QTimer timer_;
};

// The tests take an enabled OK button as the sign that the run has ended.
bool Ended(ProgressDialog* d) { return d->okButton()->isEnabled(); }

TEST_F(MainWindowTest, ConversionThroughTheProgressDialog) {
  const std::string jpg = test::MakeJpeg(dir / "photo.jpg", 64, 48);
  auto w = Open();
  // Spaces around the path; the run still converts the file, so the input is taken without them.
  w->inputField()->setText(QString::fromStdString("  " + jpg + " "));
  w->outFolderBox()->addItem(QString::fromStdString(dir.path()));
  w->outFolderBox()->setCurrentIndex(w->outFolderBox()->count() - 1);
  QString title, text;
  int bar = -1, barMax = -1;
  // Waits for the end, reads the dialog and then clicks OK, which lets RunCommand return.
  DialogDriver driver({[&](ProgressDialog* d) {
    if (!Ended(d)) return false;
    title = d->windowTitle();
    text = d->fileText()->text();
    bar = d->bar()->value();
    barMax = d->bar()->maximum();
    d->okButton()->click();
    return true;
  }});
  w->RunCommand(kCmdConvert);
  EXPECT_TRUE(driver.Finished());
  EXPECT_EQ(title, QStringLiteral("Conversion complete (1/1)"));
  EXPECT_EQ(text, QStringLiteral("Files converted: 1 of 1"));
  EXPECT_EQ(bar, 2);
  EXPECT_EQ(barMax, 2);
  EXPECT_EQ(w->StatusText(), QStringLiteral("Conversion complete"));
  EXPECT_TRUE(boxes.empty());
  // The output takes the input's name with the only format offered, TGA, in the chosen folder.
  EXPECT_TRUE(test::Exists(dir / "photo.tga"));
  // A completed run stores its output folder in the recent list.
  EXPECT_EQ(GlobalSettings().recentOutFolders, dir.path());

  // A file that fails in the pipeline is counted, not reported.
  test::WriteFile(dir / "broken.jpg", std::string(200, 'x'));
  w->inputField()->setText(QString::fromStdString(dir / "broken.jpg"));
  // The first driver's timer still runs, but its one step is done, so only this driver acts.
  DialogDriver again({[&](ProgressDialog* d) {
    if (!Ended(d)) return false;
    text = d->fileText()->text();
    d->okButton()->click();
    return true;
  }});
  w->RunCommand(kCmdConvert);
  EXPECT_EQ(text, QStringLiteral("Files converted: 0 of 1"));
  EXPECT_FALSE(test::Exists(dir / "broken.tga"));
}

TEST_F(MainWindowTest, StopQuestionAnsweredNoThenYes) {
  // Large enough that the file is still in hand when the questions come.
  const std::string jpg = test::MakeJpeg(dir / "big.jpg", 3000, 2000);
  Settings& s = GlobalSettings();
  s.doImageResize = 1;
  s.keepAspectRatio = 0;
  s.imageWidth = 2990;
  s.imageHeight = 1990;
  auto w = Open();
  w->inputField()->setText(QString::fromStdString(jpg));
  w->outFolderBox()->addItem(QString::fromStdString(dir.path()));
  w->outFolderBox()->setCurrentIndex(w->outFolderBox()->count() - 1);
  int asked = 0;
  // The first question is answered No (0) and every later one Yes (1).
  answer = [&] { return ++asked == 1 ? 0 : 1; };
  QString titleAfterNo, title, text;
  DialogDriver driver({
      [&](ProgressDialog* d) {
        // Waits until the first file is under way.
        if (!d->windowTitle().endsWith(QStringLiteral("(1/1)"))) return false;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Converting (1/1)"));
        // close() returns only after the question has been answered, so the dialog can be read
        // between the two closes.
        d->close();  // answered No: the dialog stays and the run goes on
        titleAfterNo = d->windowTitle();
        EXPECT_FALSE(d->okButton()->isEnabled());
        d->close();  // answered Yes
        return true;
      },
      [&](ProgressDialog* d) {
        if (!Ended(d)) return false;
        title = d->windowTitle();
        text = d->fileText()->text();
        // After the end, closing asks nothing: asked stays 2.
        d->close();  // the worker has ended: the close box closes
        return true;
      },
  });
  w->RunCommand(kCmdConvert);
  EXPECT_TRUE(driver.Finished());
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(boxes,
            (std::vector<std::string>{"Do you want to break the conversion?", "Do you want to break the conversion?"}));
  EXPECT_EQ(titleAfterNo, QStringLiteral("Converting (1/1)"));
  EXPECT_EQ(title, QStringLiteral("Conversion stopped (1/1)"));
  EXPECT_EQ(text, QStringLiteral("Conversion stopped"));
  EXPECT_EQ(w->StatusText(), QStringLiteral("Conversion stopped"));
}

// The output's first write waits until the test lets it go: the save is
// in hand for as long as the test needs (a slow disk).
std::atomic<int> gSave{0};  // 0 not begun, 1 writing and held, 2 let go
// Called for each write of the output. Until the test stores 2, the first caller marks the save as
// held (1). It then sleeps in 1 ms steps, at most 60000 times (about 60 s), so a run that is never
// released still ends. After the release, every write goes straight through.
long HeldWrite(int fd, const void* data, size_t size) {
  if (gSave.load() != 2) {
    gSave.store(1);
    // gSave is atomic because this loop and the test's timer read and write it from different
    // threads.
    for (int i = 0; i < 60000 && gSave.load() != 2; ++i) usleep(1000);
  }
  return ::write(fd, data, size);
}

// Escape is pressed while the save is held. The save then ends while the stop question is still
// open, and the answer alone decides between stopped and complete; the loop runs once for Yes and
// once for No.
TEST_F(MainWindowTest, EscapeDuringTheSaveHoldsTheDialogUntilAnswered) {
  const std::string jpg = test::MakeJpeg(dir / "photo.jpg", 64, 48);
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    // Removes the previous round's output, so the file's existence in phase 2 means this round
    // wrote it.
    std::remove((dir / "photo.tga").c_str());
    // Phases 1 and 2 look for a real QMessageBox as the active modal widget.
    InstallMessageBoxes();
    SetWriteHook(&HeldWrite);
    // Reset each round; the previous round left it at 2, which would let the save through at once.
    gSave.store(0);
    auto w = Open();
    w->inputField()->setText(QString::fromStdString(jpg));
    w->outFolderBox()->addItem(QString::fromStdString(dir.path()));
    w->outFolderBox()->setCurrentIndex(w->outFolderBox()->count() - 1);

    // Becomes null if the dialog is deleted, so phase 3's check does not touch a destroyed dialog.
    QPointer<ProgressDialog> dialog;
    int phase = 0, ticks = 0;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString asked, titleAsked, textAsked, title, text;
    bool okWhileAsked = true;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (phase == 0) {
        dialog = qobject_cast<ProgressDialog*>(modal);
        // Starts only once the dialog exists, the save is held and the first file is shown.
        if (dialog == nullptr || gSave.load() != 1 || !dialog->windowTitle().endsWith(QStringLiteral("(1/1)"))) return;
        phase = 1;
        // The question runs its own loop: pressed from outside this timer,
        // which may not fire again inside its own callback.
        QTimer::singleShot(0, dialog, [&] { QTest::keyClick(dialog, Qt::Key_Escape); });
      } else if (phase == 1) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) return;
        icon = box->icon();
        asked = box->text();
        // Released only once the question is showing, so the save finishes while the question
        // waits.
        gSave.store(2);  // the save ends while the question is open
        phase = 2;
      } else if (phase == 2) {
        // Well past the end of the file and many polls of the dialog.
        if (!test::Exists(dir / "photo.tga") || ++ticks < 40) return;
        auto* box = qobject_cast<QMessageBox*>(modal);
        // An ASSERT inside the lambda leaves only the lambda; phase stays 2, and the check that
        // phase reaches 4 after the run then fails.
        ASSERT_NE(box, nullptr);
        titleAsked = dialog->windowTitle();
        textAsked = dialog->fileText()->text();
        okWhileAsked = dialog->okButton()->isEnabled();
        // Phase moves on before the click, so a tick handled while the answer is processed goes to
        // phase 3's branch.
        phase = 3;
        box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
      } else if (phase == 3 && dialog != nullptr && dialog->okButton()->isEnabled()) {
        title = dialog->windowTitle();
        text = dialog->fileText()->text();
        phase = 4;
        dialog->okButton()->click();
      }
    });
    watcher.start();
    w->RunCommand(kCmdConvert);
    // Removes both hooks, so they do not reach later tests.
    SetWriteHook(nullptr);
    SetBoxPresenter(nullptr);
    EXPECT_EQ(phase, 4);
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(asked, QStringLiteral("Do you want to break the conversion?"));
    // While asked, the dialog did not move on.
    EXPECT_EQ(titleAsked, QStringLiteral("Converting (1/1)"));
    EXPECT_EQ(textAsked.toStdString(), jpg);
    EXPECT_FALSE(okWhileAsked);
    // The answer decides the end.
    EXPECT_EQ(title, yes ? QStringLiteral("Conversion stopped (1/1)") : QStringLiteral("Conversion complete (1/1)"));
    EXPECT_EQ(text, yes ? QStringLiteral("Conversion stopped") : QStringLiteral("Files converted: 1 of 1"));
  }
}

TEST_F(MainWindowTest, LabelTextStandsClearOfTheFieldBelow) {
  auto w = Open();
  const QImage form = w->panel()->grab().toImage();
  // A pixel counts as ink when its grey value is below 110.
  const auto dark = [](const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 110; };
  int labels = 0;
  for (QLabel* label : w->panel()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    SCOPED_TRACE(label->text().toStdString());
    ++labels;
    // The label drawn on its own; lowest ends as the last row that holds any ink.
    const QImage alone = label->grab().toImage();
    int lowest = -1;
    for (int y = 0; y < alone.height(); ++y)
      for (int x = 0; x < alone.width(); ++x)
        if (dark(alone, x, y)) lowest = y;
    // Every label has a "p": its descender reaches below the baseline...
    EXPECT_GT(lowest, label->fontMetrics().ascent());
    // ...and ends above the 5 pixels that the field below covers.
    EXPECT_LT(lowest, 15);
    // On the form the same ink shows, the descender's row included.
    const QPoint at = label->pos();
    // Compares the top 15 rows of the label's place on the form grab with the label alone. The
    // ASSERT ends the test at the first mismatch instead of reporting every pixel.
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < alone.width(); ++x) ASSERT_EQ(dark(form, at.x() + x, at.y() + y), dark(alone, x, y));
  }
  // Exactly three direct QLabel children on the panel.
  EXPECT_EQ(labels, 3);
}

TEST_F(MainWindowTest, FocusAfterEachDialogAndTabOrder) {
  auto w = Open();
  // The window must be active for setFocus and key clicks to reach its widgets.
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  // Tab walks the rows: each field, then its button; Convert last.
  const std::vector<QWidget*> order = {w->inputField(), w->fieldButton(1), w->outFolderBox(), w->fieldButton(2),
                                       w->formatBox(),  w->fieldButton(3), w->convertButton()};
  w->inputField()->setFocus();
  // Each Tab moves focus to the next widget in the list; the Tab sent from Convert is not checked.
  for (QWidget* expected : order) {
    EXPECT_EQ(QApplication::focusWidget(), expected) << expected->objectName().toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }

  // A valid input and folder, so Convert opens the progress dialog instead of stopping at a check.
  const std::string jpg = test::MakeJpeg(dir / "f.jpg", 16, 16);
  w->inputField()->setText(QString::fromStdString(jpg));
  w->outFolderBox()->addItem(QString::fromStdString(dir.path()));
  w->outFolderBox()->setCurrentIndex(w->outFolderBox()->count() - 1);
  const struct {
    const char* name;
    int command;
    std::function<void(QWidget*)> close;
  } dialogs[] = {
      {"about", kCmdAbout, [](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); }},
      {"search", kCmdCustomConverter, [](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); }},
      {"progress", kCmdConvert,
       [](QWidget* d) {
         // Clicks OK only once the run has ended; earlier ticks do nothing.
         auto* p = qobject_cast<ProgressDialog*>(d);
         if (p != nullptr && p->okButton()->isEnabled()) p->okButton()->click();
       }},
  };
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.name);
    // Focus is put on Convert first, so the check after each dialog shows that the form moved
    // focus to the input field itself.
    w->convertButton()->setFocus();
    bool seen = false;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        seen = true;
        d.close(modal);
      }
    });
    watcher.start();
    w->RunCommand(d.command);
    // Stopped before processing events, so no tick runs during the focus check.
    watcher.stop();
    QApplication::processEvents();
    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeWindow(), w.get());
    EXPECT_EQ(QApplication::focusWidget(), w->inputField());
  }
}

TEST_F(MainWindowTest, NoMenuOfToolbarsOnTheMenuBarOrToolbar) {
  auto w = Open();
  // The same right click is tried on the menu bar and on the main toolbar.
  for (QWidget* target : {static_cast<QWidget*>(w->menuBar()), static_cast<QWidget*>(w->mainToolbar())}) {
    SCOPED_TRACE(target->metaObject()->className());
    // A right click on the free end of the bar.
    const QPoint at = target->rect().bottomRight() - QPoint(3, 3);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    QApplication::processEvents();
    QWidget* popup = QApplication::activePopupWidget();
    EXPECT_EQ(popup, nullptr);
    // Closes any popup that appeared, so the next target starts with none.
    if (popup != nullptr) popup->close();
  }
}

// The update question comes while the form opens, so the watcher starts before Open. It reads the
// question and answers No.
TEST_F(MainWindowTest, ScheduledQuestionIsCentredOverTheWindow) {
  InstallMessageBoxes();
  Settings& s = GlobalSettings();
  s.updateRange = 1;
  // The last check is set eight days back (8 × 86400 seconds), which with updateRange 1 makes the
  // check due when the form opens.
  s.updateDate = NowDate() - 8 * 86400;
  // A stored position near the screen corner, not the screen centre, so the window's centre
  // differs from where a box with no parent would go.
  s.x = 20;
  s.y = 30;
  QString text;
  QRect box;
  QTimer watcher;
  watcher.setInterval(5);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      text = question->text();
      box = question->frameGeometry();
      question->button(QMessageBox::No)->click();
    }
  });
  watcher.start();
  // true keeps the update settings set above instead of switching the check off.
  auto w = Open(true);
  SetBoxPresenter(nullptr);
  EXPECT_EQ(text, QStringLiteral("Do you want to check for updates?"));
  const QPoint offset = box.center() - w->frameGeometry().center();
  // The centres may differ by at most 2 px in x and y together.
  EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
}

TEST_F(MainWindowTest, StoredSizeBeyondTheScreenIsCutToIt) {
  Settings& s = GlobalSettings();
  // The largest int for both sides, stored with the window maximized.
  s.width = 2147483647;
  s.height = 2147483647;
  s.isMaximized = 1;
  auto w = Open();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(w->isMaximized());
  // The restored size is cut to the available screen area.
  EXPECT_LE(w->normalGeometry().width(), screen.width());
  EXPECT_LE(w->normalGeometry().height(), screen.height());
}

// The options button opens the preferences at Output, but the Preferences command still opens at
// General. The watcher records each dialog's "header" label and closes the dialog at once.
TEST_F(MainWindowTest, OptionsButtonOpensTheOutputPageOnce) {
  auto w = Open();
  std::vector<QString> headers;
  QTimer watcher;
  watcher.setInterval(5);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr) return;
    if (auto* header = dialog->findChild<QLabel*>(QStringLiteral("header"))) headers.push_back(header->text());
    dialog->close();
  });
  watcher.start();
  w->fieldButton(3)->click();
  w->RunCommand(kCmdPreferences);
  EXPECT_EQ(headers, (std::vector<QString>{QStringLiteral("Output"), QStringLiteral("General")}));
}

TEST_F(MainWindowTest, UninstallPageOpensTheUninstallCentreOnlyWhenTicked) {
  for (const bool ticked : {true, false}) {
    std::vector<std::string> opened;
    // Records each target that would be opened instead of opening it.
    SetShellOpen([&](const std::string& target) { opened.push_back(target); });
    UninstallPage page;
    page.show();
    EXPECT_EQ(page.windowTitle(), QStringLiteral("Uninstall"));
    EXPECT_EQ(page.size(), QSize(300, 100));
    EXPECT_EQ(page.box()->geometry(), QRect(30, 20, 250, 20));
    EXPECT_EQ(page.box()->text(), QStringLiteral("Full Uninstall - Visit Uninstall Center"));
    EXPECT_EQ(page.next()->geometry(), QRect(200, 60, 80, 25));
    EXPECT_TRUE(page.box()->isChecked());
    // The window's focus is the box's: Space toggles it.
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    // Focus given to the page goes to the check box.
    page.setFocus();
    EXPECT_EQ(QApplication::focusWidget(), page.box());
    QTest::keyClick(page.box(), Qt::Key_Space);
    EXPECT_FALSE(page.box()->isChecked());
    page.box()->setChecked(ticked);
    // Next hides the page and opens the uninstall page only when the box is ticked.
    page.next()->click();
    EXPECT_FALSE(page.isVisible());
    EXPECT_EQ(opened, ticked ? std::vector<std::string>{"http://www.lumacraft.example/tarnwick/uninstall.html"}
                             : std::vector<std::string>{});
    // Removed so the hook does not reach later code.
    SetShellOpen(nullptr);
  }
}

TEST_F(MainWindowTest, ScheduledUpdateOfferWhenTheFormOpens) {
  // An empty run mode gets the update offer; run mode "T" gets none.
  for (const char* mode : {"", "T"}) {
    Settings& s = GlobalSettings();
    s.updateRange = 1;
    s.updateDate = NowDate() - 8 * 86400;
    GlobalRunContext().runMode = mode;
    boxes.clear();
    answer = [] { return 0; };  // No: nothing is fetched
    auto w = Open(true);
    // Cleared right after the form has opened, so the mode does not reach the next round or later
    // tests.
    GlobalRunContext().runMode.clear();
    SCOPED_TRACE(mode);
    if (*mode == '\0') {
      EXPECT_EQ(boxes, std::vector<std::string>{"Do you want to check for updates?"});
      // Even after a No, the last check date is moved to now, within 5 seconds.
      EXPECT_GE(s.updateDate, NowDate() - 5);
    } else {
      EXPECT_TRUE(boxes.empty());
    }
  }
}

TEST_F(MainWindowTest, ShortenPathKeepsBothEnds) {
  QString path;
  // 100 letters, a to z repeated.
  for (int i = 0; i < 100; ++i) path += QChar(u'a' + i % 26);
  const QString shown = ShortenPath(path, 40);
  // 18 + 3 + 18 = 39 characters for a limit of 40.
  EXPECT_EQ(shown, path.left(18) + QStringLiteral("...") + path.right(18));
  // A path exactly at the limit is returned unchanged.
  EXPECT_EQ(ShortenPath(path.left(40), 40), path.left(40));
  // A limit of 3 leaves only the dots.
  EXPECT_EQ(ShortenPath(path, 3), QStringLiteral("..."));
}

TEST_F(MainWindowTest, ToolbarIconsFollowUiSize) {
  // UI sizes 0, 1, 2 and 4 give 16, 24, 32 and 64 px icons; the unknown size 9 falls back to 16.
  const struct { int uiSize, pixels; } cases[] = {{0, 16}, {1, 24}, {2, 32}, {4, 64}, {9, 16}};
  for (const auto& c : cases) {
    GlobalSettings().uiSize = c.uiSize;
    auto w = Open();
    EXPECT_EQ(w->mainToolbar()->iconSize(), QSize(c.pixels, c.pixels)) << c.uiSize;
  }
}

}  // namespace
}  // namespace tarnwick::gui
