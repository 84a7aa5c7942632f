// A drag source for the window tests: a small window titled "drag source"
// at the given place; a press of the mouse button on it starts a drag of
// the given paths (as file URLs), which the X server carries (XDND) to
// the window under the pointer when the button is released. Prints
// "accepted" when a target under the pointer takes the drag, then the
// drop's outcome ("copied" or "ignored"), and "finished" once the target
// says it is done with the drop (XdndFinished). Only then has the target
// read the dragged paths: Qt's drag ends as soon as the button is
// released, and the target asks this program for the data afterwards, so
// a caller that ended it at "copied" could leave the target with a drop
// that carries nothing. It stays until the caller ends it.
//   drag_source X Y PATH...
#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

// Watches the X events for the target's XdndFinished message.
class FinishedWatch : public QAbstractNativeEventFilter {
 public:
  explicit FinishedWatch(xcb_connection_t* connection) {
    constexpr const char* kName = "XdndFinished";
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(kName)), kName), nullptr);
    if (reply != nullptr) atom_ = reply->atom;
    std::free(reply);
  }
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || atom_ == XCB_NONE) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
        reinterpret_cast<const xcb_client_message_event_t*>(event)->type == atom_)
      Say("finished");
    return false;  // Qt ends its side of the drop as well
  }

 private:
  xcb_atom_t atom_ = XCB_NONE;
};

class Source : public QWidget {
 public:
  explicit Source(QList<QUrl> urls) : urls_(std::move(urls)) {
    setWindowTitle(QStringLiteral("drag source"));
    setFixedSize(80, 80);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setUrls(urls_);
    drag->setMimeData(mime);
    // The target under the pointer has said it takes the drop: only then
    // may the caller release the button.
    QObject::connect(drag, &QDrag::actionChanged, [](Qt::DropAction action) {
      if (action == Qt::CopyAction) Say("accepted");
    });
    Say(drag->exec(Qt::CopyAction) == Qt::CopyAction ? "copied" : "ignored");
  }

 private:
  QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 4) return 2;
  auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr) return 2;
  FinishedWatch watch(x11->connection());
  app.installNativeEventFilter(&watch);
  QList<QUrl> urls;
  for (int i = 3; i < argc; ++i) urls << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
  Source source(urls);
  source.move(std::atoi(argv[1]), std::atoi(argv[2]));
  source.show();
  return app.exec();
}
