/*
 * Prints the import and summary lines from the message table. A false result from PrintImported
 * ends a run with nothing imported, and its two failure lines are printed even when quiet.
 */
#include "cli/run_lines.h"

#include <string>

#include "core/messages.h"
#include "platform/console.h"

namespace tarnwick {

void PrintImporting(bool quiet) {
  if (!quiet) PrintLine(Lookup("General", "Importing"));
}

bool PrintImported(bool quiet, int32_t added) {
  if (!quiet) PrintLine(Format(Lookup("Msg", "Import complete"), std::to_string(added)));
  if (added > 0) return true;
  PrintLine(Lookup("Msg", "Conversion is not complete"));
  PrintLine(Lookup("Msg", "Empty input files"));
  return false;
}

void PrintSummary(bool quiet, bool complete, bool counted, int32_t converted, int32_t total) {
  if (!complete)
    PrintLine(Lookup("Msg", "Conversion is not complete"));
  else if (!quiet)
    PrintLine(Lookup("Msg", "Conversion complete"));
  // The M of the count is whatever total the caller passes; the one-file run passes the number of
  // files it added.
  if (counted && !quiet)
    PrintLine(Format(Lookup("Msg", "Files converted"), std::to_string(converted), std::to_string(total)));
}

}  // namespace tarnwick
