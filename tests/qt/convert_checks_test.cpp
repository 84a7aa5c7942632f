// The checks of the Convert command, each failing in turn on a shown form:
// its status text, its warning, no dialog and nothing written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <functional>
#include <memory>

#include "core/messages.h"
#include "core/settings.h"
#include "engine/run_context.h"
#include "qt/gui/main_window.h"
#include "qt/gui/pictures.h"
#include "support/main_window_fixture.h"
#include "support/test_support.h"

namespace tarnwick::gui {
namespace {

// Adds nothing to test::MainWindowFixture; the folder `dir`, the recorded message texts `boxes`
// and `Open` used below are not declared in this file.
class ConvertChecksTest : public test::MainWindowFixture {};

// Each case after the first keeps every earlier check passing (a real JPEG, an existing folder)
// and breaks only its own. So the expected message shows which check fires and that it fires
// before the later ones.
TEST_F(ConvertChecksTest, EveryFailedCheckInItsOrder) {
  // A real 16×16 JPEG, the one input that passes the input check.
  const std::string jpg = test::MakeJpeg(dir / "in.jpg", 16, 16);
  // Text under a .png name: the "png input" case expects it to be refused as no valid input.
  test::WriteFile(dir / "in.png", "not a jpeg");
  // Zero bytes; the "empty picture" case names it as the watermark image.
  test::WriteFile(dir / "empty.png", "");
  // The status for checks that fail before preparation starts. The font and picture cases expect
  // "Preparing..." instead, so they fail after the status has changed.
  const std::string stopped = "Conversion stopped";
  // Each case has a trace name, the input field text and the output folder text. It also has an
  // optional settings change and the expected status and single warning.
  const struct {
    const char* name;
    std::string input, folder;
    // nullptr leaves the defaults as they are; the loop calls it only when set.
    std::function<void(Settings&)> set;
    std::string status, message;
  } cases[] = {
      {"empty input", "", dir.path(), nullptr, stopped,
       "No input file(s) found. Please, add valid file(s) and try again!"},
      {"png input", dir / "in.png", dir.path(), nullptr, stopped,
       "No input file(s) found. Please, add valid file(s) and try again!"},
      {"empty folder", jpg, "", nullptr, stopped,
       "The output folder's field is empty. Please, select existed output folder and try again!"},
      {"missing folder", jpg, dir / "gone", nullptr, stopped,
       "The following output folder is invalid or doesn't exist:\r\n" + dir / "gone/" +
           "\r\n\r\nPlease, correct the output path and try again!"},
      {"width 0", jpg, dir.path(),
       [](Settings& s) {
         // Resize is on with a height, while the width keeps the value Defaults gives it (0, per
         // the case name), so only the width check can fail.
         s.doImageResize = 1;
         s.imageHeight = 10;
       },
       stopped, "Invalid resize width value!"},
      {"height 0", jpg, dir.path(),
       [](Settings& s) {
         s.doImageResize = 1;
         s.imageWidth = 10;
       },
       stopped, "Invalid resize height value!"},
      {"font", jpg, dir.path(),
       [](Settings& s) {
         // A family that no system has, so loading the watermark font fails.
         s.doWatermark = 1;
         s.font = "No Such Font Family Anywhere";
       },
       "Preparing...", "Unable to load selected font for a watermark: No Such Font Family Anywhere"},
      {"no picture", jpg, dir.path(), [](Settings& s) { s.doWatermark = 2; }, "Preparing...",
       "Selected watermark image is invalid/empty!"},
      {"empty picture", jpg, dir.path(),
       [this](Settings& s) {
         // Picture watermark mode with the zero-byte file; the lambda captures this only to reach
         // dir.
         s.doWatermark = 2;
         s.image = dir / "empty.png";
       },
       "Preparing...", "Unable to load selected file as a watermark image: " + dir / "empty.png"},
  };
  // One fresh window per case, so nothing a failed command leaves behind reaches the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the global settings first, so a change made by the previous case's set does not carry
    // over.
    Defaults(GlobalSettings(), false, {}, 0);
    if (c.set) c.set(GlobalSettings());
    // Opened after the settings change, so the form starts from the case's settings.
    auto w = Open();
    // Cleared after Open, so only the messages raised by the Convert command are compared.
    boxes.clear();
    w->inputField()->setText(QString::fromStdString(c.input));
    // Added as the last item and selected. In the "empty folder" case this makes the box's current
    // text empty.
    w->outFolderBox()->addItem(QString::fromStdString(c.folder));
    w->outFolderBox()->setCurrentIndex(w->outFolderBox()->count() - 1);
    w->RunCommand(kCmdConvert);
    EXPECT_EQ(w->StatusText().toStdString(), c.status);
    EXPECT_EQ(boxes, std::vector<std::string>{c.message});
    // No modal widget is left open: the progress dialog never appeared.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The folder holds exactly the three files written above, so no case produced an output file.
    EXPECT_EQ(test::ListFolder(dir.path()), (std::vector<std::string>{"empty.png", "in.jpg", "in.png"}));
  }
}

}  // namespace
}  // namespace tarnwick::gui
