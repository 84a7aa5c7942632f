#include "engine/run/streamed.h"

#include <FreeImage.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/codec/image_io.h"
#include "engine/codec/jpeg_decoder.h"
#include "engine/codec/load_scratch.h"
#include "engine/codec/memory_budget.h"
#include "engine/codec/targa_writer.h"
#include "engine/ops/rescale.h"
#include "engine/ops/steps/frame.h"
#include "engine/ops/steps/step.h"
#include "engine/run/worker.h"
#include "platform/files.h"
#include "platform/scratch_file.h"

namespace tarnwick {
namespace {

std::atomic<bool> gStreamedPath{true};
std::atomic<uint64_t> gStreamedCount{0};

// The headers up to the first scan are read in blocks of this size, to at
// most kMaxHead bytes (metadata segments are 64 KiB at most each).
constexpr size_t kHeadBlock = size_t{64} << 10;
constexpr size_t kMaxHead = size_t{16} << 20;
// What happens to every row, worked out once from the settings and the
// file's header, following the whole-bitmap steps.
struct Plan {
  unsigned width = 0, height = 0, channels = 0;  // as decoded
  bool rescale = false;
  unsigned outWidth = 0, outHeight = 0;
  FREE_IMAGE_FILTER filter = FILTER_BOX;
  bool flipHorizontal = false, flipVertical = false;
  bool adjust = false;
  uint8_t curve[256] = {};
  bool greyscale = false, threshold = false;
  uint8_t level = 0;
  // A frame turns every row into colour and lays its overlay over the
  // outer pixels.
  bool framed = false;
  std::vector<FrameOverlay> frame;
  unsigned depth = 0;  // written
  bool rle = false;
  bool keepsThumbnail = false;  // the steps leave the loader's thumbnail on the bitmap
};

// Whether the settings alone leave rows possible: a Targa file, no turn,
// no watermark, and a frame only where the drawing layer is at hand (the
// whole-bitmap path fails the file without it). Decided before the file is
// opened, so that a batch of turned photos reads no header twice.
bool SettingsWorkOnRows(const Settings& s, const RunContext& run) {
  if (run.outputFormatId != FIF_TARGA) return false;
  if (s.doImageRotation != 0 && s.imageRotation > 0 && s.imageRotation < 360) return false;
  if (s.doFrame == 1 && run.drawing == nullptr) return false;
  return s.doWatermark == 0;
}

// The rest of the plan, from the file's own size and components.
bool MakePlan(const Settings& s, const RunContext& run, const JpegRowReader& reader, Plan& p) {
  p.width = reader.Width();
  p.height = reader.Height();
  p.channels = reader.Components();
  int newWidth = 0, newHeight = 0;
  switch (PlanResize(s, static_cast<int>(p.width), static_cast<int>(p.height), &newWidth, &newHeight)) {
    case ResizePlan::kKeep:
      p.outWidth = p.width;
      p.outHeight = p.height;
      break;
    case ResizePlan::kRescale:
      // Only a narrower target is filtered while the rows come.
      if (static_cast<unsigned>(newWidth) >= p.width) return false;
      p.rescale = true;
      p.outWidth = static_cast<unsigned>(newWidth);
      p.outHeight = static_cast<unsigned>(newHeight);
      p.filter = ResizeFilter(s.imageResizeAlgorithm);
      break;
    case ResizePlan::kFail:
      return false;
  }
  p.flipHorizontal = s.doImageFlipHorizontal == 1;
  p.flipVertical = s.doImageFlipVertical == 1;
  if (s.doImageColorCorrection != 0) {
    p.adjust = true;
    FreeImage_GetAdjustColorsLookupTable(p.curve, s.imageBrightness, s.imageContrast, static_cast<double>(s.imageGamma),
                                         s.imageInvert != 0 ? TRUE : FALSE);
  }
  p.greyscale = s.doImageGreyscale != 0;
  p.threshold = s.doImageThreshold != 0;
  p.level = static_cast<uint8_t>(s.imageThreshold);
  const int sourceDepth = static_cast<int>(8 * p.channels);
  const int depth = run.autoDepth ? ChooseDepth(run.outputExtension, sourceDepth) : run.outputDepth;
  // The depth the steps leave: 1 after a threshold, 8 after greyscale, 24
  // after a frame.
  p.framed = s.doFrame != 0;
  const int reached = p.framed ? 24 : p.threshold ? 1 : p.greyscale ? 8 : sourceDepth;
  // An 8-bit output is the grey bitmap as it stands; any conversion to 8
  // bits chooses a palette, which needs the whole image.
  if (depth != 16 && depth != 24 && depth != 32 && !(depth == 8 && reached == 8)) return false;
  p.depth = static_cast<unsigned>(depth);
  p.rle = (run.saveFlags & TARGA_SAVE_RLE) != 0;
  // The conversions that keep a thumbnail copy the bitmap whole: none at
  // all, or greyscale of a grey image.
  p.keepsThumbnail = !p.rescale && !p.threshold && depth == sourceDepth && (sourceDepth == 8 || !p.greyscale);
  return true;
}

// Runs the per-row steps on each row and hands it to the writer.
class RowSteps final : public RowSink {
 public:
  RowSteps(const Plan& plan, TargaRowWriter& writer) : p_(plan), writer_(writer) {}
  bool Ready() {
    const size_t width = p_.outWidth;
    work_.reset(new (std::nothrow) uint8_t[width * 3]);
    out_.reset(new (std::nothrow) uint8_t[width * 4]);
    return work_ != nullptr && out_ != nullptr;
  }

