// The about box (window 8): the banner, the product's title and notice
// lines, and the vendor's web and mail links.
#pragma once

class QPixmap;
class QWidget;

namespace tarnwick::gui {

// Opens the box modally over owner and returns when it closes (OK, Enter,
// Escape or the close box). The links open the vendor's web site and a
// mail to its support address and leave the box open.
void OpenAbout(QWidget* owner, const QPixmap& banner);

}  // namespace tarnwick::gui
