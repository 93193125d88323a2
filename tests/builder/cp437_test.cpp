/*
 * Checks the mapping between UTF-8 text and code page 437 bytes in both directions, and the line
 * and column reported for text that has no mapping. Problems come back through a vector the caller
 * passes in, so each case starts with an empty one. Successful cases demand the exact bytes and no
 * problem; failing ones look at the first problem alone.
 */
#include <gtest/gtest.h>

#include "common/cp437.h"

namespace {

using wz::cp437::FromUnicode;
using wz::cp437::MapText;
using wz::cp437::Problem;
using wz::cp437::ToUtf8;

TEST(Cp437, MapsTheCharactersTheIssueWrites) {
  struct Case {
    const char* utf8;
    uint8_t byte;
  };
  // Several characters share a byte, so the way back cannot restore them all: Ö and Ő both give
  // 0x99, Ü and Ű both 0x9A.
  const Case cases[] = {
      {"A", 0x41}, {"~", 0x7E}, {"\t", 0x09}, {"\u2407", 0x07}, {"\u2302", 0x7F},
      // Hungarian letters code page 437 has
      {"á", 0xA0}, {"é", 0x82}, {"É", 0x90}, {"í", 0xA1}, {"ó", 0xA2}, {"ö", 0x94}, {"Ö", 0x99},
      {"ú", 0xA3}, {"ü", 0x81}, {"Ü", 0x9A},
      // ... and the issue's usage for the others
      {"ő", 0x93}, {"ű", 0x96}, {"Á", 0x8F}, {"Ő", 0x99}, {"Ű", 0x9A}, {"Í", 'I'}, {"Ó", 'O'}, {"Ú", 'U'},
      // frames, blocks, symbols
      {"┌", 0xDA}, {"─", 0xC4}, {"┐", 0xBF}, {"│", 0xB3}, {"└", 0xC0}, {"┘", 0xD9},
      {"╔", 0xC9}, {"═", 0xCD}, {"╗", 0xBB}, {"║", 0xBA}, {"╚", 0xC8}, {"╝", 0xBC},
      {"■", 0xFE}, {"█", 0xDB}, {"░", 0xB0}, {"α", 0xE0}, {"ß", 0xE1}, {"√", 0xFB}, {"²", 0xFD},
      {"·", 0xFA}, {"°", 0xF8}, {"☺", 0x01}, {"♫", 0x0E},
      {"\u00A0", 0xFF},
  };
  for (const Case& c : cases) {
    std::vector<Problem> problems;
    const std::vector<uint8_t> b = MapText(c.utf8, problems);
    EXPECT_TRUE(problems.empty()) << c.utf8;
    EXPECT_EQ(b, std::vector<uint8_t>{c.byte}) << c.utf8;
  }
}

TEST(Cp437, EveryByteReadsBackToItself) {
  for (int b = 1; b < 256; ++b) {
    // Together with the start at 1, this leaves out NUL, LF and CR, for which FromUnicode gives
    // nothing.
    if (b == 0x0A || b == 0x0D) continue;
    std::vector<Problem> problems;
    EXPECT_EQ(MapText(ToUtf8(static_cast<uint8_t>(b)), problems), std::vector<uint8_t>{static_cast<uint8_t>(b)}) << b;
    EXPECT_TRUE(problems.empty()) << b;
  }
  // Code page 437 itself has ô, û and Å at these bytes; the issue's letters take their place.
  EXPECT_EQ(ToUtf8(0x93), "ő");
  EXPECT_EQ(ToUtf8(0x96), "ű");
  EXPECT_EQ(ToUtf8(0x8F), "Á");
}

TEST(Cp437, ReportsUnmappableCharactersByLineAndColumn) {
  struct Case {
    const char* text;
    int line, column;
    const char* what;
  };
  const Case cases[] = {
      {"ab\ncd€x", 2, 3, "'€' (U+20AC) has no code page 437 character"},
      {"„idézet”", 1, 1, "U+201E"},
      {"ok\n\nline\r\n", 3, 5, "carriage return"},
      {"x\xC3", 1, 2, "malformed UTF-8"},
      {"\xED\xA0\x80", 1, 1, "malformed UTF-8"},  // a surrogate
      {"\xC0\xAF", 1, 1, "malformed UTF-8"},      // overlong
      {"a\x01", 1, 2, "control character U+0001"},
      {"Ô", 1, 1, "U+00D4"},
  };
  for (const Case& c : cases) {
    std::vector<Problem> problems;
    MapText(c.text, problems);
    // ASSERT leaves the test here, since problems[0] must not be read from an empty vector.
    ASSERT_FALSE(problems.empty()) << c.text;
    EXPECT_EQ(problems[0].line, c.line) << c.text;
    EXPECT_EQ(problems[0].column, c.column) << c.text;
    EXPECT_NE(problems[0].what.find(c.what), std::string::npos) << problems[0].what;
  }
  EXPECT_FALSE(FromUnicode(U'\n'));
  EXPECT_FALSE(FromUnicode(U'\r'));
  EXPECT_FALSE(FromUnicode(U'\0'));
}

}  // namespace
