#include "engine/pipeline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/formats.h"
#include "engine/drawing.h"
#include "engine/image_io.h"
#include "engine/load_scratch.h"
#include "engine/naming.h"
#include "engine/steps/step.h"
#include "engine/worker.h"
#include "platform/files.h"
#include "platform/thread.h"

namespace tarnwick {
namespace {

// Releases whatever bitmap the pipeline holds when it returns.
struct BitmapHolder {
  FIBITMAP* dib = nullptr;
  ~BitmapHolder() {
    if (dib != nullptr) FreeImage_Unload(dib);
  }
};

// The resize the loader may do while decoding, when nothing comes between
// the load and the resize step (no rotation) and the step would rescale.
bool PlanLoadResize(const void* context, unsigned width, unsigned height, unsigned* newWidth, unsigned* newHeight,
                    FREE_IMAGE_FILTER* filter) {
  const auto& s = *static_cast<const Settings*>(context);
  int w = 0, h = 0;
  if (PlanResize(s, static_cast<int>(width), static_cast<int>(height), &w, &h) != ResizePlan::kRescale) return false;
  *newWidth = static_cast<unsigned>(w);
  *newHeight = static_cast<unsigned>(h);
  *filter = ResizeFilter(s.imageResizeAlgorithm);
  return true;
}

// Why LoadJpeg refused a file, found after the fact so that a good file
// pays nothing for it.
FailReason LoadFailure(const std::string& path) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) return FailReason::Unreadable;
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (!known) return FailReason::Unreadable;
  if (static_cast<uint64_t>(st.st_size) > kMaxInputBytes) return FailReason::TooLarge;
  if (st.st_size == 0) return FailReason::NotJpeg;
  const FileContents file(path, kMaxInputBytes);
  if (file.data() == nullptr) return FailReason::Unreadable;
  return ClaimedPixels(file.data(), file.size()) > kMaxInputPixels ? FailReason::TooLarge : FailReason::NotJpeg;
}

bool LoadAndRunStepsUnguarded(const Settings& s, RunContext& run, FIBITMAP*& result, FailReason& reason,
                              LoadScratch* scratch);

}  // namespace

bool ConvertOne(const Settings& s, RunContext& run, LoadScratch* scratch) {
  FailReason reason;
  return ConvertOne(s, run, reason, scratch);
}

bool ConvertOne(const Settings& s, RunContext& run, FailReason& reason, LoadScratch* scratch) {
  // Declared before the bitmap, so that a bitmap wrapping its pixels is
  // released first.
  LoadScratch own;
  BitmapHolder bitmap;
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
  BitmapHolder bitmap;
  ResizeRequest resize;
  resize.plan = PlanLoadResize;
  resize.context = &s;
  const bool resizeWhileLoading = s.doImageRotation == 0 && s.doImageResize != 0;
  bitmap.dib = LoadJpeg(run.inputPath, scratch, resizeWhileLoading ? &resize : nullptr);
  FIBITMAP*& dib = bitmap.dib;
  run.sourceDepth = dib ? static_cast<int32_t>(FreeImage_GetBPP(dib)) : 0;
  if (dib == nullptr || FreeImage_GetWidth(dib) == 0 || FreeImage_GetHeight(dib) == 0) {
    reason = dib == nullptr ? LoadFailure(run.inputPath) : FailReason::NotJpeg;
    return false;
  }

  StepContext ctx{s, run};
  // Between steps the worker may be held while the user answers a question.
  const auto safePoint = [&run] {
    if (run.pauseGate != nullptr) run.pauseGate->WaitWhilePaused();
  };
  safePoint();
  dib = Rotate(dib, ctx);
  if (dib != nullptr && !resize.done)
    dib = Resize(dib, static_cast<int>(FreeImage_GetWidth(dib)), static_cast<int>(FreeImage_GetHeight(dib)), ctx);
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
  run.outputWidth = ctx.width;
  run.outputHeight = ctx.height;
  result = dib;
  dib = nullptr;
  return true;
}

}  // namespace

bool NameAndSave(const Settings& s, RunContext& run, FIBITMAP* dib, FailReason& reason) {
  reason = FailReason::None;
  run.outputPath = OutputPath(s, run);

  // The mask (and the file name in its tokens) may lead into subfolders of
  // the output folder, never out of it: not by "..", and not through a
  // link planted in the output folder (the save opens the subfolder below
  // the output folder).
  if (LeavesOutputFolder(std::string_view(run.outputPath).substr(run.outputFolder.size()))) {
    reason = FailReason::LeavesFolder;
    return false;
  }

  // A conversion never replaces its own input file.
  if (SameFile(run.outputPath, run.inputPath)) {
    reason = FailReason::ReplacesInput;
    return false;
  }
  if (dib == nullptr) {
    reason = FailReason::StepFailed;
    return false;
  }
  ClearFileError();
  if (SaveImage(dib, run.outputFormatId, run.outputPath, run.saveFlags, run.outputFolder)) return true;
  const int error = LastFileError();
  // Resolving the name below the output folder refuses a link that leads
  // out of it (EXDEV) or loops (ELOOP).
  reason = error == ENOSPC || error == EDQUOT || error == EFBIG ? FailReason::DiskFull
           : error == EXDEV || error == ELOOP                   ? FailReason::LeavesFolder
           : error != 0                                         ? FailReason::OutputFolder
                                                                : FailReason::StepFailed;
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
    case FailReason::ReplacesInput:
      return "output would replace its input";
    case FailReason::OutputFolder:
      return "output folder cannot be written";
    case FailReason::DiskFull:
      return "disk full";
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
