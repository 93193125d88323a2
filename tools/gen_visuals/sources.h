// Readers of the two hand-edited sources of the reader's look: the 8x16 font
// (issue/src/font8x16.txt) and the pointer images (issue/src/cursors.txt).
// Both report the first fault as "file:line: message".
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace wz {

// 256 glyphs of 16 rows, bit 7 the leftmost cell.
using FontBits = std::array<uint8_t, 4096>;

struct ParseResult {
  bool ok = false;
  std::string error;  // "name:line: what is wrong" when !ok
};

// Font source: for every glyph 00h-FFh a line "glyph XX [anything]" followed
// by 16 rows of exactly 8 cells ('.' clear, '#' set). Lines starting with ';'
// and empty lines are skipped. Every glyph must appear exactly once.
ParseResult ParseFontSource(const std::string& text, const std::string& name, FontBits& out);

// Cursor source: images "cursor arrow" and "cursor disk", each followed by
// "key C N" lines (cell letter C stands for palette index N, 0-255) and 16
// rows of exactly 16 cells made of declared letters.
using CursorImage = std::array<uint8_t, 256>;
struct CursorSet {
  CursorImage arrow{};
  CursorImage disk{};
};
ParseResult ParseCursorSource(const std::string& text, const std::string& name, CursorSet& out);

// Whole-file text reader; false when the file cannot be read.
bool ReadTextFile(const std::string& path, std::string& text);

}  // namespace wz
