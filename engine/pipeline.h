// One input file to one output file: load, the image steps in their fixed
// order, naming and saving.
#pragma once

#include <string_view>

#include "core/settings.h"
#include "engine/run_context.h"

namespace tarnwick {

class LoadScratch;

// True when the output file was written. Reads the settings and the run
// context; writes back the source and output depth, the final size and the
// output path. A worker that converts many files passes its own scratch,
// which keeps the input and pixel buffers from file to file; without one,
// the call uses buffers of its own.
bool ConvertOne(const Settings& s, RunContext& run, LoadScratch* scratch = nullptr);

// The conversion start's part for the output extension: format id, depth
// (0 for automatic), save flags and the drawing layer when the run draws.
void PrepareOutput(const Settings& s, RunContext& run, std::string_view ext);

}  // namespace tarnwick