  // True when every row goes to the file as decoded.
  bool Unchanged() const { return StepsLeaveRows() && p_.depth == 8 * p_.channels; }

  bool Row(const uint8_t* row) override {
    const unsigned width = p_.outWidth;
    unsigned channels = p_.channels;
    // The row's place in the image the frame is drawn on: the rows come top
    // first, and a flip down has turned the image over.
    const unsigned y = p_.flipVertical ? p_.outHeight - 1 - rowsSeen_ : rowsSeen_;
    ++rowsSeen_;
    // Rows that no step changes go as they came.
    if (StepsLeaveRows()) return Written(writer_.Row(ToDepth(row, channels)));
    uint8_t* work = work_.get();
    if (p_.flipHorizontal) {
      for (unsigned x = 0; x < width; ++x)
        std::memcpy(work + static_cast<size_t>(x) * channels, row + static_cast<size_t>(width - 1 - x) * channels,
                    channels);
    } else {
      std::memcpy(work, row, static_cast<size_t>(width) * channels);
    }
    if (p_.adjust)
      for (size_t i = 0; i < static_cast<size_t>(width) * channels; ++i) work[i] = p_.curve[work[i]];
    if ((p_.greyscale || p_.threshold) && channels == 3) {
      for (unsigned x = 0; x < width; ++x) work[x] = GreyLevel(work[3 * x], work[3 * x + 1], work[3 * x + 2]);
      channels = 1;
    }
    // A black-and-white image is written through its palette: black and white.
    if (p_.threshold)
      for (unsigned x = 0; x < width; ++x) work[x] = work[x] >= p_.level ? 255 : 0;
    if (p_.framed) {
      // The frame works on colour: a grey level becomes three equal ones,
      // from the last pixel back so that the row widens in place.
      if (channels == 1)
        for (unsigned x = width; x-- > 0;) work[3 * x] = work[3 * x + 1] = work[3 * x + 2] = work[x];
      channels = 3;
      for (const FrameOverlay& part : p_.frame) {
        const Canvas& canvas = *part.canvas;
        if (y < static_cast<unsigned>(part.y) ||
            y - static_cast<unsigned>(part.y) >= static_cast<unsigned>(canvas.Height()))
          continue;
        const uint8_t* over = canvas.Row(static_cast<int>(y) - part.y);
        uint8_t* under = work + static_cast<size_t>(part.x) * 3;
        for (int x = 0; x < canvas.Width(); ++x, over += 4, under += 3) {
          under[0] = Blend(over[0], over[3], under[0]);
          under[1] = Blend(over[1], over[3], under[1]);
          under[2] = Blend(over[2], over[3], under[2]);
        }
      }
    }
    return Written(writer_.Row(ToDepth(work, channels)));
  }

