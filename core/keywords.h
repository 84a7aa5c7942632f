// The keyword vocabulary of enumerated settings: named tables between the
// upper-case words of options and profiles and the codes that are stored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

// The keyword tables. None marks a setting shown and read as a number.
enum class KeywordTable : int8_t {
  None = -1,
  DdsLoad,
  RawLoad,
  FrameLoading,
  ToneMapping,
  Compression,  // one list for the five compression options
  ColorTable,
  ColorModel,
  Chroma,
  JpegSave,
  RotationType,
  SizeUnit,
  ResizeType,
  ResizeFilter,
  FrameKind,      // reverse only
  WatermarkKind,  // reverse only
  FontStyle,
  FontEffect,
  Alignment,
  Boundary,
  Position,
  SizeMode,
  Timestamp,
  Count
};

// The keyword lists that the engine branches on, each declared once:
// X(enumerator, "KEYWORD", code). The keyword tables and the enums below
// are generated from them, so code compares named values, not raw codes.
#define TARNWICK_RESIZE_FILTER_KEYWORDS(X) \
  X(Box, "BOX", 0)                         \
  X(Bilinear, "BILINEAR", 1)               \
  X(BSpline, "BSPLINE", 2)                 \
  X(Bicubic, "BICUBIC", 3)                 \
  X(CatmullRom, "CATMULLROM", 4)           \
  X(Lanczos, "LANCZOS", 5)
#define TARNWICK_WATERMARK_KIND_KEYWORDS(X) \
  X(None, "NONE", 0)                        \
  X(Text, "TEXT", 1)                        \
  X(Image, "IMAGE", 2)
#define TARNWICK_FONT_STYLE_KEYWORDS(X) \
  X(Regular, "REGULAR", 0)              \
  X(Bold, "BOLD", 1)                    \
  X(Italic, "ITALIC", 2)                \
  X(BoldItalic, "BOLDITALIC", 3)
#define TARNWICK_TIMESTAMP_KEYWORDS(X) \
  X(Current, "CURRENT", 0)             \
  X(Original, "ORIGINAL", 1)           \
  X(Custom, "CUSTOM", 2)

#define TARNWICK_KEYWORD_ENUMERATOR(name, word, code) name = code,
// "Image Resize Algorithm"
enum class ResizeFilterCode : uint8_t { TARNWICK_RESIZE_FILTER_KEYWORDS(TARNWICK_KEYWORD_ENUMERATOR) };
// "Do Watermark"
enum class WatermarkKindCode : uint8_t { TARNWICK_WATERMARK_KIND_KEYWORDS(TARNWICK_KEYWORD_ENUMERATOR) };
// "Font Style"
enum class FontStyleCode : uint8_t { TARNWICK_FONT_STYLE_KEYWORDS(TARNWICK_KEYWORD_ENUMERATOR) };
// "File Timestamp"
enum class TimestampCode : uint8_t { TARNWICK_TIMESTAMP_KEYWORDS(TARNWICK_KEYWORD_ENUMERATOR) };
#undef TARNWICK_KEYWORD_ENUMERATOR

// A stored code read as its enum: Is(s.doWatermark, WatermarkKindCode::Text).
template <typename Code>
constexpr bool Is(int64_t stored, Code code) {
  return stored == static_cast<int64_t>(code);
}

// Code of a keyword in `table`: upper-cased, compared whole; no match, None,
// or a table with no forward list (FrameKind, WatermarkKind) gives 0.
uint8_t KeywordToCode(KeywordTable table, std::string_view text);
// The keyword of a code in lower case, or "" when the table has none.
std::string CodeToKeyword(KeywordTable table, int code);

}  // namespace tarnwick
