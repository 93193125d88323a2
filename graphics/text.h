// Text in the built-in 8x16 font (Font8x16, issue/issue_data.h) on the
// 80x30 grid of text cells; only set glyph bits are drawn.
#pragma once
#include <cstdint>

inline constexpr uint8_t TitleColour = 253;  // menu titles, light grey
inline constexpr uint8_t TextColour = 254;   // header, articles, credits, yellow

inline constexpr uint16_t kTextColumns = 80;
inline constexpr uint16_t kTextRows = 30;

// Glyph with its top-left pixel at (x, y), a SelectBank before every set pixel.
void DrawGlyph(uint8_t glyph, uint8_t colour, uint16_t x, uint16_t y);

// Every byte up to the NUL as its glyph, from cell (column, row); at column
// 80 the text goes on at column 0 of the next row.
void DrawText(const uint8_t* text, uint16_t column, uint16_t row, uint8_t colour);