  // The file error of a refused row, which may have come on the
  // rescaler's thread; 0 when none.
  int Error() const { return error_.load(); }

 private:
  bool Written(bool ok) {
    if (!ok && error_.load() == 0) error_.store(LastFileError());
    return ok;
  }

  const uint8_t* ToDepth(const uint8_t* work, unsigned channels) {
    const unsigned width = p_.outWidth;
    if (p_.depth == 8 * channels) return work;
    uint8_t* out = out_.get();
    for (unsigned x = 0; x < width; ++x) {
      const uint8_t* in = work + static_cast<size_t>(x) * channels;
      const uint8_t b = in[0], g = channels == 3 ? in[1] : in[0], r = channels == 3 ? in[2] : in[0];
      if (p_.depth == 16) {
        const uint16_t v = Pixel555(b, g, r);
        out[2 * x] = static_cast<uint8_t>(v & 0xFF);
        out[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      } else {
        uint8_t* o = out + static_cast<size_t>(x) * (p_.depth / 8);
        o[0] = b;
        o[1] = g;
        o[2] = r;
        if (p_.depth == 32) o[3] = 255;
      }
    }
    return out;
  }

  bool StepsLeaveRows() const {
    return !p_.flipHorizontal && !p_.adjust && !p_.greyscale && !p_.threshold && !p_.framed;
  }

  const Plan& p_;
  TargaRowWriter& writer_;
  unsigned rowsSeen_ = 0;
  std::unique_ptr<uint8_t[]> work_, out_;
  std::atomic<int> error_{0};
};

// The headers up to the first scan, with what the loader's walk finds in
// them; false when no scan starts within kMaxHead bytes, a limit is passed
// or a read fails.
bool ReadHead(int fd, uint64_t fileSize, std::vector<uint8_t>& head, JpegFacts& facts) {
  size_t want = kHeadBlock;
  while (head.size() < kMaxHead) {
    const size_t had = head.size();
    head.resize(want);
    const long read = ReadFully(fd, head.data() + had, want - had);
    if (read < 0) return false;
    const size_t got = had + static_cast<size_t>(read);
    head.resize(got);
    facts = InspectJpeg(head.data(), head.size(), fileSize);
    if (facts.refused) return false;
    if (facts.scans >= 1) return true;
    if (got < want) return false;  // the end of the file
    want *= 2;
  }
  return false;
}

// The thumbnail as the loader would decode it, top row first; kNotCovered
// when only FreeImage's reader would decode it, kFailed when it gives none.
DirectDecode DecodeThumbnailRows(const uint8_t* data, size_t size, std::vector<uint8_t>& pixels, unsigned& width,
                                 unsigned& height, unsigned& bpp) {
  const JpegFacts facts = InspectJpeg(data, size);
  if (facts.refused || facts.width > kMaxThumbnailSide || facts.height > kMaxThumbnailSide)
    return DirectDecode::kFailed;
  JpegRowReader reader;
  const DirectDecode opened = reader.OpenMemory(data, size, false, kMaxJpegScans, false);
  if (opened != DirectDecode::kDone) return opened;
  width = reader.Width();
  height = reader.Height();
  bpp = 8 * reader.Components();
  const size_t rowBytes = static_cast<size_t>(width) * reader.Components();
  pixels.assign(rowBytes * height, 0);
  if (!reader.Start()) return DirectDecode::kFailed;
  for (unsigned y = 0; y < height; ++y) {
    uint8_t* row = pixels.data() + rowBytes * y;
    if (!reader.ReadRows(&row, 1)) return DirectDecode::kFailed;
  }
  return reader.Finish() ? DirectDecode::kDone : DirectDecode::kFailed;
}

// The decoded rows through the steps, band by band; with a resize, through
// the rescaler first.
bool DecodeRows(JpegRowReader& reader, const Plan& p, RowSteps& steps, TargaRowWriter& writer, bool& sinkFailed) {
  const unsigned height = p.height;
  if (p.rescale) {
    std::unique_ptr<RowStreamRescaler> rescaler(
        RowStreamRescaler::Create(p.width, p.height, 8 * p.channels, p.outWidth, p.outHeight, p.filter, &steps));
    if (rescaler == nullptr) return false;
    for (unsigned first = 0; first < height && !rescaler->SinkFailed();) {
      const unsigned count = std::min(rescaler->BandRows(), height - first);
      if (!reader.ReadRows(rescaler->NextBand(), count)) return false;
      rescaler->BandFilled(first, count);
      first += count;
    }
    sinkFailed = !rescaler->Drain();
    return true;
  }
  constexpr unsigned kBand = 16;
  if (steps.Unchanged() && writer.TakesSlots()) {
    // Rows that no step changes are decoded straight into their place.
    uint8_t* rows[kBand];
    for (unsigned first = 0; first < height;) {
      const unsigned count = std::min({kBand, writer.SlotRows(), height - first});
      for (unsigned i = 0; i < count; ++i) rows[i] = writer.Slot(i);
      if (!reader.ReadRows(rows, count)) return false;
      if (!writer.Filled(count)) {
        sinkFailed = true;
        return true;
      }
      first += count;
    }
    return true;
  }
  const size_t rowBytes = static_cast<size_t>(p.width) * p.channels;
  std::unique_ptr<uint8_t[]> band(new (std::nothrow) uint8_t[rowBytes * kBand]);
  if (band == nullptr) return false;
  uint8_t* rows[kBand];
  for (unsigned i = 0; i < kBand; ++i) rows[i] = band.get() + rowBytes * i;
  for (unsigned first = 0; first < height && !sinkFailed;) {
    const unsigned count = std::min(kBand, height - first);
    if (!reader.ReadRows(rows, count)) return false;
    for (unsigned i = 0; i < count && !sinkFailed; ++i) sinkFailed = !steps.Row(rows[i]);
    first += count;
  }
  return true;
}

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) FileSystemCalls().close(fd);
  }
};

}  // namespace

