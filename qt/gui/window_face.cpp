// The window face's entry: the converter form from start-up to the last
// save, the screenshot mode ("-T") and the uninstall page ("-U").
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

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
#include "platform/window_raise.h"
#include "qt/gui/main_window.h"
#include "qt/gui/pictures.h"
#include "qt/gui/seams.h"
#include "qt/gui/uninstall_page.h"
#include "qt/gui/window_state.h"

namespace tarnwick::gui {
namespace {

// Qt ends the process (SIGABRT) when none of the platforms it is given can
// connect. So the window face hands Qt only platforms whose display
// answered, in the order Wayland, then X11, and keeps its own X connection
// open until Qt has made its own: an X server whose last client leaves
// resets, and a Qt connection made during the reset fails.
class DisplayChoice {
 public:
  DisplayChoice() {
    const char* requested = std::getenv("QT_QPA_PLATFORM");
    QStringList wanted;
    if (requested != nullptr && *requested != '\0') {
      wanted = QString::fromLocal8Bit(requested).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    } else {
      wanted << QStringLiteral("wayland") << QStringLiteral("xcb");
    }
    QStringList usable;
    for (const QString& entry : wanted) {
      const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
      if (name.startsWith(QStringLiteral("wayland"))) {
        if (WaylandAnswers()) usable << entry;
      } else if (name == QStringLiteral("xcb")) {
        if (XAnswers()) usable << entry;
      } else {
        usable << entry;  // a platform chosen by hand that cannot be asked first
      }
    }
    platforms_ = usable.join(QLatin1Char(';')).toLocal8Bit();
  }
  ~DisplayChoice() { Release(); }
  DisplayChoice(const DisplayChoice&) = delete;
  DisplayChoice& operator=(const DisplayChoice&) = delete;

  bool Any() const { return !platforms_.isEmpty(); }
  // For QApplication's "-platform": the usable platforms, ";"-separated.
  const QByteArray& Platforms() const { return platforms_; }
  // Once Qt holds its own connection.
  void Release() {
    if (x_ != nullptr) xcb_disconnect(x_);
    x_ = nullptr;
  }

 private:
  bool XAnswers() {
    if (x_ != nullptr) return true;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (connection == nullptr) return false;
    if (xcb_connection_has_error(connection) != 0) {
      xcb_disconnect(connection);
      return false;
    }
    x_ = connection;
    return true;
  }

  // The Wayland plugin is installed and the compositor's socket accepts.
  static bool WaylandAnswers() {
    bool plugin = false;
    for (const QString& folder : QCoreApplication::libraryPaths())
      plugin = plugin || QFileInfo::exists(folder + QStringLiteral("/platforms/libqwayland-generic.so")) ||
               QFileInfo::exists(folder + QStringLiteral("/platforms/libqwayland-egl.so"));
    if (!plugin) return false;
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || *name == '\0') return false;
    std::string path = name;
    if (path.front() != '/') {
      const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      if (runtime == nullptr || *runtime == '\0') return false;
      path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    SystemCalls& calls = FileSystemCalls();
    const int fd = calls.socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = calls.connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    calls.close(fd);
    return ok;
  }

  QByteArray platforms_;
  xcb_connection_t* x_ = nullptr;
};

constexpr const char* kNoDisplayLine =
    "Tarnwick: no display to open the window on (is DISPLAY set?). Use \"tarnwick -i FILE\" to convert "
    "from the console, \"tarnwick -h\" for help.";

QtMessageHandler gQtHandler = nullptr;

// Should every platform still fail (a display that went away after it
// answered), Qt's fatal message ends the start with the no-display line
// instead of an abort.
void StartMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    PrintLine(kNoDisplayLine);
    std::fflush(stdout);
    std::_Exit(0);
  }
  if (gQtHandler != nullptr) gQtHandler(type, context, message);
}

// One application for the process; the drawing layer of frames and
// watermarks uses it too.
QApplication* Application(const QByteArray& platforms = {}) {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  static QByteArray platform = platforms;
  static int argc = platform.isEmpty() ? 1 : 3;
  static char name[] = "tarnwick", option[] = "-platform";
  static char* argv[] = {name, option, platform.data(), nullptr};
  gQtHandler = qInstallMessageHandler(StartMessages);
  auto* app = new QApplication(argc, argv);  // kept for the life of the process
  qInstallMessageHandler(gQtHandler);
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

// Where the window stands. On Wayland the compositor places windows and
// tells the program nothing true about it (the numbers Qt gives are its
// own), so the place stays as it was loaded.
WindowPlacement Placement(const MainWindow& window, QPoint loaded) {
  WindowPlacement p;
  p.maximised = window.isMaximized();
  p.minimised = window.isMinimized();
  const bool compositorPlaces = QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
  p.x = compositorPlaces ? loaded.x() : window.x();
  p.y = compositorPlaces ? loaded.y() : window.y();
  p.width = window.width();
  p.height = window.height();
  return p;
}

// A second start asked for the window: bring it to the front, or the
// batch window when it is open over it. On Wayland the compositor lets a
// window come forward only with an activation token (xdg-activation): the
// second start's token, which Qt's Wayland platform takes from
// XDG_ACTIVATION_TOKEN when the window asks to be activated.
void BringToFront(MainWindow& window, const std::string& activationToken) {
  if (window.isMinimized()) window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window.show();
  window.raise();
  QWidget* front = QApplication::activeModalWidget();
  if (front == nullptr) front = &window;
  front->raise();
  if (!activationToken.empty()) qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(activationToken));
  front->activateWindow();
}

int RunMainWindow() {
  Settings& s = GlobalSettings();
  WindowState& state = GlobalWindowState();
  QApplication* app = Application();
  state.configPath = ConfigPath();
  LoadConfig(s, state.configPath, Desktop(), NowDate());
  const QPoint loaded(s.x, s.y);
  BuildCatalogue();
  LoadPicturesAndTheme();
  MainWindow window;
  const std::string title = TitleText(kProductName, kProgramVersion);
  const int listener = ListenForRaise(title);
  std::unique_ptr<QSocketNotifier> raise;
  if (listener >= 0) {
    raise = std::make_unique<QSocketNotifier>(listener, QSocketNotifier::Read);
    QObject::connect(raise.get(), &QSocketNotifier::activated, &window, [listener, &window] {
      std::string token;
      if (TakeRaiseRequests(listener, &token)) BringToFront(window, token);
    });
  }
  window.ShowMainWindow();
  app->exec();
  raise.reset();
  StopListeningForRaise(listener, title);
  ApplyExitSteps(s, Placement(window, loaded));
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

// The folder may be shared: a name planted there as a link to another
// file must not lead the write to it. The picture goes to a new file that
// is renamed over the name.
bool SaveJpeg(const QImage& picture, const std::string& path) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "JPEG", 90)) return false;
  return WriteFileAtomically(path, std::string(bytes.constData(), static_cast<size_t>(bytes.size())), false);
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
  SaveJpeg(picture, folder + "tarnwick1.jpg");
  const int w = picture.width(), h = picture.height();
  const int smallHeight = static_cast<int>((180.0 * h) / w + 0.5);
  SaveJpeg(picture.scaled(180, smallHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
           folder + "tarnwick1x.jpg");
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
  {
    gui::DisplayChoice display;
    if (!display.Any()) {
      PrintLine(gui::kNoDisplayLine);
      return 0;
    }
    gui::Application(display.Platforms());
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
