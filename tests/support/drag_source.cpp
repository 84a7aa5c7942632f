// A drag source for the window tests: a small window titled "drag source"
// at the given place; a press of the mouse button on it starts a drag of
// the given paths (as file URLs), which the X server carries (XDND) to
// the window under the pointer when the button is released. Prints
// "accepted" when a target under the pointer takes the drag, then the
// drop's outcome ("copied" or "ignored") and stays: the target may ask for
// the dragged data after the drop, so the caller ends it.
//   drag_source X Y PATH...
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class Source : public QWidget {
 public:
  explicit Source(QList<QUrl> urls) : urls_(std::move(urls)) {
    setWindowTitle(QStringLiteral("drag source"));
    setFixedSize(80, 80);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls(urls_);
    drag->setMimeData(data);
    // The target under the pointer has said it takes the drop: only then
    // may the caller release the button.
    QObject::connect(drag, &QDrag::actionChanged, [](Qt::DropAction action) {
      if (action == Qt::CopyAction) std::printf("accepted\n");
      std::fflush(stdout);
    });
    const Qt::DropAction done = drag->exec(Qt::CopyAction);
    std::printf("%s\n", done == Qt::CopyAction ? "copied" : "ignored");
    std::fflush(stdout);
  }

 private:
  QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 4) return 2;
  QList<QUrl> urls;
  for (int i = 3; i < argc; ++i) urls << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
  Source source(urls);
  source.move(std::atoi(argv[1]), std::atoi(argv[2]));
  source.show();
  return app.exec();
}
