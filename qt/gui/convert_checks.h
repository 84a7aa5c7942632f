// The window face's Convert command (StartConversion): it reads the form,
// checks the form and the settings in their fixed order, fills the run
// context and runs the progress dialog.
#pragma once

namespace tarnwick::gui {

class MainWindow;

// StartConversion: reads the form, checks it and the settings (each failed
// check gives its status text and warning), fills the run context and runs
// the progress dialog. Returns when the dialog has closed or a check failed.
void RunConversion(MainWindow* window);

}  // namespace tarnwick::gui
