/*
 * Feeds generated text sources to the font and cursor parsers and checks both the converted values
 * and the refusals. FontSource and CursorSource build valid texts, Replace damages one spot, and
 * ExpectRefused parses each faulty text and looks for the expected message. The expected line
 * numbers follow from the layout of the generated texts, so adding or removing a line in a
 * generator shifts them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/gen_visuals/sources.h"

namespace {

using wz::CursorSet;
using wz::FontBits;
using wz::ParseCursorSource;
using wz::ParseFontSource;

// A valid font source: every glyph blank except glyph 41h with one row set.
std::string FontSource() {
  std::string s = "; test font\n";
  for (int code = 0; code < 256; ++code) {
    char head[16];
    std::snprintf(head, sizeof head, "glyph %02X\n", code);
    s += head;
    for (int r = 0; r < 16; ++r) s += code == 0x41 && r == 3 ? "#......#\n" : "........\n";
  }
  return s;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  // Only the first match is replaced, so a pattern must be long enough to hit the intended spot.
  // Without a match the text comes back unchanged, and a fault built from it then fails in
  // ExpectRefused because the valid source is accepted.
  const size_t at = s.find(from);
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// A broken source and the part of the message it is refused with.
struct Fault {
  std::string source;
  std::string error;
};

// parse(source) refuses every fault with its message.
template <typename Parse>
void ExpectRefused(const std::vector<Fault>& faults, Parse parse) {
  for (const Fault& f : faults) {
    const wz::ParseResult r = parse(f.source);
    EXPECT_FALSE(r.ok) << f.error;
    // A substring is enough, so an expected text may leave out the file and line, as "glyph FF is
    // missing" does.
    EXPECT_NE(r.error.find(f.error), std::string::npos) << "got: " << r.error;
  }
}

TEST(FontSource, ValidSourceConverts) {
  FontBits font;
  const auto r = ParseFontSource(FontSource(), "f.txt", font);
  ASSERT_TRUE(r.ok) << r.error;
  // Row 3 of glyph 41h is byte 65 * 16 + 3 = 1043; its two outer cells set bits 7 and 0, 80h + 01h
  // = 81h.
  EXPECT_EQ(font[0x41 * 16 + 3], 0x81);
  EXPECT_EQ(font[0x41 * 16 + 2], 0);
  // CR LF line ends and comments between glyphs are fine.
  std::string crlf;
  for (char c : FontSource()) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(ParseFontSource(Replace(crlf, "glyph 10", "; note\r\nglyph 10"), "f.txt", font).ok);
}

TEST(FontSource, FaultsNameTheFileAndLine) {
  // Line numbers: line 1 is the comment, glyph g's header is line 2 + 17 g.
  const std::vector<Fault> faults = {
      {Replace(FontSource(), "glyph 41\n........\n", "glyph 41\n.......\n"), "f.txt:1108: row has 7 cells, needs 8"},
      {Replace(FontSource(), "glyph 41\n........\n", "glyph 41\n...x....\n"), "f.txt:1108: cell 'x'"},
      {Replace(FontSource(), "glyph 42", "glyph 41"), "f.txt:1124: glyph 41 already defined at line 1107"},
      {Replace(FontSource(), "glyph 42", "glyph 4G"), "f.txt:1124: glyph code must be two hexadecimal digits"},
      {Replace(FontSource(), "glyph 42", "glif 42"), "f.txt:1124: expected 'glyph XX'"},
      {Replace(FontSource(), "glyph 41\n........\n", "glyph 41\n"), "f.txt:1123: glyph 41 has 15 rows, needs 16"},
      {FontSource().substr(0, FontSource().find("glyph FF")), "glyph FF is missing"},
      {"", "f.txt:1: glyph 00 is missing"},
  };
  ExpectRefused(faults, [](const std::string& source) {
    FontBits font;
    return ParseFontSource(source, "f.txt", font);
  });
}

std::string CursorSource() {
  std::string s = "cursor arrow\nkey . 0\nkey o 197\n";
  for (int r = 0; r < 16; ++r) s += r == 0 ? "oo..............\n" : "................\n";
  s += "\ncursor disk\nkey . 0\nkey o 1\n";
  for (int r = 0; r < 16; ++r) s += "oooooooooooooooo\n";
  return s;
}

TEST(CursorSource, KeysMapCellsToIndices) {
  CursorSet set;
  const auto r = ParseCursorSource(CursorSource(), "c.txt", set);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(set.arrow[0], 197);
  EXPECT_EQ(set.arrow[2], 0);
  // The letter o gives 197 in the arrow but 1 here, so each cursor's keys apply to its own rows.
  // Index 255 is the last cell, row 15, column 15.
  EXPECT_EQ(set.disk[255], 1);
}

TEST(CursorSource, FaultsNameTheFileAndLine) {
  const std::vector<Fault> faults = {
      {Replace(CursorSource(), "oo..............", "oo#............."), "c.txt:4: cell '#' has no key line"},
      {Replace(CursorSource(), "oo..............\n", "oo.............\n"), "c.txt:4: row has 15 cells, needs 16"},
      {Replace(CursorSource(), "key o 197", "key o 300"), "c.txt:3: expected 'key C N'"},
      {Replace(CursorSource(), "cursor disk", "cursor arrow"), "c.txt:21: cursor arrow already defined at line 1"},
      {Replace(CursorSource(), "cursor disk", "cursor hand"), "c.txt:21: unknown cursor 'hand'"},
      {CursorSource().substr(0, CursorSource().find("\ncursor disk")), "cursor disk is missing"},
      {Replace(CursorSource(), "................\n\ncursor", "\ncursor"), "c.txt:20: cursor arrow has 15 rows, needs 16"},
  };
  ExpectRefused(faults, [](const std::string& source) {
    CursorSet set;
    return ParseCursorSource(source, "c.txt", set);
  });
}

}  // namespace
