#include "engine/decode_warnings.h"

#include <FreeImage.h>

namespace tarnwick {
namespace {

// Per thread: batch workers decode side by side, and each asks about its
// own file.
thread_local bool tWarned = false;

}  // namespace

// FreeImage's reader passes each warning of the codec (and its error
// before a failed load) to the message handler, on the decoding thread.
// Only loads that succeed read the flag, so an error never counts. The
// handler is installed when FreeImage is loaded, so that asking about a
// file never loads it.
void NoteFreeImageMessage(int format, const char*) {
  if (format == FIF_JPEG) tWarned = true;
}

void BeginDecodeWarnings() { tWarned = false; }

void NoteDecodeWarning() { tWarned = true; }

bool DecodeWarned() { return tWarned; }

}  // namespace tarnwick
