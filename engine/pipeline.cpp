#include "engine/pipeline.h"

#include "core/formats.h"
#include "engine/drawing.h"
#include "engine/image_io.h"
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

bool ConvertUnguarded(const Settings& s, RunContext& run);

}  // namespace

bool ConvertOne(const Settings& s, RunContext& run) {
  // Out of memory where the standard library throws (the steps that draw
  // catch their own) fails the file.
  bool ok = false;
  return RunGuarded([&] { ok = ConvertUnguarded(s, run); }) && ok;
}

namespace {

bool ConvertUnguarded(const Settings& s, RunContext& run) {
  BitmapHolder bitmap;
  bitmap.dib = LoadJpeg(run.inputPath);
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
  if (dib != nullptr)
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
