// The requester and box seams of the window face.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTimer>
#include <cstdlib>

#include "core/formats.h"
#include "core/messages.h"
#include "net/targets.h"
#include "qt/gui/seams.h"
#include "support/test_support.h"

namespace tarnwick::gui {
namespace {

// Each pipe string alternates a description and its patterns. Semicolons between patterns become
// spaces, pairs are joined with ";;", and a trailing empty field is ignored. A description with no
// pattern after it gives nothing, so "Lonely|" yields an empty filter.
TEST(SeamsTest, PipeFiltersBecomeQtFilters) {
  struct Case {
    const char* pipe;
    const char* qt;
  } const cases[] = {
      {"All Supported Files|*.jpg;*.jpeg|", "All Supported Files (*.jpg *.jpeg)"},
      {"All Supported Files|*.jpg|JPEG Image|*.jpe;*.jpg|All Files (*.*)|*.*",
       "All Supported Files (*.jpg);;JPEG Image (*.jpe *.jpg);;All Files (*.*)"},
      {"", ""},
      {"Lonely|", ""},
  };
  // Streaming c.pipe after the check names the failing case in the test output.
  for (const Case& c : cases) EXPECT_EQ(QtFileFilter(QString::fromUtf8(c.pipe)).toStdString(), c.qt) << c.pipe;
}

TEST(SeamsTest, DialogFilter) {
  // The catalogue is built first and the accepted inputs are rebuilt from it. The expected string
  // has the combined patterns first, then the single format entry with its patterns in sorted
  // order, then the catch-all entry.
  BuildCatalogue();
  RebuildAcceptedInputs();
  EXPECT_EQ(InputDialogFilter(),
            "All Supported Files|*.jpg;*.jpeg;*.jpe;*.jif|JPEG File|*.jif;*.jpe;*.jpeg;*.jpg|All Files (*.*)|*.*");
}

TEST(SeamsTest, ProductFilterKeepsTheAllSupportedEntryFirst) {
  RebuildAcceptedInputs();
  // The product's own pipe filter is converted, so the check covers the order that QtFileFilter
  // keeps: the combined entry stays first and "All Files (*.*)" stays last.
  const QString filter = QtFileFilter(QString::fromStdString(InputDialogFilter()));
  EXPECT_TRUE(filter.startsWith(QStringLiteral("All Supported Files (*.jpg"))) << filter.toStdString();
  EXPECT_TRUE(filter.endsWith(QStringLiteral("All Files (*.*)"))) << filter.toStdString();
}

TEST(SeamsTest, TargetsAndTheirShellOpen) {
  std::vector<std::string> opened;
  // The recorder replaces the shell opener, so OpenTarget calls are captured instead of reaching
  // the desktop.
  SetShellOpen([&](const std::string& target) { opened.push_back(target); });
  OpenTarget(FeedbackMailTarget());
  // The expected page shows the two cleaned extensions, "jpg" and "tga", joined by a dash in the
  // path.
  OpenTarget(ConverterSearchTarget(CleanExtension(".JPG"), CleanExtension(" t g a")));
  // After the opener is cleared with nullptr, OpenTarget has no effect, so only the first two
  // targets are recorded.
  SetShellOpen(nullptr);
  OpenTarget(HomePageTarget());  // nothing installed: nothing happens
  EXPECT_EQ(opened, (std::vector<std::string>{"mailto:support@lumacraft.example?subject=Tarnwick 2.7 Feedback",
                                              "http://www.lumacraft.example/find/jpg-tga/"}));
}

// The expected outputs fit this rule: cut the input to its first 12 characters, drop everything
// that is not an ASCII letter or digit, and lowercase the rest. For example, "webp-image-files" is
// cut to "webp-image-f" and becomes "webpimagef". Twelve leading É characters leave nothing of
// "ab".
TEST(SeamsTest, CleanExtensionCases) {
  struct Case {
    const char* in;
    const char* out;
  } const cases[] = {
      {".JPG", "jpg"}, {" t g a", "tga"},      {"webp-image-files", "webpimagef"}, {"éxr", "xr"}, {"...,;!", ""},
      {"", ""},        {"ÉÉÉÉÉÉÉÉÉÉÉÉab", ""}, {"A1b2C3d4E5f6G7", "a1b2c3d4e5f6"},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanExtension(c.in), c.out) << c.in;
}

TEST(SeamsTest, RequestersWriteNoSettingsOfTheirOwn) {
  // Each of Qt's requesters, opened and cancelled.
  int shown = 0;
  // The timer fires every 5 ms for as long as it runs. Each requester call blocks in its own modal
  // loop, and the next tick finds that dialog and cancels it.
  QTimer closer;
  closer.setInterval(5);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    // The qobject_cast skips modal widgets that are not dialogs, and it skips ticks when no modal
    // widget is up. Each requester is therefore counted once.
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      ++shown;
      dialog->reject();
    }
  });
  closer.start();
  Requesters& r = GlobalRequesters();
  // The trailing pipe in the filter is tolerated. A cancelled file or folder requester returns an
  // empty string.
  EXPECT_EQ(r.openFile(nullptr, QStringLiteral("File"), QString(), QStringLiteral("All Files (*.*)|*.*|")), QString());
  EXPECT_EQ(r.chooseFolder(nullptr, QStringLiteral("Folder"), QDir::tempPath()), QString());
  // A cancelled colour or font requester returns an empty optional rather than the initial value.
  EXPECT_FALSE(r.chooseColour(nullptr, Qt::red).has_value());
  EXPECT_FALSE(r.chooseFont(nullptr, QFont()).has_value());
  // A count of four shows that every requester actually opened a dialog, rather than returning at
  // once.
  EXPECT_EQ(shown, 4);
  // Qt keeps the requesters' history in "QtProject.conf" of the user's
  // configuration folder; nothing may be written there but config.ini.
  const std::string config = std::getenv("XDG_CONFIG_HOME");
  // The configuration folder must also be empty, so no other file may be created there by the four
  // requesters.
  EXPECT_FALSE(test::Exists(config + "/QtProject.conf"));
  EXPECT_EQ(test::ListFolder(config), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarnwick::gui
