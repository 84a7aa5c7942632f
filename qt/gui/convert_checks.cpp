/*
 * Reads the main form into the shared input set and run context, checks it against the settings in
 * a fixed order, and runs the progress dialog over the inputs. RunConversion fills the global
 * state first, then asks CheckConversion, which stops at the first failing check with a status
 * text and a warning box. A watermark font loaded while checking is released after a failed check
 * and again after the run, so it is held only while the dialog works.
 */
#include "qt/gui/convert_checks.h"

#include <QComboBox>
#include <QLineEdit>

#include "core/formats.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/text.h"
#include "engine/input_set.h"
#include "engine/ops/drawing.h"
#include "engine/run/pipeline.h"
#include "engine/run_context.h"
#include "platform/files.h"
#include "qt/gui/main_window.h"
#include "qt/gui/progress_dialog.h"

namespace tarnwick::gui {
namespace {

QString Text(const char* group, const char* key) { return QString::fromStdString(Lookup(group, key)); }

}  // namespace

bool CheckConversion(const std::function<void(const QString&)>& setStatus, bool haveInputs, Settings& s,
                     RunContext& run, bool& fontLoaded) {
  const QString stopped = Text("Msg", "Conversion is not complete");
  // Returning false lets each check end the function in one line; the watermark checks pass
  // showStatus false and keep the status text as it was.
  auto fail = [&](const std::string& message, bool showStatus = true) {
    if (showStatus) setStatus(stopped);
    WarningBox(message);
    return false;
  };
  if (!haveInputs) return fail(Lookup("Msg", "Empty input files"));
  if (run.outputFolder.empty()) return fail(Lookup("Msg", "Empty output folder"));
  // The folder is normalized before the existence test, e.g. "out" becomes "out/"; the caller's
  // run.outputFolder keeps the slash even when a later check fails.
  if (!EndsWith(run.outputFolder, "/")) run.outputFolder += '/';
  if (!IsFolder(run.outputFolder)) return fail(Format(Lookup("Msg", "Invalid output folder"), run.outputFolder));
  if (s.doImageResize == 1 && s.imageWidth == 0) return fail(Lookup("Msg", "Invalid width"));
  if (s.doImageResize == 1 && s.imageHeight == 0) return fail(Lookup("Msg", "Invalid height"));
  if (s.doWatermark == 1) {
    PrepareDrawing(s, run);
    // fontLoaded is written before the failure return, so the caller knows whether a font needs
    // releasing.
    fontLoaded = LoadWatermarkFont(s, run);
    if (!fontLoaded) return fail(Format(Lookup("Msg", "Invalid watermark font"), s.font), false);
  }
  if (s.doWatermark == 2 && s.image.empty()) return fail(Lookup("Msg", "Empty watermark image"), false);
  if (s.doWatermark == 2 && FileSize(s.image) <= 0)
    return fail(Format(Lookup("Msg", "Invalid watermark image"), s.image), false);
  return true;
}

void RunConversion(MainWindow* window) {
  Settings& s = GlobalSettings();
  RunContext& run = GlobalRunContext();
  const std::string input = TrimBlanks(window->inputField()->text().toStdString());
  run.inputPath = input;
  InputSet& inputs = GlobalInputSet();
  inputs.clear();
  // The form's fields stay as they are: no hook, no output folder taken.
  if (IsUsableInput(input)) inputs[input] = InputEntry{1, {}};
  run.outputFolder = TrimBlanks(window->outFolderBox()->currentText().toStdString());
  const int formatEntry = window->formatBox()->currentData().toInt();
  const auto& formats = OutputFormats();
  run.outputExtension =
      formatEntry >= 0 && static_cast<size_t>(formatEntry) < formats.size() ? formats[formatEntry] : std::string();
  window->SetStatus(Text("General", "Preparing"));

  bool fontLoaded = false;
  const auto status = [window](const QString& text) { window->SetStatus(text); };
  if (!CheckConversion(status, !inputs.empty(), s, run, fontLoaded)) {
    if (fontLoaded && run.drawing != nullptr) run.drawing->ReleaseFont();
    return;
  }
  PrepareOutput(s, run, run.outputExtension);
  // The folder box is refilled only when AddRecentOutFolder returns 1.
  if (AddRecentOutFolder(s, run.outputFolder) == 1) window->RefreshOutFolderBox();
  window->SetStatus(Text("General", "Converting"));

  {
    // The block ends the dialog before the font is released below.
    ProgressDialog dialog(window, static_cast<int>(inputs.size()));
    dialog.Run();
  }
  if (fontLoaded && run.drawing != nullptr) run.drawing->ReleaseFont();
}

}  // namespace tarnwick::gui