void UseStreamedPath(bool on) { gStreamedPath.store(on); }
uint64_t StreamedConversions() { return gStreamedCount.load(); }

struct StreamedConversion::State {
  Descriptor input{-1};
  std::vector<uint8_t> head;
  // A file of several scans is read whole, as the whole-bitmap loader
  // reads it: its metadata may follow the first scan, and the codec holds
  // every coefficient anyway.
  LoadScratch whole;
  // The codec's coefficients of such a file, set aside until the end.
  MemoryHold coefficients;
  JpegRowReader reader;
  Plan plan;
  TargaShape shape;
  std::vector<uint8_t> thumbnail;
  std::unique_ptr<ScratchFile> spill;
  // What Prepare changed in the run context, as it was.
  struct {
    int32_t outputDepth, outputWidth, outputHeight;
  } before{};
};

StreamedConversion::StreamedConversion() = default;
StreamedConversion::~StreamedConversion() = default;

bool StreamedConversion::Prepare(const Settings& s, RunContext& run) {
  state_.reset();
  ahead_.reset();
  aheadReason_ = FailReason::None;
  if (!gStreamedPath.load() || FreeImageOnly() || !SettingsWorkOnRows(s, run)) return false;
  std::unique_ptr<State> st(new (std::nothrow) State);
  if (st == nullptr) return false;
  st->input.fd = OpenRegularFile(run.inputPath);
  if (st->input.fd < 0) return false;
  struct stat info {};
  if (FileSystemCalls().fstat(st->input.fd, &info) != 0) return false;
  // No pixel limit here: only the format's own, and the one bit a block
  // that a real JPEG spends (a header claiming gigapixels over a few bytes
  // would otherwise have the codec fill gigabytes of output with grey).
  JpegFacts facts;
  if (!ReadHead(st->input.fd, static_cast<uint64_t>(info.st_size), st->head, facts)) return false;
  const uint8_t* metadataBytes = st->head.data();
  if (facts.multiScan) {
    const auto size = static_cast<uint64_t>(info.st_size);
    uint8_t* data = size <= kMaxInputBytes ? st->whole.FileBuffer(static_cast<size_t>(size)) : nullptr;
    if (data == nullptr || FileSystemCalls().lseek(st->input.fd, 0, SEEK_SET) != 0 ||
        ReadFully(st->input.fd, data, static_cast<size_t>(size)) != static_cast<long>(size))
      return false;
    facts = InspectJpeg(data, static_cast<size_t>(size));
    if (facts.refused || !facts.multiScan) return false;
    if (!DecodeFits(facts.width, facts.height, facts.components, true, false, &st->coefficients)) return false;
    metadataBytes = data;
    if (st->reader.OpenMemory(data, static_cast<size_t>(size), true, kMaxJpegScans) != DirectDecode::kDone)
      return false;
  } else {
    if (FileSystemCalls().lseek(st->input.fd, 0, SEEK_SET) != 0) return false;
    if (st->reader.OpenFile(st->input.fd, kMaxJpegScans) != DirectDecode::kDone || st->reader.MultiScan()) return false;
  }
  const JpegMetadata metadata = ReadJpegMetadata(metadataBytes, facts);
  if (metadata.orientation >= 2 && metadata.orientation <= 8) return false;
  Plan& plan = st->plan;
  if (!MakePlan(s, run, st->reader, plan)) return false;
  // The frame's overlay, drawn as the frame step draws it, is held for the
  // rows it covers: the border strips, not the image.
  if (plan.framed && run.drawing != nullptr &&
      !DrawFrameOverlays(s, *run.drawing, static_cast<int>(plan.outWidth), static_cast<int>(plan.outHeight),
                         [&](FrameOverlay&& part) {
                           plan.frame.push_back(std::move(part));
                           return true;
                         }))
    return false;

  TargaShape& shape = st->shape;
  shape.width = plan.outWidth;
  shape.height = plan.outHeight;
  shape.bpp = plan.depth;
  shape.rle = plan.rle;
  // FreeImage writes the bottom row first; flipped top to bottom, that is
  // the first row decoded.
  shape.bottomFirst = plan.flipVertical;
  if (plan.keepsThumbnail && metadata.hasThumbnail) {
    unsigned bpp = 0;
    const DirectDecode decoded = DecodeThumbnailRows(metadataBytes + metadata.thumbnailOffset, metadata.thumbnailLength,
                                                     st->thumbnail, shape.thumbnailWidth, shape.thumbnailHeight, bpp);
    if (decoded == DirectDecode::kNotCovered) return false;
    // The writer keeps a thumbnail only of the image's own depth.
    if (decoded == DirectDecode::kDone && bpp == plan.depth) shape.thumbnail = st->thumbnail.data();
  }
  if (plan.rle && !plan.flipVertical) {
    st->spill.reset(new (std::nothrow) ScratchFile(run.outputFolder));
    if (st->spill == nullptr || !st->spill->IsOpen()) return false;
  }
  st->before = {run.outputDepth, run.outputWidth, run.outputHeight};
  run.sourceDepth = static_cast<int32_t>(8 * plan.channels);
  if (run.autoDepth) run.outputDepth = static_cast<int32_t>(plan.depth);
  run.outputWidth = static_cast<int32_t>(plan.outWidth);
  run.outputHeight = static_cast<int32_t>(plan.outHeight);
  state_ = std::move(st);
  return true;
}

