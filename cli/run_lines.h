// The console lines that open and close a conversion, the same for a
// one-file run and a batch: the import and the summary.
#pragma once

#include <cstdint>

namespace tarnwick {

// "Importing..." (not when quiet).
void PrintImporting(bool quiet);

// "Import complete, new files added: N" (not when quiet); with no file, the
// two lines of an empty import, which are printed even when quiet. False
// when nothing was imported: the run ends there.
bool PrintImported(bool quiet, int32_t added);

// "Conversion complete" (not when quiet) when complete, else "Conversion is
// not complete"; then, when counted and not quiet, "Files converted: N of M".
void PrintSummary(bool quiet, bool complete, bool counted, int32_t converted, int32_t total);

}  // namespace tarnwick
