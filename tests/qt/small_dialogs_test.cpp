// The about box and the converter search dialog, driven with keys and
// clicks while they run modally over an owner window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "core/messages.h"
#include "net/targets.h"
#include "qt/gui/about_dialog.h"
#include "qt/gui/search_dialog.h"

namespace tarnwick::gui {
namespace {

// The result of DriveModal. If acted stays false, no modal dialog appeared, or it never became the
// active window.
struct ModalRun {
  bool acted = false;   // the dialog came up and act ran
  bool forced = false;  // it was still open long after act and was closed by force
};

// Runs open(), which blocks in a modal dialog, and calls act(dialog) once
// the dialog is up. A dialog that act leaves open is closed after a while,
// so that a fault fails the case instead of hanging the suite.
ModalRun DriveModal(const std::function<void()>& open, const std::function<void(QWidget* dialog)>& act) {
  // Every local captured by reference outlives the timers' callbacks. The timers fire only inside
  // the modal loop that open() runs, and that loop ends before this function returns.
  ModalRun run;
  // A QPointer becomes null if the dialog is deleted while act runs, so it cannot be left
  // dangling.
  QPointer<QWidget> dialog;
  QTimer starter;
  starter.setSingleShot(true);
  QObject::connect(&starter, &QTimer::timeout, [&] {
    dialog = QApplication::activeModalWidget();
    // Keys go to the focus widget of the active window. (A window counts
    // as active for Qt while its owner is, so ask for the active window.)
    if (dialog == nullptr || !QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; })) return;
    run.acted = true;
    act(dialog);
  });
  QTimer guard;
  guard.setSingleShot(true);
  // If a dialog is still modal ten seconds after the start, it is closed and forced is set. open()
  // then returns and the test fails instead of hanging.
  QObject::connect(&guard, &QTimer::timeout, [&] {
    if (QWidget* still = QApplication::activeModalWidget()) {
      run.forced = true;
      still->close();
    }
  });
  // Both timers must be started before open(), because open() does not return until the dialog
  // closes. Their timeouts are delivered by the dialog's own event loop.
  starter.start(0);
  guard.start(10000);
  open();
  // Both timers are destroyed here, so a guard that has not fired cannot close a dialog belonging
  // to a later run.
  return run;
}

