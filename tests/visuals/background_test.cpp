#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/visuals/assets.h"
#include "tools/gen_visuals/layout.h"

namespace {

using wz::test::Asset;
using namespace wz;

int Le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }

class Background : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& file = Asset("background.pcx");
    ASSERT_GT(file.size(), 128u + 769u);
    auto p = DecodePcx(file);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->width, 640);
    ASSERT_EQ(p->height, 480);
    pic = *p;
  }
  int At(int x, int y) const { return pic.pixels[y * 640 + x]; }
  int Brightness(int index) const {
    return pic.palette[index * 3] + pic.palette[index * 3 + 1] + pic.palette[index * 3 + 2];
  }
  IndexedPicture pic;
};

TEST_F(Background, PcxHeader) {
  const auto& f = Asset("background.pcx");
  EXPECT_EQ(f[0], 0x0A);
  EXPECT_EQ(f[1], 5);
  EXPECT_EQ(f[2], 1);
  EXPECT_EQ(f[3], 8);
  const int window[4] = {0, 0, 639, 479};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Le16(f, 4 + 2 * i), window[i]);
  EXPECT_EQ(Le16(f, 12), 640);
  EXPECT_EQ(Le16(f, 14), 480);
  for (int i = 16; i < 64; ++i) EXPECT_EQ(f[i], 0) << "16-colour palette byte " << i;
  EXPECT_EQ(f[64], 0);
  EXPECT_EQ(f[65], 1);
  EXPECT_EQ(Le16(f, 66), 640);
  EXPECT_EQ(Le16(f, 68), 0);
  for (int i = 70; i < 128; ++i) EXPECT_EQ(f[i], 0) << "filler byte " << i;
}

TEST_F(Background, RunLengthDataEndsWithTheLastPixel) {
  // Read as the reader's decoder does, from byte 128: exactly 307,200
  // pixels, and the next code is the palette marker, followed by exactly
  // the 768-byte palette. Runs never cross a scan line.
  const auto& f = Asset("background.pcx");
  size_t in = 128, pixels = 0;
  while (pixels < 307200) {
    ASSERT_LT(in, f.size());
    const uint8_t code = f[in++];
    size_t count = 1;
    if ((code & 0xC0) == 0xC0) {
      count = code & 0x3F ? code & 0x3F : 1;
      ++in;
    }
    ASSERT_LE(pixels % 640 + count, 640u) << "run crosses the end of row " << pixels / 640;
    pixels += count;
  }
  EXPECT_EQ(pixels, 307200u);
  ASSERT_LT(in, f.size());
  EXPECT_EQ(f[in], 0x0C);
  EXPECT_EQ(f.size() - (in + 1), 768u);
}

TEST_F(Background, PaletteRules) {
  const auto entry = [&](int i, int k) { return static_cast<int>(pic.palette[i * 3 + k]); };
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(entry(kTitleColour, k) >> 2, 59);
    EXPECT_EQ(entry(kTextColour, k) >> 2, k < 2 ? 63 : 0);
    EXPECT_EQ(entry(255, k), 255) << "the reader replaces white 255";
  }
  // The pointer's edge a grey-olive, the disk pointer's body dark.
  EXPECT_NEAR(entry(kPointerEdge, 0), entry(kPointerEdge, 1), 16);
  EXPECT_GT(entry(kPointerEdge, 1), entry(kPointerEdge, 2) + 30);
  EXPECT_LT(Brightness(1), 150);
  // The panel is dark, so light grey and yellow text stand out on it and on
  // the faint title's colours, which stay close to it.
  EXPECT_LT(Brightness(kPanelColour), 200);
  for (int faint : {kFaintFill, kFaintLight, kFaintShadow}) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(entry(faint, k), entry(kPanelColour, k), 40) << faint;
    EXPECT_GT(Brightness(kTitleColour) - Brightness(faint), 450);
    EXPECT_GT(entry(kTextColour, 0) + entry(kTextColour, 1) - entry(faint, 0) - entry(faint, 1), 380);
  }
}

