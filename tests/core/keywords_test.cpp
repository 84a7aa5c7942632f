#include "core/keywords.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(KeywordsTest, ForwardLookup) {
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
  for (const auto& c : cases)
    EXPECT_EQ(KeywordToCode(c.table, c.text), c.code) << static_cast<int>(c.table) << " " << c.text;
}

TEST(KeywordsTest, ReverseLookup) {
  EXPECT_EQ(CodeToKeyword(KeywordTable::DdsLoad, 7), "");
  EXPECT_EQ(CodeToKeyword(KeywordTable::FrameKind, 1), "solid");
  EXPECT_EQ(CodeToKeyword(KeywordTable::WatermarkKind, 2), "image");
  EXPECT_EQ(CodeToKeyword(KeywordTable::SizeMode, 0), "fixed");
  EXPECT_EQ(CodeToKeyword(KeywordTable::Compression, 1), "rle");
  EXPECT_EQ(CodeToKeyword(KeywordTable::Compression, 5), "adobedeflate");
  EXPECT_EQ(CodeToKeyword(KeywordTable::Compression, 8), "logluv");
  EXPECT_EQ(CodeToKeyword(KeywordTable::ResizeFilter, 5), "lanczos");
  EXPECT_EQ(CodeToKeyword(KeywordTable::FontEffect, 2), "strikethrought");
  EXPECT_EQ(CodeToKeyword(KeywordTable::Position, 8), "bottomright");
  EXPECT_EQ(CodeToKeyword(static_cast<KeywordTable>(30), 0), "");
}

}  // namespace
}  // namespace tarnwick
