/*
 * Compares the two 16x16 pointer images with grids drawn in the tests, the disk in full and the
 * arrow down to row 10. Both tests go through ExpectCursor, which returns the image so that the
 * arrow test can go on to examine rows 11 to 15 by rules instead of exact pixels. Those rules
 * leave the letter shapes free but hold their colours, margins, edging and separation.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/visuals/assets.h"

namespace {

using wz::test::Asset;

// The pointer image `name`, 16x16, whose first rows.size() rows are the
// given ones: '.' 0, 'o' the given edge/body index, '#' 254.
const std::vector<uint8_t>& ExpectCursor(const std::string& name, const std::vector<std::string>& rows, int o) {
  const std::vector<uint8_t>& image = Asset(name);
  EXPECT_EQ(image.size(), 256u) << name;
  if (image.size() != 256u) return image;
  for (size_t r = 0; r < rows.size(); ++r)
    for (int c = 0; c < 16; ++c) {
      const char ch = rows[r][c];
      const int want = ch == '.' ? 0 : ch == 'o' ? o : 254;
      EXPECT_EQ(image[r * 16 + c], want) << name << " row " << r << " column " << c;
    }
  return image;
}

TEST(Cursors, DiskIsTheFixedGrid) {
  ExpectCursor("disk_cursor.bin",
               {"oooooooooooooooo", "o#########oooooo", "o#ooo#ooo#oooooo", "o##o##o#o#oooooo", "o#########oooo..",
                "oooooooooooooooo", "ooooooo..ooooooo", "oooooo....oooooo", "oooooo....oooooo", "ooooooo..ooooooo",
                "oooooooooooooooo", "ooooooo..ooooooo", "ooooooo..ooooooo", "ooooooo..ooooooo", "ooooooo..ooooooo",
                "oooooooooooooooo"},
               1);
}

TEST(Cursors, ArrowAndItsPlate) {
  const auto& arrow =
      ExpectCursor("arrow_cursor.bin",
                   {"oo..............", "o#oo............", "o###oo..........", "o#####oo........", "o#######oo......",
                    "o#########oo....", "oooo##oooooooo..", "....o##o........", ".....o##o.......", "oooooooooooooooo",
                    "################"},
                   197);
  // The helper's early return on a wrong size does not end this test, so it has to stop here
  // before at() indexes up to 255.
  ASSERT_EQ(arrow.size(), 256u);
  auto at = [&](int r, int c) { return static_cast<int>(arrow[r * 16 + c]); };
  int strokes = 0;
  for (int r = 11; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      const int v = at(r, c);
      SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
      EXPECT_TRUE(v == 0 || v == 197 || v == 254);
      if (r == 11) {
        EXPECT_NE(v, 0) << "row 11 is the plate's top edge";
      }
      if (r >= 12 && (c < 2 || c > 12)) {
        EXPECT_EQ(v, 0);
      }
      if (v != 254) continue;
      ++strokes;
      EXPECT_TRUE(c >= 2 && c <= 12) << "the initials stay within columns 2 to 12";
      // A stroke is edged: none of its neighbours is transparent.
      const int next[4][2] = {{r - 1, c}, {r + 1, c}, {r, c - 1}, {r, c + 1}};
      // The row limit skips the neighbour below row 15, which is outside the image; above row 11
      // lies row 10, solid 254 in the grid.
      for (const auto& n : next)
        if (n[0] < 16) {
          EXPECT_NE(at(n[0], n[1]), 0);
        }
    }
  }
  EXPECT_GE(strokes, 20) << "two letters of one-pixel strokes";
  // W and Z side by side: some column of the plate separates them.
  bool gap = false;
  // Columns 2, 3, 11 and 12 are left out, since a clear column there could be mere margin beside
  // the letters. Edge pixels of 197 count as clear; only a 254 in rows 11 to 15 rules a column
  // out.
  for (int c = 4; c <= 10 && !gap; ++c) {
    bool clear = true;
    for (int r = 11; r < 16; ++r) clear = clear && at(r, c) != 254;
    gap = clear;
  }
  EXPECT_TRUE(gap);
}

}  // namespace