TEST_F(Background, PanelInteriorIsPlainExceptTheFaintTitle) {
  int faint = 0;
  int minX = 640, maxX = -1, minY = 480, maxY = -1;
  for (int y = kInteriorY0; y <= kInteriorY1; ++y)
    for (int x = kInteriorX0; x <= kInteriorX1; ++x) {
      const int v = At(x, y);
      if (v == kPanelColour) continue;
      ASSERT_TRUE(v == kFaintFill || v == kFaintLight || v == kFaintShadow) << x << "," << y << " is " << v;
      ++faint;
      minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
  EXPECT_GT(faint, 5000) << "the title is there";
  // It sits in the middle of the panel, clear of the page header row and of
  // the panel's edges.
  EXPECT_NEAR((minX + maxX) / 2, (kInteriorX0 + kInteriorX1) / 2, 8);
  EXPECT_NEAR((minY + maxY) / 2, (kInteriorY0 + kInteriorY1) / 2, 24);
  EXPECT_GT(minY, 96);
  EXPECT_GT(minX, kInteriorX0 + 16);
  EXPECT_LT(maxX, kInteriorX1 - 16);
}

TEST_F(Background, BevelLightAtTopAndLeftDarkAtBottomAndRight) {
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(testing::Message() << "ring " << k);
    const int x0 = kPanelX0 + k, x1 = kPanelX1 - k, y0 = kPanelY0 + k, y1 = kPanelY1 - k;
    // Away from the corners every ring pixel has the ring's colour.
    for (int x = x0 + 3; x <= x1 - 3; ++x) {
      EXPECT_EQ(At(x, y0), kBevelLight[k]);
      EXPECT_EQ(At(x, y1), kBevelDark[k]);
    }
    for (int y = y0 + 3; y <= y1 - 3; ++y) {
      EXPECT_EQ(At(x0, y), kBevelLight[k]);
      EXPECT_EQ(At(x1, y), kBevelDark[k]);
    }
    EXPECT_GT(Brightness(kBevelLight[k]), Brightness(kPanelColour) + 60);
    EXPECT_LT(Brightness(kBevelDark[k]), Brightness(kPanelColour));
  }
  EXPECT_GT(Brightness(kBevelLight[0]), Brightness(kBevelLight[2]));
}

TEST_F(Background, OutsideThePanelIsSkyExceptTheButtons) {
  // Outside the panel and the hot zones only the sky shows.
  auto inZone = [](int x, int y) {
    for (const auto& z : kButtonZones)
      if (x >= z.x0 && x <= z.x1 && y >= z.y0 && y <= z.y1) return true;
    return false;
  };
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const bool panel = x >= kPanelX0 && x <= kPanelX1 && y >= kPanelY0 && y <= kPanelY1;
      if (panel || inZone(x, y)) continue;
      const int v = At(x, y);
      ASSERT_TRUE(v >= kSkyFirst && v <= kSkyLast) << x << "," << y << " is " << v;
    }
}

TEST_F(Background, ButtonFacesFillTheirHotZones) {
  std::vector<std::vector<int>> faces;
  for (const auto& z : kButtonZones) {
    SCOPED_TRACE(testing::Message() << "zone x " << z.x0 << "-" << z.x1);
    int sky = 0;
    std::vector<int> face;
    for (int y = z.y0; y <= z.y1; ++y)
      for (int x = z.x0; x <= z.x1; ++x) {
        const int v = At(x, y);
        if (v >= kSkyFirst && v <= kSkyLast) ++sky;
        if (y - z.y0 >= 6 && z.y1 - y >= 6 && x - z.x0 >= 6 && z.x1 - x >= 6) face.push_back(v);
      }
    EXPECT_LE(sky, 4) << "only the rounded corners may show the sky";
    faces.push_back(face);
  }
  // Each of the first three (the arrows, equal in size) shows its own icon.
  EXPECT_NE(faces[0], faces[1]);
  EXPECT_NE(faces[1], faces[2]);
  EXPECT_NE(faces[0], faces[2]);
}

}  // namespace
