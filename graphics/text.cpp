/*
 * Draws strings by walking each glyph's sixteen font rows bit by bit and writing set pixels into
 * the banked framebuffer window, leaving the background as it was.
 */
#include "graphics/text.h"

#include "graphics/framebuffer.h"
#include "issue/issue_data.h"
#include "platform/vga.h"

void DrawGlyph(uint8_t glyph, uint8_t colour, uint16_t x, uint16_t y) {
  const uint8_t* rows = &Font8x16[glyph * 16];
  WritePosition p = PositionOf(x, y);
  uint8_t* window = nullptr;
  for (int r = 0; r < 16; ++r) {
    uint8_t bits = rows[r];
    for (int b = 0; b < 8; ++b) {
      if (bits & 0x80) {
        uint8_t bank = static_cast<uint8_t>(p.bank);
        // The window pointer is fetched again just when a set pixel lies in another bank, since a
        // glyph can straddle a bank boundary.
        if (window == nullptr || bank != CurrentBank) {
          SelectBank(bank);
          window = vga::Window();
        }
        window[p.offset] = colour;
      }
      bits = static_cast<uint8_t>(bits << 1);
      StepByte(p);
    }
    StepRow(p, kGlyphRowStep);
  }
}

void DrawText(const uint8_t* text, uint16_t column, uint16_t row, uint8_t colour) {
  for (; *text != 0; ++text) {
    DrawGlyph(*text, colour, static_cast<uint16_t>(column * 8), static_cast<uint16_t>(row * 16));
    ++column;
    if (column == kTextColumns) {
      column = 0;
      ++row;
    }
  }
}
