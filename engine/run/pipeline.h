// One input file to one output file: load, the image steps in their fixed
// order, naming and saving.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/settings.h"
#include "engine/run_context.h"

// The bitmap is only passed through here: the console and the window,
// which include this header, never see FreeImage's header.
struct FIBITMAP;

namespace tarnwick {

class LoadScratch;

// True when the output file was written. Reads the settings and the run
// context; writes back the source and output depth, the final size and the
// output path. A worker that converts many files passes its own scratch,
// which keeps the input and pixel buffers from file to file; without one,
// the call uses buffers of its own.
bool ConvertOne(const Settings& s, RunContext& run, LoadScratch* scratch = nullptr);

// Why a file was not converted: few causes, each with a stable text.
enum class FailReason : uint8_t {
  None,
  NotJpeg,        // "not a JPEG or damaged"
  TooLarge,       // "too large"
  Unreadable,     // "cannot be read"
  StepFailed,     // "cannot be converted": a step ran out of memory
  LeavesFolder,   // "name leaves the output folder"
  NoFileName,     // "output name has no file name": the mask ends with "/"
  ReplacesInput,  // "output would replace its input"
  OutputFolder,   // "output folder cannot be written"
  DiskFull,       // "disk full"
  NameWritten,    // "output name already written by this run"
  NameTaken,      // "output name taken by another run"
  NoDrawing,      // "drawing module missing": a frame or watermark without the Qt module
};
const char* ReasonText(FailReason reason);

// ConvertOne, telling why a file failed. Writes what ConvertOne writes.
bool ConvertOne(const Settings& s, RunContext& run, FailReason& reason, LoadScratch* scratch = nullptr);

// ConvertOne in two halves, so that a batch can decode ahead and still name
// and save in input order. LoadAndRunSteps loads the input and runs every
// step: false when the input could not be loaded (nothing is named then);
// otherwise dib is the finished image, or null when a step failed. The
// caller owns dib.
// With scratch, the image may live in its memory: use the scratch again
// only once dib is released.
bool LoadAndRunSteps(const Settings& s, RunContext& run, FIBITMAP*& dib, FailReason& reason,
                     LoadScratch* scratch = nullptr);
// Names the output (run.outputPath) and saves dib there; dib may be null.
// Takes no ownership. A dry run makes every check but writes nothing.
bool NameAndSave(const Settings& s, RunContext& run, FIBITMAP* dib, FailReason& reason, bool dryRun = false);

// Names the output (run.outputPath) and checks the name: false, with the
// reason, when it leads out of the output folder or names the input.
bool NameOutput(const Settings& s, RunContext& run, FailReason& reason);
// Why the output file could not be written, from a file error (errno of
// LastFileError).
FailReason SaveFailure(int error);

// The conversion start's part for the output extension: format id, depth
// (0 for automatic), save flags and the drawing layer when the run draws.
void PrepareOutput(const Settings& s, RunContext& run, std::string_view ext);

}  // namespace tarnwick
