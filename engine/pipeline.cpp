#include "engine/pipeline.h"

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

bool ConvertUnguarded(const Settings& s, RunContext& run, LoadScratch* scratch);

}  // namespace

bool ConvertOne(const Settings& s, RunContext& run, LoadScratch* scratch) {
  // Out of memory where the standard library throws (the steps that draw
  // catch their own) fails the file.
  bool ok = false;
  return RunGuarded([&] { ok = ConvertUnguarded(s, run, scratch); }) && ok;
}

namespace {

bool ConvertUnguarded(const Settings& s, RunContext& run, LoadScratch* scratch) {
  // Declared before the bitmap, so that a bitmap wrapping its pixels is
  // released first.
  LoadScratch own;
  BitmapHolder bitmap;
  ResizeRequest resize;
  resize.plan = PlanLoadResize;
  resize.context = &s;
  const bool resizeWhileLoading = s.doImageRotation == 0 && s.doImageResize != 0;
  bitmap.dib = LoadJpeg(run.inputPath, scratch != nullptr ? scratch : &own, resizeWhileLoading ? &resize : nullptr);
  FIBITMAP*& dib = bitmap.dib;
  run.sourceDepth = dib ? static_cast<int32_t>(FreeImage_GetBPP(dib)) : 0;
  if (dib == nullptr || FreeImage_GetWidth(dib) == 0 || FreeImage_GetHeight(dib) == 0) return false;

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
  run.outputPath = OutputPath(s, run);

  // The mask (and the file name in its tokens) may lead into subfolders of
  // the output folder, never out of it: not by "..", and not through a
  // link planted in the output folder (the save opens the subfolder below
  // the output folder).
  if (LeavesOutputFolder(std::string_view(run.outputPath).substr(run.outputFolder.size()))) return false;

  // A conversion never replaces its own input file.
  if (SameFile(run.outputPath, run.inputPath)) return false;
  return SaveImage(dib, run.outputFormatId, run.outputPath, run.saveFlags, run.outputFolder);
}

}  // namespace

void PrepareOutput(const Settings& s, RunContext& run, std::string_view ext) {
  run.outputFormatId = OutputFormatId(ext);
  if (const auto depth = DepthSetting(s, ext)) run.outputDepth = *depth;
  run.saveFlags = SaveFlags(s, ext);
  run.autoDepth = run.outputDepth == 0;
  PrepareDrawing(s, run);
}

}  // namespace tarnwick
