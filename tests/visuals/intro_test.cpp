/*
 * Checks the generated intro picture: first its header and 6-bit palette, then that its pixels use
 * many, mostly dark colours.
 */
#include <gtest/gtest.h>

#include <set>

#include "tests/visuals/assets.h"

namespace {

using wz::test::Asset;

int Le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }

TEST(IntroPicture, CelLayout) {
  const auto& cel = Asset("intro.cel");
  // 32 header bytes, 768 palette bytes and 320 x 200 pixels.
  ASSERT_EQ(cel.size(), 64800u);
  EXPECT_EQ(Le16(cel, 0), 0x9119);
  EXPECT_EQ(Le16(cel, 2), 320);
  EXPECT_EQ(Le16(cel, 4), 200);
  EXPECT_EQ(Le16(cel, 6), 0);
  EXPECT_EQ(Le16(cel, 8), 0);
  EXPECT_EQ(cel[10], 8);
  EXPECT_EQ(cel[11], 0);
  EXPECT_EQ(Le16(cel, 12) | Le16(cel, 14) << 16, 64000);
  for (int i = 16; i < 32; ++i) EXPECT_EQ(cel[i], 0) << "reserved byte " << i;
  for (int i = 32; i < 800; ++i) ASSERT_LE(cel[i], 63) << "palette byte " << i - 32 << " is 6-bit";
}

TEST(IntroPicture, IsAPictureInItsOwnColours) {
  const auto& cel = Asset("intro.cel");
  ASSERT_EQ(cel.size(), 64800u);
  std::set<int> used(cel.begin() + 800, cel.end());
  EXPECT_GT(used.size(), 100u) << "a picture, not a flat fill";
  // The fade from white needs colours well away from white: most of the
  // picture is darker than half brightness.
  int dark = 0;
  for (size_t i = 800; i < cel.size(); ++i) {
    // Index 255 reads bytes 797 to 799, the end of the palette, so no pixel value can reach beyond
    // it.
    const uint8_t* rgb = &cel[32 + cel[i] * 3];
    // A sum below 96 means the components average under 32 of 63.
    if (rgb[0] + rgb[1] + rgb[2] < 3 * 32) ++dark;
  }
  EXPECT_GT(dark, 32000);
}

}  // namespace
