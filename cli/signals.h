// How the console face meets the signals that end a process: no hidden
// temporary file is left behind, and a batch stops between files.
#pragma once

namespace tarnwick {

// A closed output pipe (`tarnwick ... | head -n 1`) must not end the run:
// the lines that cannot be written are dropped instead.
void IgnoreBrokenPipe();

// SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the temporary file of a save
// in progress, then end the process as the signal itself would.
void InstallEndingSignals();

// A batch: the first SIGINT, SIGTERM or SIGHUP asks for a stop (no new file
// begins); a second one, or SIGQUIT, ends at once as above.
void InstallBatchSignals();

// True once a batch was asked to stop by a signal.
bool StopRequested();

}  // namespace tarnwick
