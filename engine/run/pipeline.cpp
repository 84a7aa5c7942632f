#include "engine/run/pipeline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "core/formats.h"
#include "engine/codec/freeimage_loader.h"
#include "engine/codec/image_io.h"
#include "engine/codec/jpeg_decoder.h"
#include "engine/codec/load_scratch.h"
#include "engine/codec/unique_bitmap.h"
#include "engine/naming.h"
#include "engine/ops/drawing.h"
#include "engine/ops/rescale.h"
#include "engine/ops/steps/step.h"
#include "engine/run/pause_gate.h"
#include "engine/run/streamed.h"
#include "platform/files.h"
#include "platform/thread.h"

namespace tarnwick {
namespace {

// The resize step on the rows as they are decoded, when nothing comes
// between the load and the resize (no rotation) and the step would rescale
// to a narrower target.
class ResizeWhileDecoding final : public RowConsumer {
 public:
  explicit ResizeWhileDecoding(const Settings& s) : s_(s) {}
  bool Accept(unsigned width, unsigned height, unsigned bpp) override {
    int w = 0, h = 0;
    if (PlanResize(s_, static_cast<int>(width), static_cast<int>(height), &w, &h) != ResizePlan::kRescale) return false;
    rescaler_.reset(RowStreamRescaler::Create(width, height, bpp, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                              ResizeFilter(s_.imageResizeAlgorithm)));
    return rescaler_ != nullptr;
  }
  unsigned BandRows() const override { return rescaler_->BandRows(); }
  uint8_t* const* NextBand() override { return rescaler_->NextBand(); }
  void BandFilled(unsigned first, unsigned count) override { rescaler_->BandFilled(first, count); }
  FIBITMAP* Finish() override { return rescaler_->Finish(); }

