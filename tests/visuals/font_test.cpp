#include <gtest/gtest.h>

#include <array>
#include <bit>

#include "tests/visuals/assets.h"

namespace {

using wz::test::Asset;

const uint8_t* Glyph(int code) { return Asset("font8x16.bin").data() + code * 16; }

bool Bit(int code, int row, int col) { return (Glyph(code)[row] >> (7 - col)) & 1; }

int Ink(int code) {
  int n = 0;
  for (int r = 0; r < 16; ++r) n += std::popcount(Glyph(code)[r]);
  return n;
}

class Font : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Asset("font8x16.bin").size(), 4096u); }
};

TEST_F(Font, QuotedGlyphsAndBlanks) {
  const struct {
    int code;
    std::array<uint8_t, 16> rows;
  } quoted[] = {
      {0x41, {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00}},
      {0x82, {0x00, 0x0C, 0x18, 0x30, 0x00, 0x7C, 0xC6, 0xFE, 0xC0, 0xC0, 0xC6, 0x7C, 0x00, 0x00, 0x00, 0x00}},
      {0xDB, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0x00, {}},
      {0x20, {}},
      {0xFF, {}},
  };
  for (const auto& q : quoted)
    for (int r = 0; r < 16; ++r) EXPECT_EQ(Glyph(q.code)[r], q.rows[r]) << std::hex << "glyph " << q.code << " row " << r;
}

TEST_F(Font, EveryOtherGlyphHasInk) {
  for (int code = 1; code < 255; ++code)
    if (code != 0x20) {
      EXPECT_GT(Ink(code), 0) << std::hex << code;
    }
}

TEST_F(Font, SmilingFacesOutlinedAndFilled) {
  // 01h is an outline, 02h the same face filled: far more ink, and the
  // middle of the outlined face is clear.
  EXPECT_GT(Ink(0x02), Ink(0x01) + 30);
  for (int code : {0x01, 0x02}) {
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(Bit(code, r, c), Bit(code, r, 7 - c)) << code << " is symmetric";
  }
  EXPECT_TRUE(Bit(0x01, 6, 0) && Bit(0x01, 6, 7));
  EXPECT_FALSE(Bit(0x01, 6, 3) || Bit(0x01, 6, 4));
}

TEST_F(Font, ControlPictures) {
  // 07h a small solid dot, 09h a ring with a hole, 0Ah the ring cut out of a
  // solid cell, 08h the dot cut out of a solid cell.
  EXPECT_TRUE(Bit(0x07, 7, 3) && Bit(0x07, 7, 4));
  EXPECT_LE(Ink(0x07), 16);
  EXPECT_GT(Ink(0x09), 8);
  EXPECT_FALSE(Bit(0x09, 7, 3) || Bit(0x09, 7, 4));
  for (int r = 0; r < 16; ++r) {
    EXPECT_EQ(Glyph(0x0A)[r], static_cast<uint8_t>(~Glyph(0x09)[r])) << r;
    EXPECT_EQ(Glyph(0x08)[r], static_cast<uint8_t>(~Glyph(0x07)[r])) << r;
  }
}

