// What the small dialogs of the window face (the about box, the converter
// search) share: they open modally over the window that owns them, centred
// on it, and hand the focus back to it when they close.
#pragma once

class QDialog;
class QWidget;

namespace tarnwick::gui {

// Centres dialog on owner's window, runs it modally (the owner takes no
// input meanwhile) and, once it has closed, activates the owner and gives
// it the focus. Returns the dialog's result. owner may be null.
int RunSmallDialog(QDialog& dialog, QWidget* owner);

}  // namespace tarnwick::gui
