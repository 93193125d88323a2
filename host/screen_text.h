// The text on the emulated screen, read back from the picture itself: each
// 8x16 cell is compared with the glyphs of the font, so it works on
// every screen that shows text in that font (text mode, the card dialogue,
// the menu, article pages, the credits) and needs nothing of the program's
// state.
//
// A cell reads as the glyph whose set pixels are exactly the pixels of one
// colour in that cell; where several colours qualify (opaque text), the one
// with fewer pixels is the letter. In the 256-colour mode the issue draws its
// text over pictures, only in its two text colours (253 titles, 254 text),
// and only those count there, so that no picture is read as letters. Cells
// that match nothing (a picture, the pointer over a letter) read as blanks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace host {

// Code page 437 bytes, columns x rows, blank cells 20h.
struct ScreenCells {
  int columns = 0;
  int rows = 0;
  // Columns left of the text area, cut from every line (at most up to the
  // text's own left edge); -1: the text's own left edge is the margin.
  int margin = -1;
  std::vector<uint8_t> bytes;
  uint8_t At(int column, int row) const { return bytes[static_cast<size_t>(row) * columns + column]; }
};

// indices: the picture as palette indices at its native size (720x400 text
// mode with 9-pixel cells, 640x480 with 8-pixel cells; other sizes give no
// cells). font: 256 glyphs of 16 bytes, bit 7 leftmost. textColours: the
// colours text may have (empty: any).
ScreenCells ReadCells(const std::vector<uint8_t>& indices, int width, int height, const uint8_t* font,
                      const std::vector<uint8_t>& textColours = {});

// The colours text can have in a mode (empty: any).
std::vector<uint8_t> TextColoursOf(pc::Mode mode);
// Where the text area begins in a mode: column 4 in the 256-colour mode,
// where the menu's titles and the article pages begin (so an article page
// whose every line is indented keeps its indentation); -1 elsewhere.
int TextMarginOf(pc::Mode mode);

// The cells as UTF-8 lines, LF after each, code page 437 read as the issue
// writes Hungarian (93h is ő, 96h is ű, 8Fh is Á). Blocks of text are found
// first: a gap of nine or more blank columns through five or more lines,
// with text on both sides of it in the first of them (lists side by side,
// as the menu's; the tables and the notes beside code in the articles have
// narrower gaps or begin later), splits them into columns, read left column
// first. The screen
// loses its margin, each column its common left margin, every line its
// trailing blanks; blank lines around the text are dropped, blank lines
// between blocks and inside one stay.
std::string CellsToUtf8(const ScreenCells& cells);

// Both for the emulated machine's current picture (empty while refresh is off).
std::string ScreenText(const uint8_t* font);

}  // namespace host