 private:
  const Settings& s_;
  std::unique_ptr<RowStreamRescaler> rescaler_;
};

// The reason for a file the loader refused.
FailReason LoadReason(LoadStatus status) {
  if (status == LoadStatus::kUnreadable) return FailReason::Unreadable;
  // Without FreeImage the file may be sound; it just cannot be converted.
  if (FreeImageMissing()) return FailReason::StepFailed;
  return status == LoadStatus::kTooLarge ? FailReason::TooLarge : FailReason::NotJpeg;
}

// Targa keeps each side in 16 bits: a larger image would be written with
// its sizes cut short.
bool TooLargeToWrite(FIBITMAP* dib) {
  return dib != nullptr && (FreeImage_GetWidth(dib) > kMaxSide || FreeImage_GetHeight(dib) > kMaxSide);
}

bool LoadAndRunStepsUnguarded(const Settings& s, RunContext& run, FIBITMAP*& result, FailReason& reason,
                              LoadScratch* scratch);

}  // namespace

bool ConvertOne(const Settings& s, RunContext& run, LoadScratch* scratch) {
  FailReason reason;
  return ConvertOne(s, run, reason, scratch);
}

bool ConvertOne(const Settings& s, RunContext& run, FailReason& reason, LoadScratch* scratch) {
  // Rows straight into the file when the steps allow it; out of memory
  // where the standard library throws fails the file.
  Streamed streamed = Streamed::kNotTaken;
  if (!RunGuarded([&] { streamed = ConvertStreamed(s, run, reason); })) {
    reason = FailReason::StepFailed;
    return false;
  }
  if (streamed != Streamed::kNotTaken) return streamed == Streamed::kConverted;
  // Declared before the bitmap, so that a bitmap wrapping its pixels is
  // released first.
  LoadScratch own;
  UniqueBitmap bitmap;  // whatever the pipeline holds when it returns
  return LoadAndRunSteps(s, run, bitmap.dib, reason, scratch != nullptr ? scratch : &own) &&
         NameAndSave(s, run, bitmap.dib, reason);
}

bool LoadAndRunSteps(const Settings& s, RunContext& run, FIBITMAP*& result, FailReason& reason, LoadScratch* scratch) {
  reason = FailReason::None;
  result = nullptr;
  // A frame or watermark that cannot be drawn is not left out quietly: the
  // file fails before it is loaded.
  if (NeedsDrawing(s) && run.drawing == nullptr) {
    reason = FailReason::NoDrawing;
    return false;
  }
  bool loaded = false;
  // Out of memory where the standard library throws (the steps that draw
  // catch their own) fails the file.
  const bool finished = RunGuarded([&] { loaded = LoadAndRunStepsUnguarded(s, run, result, reason, scratch); });
  if (finished) return loaded;
  if (result != nullptr) FreeImage_Unload(result);
  result = nullptr;
  reason = FailReason::StepFailed;
  return true;
}

namespace {

bool LoadAndRunStepsUnguarded(const Settings& s, RunContext& run, FIBITMAP*& result, FailReason& reason,
                              LoadScratch* scratch) {
  UniqueBitmap bitmap;  // whatever the pipeline holds when it returns
  ResizeWhileDecoding resize(s);
  const bool resizeWhileLoading = s.doImageRotation == 0 && s.doImageResize != 0;
  LoadStatus status = LoadStatus::kLoaded;
  bitmap.dib = LoadJpeg(run.inputPath, scratch, resizeWhileLoading ? &resize : nullptr, &status);
  FIBITMAP*& dib = bitmap.dib;
  run.sourceDepth = dib ? static_cast<int32_t>(FreeImage_GetBPP(dib)) : 0;
  if (dib == nullptr || FreeImage_GetWidth(dib) == 0 || FreeImage_GetHeight(dib) == 0) {
    reason = dib == nullptr ? LoadReason(status) : FailReason::NotJpeg;
    return false;
  }

  StepContext ctx{s, run};
  // Between steps the worker may be held while the user answers a question.
  const auto safePoint = [&run] {
    if (run.pauseGate != nullptr) run.pauseGate->WaitWhilePaused();
  };
  safePoint();
  dib = Rotate(dib, ctx);
  if (dib != nullptr && !resize.taken) {
    const int width = static_cast<int>(FreeImage_GetWidth(dib)), height = static_cast<int>(FreeImage_GetHeight(dib));
    int newWidth = 0, newHeight = 0;
    // A target past the size or work bounds fails before any rescaling.
    if (PlanResize(s, width, height, &newWidth, &newHeight) == ResizePlan::kFail) {
      reason = FailReason::TooLarge;
      return false;
    }
    dib = Resize(dib, width, height, ctx);
  }
  ctx.width = dib ? static_cast<int>(FreeImage_GetWidth(dib)) : 0;
  ctx.height = dib ? static_cast<int>(FreeImage_GetHeight(dib)) : 0;
  safePoint();
  Flip(dib, ctx);
  dib = AdjustColours(dib, ctx);
  dib = Greyscale(dib, ctx);
  dib = Threshold(dib, ctx);
  safePoint();
  dib = DrawFrame(dib, ctx);
  dib = DrawWatermark(dib, ctx);
  safePoint();
  dib = ConvertToOutputDepth(dib, ctx);
  safePoint();
  if (TooLargeToWrite(dib)) {
    reason = FailReason::TooLarge;
    return false;
  }
  run.outputWidth = ctx.width;
  run.outputHeight = ctx.height;
  result = dib;
  dib = nullptr;
  return true;
}

}  // namespace

bool NameOutput(const Settings& s, RunContext& run, FailReason& reason) {
  run.outputPath = OutputPath(s, run);

  // The mask (and the file name in its tokens) may lead into subfolders of
  // the output folder, never out of it: not by "..", and not through a
  // link planted in the output folder (the save opens the subfolder below
  // the output folder).
  if (LeavesOutputFolder(std::string_view(run.outputPath).substr(run.outputFolder.size()))) {
    reason = FailReason::LeavesFolder;
    return false;
  }
  // A mask ending with "/" names a folder, not a file.
  const std::string_view fileName = std::string_view(run.outputPath).substr(run.outputPath.rfind('/') + 1);
  if (fileName.empty() || fileName == ".") {
    reason = FailReason::NoFileName;
    return false;
  }

  // A conversion never replaces its own input file.
  if (SameFile(run.outputPath, run.inputPath)) {
    reason = FailReason::ReplacesInput;
    return false;
  }
  return true;
}

FailReason SaveFailure(int error) {
  // Resolving the name below the output folder refuses a link that leads
  // out of it (EXDEV) or loops (ELOOP). A commit that must not replace
  // finds the name taken (EEXIST).
  return error == ENOSPC || error == EDQUOT || error == EFBIG ? FailReason::DiskFull
         : error == EXDEV || error == ELOOP                   ? FailReason::LeavesFolder
         : error == EEXIST                                    ? FailReason::NameTaken
         : error != 0                                         ? FailReason::OutputFolder
                                                              : FailReason::StepFailed;
}

bool NameAndSave(const Settings& s, RunContext& run, FIBITMAP* dib, FailReason& reason, bool dryRun) {
  reason = FailReason::None;
  if (!NameOutput(s, run, reason)) return false;
  if (dib == nullptr) {
    reason = FailReason::StepFailed;
    return false;
  }
  if (dryRun) return true;  // everything but the writing
  ClearFileError();
  if (SaveImage(dib, run.outputFormatId, run.outputPath, run.saveFlags, run.outputFolder)) return true;
  reason = SaveFailure(LastFileError());
  return false;
}

const char* ReasonText(FailReason reason) {
  switch (reason) {
    case FailReason::None:
      return "";
    case FailReason::NotJpeg:
      return "not a JPEG or damaged";
    case FailReason::TooLarge:
      return "too large";
    case FailReason::Unreadable:
      return "cannot be read";
    case FailReason::StepFailed:
      return "cannot be converted";
    case FailReason::LeavesFolder:
      return "name leaves the output folder";
    case FailReason::NoFileName:
      return "output name has no file name";
    case FailReason::ReplacesInput:
      return "output would replace its input";
    case FailReason::OutputFolder:
      return "output folder cannot be written";
    case FailReason::DiskFull:
      return "disk full";
    case FailReason::NameWritten:
      return "output name already written by this run";
    case FailReason::NameTaken:
      return "output name taken by another run";
    case FailReason::NoDrawing:
      return "drawing module missing";
  }
  return "";
}

void PrepareOutput(const Settings& s, RunContext& run, std::string_view ext) {
  run.outputFormatId = OutputFormatId(ext);
  if (const auto depth = DepthSetting(s, ext)) run.outputDepth = *depth;
  run.saveFlags = SaveFlags(s, ext);
  run.autoDepth = run.outputDepth == 0;
  PrepareDrawing(s, run);
}

}  // namespace tarnwick