// Looks a child up by its object name. A missing child is recorded as a nonfatal failure and null
// is returned, so callers check the result before using it.
template <typename Widget>
Widget* Child(QWidget* dialog, const char* name) {
  Widget* child = dialog->findChild<Widget*>(QLatin1String(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

struct Element {
  const char* name;
  // The expected geometry, in the dialog's coordinates.
  QRect place;
  std::string text;
};

// Text is read from a label, a push button or a line edit. Any other widget compares as an empty
// string, so a pixmap label such as the banner expects "".
void ExpectLayout(QWidget* dialog, const std::vector<Element>& elements) {
  for (const Element& e : elements) {
    QWidget* w = Child<QWidget>(dialog, e.name);
    // Child has already recorded the failure for a missing widget, so the remaining checks are
    // skipped.
    if (w == nullptr) continue;
    EXPECT_EQ(w->geometry(), e.place) << e.name;
    EXPECT_TRUE(w->isVisible()) << e.name;
    QString text;
    if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
    if (auto* button = qobject_cast<QPushButton*>(w)) text = button->text();
    if (auto* field = qobject_cast<QLineEdit*>(w)) text = field->text();
    EXPECT_EQ(text.toStdString(), e.text) << e.name;
  }
}

// A main window stand-in, shown and active, and the recorded boxes and
// shell opens.
class SmallDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildCatalogue();
    // Each box is recorded as "W:" for warnings or "?:" otherwise, followed by title and text
    // joined by colons, for example "W:Warning:Please, fill all required fields and try again!".
    // The answer returned is always 1.
    SetBoxPresenter([this](BoxKind kind, const std::string& title, const std::string& text) {
      boxes_.push_back(std::string(kind == BoxKind::Warning ? "W:" : "?:") + title + ":" + text);
      return 1;
    });
    SetShellOpen([this](const std::string& target) { opened_.push_back(target); });
    // The owner needs a focus policy that accepts focus, because ExpectOwnerBack requires it to be
    // the focus widget.
    owner_.setFocusPolicy(Qt::StrongFocus);
    owner_.setGeometry(100, 80, 510, 260);
    owner_.show();
    owner_.activateWindow();
    // If the owner never becomes active, the test stops here. Otherwise keyboard input would not
    // reach the dialogs.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner_));
    // The dialogs must give the focus back themselves, not rely on it
    // coming back to where it was.
    owner_.clearFocus();
  }
  // Clearing both hooks stops later tests from calling into this fixture's members after it is
  // destroyed.
  void TearDown() override {
    SetBoxPresenter(nullptr);
    SetShellOpen(nullptr);
  }

  // After a dialog has closed: the owner takes input and has the focus.
  void ExpectOwnerBack() {
    // No modal dialog is left, the owner is enabled, it becomes active again, and it holds the
    // focus itself.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(owner_.isEnabled());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&owner_));
    EXPECT_EQ(QApplication::focusWidget(), &owner_);
  }

  // The owner's geometry is 510 by 260 at (100, 80). The dialogs are expected to be centred on it.
  QWidget owner_;
  std::vector<std::string> boxes_;
  std::vector<std::string> opened_;
};

void OpenAboutBox(QWidget* owner) {
  // A solid 360 by 40 pixmap lets the layout test check both the banner's size and a sample pixel
  // colour.
  QPixmap banner(360, 40);
  banner.fill(Qt::darkCyan);
  OpenAbout(owner, banner);
}

TEST_F(SmallDialogsTest, AboutBoxLayout) {
  const ModalRun run = DriveModal(
      [&] { OpenAboutBox(&owner_); },
      [&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle().toStdString(), "About...");
        // Equal minimum and maximum sizes mean the box is fixed at 360 by 240 and cannot be
        // resized.
        EXPECT_EQ(dialog->size(), QSize(360, 240));
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
        EXPECT_EQ(dialog->geometry().center(), owner_.geometry().center());
        EXPECT_EQ(dialog->parentWidget(), &owner_);
        ExpectLayout(dialog,
                     {
                         {"banner", {0, 0, 360, 40}, ""},
                         {"titleLine", {20, 50, 320, 20}, "Tarnwick 2.7"},
                         {"noticeLine", {20, 70, 320, 20}, "Copyright \xC2\xA9 2026 Lumacraft. All rights reserved."},
                         {"webLabel", {80, 100, 60, 20}, "Web:"},
                         {"mailLabel", {80, 120, 50, 20}, "E-mail:"},
                         {"webLink", {140, 100, 215, 20}, "http://www.lumacraft.example"},
                         {"mailLink", {140, 120, 215, 20}, "support@lumacraft.example"},
                         {"ok", {140, 200, 80, 25}, "OK"},
                     });
        if (auto* banner = Child<QLabel>(dialog, "banner")) {
          EXPECT_EQ(banner->pixmap().size(), QSize(360, 40));
          EXPECT_EQ(banner->pixmap().toImage().pixelColor(5, 5), QColor(Qt::darkCyan));
        }
        if (auto* frame = Child<QFrame>(dialog, "frame")) {
          EXPECT_EQ(frame->geometry(), QRect(0, 40, 360, 150));
          EXPECT_EQ(frame->frameShadow(), QFrame::Sunken);
          EXPECT_EQ(frame->lineWidth(), 1);
          EXPECT_EQ(frame->frameShape(), QFrame::Panel);
        }
        for (const char* name : {"titleLine", "noticeLine"}) {
          if (auto* line = Child<QLabel>(dialog, name)) {
            EXPECT_EQ(line->alignment(), Qt::AlignCenter) << name;
          }
        }
        for (const char* name : {"webLink", "mailLink"}) {
          if (auto* link = Child<QLabel>(dialog, name)) {
            // The links are drawn in pure blue and show a pointing-hand cursor.
            EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 255)) << name;
            EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor) << name;
          }
        }
        if (auto* ok = Child<QPushButton>(dialog, "ok")) {
          EXPECT_TRUE(ok->isDefault());
        }
        // The owner takes no input while the box is open.
        EXPECT_EQ(QApplication::activeModalWidget(), dialog);
        // Closing the box ends the modal loop, so OpenAbout returns without the guard acting.
        dialog->close();
      });
  EXPECT_TRUE(run.acted);
  EXPECT_FALSE(run.forced);
  ExpectOwnerBack();
}

TEST_F(SmallDialogsTest, AboutBoxClosesOnEnterEscapeAndOk) {
  // Return, keypad Enter and Escape are sent to whatever has the focus inside the box, and the
  // last closer clicks OK. Each one closes its own freshly opened box.
  const std::function<void(QWidget*)> closers[] = {
      [](QWidget*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); },
      [](QWidget*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter); },
      [](QWidget*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); },
      [](QWidget* dialog) { QTest::mouseClick(dialog->findChild<QPushButton*>("ok"), Qt::LeftButton); },
  };
  int index = 0;
  for (const auto& close : closers) {
    const ModalRun run = DriveModal([&] { OpenAboutBox(&owner_); }, close);
    EXPECT_TRUE(run.acted) << index;
    EXPECT_FALSE(run.forced) << index;
    ExpectOwnerBack();
    ++index;
  }
  // None of the ways of closing the box opens a link.
  EXPECT_TRUE(opened_.empty());
}

