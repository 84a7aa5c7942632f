/*
 * Maps the upper-case keywords of enumerated settings to their stored byte codes and back. Each
 * KeywordTable value indexes kTables directly, and a compile-time check keeps that true. Each
 * table holds a forward list, which KeywordToCode reads words from, and a reverse list, which
 * CodeToKeyword names codes from. Four lists are expanded from the header's X-macro lists, so
 * their codes match the enums the engine compares against.
 */
#include "core/keywords.h"

#include <initializer_list>
#include <span>

#include "core/text.h"

namespace tarnwick {
namespace {

struct Keyword {
  const char* word;
  uint8_t code;
};

// forward and reverse may differ: Compression reads several words as one code but names each code
// by a single word.
struct Table {
  KeywordTable id;
  std::span<const Keyword> forward;  // empty for the reverse-only tables
  std::span<const Keyword> reverse;  // one keyword per code
};

constexpr Keyword kDdsLoad[] = {{"AUTO", 0}, {"BGRA", 1}, {"RGBA", 2}};
constexpr Keyword kRawLoad[] = {{"AUTO", 0}, {"8", 1}, {"16", 2}, {"24", 3}, {"48HS", 4}, {"48", 5}};
constexpr Keyword kFrames[] = {{"ALL", 0}, {"FIRST", 1}, {"MIDDLE", 2}, {"LAST", 3}, {"RANDOM", 4}};
constexpr Keyword kToneMapping[] = {{"NONE", 0}, {"LINEAR", 1}, {"AL", 2}, {"DRR", 3}, {"GD", 4}};
// One list serves the five compression options; the code means something
// different per format (see SaveFlags).
constexpr Keyword kCompression[] = {
    {"NONE", 0},    {"RLE", 1},          {"ZIP", 1},   {"PIZ", 2},       {"PXR24", 3},     {"B44", 4},
    {"ZLIB1", 1},   {"ZLIB6", 2},        {"ZLIB9", 3}, {"CCITTFAX3", 1}, {"CCITTFAX4", 2}, {"PACKBITS", 3},
    {"DEFLATE", 4}, {"ADOBEDEFLATE", 5}, {"LZW", 6},   {"JPEG", 7},      {"LOGLUV", 8},
};
// The debug listing names compression codes by one shared word each.
constexpr Keyword kCompressionNames[] = {{"NONE", 0},         {"RLE", 1}, {"PIZ", 2},  {"PXR24", 3}, {"B44", 4},
                                         {"ADOBEDEFLATE", 5}, {"LZW", 6}, {"JPEG", 7}, {"LOGLUV", 8}};
constexpr Keyword kColorTable[] = {{"AUTO", 0}, {"EXACT", 1}};
constexpr Keyword kColorModel[] = {{"RGB", 0}, {"CMYK", 1}, {"LAB", 2}};
constexpr Keyword kChroma[] = {{"NONE", 0}, {"LOW", 1}, {"MEDIUM", 2}, {"HIGH", 3}};
constexpr Keyword kJpegSave[] = {{"STANDARD", 0}, {"SIMPLE", 1}, {"OPTIMIZED", 2}, {"PROGRESSIVE", 3}};
constexpr Keyword kRotationType[] = {{"SIMPLE", 0}, {"ADVANCED", 1}};
constexpr Keyword kUnit[] = {{"PIXELS", 0}, {"PERCENT", 1}};
constexpr Keyword kResizeType[] = {{"ALLIMAGES", 0}, {"LARGEIMAGES", 1}};
// Expands each X(name, word, code) entry of a header list into one {word, code} row and drops the
// enumerator name; it is undefined after the last use.
#define TARNWICK_KEYWORD_ROW(name, word, code) {word, code},
constexpr Keyword kFilter[] = {TARNWICK_RESIZE_FILTER_KEYWORDS(TARNWICK_KEYWORD_ROW)};
constexpr Keyword kFrameKind[] = {{"NONE", 0}, {"SOLID", 1}};
constexpr Keyword kWatermarkKind[] = {TARNWICK_WATERMARK_KIND_KEYWORDS(TARNWICK_KEYWORD_ROW)};
constexpr Keyword kFontStyle[] = {TARNWICK_FONT_STYLE_KEYWORDS(TARNWICK_KEYWORD_ROW)};
constexpr Keyword kFontEffect[] = {{"NONE", 0}, {"UNDERLINE", 1}, {"STRIKETHROUGHT", 2}};
constexpr Keyword kAlignment[] = {{"LEFT", 0}, {"CENTER", 1}, {"RIGHT", 2}};
constexpr Keyword kBoundary[] = {{"IMAGE", 0}, {"FRAME", 1}};
constexpr Keyword kPosition[] = {{"TOPLEFT", 0},    {"TOPCENTER", 1},    {"TOPRIGHT", 2},
                                 {"MIDDLELEFT", 3}, {"MIDDLECENTER", 4}, {"MIDDLERIGHT", 5},
                                 {"BOTTOMLEFT", 6}, {"BOTTOMCENTER", 7}, {"BOTTOMRIGHT", 8}};
constexpr Keyword kSizeMode[] = {{"FIXED", 0}};
constexpr Keyword kTimestamp[] = {TARNWICK_TIMESTAMP_KEYWORDS(TARNWICK_KEYWORD_ROW)};
#undef TARNWICK_KEYWORD_ROW

// A table with an empty forward list makes KeywordToCode give 0 for any text, while its reverse
// list still names codes.
constexpr Table kTables[] = {
    {KeywordTable::DdsLoad, kDdsLoad, kDdsLoad},
    {KeywordTable::RawLoad, kRawLoad, kRawLoad},
    {KeywordTable::FrameLoading, kFrames, kFrames},
    {KeywordTable::ToneMapping, kToneMapping, kToneMapping},
    {KeywordTable::Compression, kCompression, kCompressionNames},
    {KeywordTable::ColorTable, kColorTable, kColorTable},
    {KeywordTable::ColorModel, kColorModel, kColorModel},
    {KeywordTable::Chroma, kChroma, kChroma},
    {KeywordTable::JpegSave, kJpegSave, kJpegSave},
    {KeywordTable::RotationType, kRotationType, kRotationType},
    {KeywordTable::SizeUnit, kUnit, kUnit},
    {KeywordTable::ResizeType, kResizeType, kResizeType},
    {KeywordTable::ResizeFilter, kFilter, kFilter},
    {KeywordTable::FrameKind, {}, kFrameKind},
    {KeywordTable::WatermarkKind, {}, kWatermarkKind},
    {KeywordTable::FontStyle, kFontStyle, kFontStyle},
    {KeywordTable::FontEffect, kFontEffect, kFontEffect},
    {KeywordTable::Alignment, kAlignment, kAlignment},
    {KeywordTable::Boundary, kBoundary, kBoundary},
    {KeywordTable::Position, kPosition, kPosition},
    {KeywordTable::SizeMode, kSizeMode, kSizeMode},
    {KeywordTable::Timestamp, kTimestamp, kTimestamp},
};

// The tables stand in the order of their names, so a name indexes them.
constexpr bool InNameOrder() {
  for (size_t i = 0; i < std::size(kTables); ++i)
    if (static_cast<size_t>(kTables[i].id) != i) return false;
  // Also requires exactly one table per enumerator before Count, so adding an enumerator without a
  // table fails the static_assert.
  return std::size(kTables) == static_cast<size_t>(KeywordTable::Count);
}
static_assert(InNameOrder());

// None is -1, which would wrap to a huge size_t, so it is rejected by name; any other value out of
// range fails the bound check.
const Table* TableOf(KeywordTable table) {
  const auto at = static_cast<size_t>(table);
  if (table == KeywordTable::None || at >= std::size(kTables)) return nullptr;
  return &kTables[at];
}

}  // namespace

// A miss returns 0, which is also the code of the first word in every table, so an unknown word
// and "auto" both read as 0 for DdsLoad. "zip" for Compression is upper-cased to "ZIP" and gives
// 1.
uint8_t KeywordToCode(KeywordTable table, std::string_view text) {
  const Table* t = TableOf(table);
  if (t == nullptr) return 0;
  const std::string word = ToUpper(text);
  for (const Keyword& k : t->forward)
    if (word == k.word) return k.code;
  return 0;
}

// Reads the reverse list and takes the first match: Compression code 1 gives "rle" whether it was
// stored from RLE, ZIP or ZLIB1. A code no row holds, such as 9 for Compression, gives an empty
// string.
std::string CodeToKeyword(KeywordTable table, int code) {
  const Table* t = TableOf(table);
  if (t == nullptr) return {};
  for (const Keyword& k : t->reverse)
    if (k.code == code) return ToLower(k.word);
  return {};
}

}  // namespace tarnwick
