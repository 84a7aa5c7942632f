// Whether the JPEG codec warned while this thread decoded its last file:
// data cut short or corrupt, which the codec completes with grey and goes
// on. Such a file converts, but a batch says it was damaged.
#pragma once

namespace tarnwick {

// Forgets the warnings of the file before; call before a load.
void BeginDecodeWarnings();
// A warning of the codec on this thread (the direct decoder's, or
// FreeImage's reader's message).
void NoteDecodeWarning();

// FreeImage's reader tells why it failed only through its messages: the
// codec's "Insufficient memory" or its own failed bitmap allocation. Call
// BeginFreeImageLoad before a load; FreeImageOutOfMemory then says whether
// it ran out of memory on this thread.
void BeginFreeImageLoad();
bool FreeImageOutOfMemory();

// FreeImage's message handler (installed when FreeImage is loaded).
void NoteFreeImageMessage(int format, const char* message);
// True when the codec warned since BeginDecodeWarnings on this thread.
bool DecodeWarned();

}  // namespace tarnwick
