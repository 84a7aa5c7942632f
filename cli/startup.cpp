#include "cli/startup.h"

#include <cstdio>
#include <optional>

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

// Which guard a start takes, decided before the parameters are parsed.
enum class Start {
  Command,     // -v, -h: takes no guard and never waits
  WindowOnce,  // -U, -T: a window of their own while no window is open
  Conversion,  // names an input: waits for other conversions
  Window,      // the main window: one at a time
};

Start StartOf(const std::vector<std::string>& params) {
  if (params.empty()) return Start::Window;
  const RunOptionDef* first = FindRunOption(OptionName(params.front()));
  if (first != nullptr && first->command)
    return first->id == RunOption::Version || first->id == RunOption::Help ? Start::Command : Start::WindowOnce;
  for (const std::string& param : params) {
    const std::string name = OptionName(param);
    const RunOptionDef* def = FindRunOption(name);
    if ((def != nullptr && !def->command && def->consoleCopy) || IsBatchInputOption(name)) return Start::Conversion;
  }
  return Start::Window;
}

bool AsksQuiet(const std::vector<std::string>& params) {
  for (const std::string& param : params) {
    const std::string name = OptionName(param);
    if (Names(RunOption::Quiet, name)) return true;
    // A report on standard output: no other line may go there.
    if (name == "--REPORT" && OptionValue(param) == "-") return true;
  }
  return false;
}

// The shares of one batch are meant to run side by side, on one machine
// too: a run given its share does not wait for other copies.
bool NamesShard(const std::vector<std::string>& params) {
  for (const std::string& param : params)
    if (OptionName(param) == "--SHARD") return true;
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
  // The message catalogue is built by its first lookup: a quiet one-file
  // run never looks a text up.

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
  // Without a usable lock file the program runs unguarded rather than not
  // at all. A console conversion that finds another running waits for it,
  // rather than ending silently, which would lose its file and report
  // success. The faces never wait for each other.
  const Start start = StartOf(params);
  std::optional<InstanceLock> guard;
  if (start == Start::Conversion && !NamesShard(params)) {
    guard.emplace(ConsoleGuardName(title));
    if (guard->state() == InstanceLock::State::Busy) {
      const bool quiet = AsksQuiet(params);
      guard->WaitForTurn([&] {
        if (!quiet) PrintLine("Waiting for another copy of " + title + " to finish...");
      });
    }
  } else if (start == Start::WindowOnce) {
    guard.emplace(WindowGuardName(title));
    if (guard->state() == InstanceLock::State::Busy) return 0;
  }

  std::string programName = argc > 0 ? argv[0] : kCodeName;
  const size_t slash = programName.rfind('/');
  if (slash != std::string::npos) programName.erase(0, slash + 1);

  int exitCode = 0;
  if (RunCommandLine(params, programName, &exitCode)) return exitCode;
  // One window at a time: a second start brings the open one to the front
  // and ends.
  if (start != Start::WindowOnce) guard.emplace(WindowGuardName(title));
  if (guard->state() == InstanceLock::State::Busy) {
    RequestRaise(title);
    return 0;
  }
  RunWindowFace(WindowFaceMode::MainWindow);
  return 0;
}

}  // namespace tarnwick
