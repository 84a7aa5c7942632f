// The window face's Convert command (StartConversion): it reads the form,
// checks the form and the settings in their fixed order, fills the run
// context and runs the progress dialog.
#pragma once

#include <QString>
#include <functional>

#include "core/settings.h"
#include "engine/run_context.h"

namespace tarnwick::gui {

class MainWindow;

// The checks of the Convert command in their order (inputs, output folder,
// resize sizes, watermark font and picture); false after the first that
// fails, with its status text (through setStatus) and warning shown.
// run.outputFolder ends with "/" afterwards. fontLoaded tells whether the
// watermark font was loaded, to be released after the run.
bool CheckConversion(const std::function<void(const QString&)>& setStatus, bool haveInputs, Settings& s,
                     RunContext& run, bool& fontLoaded);

// StartConversion: reads the form, checks it and the settings (each failed
// check gives its status text and warning), fills the run context and runs
// the progress dialog. Returns when the dialog has closed or a check failed.
void RunConversion(MainWindow* window);

}  // namespace tarnwick::gui