TEST_F(Font, HungarianLettersAreTheirBaseLetterWithAnAccent) {
  // Small letters keep their base letter from row 5 down and carry the
  // accent above it; capitals carry the accent in rows 0 and 1.
  const struct {
    int code;
    char base;
    bool capital;
  } letters[] = {
      {0x81, 'u', false}, {0x82, 'e', false}, {0x93, 'o', false}, {0x94, 'o', false}, {0x96, 'u', false},
      {0xA0, 'a', false}, {0xA2, 'o', false}, {0xA3, 'u', false}, {0x90, 'E', true},  {0x99, 'O', true},
      {0x9A, 'U', true},  {0x8F, 'A', true},
  };
  for (const auto& l : letters) {
    SCOPED_TRACE(testing::Message() << std::hex << "glyph " << l.code);
    if (l.capital) {
      EXPECT_NE(Glyph(l.code)[0] | Glyph(l.code)[1], 0);
      EXPECT_EQ(Glyph(l.code)[11], Glyph(l.base)[11]) << "stands on the same baseline";
      if (l.code != 0x8F) {
        EXPECT_EQ(Glyph(l.code)[2], 0) << "a clear row between accent and letter";
      }
    } else {
      for (int r = 5; r < 16; ++r) EXPECT_EQ(Glyph(l.code)[r], Glyph(l.base)[r]) << r;
      EXPECT_NE(Glyph(l.code)[1] | Glyph(l.code)[2] | Glyph(l.code)[3], 0);
      EXPECT_EQ(Glyph(l.code)[4], 0);
    }
  }
  // í: a dotless i under the accent.
  EXPECT_EQ(Glyph(0xA1)[11], Glyph('i')[11]);
  EXPECT_NE(Glyph(0xA1)[1], 0);
  // The four accents differ: acute, circumflex, diaeresis on the same o.
  EXPECT_NE(Glyph(0xA2)[3], Glyph(0x93)[3]);
  EXPECT_NE(Glyph(0x93)[1], Glyph(0x94)[1]);
}

// Box drawing: which arms each glyph has (0 none, 1 single, 2 double) in the
// order up, down, left, right.
struct Arms {
  int code, up, down, left, right;
};
const Arms kBox[] = {
    {0xB3, 1, 1, 0, 0}, {0xB4, 1, 1, 1, 0}, {0xB5, 1, 1, 2, 0}, {0xB6, 2, 2, 1, 0}, {0xB7, 0, 2, 1, 0},
    {0xB8, 0, 1, 2, 0}, {0xB9, 2, 2, 2, 0}, {0xBA, 2, 2, 0, 0}, {0xBB, 0, 2, 2, 0}, {0xBC, 2, 0, 2, 0},
    {0xBD, 2, 0, 1, 0}, {0xBE, 1, 0, 2, 0}, {0xBF, 0, 1, 1, 0}, {0xC0, 1, 0, 0, 1}, {0xC1, 1, 0, 1, 1},
    {0xC2, 0, 1, 1, 1}, {0xC3, 1, 1, 0, 1}, {0xC4, 0, 0, 1, 1}, {0xC5, 1, 1, 1, 1}, {0xC6, 1, 1, 0, 2},
    {0xC7, 2, 2, 0, 1}, {0xC8, 2, 0, 0, 2}, {0xC9, 0, 2, 0, 2}, {0xCA, 2, 0, 2, 2}, {0xCB, 0, 2, 2, 2},
    {0xCC, 2, 2, 0, 2}, {0xCD, 0, 0, 2, 2}, {0xCE, 2, 2, 2, 2}, {0xCF, 1, 0, 2, 2}, {0xD0, 2, 0, 1, 1},
    {0xD1, 0, 1, 2, 2}, {0xD2, 0, 2, 1, 1}, {0xD3, 2, 0, 0, 1}, {0xD4, 1, 0, 0, 2}, {0xD5, 0, 1, 0, 2},
    {0xD6, 0, 2, 0, 1}, {0xD7, 2, 2, 1, 1}, {0xD8, 1, 1, 2, 2}, {0xD9, 1, 0, 1, 0}, {0xDA, 0, 1, 0, 1},
};

