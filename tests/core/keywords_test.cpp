/*
 * Checks the keyword tables that turn option words into integer codes and codes back into words.
 * The forward test sends table and text pairs to KeywordToCode, covering upper and lower case,
 * near misses, the empty text, table ids outside the enum and the tables that only have names. The
 * reverse test expects lower-case names from CodeToKeyword, and an empty text for an unknown code
 * or table. The last test ties the ResizeFilterCode, FontStyleCode, TimestampCode and
 * WatermarkKindCode enumerators to the same codes in both directions.
 */
#include "core/keywords.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace tarnwick {
namespace {

TEST(KeywordsTest, ForwardLookup) {
  // Each case gives a table, the text to look up and the code it must yield. Every expected 0 here
  // is a miss: "max", the empty text, the lone "4" (whole words only, though "48" is 5), the
  // correctly spelled "strikethrough", an id cast outside the enum, None, and the SizeMode,
  // FrameKind and WatermarkKind tables.
  const struct {
    KeywordTable table;
    const char* text;
    int code;
  } cases[] = {
      {KeywordTable::Chroma, "high", 3},
      {KeywordTable::Chroma, "HIGH", 3},
      {KeywordTable::Chroma, "max", 0},
      {KeywordTable::Chroma, "", 0},
      {KeywordTable::RawLoad, "48hs", 4},
      {KeywordTable::RawLoad, "48", 5},
      {KeywordTable::RawLoad, "4", 0},
      {KeywordTable::Compression, "RLE", 1},
      {KeywordTable::Compression, "zip", 1},
      {KeywordTable::Compression, "LOGLUV", 8},
      {KeywordTable::Compression, "ccittfax4", 2},
      {KeywordTable::ResizeFilter, "lanczos", 5},
      {KeywordTable::FontEffect, "STRIKETHROUGHT", 2},
      {KeywordTable::FontEffect, "strikethrough", 0},
      {KeywordTable::SizeMode, "anything", 0},
      {KeywordTable::FrameKind, "SOLID", 0},
      {KeywordTable::WatermarkKind, "TEXT", 0},
      {static_cast<KeywordTable>(22), "RLE", 0},
      {KeywordTable::None, "RLE", 0},
      {KeywordTable::Position, "middlecenter", 4},
      {KeywordTable::Timestamp, "custom", 2},
      {KeywordTable::DdsLoad, "rgba", 2},
      {KeywordTable::ToneMapping, "gd", 4},
      {KeywordTable::ResizeType, "LARGEIMAGES", 1},
  };
  // The table number and text go into the failure message because the loop would otherwise hide
  // which case failed.
  for (const auto& c : cases)
    EXPECT_EQ(KeywordToCode(c.table, c.text), c.code) << static_cast<int>(c.table) << " " << c.text;
}

TEST(KeywordsTest, ReverseLookup) {
  // DdsLoad has no name for code 7, so the empty text comes back, as it does for the table id 30.
  EXPECT_EQ(CodeToKeyword(KeywordTable::DdsLoad, 7), "");
  EXPECT_EQ(CodeToKeyword(KeywordTable::FrameKind, 1), "solid");
  EXPECT_EQ(CodeToKeyword(KeywordTable::WatermarkKind, 2), "image");
  EXPECT_EQ(CodeToKeyword(KeywordTable::SizeMode, 0), "fixed");
  // Both "RLE" and "zip" lead to code 1 in the forward test, but going back gives only "rle".
  EXPECT_EQ(CodeToKeyword(KeywordTable::Compression, 1), "rle");
  EXPECT_EQ(CodeToKeyword(KeywordTable::Compression, 5), "adobedeflate");
  EXPECT_EQ(CodeToKeyword(KeywordTable::Compression, 8), "logluv");
  EXPECT_EQ(CodeToKeyword(KeywordTable::ResizeFilter, 5), "lanczos");
  // The table's own spelling "strikethrought" is why the forward case "strikethrough" finds
  // nothing.
  EXPECT_EQ(CodeToKeyword(KeywordTable::FontEffect, 2), "strikethrought");
  EXPECT_EQ(CodeToKeyword(KeywordTable::Position, 8), "bottomright");
  EXPECT_EQ(CodeToKeyword(static_cast<KeywordTable>(30), 0), "");
}

// The enums the engine compares with stand for the codes the options and
// profiles store: each enumerator is its keyword's code both ways.
TEST(KeywordsTest, EnumsAreTheTablesCodes) {
  const struct {
    KeywordTable table;
    const char* word;
    int enumerated;
  } cases[] = {
      {KeywordTable::ResizeFilter, "BOX", static_cast<int>(ResizeFilterCode::Box)},
      {KeywordTable::ResizeFilter, "BILINEAR", static_cast<int>(ResizeFilterCode::Bilinear)},
      {KeywordTable::ResizeFilter, "BSPLINE", static_cast<int>(ResizeFilterCode::BSpline)},
      {KeywordTable::ResizeFilter, "BICUBIC", static_cast<int>(ResizeFilterCode::Bicubic)},
      {KeywordTable::ResizeFilter, "CATMULLROM", static_cast<int>(ResizeFilterCode::CatmullRom)},
      {KeywordTable::ResizeFilter, "LANCZOS", static_cast<int>(ResizeFilterCode::Lanczos)},
      {KeywordTable::FontStyle, "REGULAR", static_cast<int>(FontStyleCode::Regular)},
      {KeywordTable::FontStyle, "BOLD", static_cast<int>(FontStyleCode::Bold)},
      {KeywordTable::FontStyle, "ITALIC", static_cast<int>(FontStyleCode::Italic)},
      {KeywordTable::FontStyle, "BOLDITALIC", static_cast<int>(FontStyleCode::BoldItalic)},
      {KeywordTable::Timestamp, "CURRENT", static_cast<int>(TimestampCode::Current)},
      {KeywordTable::Timestamp, "ORIGINAL", static_cast<int>(TimestampCode::Original)},
      {KeywordTable::Timestamp, "CUSTOM", static_cast<int>(TimestampCode::Custom)},
  };
  // The upper-case word must lead to the enumerator, and the enumerator must lead back to the same
  // word in lower case.
  for (const auto& c : cases) {
    EXPECT_EQ(KeywordToCode(c.table, c.word), c.enumerated) << c.word;
    std::string lower(c.word);
    // The cast to unsigned char keeps std::tolower defined for bytes above 0x7F.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(CodeToKeyword(c.table, c.enumerated), lower) << c.word;
  }
  // The watermark kind has names only (no option takes a keyword).
  EXPECT_EQ(CodeToKeyword(KeywordTable::WatermarkKind, static_cast<int>(WatermarkKindCode::None)), "none");
  EXPECT_EQ(CodeToKeyword(KeywordTable::WatermarkKind, static_cast<int>(WatermarkKindCode::Text)), "text");
  EXPECT_EQ(CodeToKeyword(KeywordTable::WatermarkKind, static_cast<int>(WatermarkKindCode::Image)), "image");
  // Is compares a stored int with an enumerator. Image is code 2, the same code that reverse
  // lookup names "image".
  EXPECT_TRUE(Is(2, WatermarkKindCode::Image));
  EXPECT_FALSE(Is(1, WatermarkKindCode::Image));
}

}  // namespace
}  // namespace tarnwick
