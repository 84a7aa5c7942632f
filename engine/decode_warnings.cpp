#include "engine/decode_warnings.h"

#include <FreeImage.h>

#include <mutex>

namespace tarnwick {
namespace {

// Per thread: batch workers decode side by side, and each asks about its
// own file.
thread_local bool tWarned = false;

// FreeImage's reader passes each warning of the codec (and its error
// before a failed load) to the message handler, on the decoding thread.
// Only loads that succeed read the flag, so an error never counts.
void OnFreeImageMessage(FREE_IMAGE_FORMAT format, const char*) {
  if (format == FIF_JPEG) tWarned = true;
}

}  // namespace

void BeginDecodeWarnings() {
  static std::once_flag installed;
  std::call_once(installed, [] { FreeImage_SetOutputMessage(OnFreeImageMessage); });
  tWarned = false;
}

void NoteDecodeWarning() { tWarned = true; }

bool DecodeWarned() { return tWarned; }

}  // namespace tarnwick
