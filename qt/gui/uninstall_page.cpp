/*
 * Builds a fixed-size page with a ticked box and a Next button. Next opens the uninstall target
 * only while the box is ticked, then closes the page either way.
 */
#include "qt/gui/uninstall_page.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include "core/messages.h"
#include "net/targets.h"

namespace tarnwick::gui {

UninstallPage::UninstallPage() {
  setObjectName(QStringLiteral("uninstallPage"));
  setWindowTitle(QString::fromStdString(Lookup("Uninstall", "Title")));
  setFixedSize(300, 100);
  box_ = new QCheckBox(QString::fromStdString(Lookup("Uninstall", "Uninstall Text")), this);
  box_->setGeometry(30, 20, 250, 20);
  box_->setChecked(true);
  // The window's focus is the box's, so that Space toggles it.
  setFocusProxy(box_);
  next_ = new QPushButton(QString::fromStdString(Lookup("Uninstall", "Next")), this);
  next_->setGeometry(200, 60, 80, 25);
  connect(next_, &QPushButton::clicked, this, [this] {
    if (box_->isChecked()) OpenTarget(UninstallPageTarget());
    close();
  });
  // Centres the page on the primary screen by subtracting its own rect's centre; with no primary
  // screen it stays where Qt places it.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());
}

}  // namespace tarnwick::gui
