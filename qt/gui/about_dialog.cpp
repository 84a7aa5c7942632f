/*
 * Builds the about box as a fixed 360 by 240 dialog whose children are placed by hand: a banner
 * strip, a sunken frame, centred title and notice lines, two labelled links and an OK button.
 * LinkLabel turns a plain label into a clickable link that runs a stored action, here opening the
 * web site or a mail to the support address. The dialog lives on the stack and is handed to
 * RunSmallDialog, so every child parented to it is deleted when OpenAbout returns.
 */
#include "qt/gui/about_dialog.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <functional>
#include <string>

#include "core/messages.h"
#include "core/product.h"
#include "net/targets.h"
#include "qt/gui/small_dialog.h"

namespace tarnwick::gui {
namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

// A blue text with a hand cursor that runs its action when clicked.
class LinkLabel : public QLabel {
 public:
  // The palette's WindowText colour is the one QLabel draws its text with, so the link shows blue
  // without rich text.
  LinkLabel(const QString& text, std::function<void()> action, QWidget* parent)
      : QLabel(text, parent), action_(std::move(action)) {
    QPalette blue = palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    setPalette(blue);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The action runs only when the left button is released inside the label, so pressing and
    // dragging off it does nothing; the base class still gets the event.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) action_();
    QLabel::mouseReleaseEvent(event);
  }

 private:
  std::function<void()> action_;
};

QLabel* AddLabel(QDialog& dialog, const char* name, const QString& text, const QRect& place,
                 Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
  // Parented to the dialog, the label is deleted with it; the caller may keep the pointer only
  // while the dialog lives.
  auto* label = new QLabel(text, &dialog);
  label->setObjectName(QLatin1String(name));
  label->setGeometry(place);
  label->setAlignment(alignment);
  return label;
}

}  // namespace

void OpenAbout(QWidget* owner, const QPixmap& banner) {
  QDialog dialog(owner);
  dialog.setObjectName(QStringLiteral("about"));
  dialog.setWindowTitle(Text(Lookup("About", "Title")));
  // The fixed size matches the hand-set geometries below: the banner takes 0 to 40, the frame 40
  // to 190, and the button 200 to 225.
  dialog.setFixedSize(360, 240);

  QLabel* picture = AddLabel(dialog, "banner", QString(), QRect(0, 0, 360, 40));
  picture->setPixmap(banner);
  // Made before the lines that lie over it, so that they stay on top.
  auto* frame = new QFrame(&dialog);
  frame->setObjectName(QStringLiteral("frame"));
  frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  frame->setLineWidth(1);
  frame->setGeometry(0, 40, 360, 150);

  // The title and notice lines span 320 pixels with a 20 pixel margin on each side, centred.
  AddLabel(dialog, "titleLine", Text(TitleText(kProductName, kProgramVersion)), QRect(20, 50, 320, 20),
           Qt::AlignCenter);
  AddLabel(dialog, "noticeLine", Text(kNoticeLine), QRect(20, 70, 320, 20), Qt::AlignCenter);
  // The field names sit at x 80 and the links beside them at x 140, one 20 pixel row apart.
  AddLabel(dialog, "webLabel", Text(Lookup("About", "Website")), QRect(80, 100, 60, 20));
  AddLabel(dialog, "mailLabel", Text(Lookup("About", "Email")), QRect(80, 120, 50, 20));

  // The lambda captures nothing, so it stays valid however long the label keeps it.
  auto* web = new LinkLabel(
      Text(kWebSite), [] { OpenTarget(WebSiteTarget()); }, &dialog);
  web->setObjectName(QStringLiteral("webLink"));
  web->setGeometry(140, 100, 215, 20);
  auto* mail = new LinkLabel(
      Text(kSupportMail), [] { OpenTarget(SupportMailTarget()); }, &dialog);
  mail->setObjectName(QStringLiteral("mailLink"));
  mail->setGeometry(140, 120, 215, 20);

  // Enter reaches the default button and Escape rejects: both close.
  auto* ok = new QPushButton(Text(Lookup("Dialog", "OK")), &dialog);
  ok->setObjectName(QStringLiteral("ok"));
  ok->setGeometry(140, 200, 80, 25);
  // As default button OK takes Enter; its clicked signal accepts the dialog.
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  // Focus starts on OK, so Enter closes the box at once.
  ok->setFocus();

  RunSmallDialog(dialog, owner);
}

}  // namespace tarnwick::gui