namespace {

// The decoded rows through the steps into file: None when every row was
// written, NotJpeg when the input failed to decode, otherwise why the
// writing failed.
FailReason WriteRows(StreamedConversion::State& st, AtomicFile& file) {
  gStreamedCount.fetch_add(1);
  TargaRowWriter writer(file, st.shape, st.spill.get());
  RowSteps steps(st.plan, writer);
  if (!steps.Ready()) return FailReason::StepFailed;
  bool sinkFailed = !writer.Begin();
  const bool decoded = !sinkFailed && st.reader.Start() && DecodeRows(st.reader, st.plan, steps, writer, sinkFailed) &&
                       (sinkFailed || st.reader.Finish());
  if (!decoded && !sinkFailed) return FailReason::NotJpeg;
  if (sinkFailed || !writer.Finish()) return SaveFailure(steps.Error() != 0 ? steps.Error() : LastFileError());
  return FailReason::None;
}

// The size and depths as they were before Prepare, as a failed load
// leaves them.
void UndoPrepare(const StreamedConversion::State& st, RunContext& run) {
  run.sourceDepth = 0;
  run.outputDepth = st.before.outputDepth;
  run.outputWidth = st.before.outputWidth;
  run.outputHeight = st.before.outputHeight;
}

}  // namespace

