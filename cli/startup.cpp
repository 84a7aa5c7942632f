#include "cli/startup.h"

#include <cstdio>

#include "cli/console_run.h"
#include "cli/options.h"
#include "cli/signals.h"
#include "cli/window_face.h"
#include "core/formats.h"
#include "core/messages.h"
#include "core/product.h"
#include "core/settings.h"
#include "engine/run_context.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/install_layout.h"
#include "platform/instance_lock.h"
#include "platform/window_raise.h"

namespace tarnwick {
namespace {

// Two blanks, the option padded to 26 characters, the description from
// column 29.
std::string HelpRow(const std::string& option, const std::string& description) {
  std::string row = "  " + option;
  if (row.size() < 28) row.append(28 - row.size(), ' ');
  return row + description;
}

// A console copy names an input (or asks for the version or the help): it
// waits for a running copy to end rather than ending silently, which would
// lose its file and report success.
bool IsConsoleCopy(const std::vector<std::string>& params) {
  if (params.empty()) return false;
  const RunOptionDef* first = FindRunOption(OptionName(params.front()));
  if (first != nullptr && first->command) return first->consoleCopy;
  for (const std::string& param : params) {
    const std::string name = OptionName(param);
    const RunOptionDef* def = FindRunOption(name);
    if ((def != nullptr && !def->command && def->consoleCopy) || IsBatchInputOption(name)) return true;
  }
  return false;
}

bool AsksQuiet(const std::vector<std::string>& params) {
  for (const std::string& param : params)
    if (Names(RunOption::Quiet, OptionName(param))) return true;
  return false;
}

void PrintHelpRows(HelpSection section) {
  for (const RunOptionDef& def : RunOptions())
    if (def.section == section) PrintLine(HelpRow(def.helpNames, def.helpText));
}

std::string RandomInputFormat() {
  const auto& formats = InputFormats();
  return formats[static_cast<size_t>(RandomBetween(0, static_cast<int>(formats.size()) - 1))];
}

}  // namespace

void PrintHelp(const std::string& programName) {
  auto example = [&](const char* line) { PrintLine(Format(line, programName, RandomInputFormat())); };
  PrintLine(" ");
  PrintLine(Format("Usage: %s1% -i <filename> [options]", programName));
  PrintLine(" ");
  example("  %s1% -i example.%s2%");
  example("  %s1% -i c:\\tmp\\example.%s2%");
  example("  %s1% -i c:\\tmp\\example.%s2% -o d:\\converted");
  example("  %s1% -i c:\\tmp\\example.%s2% -o d:\\converted --jpg-quality=95");
  PrintLine(" ");
  PrintLine("Options:");
  PrintLine(" ");
  PrintHelpRows(HelpSection::Options);
  PrintLine(" ");
  PrintLine("Advanced options:");
  PrintLine(" ");
  PrintLine(HelpRow("--width=NUM", "Set output image width"));
  PrintLine(HelpRow("--height=NUM", "Set output image height"));
  PrintLine(HelpRow("--filename-mask=STR", "Define output filename format"));
  PrintLine(HelpRow("--flip-horizontal", "Flip output image horizontally"));
  PrintLine(HelpRow("--flip-vertical", "Flip output image vertically"));
  PrintLine(HelpRow("--brightness=NUM", "Set output image brightness, NUM = -100..100"));
  PrintLine(HelpRow("--contrast=NUM", "Set output image contrast, NUM = -100..100"));
  PrintLine(HelpRow("--gamma=NUM", "Set output image gamma, NUM = 0.01..9.99"));
  PrintLine(HelpRow("--invert", "Invert output image"));
  PrintLine(HelpRow("--greyscale", "Greyscale output image"));
  PrintHelpRows(HelpSection::Advanced);
  PrintLine(HelpRow("  ...", "Refer documentation for all available options"));
  PrintLine(" ");
  PrintLine("Other options:");
  PrintLine(" ");
  PrintHelpRows(HelpSection::Other);
}

void PrintVersion() { PrintLine(VersionText(kProgramVersion)); }

bool RunCommandLine(const std::vector<std::string>& params, const std::string& programName, int* exitCode) {
  if (params.empty()) return false;
  Settings& s = GlobalSettings();
  RunContext& run = GlobalRunContext();
  WorkingState& state = GlobalWorkingState();
  ResetWorkingState();
  Defaults(s, true, DesktopSize{}, NowDate());
  BuildCatalogue();

  const std::string title = TitleText(kProductName, kProgramVersion);
  const RunOptionDef* first = FindRunOption(OptionName(params.front()));
  if (first != nullptr && first->command) {
    switch (first->id) {
      case RunOption::Version:
        SetConsoleTitle(title);
        PrintVersion();
        break;
      case RunOption::Help:
        SetConsoleTitle(title);
        PrintHelp(programName);
        break;
      case RunOption::Uninstall:
        RunWindowFace(WindowFaceMode::Uninstall);
        break;
      case RunOption::Screenshot:
        // The configuration file is not read: the pictures show the defaults.
        run.runMode = "T";
        RunWindowFace(WindowFaceMode::Screenshot, params.size() > 1 ? OptionValue(params[1]) : std::string());
        break;
      default:
        break;
    }
    return true;
  }

  CommandLine cl;
  cl.params = params;
  ParseParameters(cl, s, run, state);
  return ReportOrRun(cl, s, run, state, exitCode);
}

int ProgramMain(int argc, char** argv) {
  IgnoreBrokenPipe();
  InstallEndingSignals();
  const std::string title = TitleText(kProductName, kProgramVersion);
  std::vector<std::string> params(argv + (argc > 0 ? 1 : 0), argv + argc);
  InstanceLock guard(title);
  // Without a usable lock file the program runs unguarded rather than not
  // at all. A second window ends at once.
  if (guard.state() == InstanceLock::State::Busy) {
    if (!IsConsoleCopy(params)) {
      // A second window face brings the open one to the front, then ends.
      if (params.empty()) RequestRaise(title);
      return 0;
    }
    const bool quiet = AsksQuiet(params);
    guard.WaitForTurn([&] {
      if (!quiet) PrintLine("Waiting for another copy of " + title + " to finish...");
    });
  }

  std::string programName = argc > 0 ? argv[0] : kCodeName;
  const size_t slash = programName.rfind('/');
  if (slash != std::string::npos) programName.erase(0, slash + 1);

  int exitCode = 0;
  if (RunCommandLine(params, programName, &exitCode)) return exitCode;
  RunWindowFace(WindowFaceMode::MainWindow);
  return 0;
}

}  // namespace tarnwick
