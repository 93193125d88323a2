// DOS console output through the BIOS teletype, in text and graphics modes,
// and the text mode picture.
#include <string>

#include "platform/display_kit.h"
#include "platform/dos.h"
#include "platform/vga.h"
#include "tests/platform/machine_fixture.h"

namespace {

using TeletypeTest = MachineTest;

void Print(const std::string& text) {
  std::string s = text + "$";
  dos::PrintString(reinterpret_cast<const uint8_t*>(s.c_str()));
}

std::string Row(int row, int from, int count) {
  std::string s;
  for (int c = from; c < from + count; ++c) s.push_back(static_cast<char>(pc::TextChar(c, row)));
  return s;
}

TEST_F(TeletypeTest, ControlBytesInTextMode) {
  struct Case {
    const char* what;
    std::string text;
    int row;
    std::string expect;  // row contents from column 0
    int cursorColumn, cursorRow;
  } cases[] = {
      {"CR LF", "AB\r\nC", 1, "C ", 1, 1},
      {"LF keeps the column", "AB\nC", 1, "  C", 3, 1},
      {"BS moves back without erasing", "AB\bC", 0, "AC", 2, 0},
      {"BS stops at column 0", "\b\bA", 0, "A", 1, 0},
      {"TAB to the next multiple of 8", "A\tB", 0, "A       B", 9, 0},
      {"TAB counted by DOS's column after BS, spaces overwrite", "ABC\b\tX", 0, "AB      X", 9, 0},
      {"TAB after CR", "ABCDEFGHIJ\r\tX", 0, "        XJ", 9, 0},
      {"BEL does not move", "A\aB", 0, "AB", 2, 0},
      {"DEL is shown but DOS does not count it", "A\x7F\tB", 0, "A\x7F       B", 10, 0},
      {"wrap after column 79", std::string(80, 'w') + "X", 1, "X", 1, 1},
  };
  for (const Case& c : cases) {
    vga::SetMode(0x03);
    Print(c.text);
    EXPECT_EQ(Row(c.row, 0, static_cast<int>(c.expect.size())), c.expect) << c.what;
    EXPECT_EQ(pc::CursorColumn(), c.cursorColumn) << c.what;
    EXPECT_EQ(pc::CursorRow(), c.cursorRow) << c.what;
    // Text written by the teletype keeps the cell's attribute.
    EXPECT_EQ(pc::TextAttribute(0, c.row), 0x07) << c.what;
    Print("\r");  // DOS's column back to 0 for the next case
  }
  EXPECT_EQ(pc::BellCount(), 1u);
}

TEST_F(TeletypeTest, ScrollsUpPastTheLastRowAndRecordsTheBytes) {
  Print("top\r\n");
  for (int i = 1; i < 25; ++i) Print("line " + std::to_string(i) + "\r\n");
  // 25 line feeds: one scroll, "top" is gone, line 1 is on row 0.
  EXPECT_EQ(Row(0, 0, 6), "line 1");
  EXPECT_EQ(Row(23, 0, 7), "line 24");
  EXPECT_EQ(Row(24, 0, 4), "    ");
  EXPECT_EQ(pc::CursorRow(), 24);
  const std::vector<uint8_t>& out = pc::DosOutput();
  std::string recorded(out.begin(), out.end());
  EXPECT_EQ(recorded.substr(0, 12), "top\r\nline 1\r");
  EXPECT_EQ(recorded.find('$'), std::string::npos);
}

// Pixel (x, y) of a 640- or 320-wide graphics picture.
uint8_t Pixel(int width, int x, int y) { return pc::DisplayMemory()[y * width + x]; }

TEST_F(TeletypeTest, GraphicsModesDrawBiosGlyphsInColourSeven) {
  // The 640x480 modes use the 8x16 glyphs in 80x30 cells; mode 13h uses
  // every second glyph row as an 8x8 font in 40x25 cells.
  struct Case { const char* what; int width, glyphHeight, rows; } cases[] = {
      {"640x480x256", 640, 16, 30}, {"mode 13h", 320, 8, 25}};
  for (const Case& c : cases) {
    if (c.width == 640) display_kit::SetSvgaMode(2);
    else vga::SetMode(0x13);
    Print("\r\nA");
    const uint8_t* font = TestFont();
    for (int y = 0; y < c.glyphHeight; ++y) {
      uint8_t bits = font['A' * 16 + (c.glyphHeight == 8 ? y * 2 : y)];
      for (int x = 0; x < 8; ++x) {
        uint8_t want = (bits & (0x80 >> x)) ? 7 : 0;
        ASSERT_EQ(Pixel(c.width, x, c.glyphHeight + y), want) << c.what << " " << x << "," << y;
      }
    }
    // Scrolling moves the picture up by one text row and clears the last.
    for (int i = 0; i < c.rows; ++i) Print("\n");
    EXPECT_EQ(pc::CursorRow(), c.rows - 1) << c.what;
    for (int y = 0; y < c.glyphHeight * c.rows; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(Pixel(c.width, x, y), 0) << c.what;
    Print("\r");
  }
}

TEST_F(TeletypeTest, TextModePictureHasNinePixelCellsAndRepeatsLineGraphics) {
  // Glyphs C4h (a line-graphics glyph) and 41h, both with bit 0 set in row 1.
  Print("\xC4" "A");
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  pc::RenderIndexed(px, w, h);
  ASSERT_EQ(w, 720);
  ASSERT_EQ(h, 400);
  const uint8_t* font = TestFont();
  struct Case { uint8_t glyph; int cellX; bool repeatsColumn8; } cases[] = {{0xC4, 0, true}, {'A', 9, false}};
  for (const Case& c : cases) {
    for (int y = 0; y < 16; ++y) {
      uint8_t bits = font[c.glyph * 16 + y];
      for (int x = 0; x < 8; ++x)
        ASSERT_EQ(px[y * 720 + c.cellX + x], (bits & (0x80 >> x)) ? 7 : 0) << int(c.glyph);
      uint8_t ninth = (c.repeatsColumn8 && (bits & 1)) ? 7 : 0;
      ASSERT_EQ(px[y * 720 + c.cellX + 8], ninth) << int(c.glyph) << " row " << y;
    }
  }
  // The cursor (now at column 2) is the cell's two bottom lines.
  for (int x = 18; x < 26; ++x) EXPECT_EQ(px[15 * 720 + x], 7);
  std::vector<uint8_t> rgb;
  pc::RenderFrame(rgb, w, h);
  EXPECT_EQ(rgb[(15 * 720 + 18) * 3], 0xAA);  // DAC 42 of 63
}

}  // namespace