bool StreamedConversion::Write(const Settings& s, RunContext& run, FailReason& reason) {
  reason = FailReason::None;
  if (state_ == nullptr) {
    reason = FailReason::StepFailed;
    return false;
  }
  State& st = *state_;
  const std::string previousOutput = run.outputPath;
  if (!NameOutput(s, run, reason)) return false;
  ClearFileError();
  AtomicFile file(run.outputPath, run.outputFolder);
  if (!file.IsOpen()) {
    reason = SaveFailure(LastFileError());
    return false;
  }
  reason = WriteRows(st, file);
  if (reason == FailReason::NotJpeg) {
    // As when the whole image fails to load: nothing is named.
    run.outputPath = previousOutput;
    UndoPrepare(st, run);
    return false;
  }
  if (reason != FailReason::None) return false;
  // Synced before the rename, as every output: never left half written.
  if (file.Commit(true)) return true;
  reason = SaveFailure(LastFileError());
  return false;
}

bool StreamedConversion::WriteAhead(RunContext& run, const std::string& target) {
  if (state_ == nullptr) return false;
  std::unique_ptr<AtomicFile> file(new (std::nothrow) AtomicFile(target, run.outputFolder));
  if (file == nullptr || !file->IsOpen()) return false;
  if (run.pauseGate != nullptr) run.pauseGate->WaitWhilePaused();
  ClearFileError();
  aheadReason_ = WriteRows(*state_, *file);
  if (aheadReason_ == FailReason::NotJpeg) UndoPrepare(*state_, run);
  // Brought to the disk before the turn, which then only renames it: the
  // files of the workers reach the disk side by side, not one by one.
  if (aheadReason_ == FailReason::None && !file->Sync()) aheadReason_ = SaveFailure(LastFileError());
  // The decoder, its buffers and the rows are done with: only the file
  // waits for the turn.
  state_.reset();
  ahead_ = std::move(file);
  return true;
}

bool StreamedConversion::CommitAhead(const std::string& path, FailReason& reason) {
  reason = FailReason::None;
  if (ahead_ == nullptr || !ahead_->Retarget(path)) return false;
  reason = aheadReason_;
  if (reason != FailReason::None) return false;
  ClearFileError();
  if (ahead_->Commit(false)) return true;
  reason = SaveFailure(LastFileError());
  return false;
}

Streamed ConvertStreamed(const Settings& s, RunContext& run, FailReason& reason) {
  reason = FailReason::None;
  StreamedConversion conversion;
  if (!conversion.Prepare(s, run)) return Streamed::kNotTaken;
  if (run.pauseGate != nullptr) run.pauseGate->WaitWhilePaused();
  return conversion.Write(s, run, reason) ? Streamed::kConverted : Streamed::kFailed;
}

}  // namespace tarnwick
