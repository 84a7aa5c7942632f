/*
 * Loads the Qt drawing layer once per process, and derives from the settings whether a run needs
 * it and which watermark font it loads.
 */
#include "engine/ops/drawing.h"

#include <mutex>

#include "platform/files.h"
#include "platform/install_layout.h"

namespace tarnwick {

DrawingLayer* AcquireDrawingLayer() {
  static std::mutex lock;
  static bool tried = false;
  static DrawingLayer* layer = nullptr;
  std::lock_guard<std::mutex> guard(lock);
  // tried stays set after a failed load, so the module is looked up only once and every later call
  // gets the same null.
  if (tried) return layer;
  tried = true;
  auto entry = reinterpret_cast<DrawingLayerEntry>(QtModuleSymbol(kDrawingEntryName));
  if (entry != nullptr) layer = entry(kDrawingAbiVersion);
  return layer;
}

bool NeedsDrawing(const Settings& s) {
  return s.doFrame == 1 || Is(s.doWatermark, WatermarkKindCode::Text) || Is(s.doWatermark, WatermarkKindCode::Image);
}

void PrepareDrawing(const Settings& s, RunContext& run) {
  if (run.drawing == nullptr && NeedsDrawing(s)) run.drawing = AcquireDrawingLayer();
}

FontSpec WatermarkFont(const Settings& s) {
  FontSpec font;
  font.family = s.font;
  font.size = s.fontSize;
  // BoldItalic sets both flags, so bold and italic are each tested against two codes.
  font.bold = Is(s.fontStyle, FontStyleCode::Bold) || Is(s.fontStyle, FontStyleCode::BoldItalic);
  font.italic = Is(s.fontStyle, FontStyleCode::Italic) || Is(s.fontStyle, FontStyleCode::BoldItalic);
  font.underline = s.fontEffect == 1;
  font.strikeOut = s.fontEffect == 2;
  return font;
}

bool LoadWatermarkFont(const Settings& s, RunContext& run) {
  // Acquires the layer even when NeedsDrawing is false, since loading a font needs it.
  if (run.drawing == nullptr) run.drawing = AcquireDrawingLayer();
  // Without a drawing layer (the Qt module missing) no font can be loaded.
  if (run.drawing == nullptr) return false;
  return run.drawing->LoadFont(WatermarkFont(s));
}

}  // namespace tarnwick
