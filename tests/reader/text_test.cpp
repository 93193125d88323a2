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
  // The 8x16 box at pixel (x, y) shows glyph g in colour over the pattern.
  void ExpectGlyph(uint16_t x, uint16_t y, uint8_t g, uint8_t colour) {
    for (uint32_t r = 0; r < 16; ++r) {
      for (uint32_t c = 0; c < 8; ++c) {
        uint32_t a = Linear(x + c, y + r);
        bool set = Font8x16[g * 16 + r] & (0x80 >> c);
        ASSERT_EQ(At(a), set ? colour : wztest::PatternAt(a))
            << "glyph " << int(g) << " at " << x << "," << y << " pixel " << c << "," << r;
      }
    }
  }
  // The cell (column, row) shows glyph g in colour over the pattern.
  void ExpectCell(uint16_t column, uint16_t row, uint8_t g, uint8_t colour) {
    ExpectGlyph(static_cast<uint16_t>(column * 8), static_cast<uint16_t>(row * 16), g, colour);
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

TEST_F(TextTest, GlyphsAcrossEveryBankBoundary) {
  // Each boundary's row and first column in the new bank; the glyph is
  // placed so that the boundary falls inside one of its rows (dx 3 or 7:
  // that many pixels of the row before it) or between two of its rows
  // (dx 0: row dy starts the new bank), at its top, middle and bottom rows.
  struct Boundary {
    uint16_t row, column;
  } boundaries[] = {{102, 256}, {204, 512}, {307, 128}, {409, 384}};
  struct Place {
    uint16_t dx, dy;
  } places[] = {{3, 0}, {7, 0}, {3, 7}, {7, 15}, {0, 1}, {0, 8}, {0, 15}};
  for (const Boundary& b : boundaries) {
    for (const Place& place : places) {
      for (uint8_t g : {uint8_t{'A'}, uint8_t{0xDB}}) {
        SetUp();
        uint16_t x = static_cast<uint16_t>(b.column - place.dx);
        uint16_t y = static_cast<uint16_t>(b.row - place.dy);
        SelectBank(static_cast<uint8_t>(PositionOf(x, y).bank));
        uint32_t before = pc::BankSelectCount();
        DrawGlyph(g, 99, x, y);
        ExpectGlyph(x, y, g, 99);
        EXPECT_LE(pc::BankSelectCount() - before, 1u) << x << "," << y;  // one real switch at most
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
