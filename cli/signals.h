// How the console face meets the signals that end a process: no hidden
// temporary file is left behind, and a batch stops between files.
#pragma once

namespace tarnwick {

// A closed output pipe (`tarnwick ... | head -n 1`) must not end the run:
// the lines that cannot be written are dropped instead.
void IgnoreBrokenPipe();

// SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the temporary file of a save
// in progress, then end the process as the signal itself would. A signal
// that the process was started with ignored (`nohup`, `trap '' INT`)
// stays ignored, here and in a batch.
void InstallEndingSignals();

// A batch: the first SIGINT, SIGTERM or SIGHUP asks for a stop (no new file
// begins); a second one, or SIGQUIT, ends at once as above.
void InstallBatchSignals();

// True once a batch was asked to stop by a signal.
bool StopRequested();

// After a batch stopped on a signal and printed its summary: removes what
// is temporary and ends the process by that same signal, so that the shell
// sees it (status 130 for SIGINT, 143 for SIGTERM) and a loop around the
// command stops too. Returns only when no signal asked for a stop.
void EndByStopSignal();

}  // namespace tarnwick