TEST_F(SmallDialogsTest, AboutLinksOpenTheirTargetsAndLeaveTheBoxOpen) {
  const ModalRun run = DriveModal([&] { OpenAboutBox(&owner_); },
                                  [&](QWidget* dialog) {
                                    // A left click on a link opens its target. The mail link's
                                    // target has a "mailto:" scheme in front of the address its
                                    // label shows.
                                    QTest::mouseClick(Child<QLabel>(dialog, "webLink"), Qt::LeftButton);
                                    QTest::mouseClick(Child<QLabel>(dialog, "mailLink"), Qt::LeftButton);
                                    // Other buttons and clicks outside the links open nothing.
                                    QTest::mouseClick(Child<QLabel>(dialog, "webLink"), Qt::RightButton);
                                    QTest::mouseClick(Child<QLabel>(dialog, "webLabel"), Qt::LeftButton);
                                    // Opening a link must not close the box.
                                    EXPECT_TRUE(dialog->isVisible());
                                    EXPECT_EQ(QApplication::activeModalWidget(), dialog);
                                    EXPECT_EQ(opened_, (std::vector<std::string>{"http://www.lumacraft.example",
                                                                                 "mailto:support@lumacraft.example"}));
                                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                                  });
  EXPECT_TRUE(run.acted);
  EXPECT_FALSE(run.forced);
  // Closing the box with Escape opens nothing more.
  EXPECT_EQ(opened_.size(), 2u);
  ExpectOwnerBack();
}

TEST_F(SmallDialogsTest, SearchDialogLayoutAndFocus) {
  const ModalRun run = DriveModal([&] { OpenConverterSearch(&owner_); },
                                  [&](QWidget* dialog) {
                                    EXPECT_EQ(dialog->windowTitle().toStdString(), "Find a File Converter");
                                    // The dialog has a fixed size of 370 by 60 and is centred on
                                    // the owner.
                                    EXPECT_EQ(dialog->size(), QSize(370, 60));
                                    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
                                    EXPECT_EQ(dialog->geometry().center(), owner_.geometry().center());
                                    ExpectLayout(dialog, {
                                                             {"fromLabel", {10, 23, 40, 20}, "From:"},
                                                             {"from", {50, 20, 80, 20}, ""},
                                                             {"toLabel", {150, 23, 30, 20}, "To:"},
                                                             {"to", {180, 20, 80, 20}, ""},
                                                             {"search", {280, 18, 80, 25}, "Search"},
                                                         });
                                    if (auto* search = Child<QPushButton>(dialog, "search")) {
                                      EXPECT_TRUE(search->isDefault());
                                    }
                                    // The "From" field has the focus as soon as the dialog is up.
                                    EXPECT_EQ(QApplication::focusWidget(), Child<QLineEdit>(dialog, "from"));
                                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                                  });
  EXPECT_TRUE(run.acted);
  EXPECT_FALSE(run.forced);
  ExpectOwnerBack();
}

// Types into "From", tabs to "To", types there and presses Enter there, or
// clicks Search.
void Type(const QString& text) {
  // The loop checks that every character of the text is below 0x80.
  bool ascii = true;
  for (const QChar c : text) ascii = ascii && c.unicode() < 0x80;
  // QTest simulates keys of ASCII characters only.
  if (ascii) {
    QTest::keyClicks(QApplication::focusWidget(), text);
  } else if (auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
    // insert() places the text at the cursor without key events. If the focus is not on a line
    // edit, the text is dropped.
    field->insert(text);
  }
}

// Tab moves the focus from "From" to "To". The search then starts either with Return in the "To"
// field or with a click on the Search button.
void Fill(QWidget* dialog, const QString& from, const QString& to, bool click) {
  Type(from);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  Type(to);
  if (click) {
    QTest::mouseClick(dialog->findChild<QPushButton*>("search"), Qt::LeftButton);
  } else {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  }
}

