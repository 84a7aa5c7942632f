#include "engine/codec/decode_warnings.h"

#include <FreeImage.h>

#include <cstring>
#include <initializer_list>

namespace tarnwick {
namespace {

// Per thread: batch workers decode side by side, and each asks about its
// own file.
thread_local bool tWarned = false;
thread_local bool tOutOfMemory = false;

}  // namespace

// FreeImage's reader passes each warning of the codec (and its error
// before a failed load) to the message handler, on the decoding thread.
// Only loads that succeed read the flag, so an error never counts. The
// handler is installed when FreeImage is loaded, so that asking about a
// file never loads it.
void NoteFreeImageMessage(int format, const char* message) {
  if (format == FIF_JPEG) tWarned = true;
  if (message == nullptr) return;
  for (const char* words : {"Insufficient memory", "allocation failed", "lack of memory"})
    if (std::strstr(message, words) != nullptr) tOutOfMemory = true;
}

void BeginFreeImageLoad() { tOutOfMemory = false; }

bool FreeImageOutOfMemory() { return tOutOfMemory; }

void BeginDecodeWarnings() { tWarned = false; }

void NoteDecodeWarning() { tWarned = true; }

bool DecodeWarned() { return tWarned; }

}  // namespace tarnwick
