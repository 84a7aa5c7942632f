// Converting one file without ever holding the whole image: the decoder
// gives rows, the steps that work on rows (the resize while decoding,
// flips, the colour adjustment, greyscale, threshold, a solid frame, the
// output depth) run on each, and each row goes straight to its place in the
// Targa file. The bytes are those the whole-bitmap path writes. Rotations,
// watermarks, palettes of chosen colours and files that are turned by
// their Exif orientation or that the direct decoder does not cover are
// left to the whole-bitmap path. A file coded in several scans (progressive)
// is read whole and streamed, once the codec's coefficients fit the memory
// budget.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/settings.h"
#include "engine/run/pipeline.h"
#include "engine/run_context.h"

namespace tarnwick {

class AtomicFile;

enum class Streamed {
  kNotTaken,   // nothing was done: the whole-bitmap path converts the file
  kConverted,  // the output file was written
  kFailed,     // the file failed, for reason
};

// One streamed conversion in two halves, so that a batch can name and
// write it in its turn. Prepare reads the file's headers and plans the
// rows: false (run untouched) when the file or the settings need the
// whole-bitmap path; true after setting in run what the naming reads (the
// source and output depth, the final size). Write names the output and
// writes it.
class StreamedConversion {
 public:
  StreamedConversion();
  ~StreamedConversion();
  StreamedConversion(const StreamedConversion&) = delete;
  StreamedConversion& operator=(const StreamedConversion&) = delete;
  bool Prepare(const Settings& s, RunContext& run);
  bool Write(const Settings& s, RunContext& run, FailReason& reason);

  // A batch's other way, for a file whose name only its turn decides:
  // WriteAhead writes the rows before the turn into a temporary file for
  // target, a name in the folder the output will lie in, and keeps no
  // more than that file. False, with nothing done, when no temporary file
  // can be made there: then Write in the turn. After a failed decode the
  // run context is as after a failed load, and DecodeFailed says so.
  bool WriteAhead(RunContext& run, const std::string& target);
  bool DecodeFailed() const { return aheadReason_ == FailReason::NotJpeg; }
  // In the turn: commits the file written ahead as path, or tells why the
  // write or the commit failed. False with reason None when path lies in
  // another folder than the file: then the rows go again, in the turn.
  bool CommitAhead(const std::string& path, FailReason& reason);

  struct State;

 private:
  std::unique_ptr<State> state_;
  std::unique_ptr<AtomicFile> ahead_;
  FailReason aheadReason_ = FailReason::None;
};

// Streams the conversion when the file and the settings allow it. As a
// streamed conversion never holds the image, only the format limits its
// size: 65500 pixels a side in a JPEG, 65535 in a Targa file.
Streamed ConvertStreamed(const Settings& s, RunContext& run, FailReason& reason);

// FreeImage's arithmetic for one pixel, as its conversions do it: the grey
// level (ITU-R BT.709 weights in single precision, rounded half up) and
// the 5-5-5 pixel.
inline uint8_t GreyLevel(uint8_t blue, uint8_t green, uint8_t red) {
  return static_cast<uint8_t>(0.2126F * red + 0.7152F * green + 0.0722F * blue + 0.5F);
}
inline uint16_t Pixel555(unsigned blue, unsigned green, unsigned red) {
  return static_cast<uint16_t>((blue >> 3) | (green >> 3) << 5 | (red >> 3) << 10);
}
// One channel of an overlay pixel laid over the picture by its alpha, as
// FreeImage_Composite lays it: the overlay where it is opaque, the picture
// where it is clear, else the two weighted by alpha and 255 - alpha, summed
// and divided by 256.
inline uint8_t Blend(uint8_t over, uint8_t alpha, uint8_t under) {
  if (alpha == 0) return under;
  if (alpha == 255) return over;
  return static_cast<uint8_t>((alpha * over + (255 - alpha) * under) >> 8);
}

// For tests: off sends every file down the whole-bitmap path. The count
// tells how many conversions the streamed path took on.
void UseStreamedPath(bool on);
uint64_t StreamedConversions();

}  // namespace tarnwick
