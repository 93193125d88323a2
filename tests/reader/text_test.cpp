#include "graphics/text.h"

#include "issue/issue_data.h"
#include "reader_test_support.h"

namespace {

using wztest::At;
using wztest::Linear;

class TextTest : public wztest::ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    wztest::FillPattern();
  }
  // The cell (column, row) shows glyph g in colour over the pattern.
  void ExpectCell(uint16_t column, uint16_t row, uint8_t g, uint8_t colour) {
    for (uint32_t r = 0; r < 16; ++r) {
      for (uint32_t c = 0; c < 8; ++c) {
        uint32_t a = Linear(column * 8 + c, row * 16 + r);
        bool set = Font8x16[g * 16 + r] & (0x80 >> c);
        ASSERT_EQ(At(a), set ? colour : wztest::PatternAt(a))
            << "cell " << column << "," << row << " glyph " << int(g) << " pixel " << c << "," << r;
      }
    }
  }
  void ExpectCellUntouched(uint16_t column, uint16_t row) { ExpectCell(column, row, 0x00, 0); }
};

TEST_F(TextTest, GlyphAcrossTheFirstBankBoundaryHasNoSeam) {
  // Cell (32, 6): x 256, y 96; rows 6 and below of the glyph lie in bank 1.
  DrawGlyph(0xDB, 77, 256, 96);
  ExpectCell(32, 6, 0xDB, 77);
  EXPECT_EQ(CurrentBank, 1);
  DrawGlyph('A', 200, 252, 101);  // the boundary in the middle of a glyph row
  for (uint32_t r = 0; r < 16; ++r) {
    for (uint32_t c = 0; c < 8; ++c) {
      uint32_t a = Linear(252 + c, 101 + r);
      bool set = Font8x16['A' * 16 + r] & (0x80 >> c);
      if (set) {
        ASSERT_EQ(At(a), 200) << c << "," << r;
      }
    }
  }
}

TEST_F(TextTest, TextWrapsAtColumnEighty) {
  struct Case {
    uint16_t column, row, length;
  } cases[] = {{0, 2, 81}, {76, 10, 6}, {79, 20, 2}};
  for (const Case& c : cases) {
    std::vector<uint8_t> text;
    for (uint16_t i = 0; i < c.length; ++i) text.push_back(static_cast<uint8_t>('A' + i % 26));
    text.push_back(0);
    DrawText(text.data(), c.column, c.row, TextColour);
    uint16_t column = c.column, row = c.row;
    for (uint16_t i = 0; i < c.length; ++i) {
      ExpectCell(column, row, text[i], TextColour);
      if (++column == 80) {
        column = 0;
        ++row;
      }
    }
    ExpectCellUntouched(column, row);
  }
}

TEST_F(TextTest, ControlBytesAreGlyphsAndSpacesDrawNothing) {
  const uint8_t text[] = {0x09, 0x07, 0x0A, 0x0D, 0x1A, ' ', 0xFF, 0x82, 0};
  DrawText(text, 10, 12, TitleColour);
  for (int i = 0; i < 8; ++i) ExpectCell(static_cast<uint16_t>(10 + i), 12, text[i], TitleColour);
  ExpectCellUntouched(18, 12);
  const uint8_t empty[] = {0};
  DrawText(empty, 0, 0, TextColour);
  ExpectCellUntouched(0, 0);
}

TEST_F(TextTest, TextMergesWithWhatIsThere) {
  const uint8_t a[] = {'A', 0};
  const uint8_t b[] = {'B', 0};
  DrawText(a, 3, 3, TextColour);
  DrawText(b, 3, 3, TextColour);
  for (uint32_t r = 0; r < 16; ++r) {
    for (uint32_t c = 0; c < 8; ++c) {
      uint32_t addr = Linear(24 + c, 48 + r);
      bool set = (Font8x16['A' * 16 + r] | Font8x16['B' * 16 + r]) & (0x80 >> c);
      ASSERT_EQ(At(addr), set ? TextColour : wztest::PatternAt(addr));
    }
  }
}

TEST_F(TextTest, RowsBelowTheScreenStayOffScreen) {
  const uint8_t text[] = {0xDB, 0xDB, 0};
  DrawText(text, 0, 30, TextColour);  // rows 480 to 495, bank 4 past B000h
  for (uint32_t a = 0; a < 307200; a += 97) ASSERT_EQ(At(a), wztest::PatternAt(a));
  EXPECT_EQ(At(Linear(0, 480)), TextColour);
}

}  // namespace