TEST_F(Font, BoxDrawingJoinsAtTheCellEdges) {
  // The edge rows and columns of every box glyph carry exactly its arms, so
  // neighbouring cells join without gaps or offsets: single verticals in
  // columns 3-4, double in 1-2 and 5-6; single horizontals on row 7, double
  // on rows 5 and 9.
  const uint8_t vertical[3] = {0x00, 0x18, 0x66};
  auto column = [](int code, int col) {
    uint16_t bits = 0;
    for (int r = 0; r < 16; ++r) bits |= static_cast<uint16_t>(Bit(code, r, col) << r);
    return bits;
  };
  const uint16_t horizontal[3] = {0, 1 << 7, (1 << 5) | (1 << 9)};
  for (const Arms& a : kBox) {
    SCOPED_TRACE(testing::Message() << std::hex << "glyph " << a.code);
    EXPECT_EQ(Glyph(a.code)[0], vertical[a.up]);
    EXPECT_EQ(Glyph(a.code)[15], vertical[a.down]);
    EXPECT_EQ(column(a.code, 0), horizontal[a.left]);
    EXPECT_EQ(column(a.code, 7), horizontal[a.right]);
  }
  // The frames of the credits box: a run of CDh meets C9h and BBh on the
  // same rows, and BAh continues them downwards.
  EXPECT_EQ(column(0xC9, 7), column(0xCD, 0));
  EXPECT_EQ(column(0xCD, 7), column(0xBB, 0));
  EXPECT_EQ(Glyph(0xC9)[15], Glyph(0xBA)[0]);
  EXPECT_EQ(Glyph(0xBA)[15], Glyph(0xC8)[0]);
  // The two halves of the integral sign meet in the stroke's columns.
  EXPECT_NE(Glyph(0xF4)[15], 0);
  EXPECT_EQ(Glyph(0xF4)[15], Glyph(0xF5)[0]);
}

TEST_F(Font, BoxDrawingInsideIsConnected) {
  // Every set pixel of a box glyph is reachable from an edge through set
  // pixels: no stray dots and no broken line pieces.
  for (const Arms& a : kBox) {
    bool seen[16][8] = {};
    int stack[128][2], top = 0;
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 8; ++c)
        if ((r == 0 || r == 15 || c == 0 || c == 7) && Bit(a.code, r, c)) {
          seen[r][c] = true;
          stack[top][0] = r, stack[top][1] = c, ++top;
        }
    while (top > 0) {
      --top;
      const int r = stack[top][0], c = stack[top][1];
      const int next[4][2] = {{r - 1, c}, {r + 1, c}, {r, c - 1}, {r, c + 1}};
      for (const auto& n : next)
        if (n[0] >= 0 && n[0] < 16 && n[1] >= 0 && n[1] < 8 && !seen[n[0]][n[1]] && Bit(a.code, n[0], n[1])) {
          seen[n[0]][n[1]] = true;
          stack[top][0] = n[0], stack[top][1] = n[1], ++top;
        }
    }
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 8; ++c)
        if (Bit(a.code, r, c)) {
          EXPECT_TRUE(seen[r][c]) << std::hex << a.code << " row " << r << " col " << c;
        }
  }
}

TEST_F(Font, BlocksAndShadesTile) {
  const struct {
    int code;
    uint8_t top, bottom;  // rows 0-7 and rows 8-15 for the solid blocks
  } halves[] = {{0xDB, 0xFF, 0xFF}, {0xDC, 0x00, 0xFF}, {0xDD, 0xF0, 0xF0}, {0xDE, 0x0F, 0x0F}, {0xDF, 0xFF, 0x00}};
  for (const auto& h : halves)
    for (int r = 0; r < 16; ++r) EXPECT_EQ(Glyph(h.code)[r], r < 8 ? h.top : h.bottom) << std::hex << h.code << " " << r;
  // Shades repeat every two rows, so a column of them has no seam, and
  // grow darker from B0h to B2h.
  for (int code : {0xB0, 0xB1, 0xB2})
    for (int r = 0; r < 14; ++r) EXPECT_EQ(Glyph(code)[r], Glyph(code)[r + 2]) << std::hex << code;
  EXPECT_LT(Ink(0xB0), Ink(0xB1));
  EXPECT_LT(Ink(0xB1), Ink(0xB2));
  // The square FEh spans the cell's width, so a row of them is one bar.
  for (int r = 4; r < 12; ++r) EXPECT_EQ(Glyph(0xFE)[r], 0xFF);
}

}  // namespace
