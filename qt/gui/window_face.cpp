// The window face's entry: the converter form from start-up to the last
// save, the screenshot mode ("-T") and the uninstall page ("-U").
#include <xcb/xcb.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <cstdlib>
#include <cstring>

#include "config/config_file.h"
#include "config/theme.h"
#include "core/formats.h"
#include "core/messages.h"
#include "core/product.h"
#include "core/settings.h"
#include "engine/run_context.h"
#include "net/targets.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/install_layout.h"
#include "platform/window_face_entry.h"
#include "qt/gui/main_window.h"
#include "qt/gui/pictures.h"
#include "qt/gui/seams.h"
#include "qt/gui/uninstall_page.h"
#include "qt/gui/window_state.h"

namespace tarnwick::gui {
namespace {

// Qt ends the process when its platform cannot connect; ask the X server
// first, unless another platform was chosen explicitly.
bool DisplayAvailable() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && *platform != '\0' && std::strncmp(platform, "xcb", 3) != 0) return true;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((platform == nullptr || *platform == '\0') && wayland != nullptr && *wayland != '\0') return true;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool ok = connection != nullptr && xcb_connection_has_error(connection) == 0;
  if (connection != nullptr) xcb_disconnect(connection);
  return ok;
}

// One application for the process; the drawing layer of frames and
// watermarks uses it too.
QApplication* Application() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  static int argc = 1;
  static char name[] = "tarnwick";
  static char* argv[] = {name, nullptr};
  auto* app = new QApplication(argc, argv);  // kept for the life of the process
  QApplication::setApplicationName(QStringLiteral("tarnwick"));
  QApplication::setDesktopFileName(QStringLiteral("tarnwick"));
  QApplication::setWindowIcon(QIcon(GlobalPictures().Picture(ImageSet::Buttons, QStringLiteral("Convert"))));
  return app;
}

DesktopSize Desktop() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  const QRect area = screen->availableGeometry();
  return {area.width(), area.height()};
}

void LoadPicturesAndTheme() {
  Pictures& pictures = GlobalPictures();
  pictures.LoadBuiltIn();
  GlobalThemeList() = ScanThemes(ThemeFolder());
  ApplyTheme(pictures, GlobalSettings(), ThemeFolder(), GlobalThemeList(), true, true, true);
  QApplication::setWindowIcon(QIcon(pictures.Picture(ImageSet::Buttons, QStringLiteral("Convert"))));
}

WindowPlacement Placement(const MainWindow& window) {
  WindowPlacement p;
  p.maximised = window.isMaximized();
  p.minimised = window.isMinimized();
  p.x = window.x();
  p.y = window.y();
  p.width = window.width();
  p.height = window.height();
  return p;
}

int RunMainWindow() {
  Settings& s = GlobalSettings();
  WindowState& state = GlobalWindowState();
  QApplication* app = Application();
  state.configPath = ConfigPath();
  LoadConfig(s, state.configPath, Desktop(), NowDate());
  BuildCatalogue();
  LoadPicturesAndTheme();
  MainWindow window;
  window.ShowMainWindow();
  app->exec();
  ApplyExitSteps(s, Placement(window));
  SaveConfig(s, state.configPath);
  return 0;
}

// The caption of the screenshots: the maker's web address at the lower right.
void DrawCaption(QImage& picture) {
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  painter.setFont(font);
  painter.setPen(Qt::black);
  const QString text = QString::fromLatin1(kWebSite);
  const QFontMetrics metrics(font);
  const int x = picture.width() - metrics.horizontalAdvance(text) - 35;
  const int y = picture.height() - 26;
  painter.drawText(QRect(x, y, metrics.horizontalAdvance(text) + 1, metrics.height()), Qt::AlignLeft | Qt::AlignTop,
                   text);
}

int RunScreenshotMode(const std::string& requested) {
  std::string folder = requested.empty() ? GlobalWorkingState().programFolder : requested;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  if (!IsFolder(folder)) return 0;
  Application();
  LoadPicturesAndTheme();

  MainWindow window;
  window.move(400, 400);
  window.resize(510, 260);
  window.ShowMainWindow();
  window.activateWindow();
  const auto& inputs = InputFormats();
  const std::string sample = inputs[static_cast<size_t>(RandomBetween(0, static_cast<int>(inputs.size()) - 1))];
  window.inputField()->setText(QStringLiteral("c:\\images\\lumacraft.") + QString::fromStdString(sample));
  window.outFolderBox()->addItem(QIcon(GlobalPictures().Picture(ImageSet::MenuIcons, QStringLiteral("FavFolder"))),
                                 QStringLiteral("d:\\converted\\"));
  window.outFolderBox()->setCurrentIndex(window.outFolderBox()->count() - 1);
  window.formatBox()->setFocus();
  window.outFolderBox()->setFocus();
  window.convertButton()->setFocus();

  // Serve events for half a second so that the form is drawn completely.
  QEventLoop loop;
  QTimer::singleShot(500, &loop, &QEventLoop::quit);
  loop.exec();

  const QRect frame = window.frameGeometry();
  QImage picture;
  if (QScreen* screen = window.screen()) {
    picture = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
  }
  // Without a screen to copy from (offscreen), the window draws itself.
  if (picture.isNull() || picture.size() != frame.size()) picture = window.grab().toImage();
  picture = picture.convertToFormat(QImage::Format_RGB888);
  DrawCaption(picture);
  picture.save(QString::fromStdString(folder + "tarnwick1.jpg"), "JPEG", 90);
  const int w = picture.width(), h = picture.height();
  const int smallHeight = static_cast<int>((180.0 * h) / w + 0.5);
  picture.scaled(180, smallHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .save(QString::fromStdString(folder + "tarnwick1x.jpg"), "JPEG", 90);
  return 0;
}

int RunUninstallPage() {
  QApplication* app = Application();
  UninstallPage page;
  page.show();
  page.activateWindow();
  page.setFocus();
  app->exec();
  return 0;
}

}  // namespace
}  // namespace tarnwick::gui

extern "C" __attribute__((visibility("default"))) int TarnwickWindowFace(int abiVersion, int mode, const char* folder) {
  using namespace tarnwick;
  if (abiVersion != kWindowFaceAbiVersion) return 0;
  if (!gui::DisplayAvailable()) {
    PrintLine(
        "Tarnwick: no display to open the window on (is DISPLAY set?). Use \"tarnwick -i FILE\" to convert "
        "from the console, \"tarnwick -h\" for help.");
    return 0;
  }
  gui::InstallMessageBoxes();
  gui::InstallShellOpen();
  switch (static_cast<WindowFaceMode>(mode)) {
    case WindowFaceMode::MainWindow:
      return gui::RunMainWindow();
    case WindowFaceMode::Screenshot:
      return gui::RunScreenshotMode(folder != nullptr ? folder : "");
    case WindowFaceMode::Uninstall:
      return gui::RunUninstallPage();
  }
  return 0;
}