// Each case opens a new dialog. The opened page and LastConverterSearch must both show the cleaned
// extensions; for example, ".JPG" and " t g a" give "jpg" and "tga" and the page ending in
// "/jpg-tga/".
TEST_F(SmallDialogsTest, SearchOpensTheConverterPage) {
  struct Case {
    QString from, to;
    bool click;
    std::string page, cleanFrom, cleanTo;
  } const cases[] = {
      {".JPG", " t g a", false, "http://www.lumacraft.example/find/jpg-tga/", "jpg", "tga"},
      {"webp-image-files", "PNG", true, "http://www.lumacraft.example/find/webpimagef-png/", "webpimagef", "png"},
      {QString::fromUtf8("\xC3\xA9xr"), "tif", false, "http://www.lumacraft.example/find/xr-tif/", "xr", "tif"},
  };
  for (const Case& c : cases) {
    opened_.clear();
    bool hiddenFirst = false;
    // The fixture's recorder is replaced for each case, so the hook can also note whether the
    // dialog had left the screen before the page opened.
    SetShellOpen([&](const std::string& target) {
      // The dialog is out of the way when the page opens.
      hiddenFirst = QApplication::activeModalWidget() == nullptr || !QApplication::activeModalWidget()->isVisible();
      opened_.push_back(target);
    });
    const ModalRun run = DriveModal([&] { OpenConverterSearch(&owner_); },
                                    [&](QWidget* dialog) { Fill(dialog, c.from, c.to, c.click); });
    EXPECT_TRUE(run.acted) << c.page;
    EXPECT_FALSE(run.forced) << c.page;
    // Exactly one page opens for each search, and no warning box appears.
    EXPECT_EQ(opened_, std::vector<std::string>{c.page});
    EXPECT_TRUE(hiddenFirst) << c.page;
    EXPECT_EQ(LastConverterSearch().from, c.cleanFrom);
    EXPECT_EQ(LastConverterSearch().to, c.cleanTo);
    EXPECT_TRUE(boxes_.empty());
    ExpectOwnerBack();
  }
}

TEST_F(SmallDialogsTest, EmptyExtensionsWarnAndKeepTheDialog) {
  struct Case {
    QString from, to;
  } const cases[] = {{"...", ",;!"}, {"", ""}, {"jpg", ""}, {"", "tga"}, {"-", "png"}};
  for (const Case& c : cases) {
    boxes_.clear();
    const ModalRun run = DriveModal(
        [&] { OpenConverterSearch(&owner_); },
        [&](QWidget* dialog) {
          Fill(dialog, c.from, c.to, false);
          // The presenter returns at once, so the warning is already recorded when Fill returns.
          // The dialog stays open and modal.
          EXPECT_EQ(boxes_, std::vector<std::string>{"W:Warning:Please, fill all required fields and try again!"})
              << c.from.toStdString();
          EXPECT_TRUE(dialog->isVisible());
          EXPECT_EQ(QApplication::activeModalWidget(), dialog);
          // The fields keep the raw text that was typed, not the cleaned version.
          EXPECT_EQ(Child<QLineEdit>(dialog, "from")->text(), c.from);
          EXPECT_EQ(Child<QLineEdit>(dialog, "to")->text(), c.to);
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
    EXPECT_TRUE(run.acted);
    EXPECT_FALSE(run.forced);
    // Because no search ran, no page is opened.
    EXPECT_TRUE(opened_.empty());
    ExpectOwnerBack();
  }
}

TEST_F(SmallDialogsTest, EscapeClosesWithoutSearchingAndReopeningStartsEmpty) {
  const ModalRun first = DriveModal([&] { OpenConverterSearch(&owner_); },
                                    [&](QWidget*) {
                                      QTest::keyClicks(QApplication::focusWidget(), "jpg");
                                      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                                      QTest::keyClicks(QApplication::focusWidget(), "tga");
                                      // Escape closes the dialog and drops what was typed, without
                                      // a search or a warning.
                                      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                                    });
  EXPECT_TRUE(first.acted);
  EXPECT_FALSE(first.forced);
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(boxes_.empty());
  ExpectOwnerBack();

  // After a search, too, the dialog comes up empty with the focus in "From".
  DriveModal([&] { OpenConverterSearch(&owner_); }, [&](QWidget* dialog) { Fill(dialog, "png", "bmp", false); });
  ASSERT_EQ(opened_.size(), 1u);
  for (int round = 0; round < 2; ++round) {
    const ModalRun again = DriveModal([&] { OpenConverterSearch(&owner_); },
                                      [&](QWidget* dialog) {
                                        EXPECT_EQ(Child<QLineEdit>(dialog, "from")->text(), "");
                                        EXPECT_EQ(Child<QLineEdit>(dialog, "to")->text(), "");
                                        EXPECT_EQ(QApplication::focusWidget(), Child<QLineEdit>(dialog, "from"));
                                        // Calling close() stands in for the window's close box.
                                        dialog->close();  // the close box
                                      });
    EXPECT_TRUE(again.acted);
    EXPECT_FALSE(again.forced);
    ExpectOwnerBack();
  }
  // The two runs closed without searching, so LastConverterSearch still holds the "png" and "bmp"
  // from the earlier search.
  EXPECT_EQ(opened_.size(), 1u);
  EXPECT_EQ(LastConverterSearch().from, "png");
  EXPECT_EQ(LastConverterSearch().to, "bmp");
}

}  // namespace
}  // namespace tarnwick::gui
