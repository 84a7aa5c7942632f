/*
 * Finds the drawing layer in the Qt module once per process and gives it to a run's context when
 * frames, watermarks or the watermark font need it. Also maps the settings' font codes onto a
 * FontSpec.
 */
#include "engine/drawing.h"

#include <mutex>

#include "platform/files.h"
#include "platform/install_layout.h"

namespace tarnwick {

DrawingLayer* AcquireDrawingLayer() {
  static std::mutex lock;
  static bool tried = false;
  static DrawingLayer* layer = nullptr;
  std::lock_guard<std::mutex> guard(lock);
  // The first lookup's result is kept, even when null, so a missing module is never searched for
  // again.
  if (tried) return layer;
  tried = true;
  auto entry = reinterpret_cast<DrawingLayerEntry>(QtModuleSymbol(kDrawingEntryName));
  if (entry != nullptr) layer = entry(kDrawingAbiVersion);
  return layer;
}

// Only these setting values draw anything; other values need no layer.
bool NeedsDrawing(const Settings& s) { return s.doFrame == 1 || s.doWatermark == 1 || s.doWatermark == 2; }

void PrepareDrawing(const Settings& s, RunContext& run) {
  if (run.drawing == nullptr && NeedsDrawing(s)) run.drawing = AcquireDrawingLayer();
}

FontSpec WatermarkFont(const Settings& s) {
  FontSpec font;
  font.family = s.font;
  font.size = s.fontSize;
  // Style 3 sets both bold and italic, while fontEffect picks at most one of underline and
  // strike-out.
  font.bold = s.fontStyle == 1 || s.fontStyle == 3;
  font.italic = s.fontStyle == 2 || s.fontStyle == 3;
  font.underline = s.fontEffect == 1;
  font.strikeOut = s.fontEffect == 2;
  return font;
}

bool LoadWatermarkFont(const Settings& s, RunContext& run) {
  if (run.drawing == nullptr) run.drawing = AcquireDrawingLayer();
  // Without a drawing layer (the Qt module missing) no font can be loaded.
  if (run.drawing == nullptr) return false;
  return run.drawing->LoadFont(WatermarkFont(s));
}

}  // namespace tarnwick
