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

// Code of a keyword in `table`: upper-cased, compared whole; no match, None,
// or a table with no forward list (FrameKind, WatermarkKind) gives 0.
uint8_t KeywordToCode(KeywordTable table, std::string_view text);
// The keyword of a code in lower case, or "" when the table has none.
std::string CodeToKeyword(KeywordTable table, int code);

}  // namespace tarnwick
