// The intro picture: a 320x200 Animator CEL with a sunset over a glowing
// grid, a striped sun behind mountains, stars, and the title in chrome.
//   gen_intro <font8x16.bin> <intro.cel>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/common/pcx.h"
#include "tools/gen_visuals/art.h"

namespace {

using wz::Canvas;

constexpr int kW = 320, kH = 200, kHorizon = 122;

// Palette plan.
enum : int {
  kSky = 1, kSkyCount = 63,        // 1..63 top to horizon
  kSun = 64, kSunCount = 32,       // 64..95 top to bottom of the sun
  kHill = 96, kHillCount = 12,     // 96..107 ridge shadow to foot
  kRim = 108, kRimCount = 4,       // 108..111 rim light on the ridges
  kGround = 112, kGroundCount = 8, // 112..119 horizon to foreground
  kGrid = 120, kGridCount = 24,    // 120..143 grid glow, faint to hot
  kChrome = 144, kChromeCount = 32,
  kOutline = 176, kShadow = 177,
  kGold = 192, kGoldCount = 16,
  kStar = 208, kStarCount = 16,
};

std::vector<uint8_t> MakePalette() {
  wz::PaletteBuilder p(wz::PaletteBuilder::Depth::kSixBit);
  p.Ramp(kSky, kSkyCount, {{6, 2, 30}, {40, 10, 90}, {150, 30, 130}, {250, 110, 90}, {255, 190, 110}});
  p.Ramp(kSun, kSunCount, {{255, 250, 140}, {255, 190, 60}, {255, 100, 90}, {230, 40, 140}});
  p.Ramp(kHill, kHillCount, {{44, 12, 70}, {20, 4, 40}});
  p.Ramp(kRim, kRimCount, {{120, 40, 120}, {255, 120, 190}});
  p.Ramp(kGround, kGroundCount, {{110, 24, 120}, {40, 6, 64}, {12, 0, 28}});
  p.Ramp(kGrid, kGridCount, {{60, 10, 80}, {200, 30, 200}, {255, 120, 240}, {255, 230, 255}});
  p.Ramp(kChrome, kChromeCount, {{255, 255, 255}, {150, 200, 255}, {30, 60, 160}, {255, 170, 230}, {255, 255, 255}});
  p.Set(kOutline, {10, 0, 24});
  p.Set(kShadow, {30, 0, 50});
  p.Ramp(kGold, kGoldCount, {{255, 255, 200}, {255, 200, 60}, {160, 70, 10}, {255, 190, 80}});
  p.Ramp(kStar, kStarCount, {{60, 50, 110}, {255, 255, 255}});
  return p.bytes;
}

double Ridge(double x, uint32_t seed, double base, double height, double scale) {
  return base - height * wz::Fbm(x / scale, seed * 1.7, 5, seed);
}

void Paint(Canvas& c) {
  const double sunX = 160, sunY = 90, sunR = 46;
  for (int y = 0; y < kHorizon; ++y) {
    for (int x = 0; x < kW; ++x) {
      double t = y / static_cast<double>(kHorizon - 1);
      // Warm glow around the sun pulls the sky towards the horizon colours.
      const double d = std::hypot(x - sunX, (y - sunY) * 1.3);
      t = std::min(1.0, t + 0.35 * std::exp(-std::max(0.0, d - sunR) / 40.0));
      c.Set(x, y, wz::DitherRamp(kSky, kSkyCount, t, x, y));
      // Stars in the dark upper sky.
      const double h = wz::ValueNoise(x * 7.31, y * 5.17, 99);
      if (y < 80 && h > 0.955 && d > sunR + 20) {
        const double b = (h - 0.955) / 0.045 * (1.0 - y / 90.0);
        c.Set(x, y, wz::DitherRamp(kStar, kStarCount, b, x, y));
      }
      // The sun with its bands cut out towards the bottom.
      if (std::hypot(x - sunX, y - sunY) <= sunR) {
        const double v = (y - (sunY - sunR)) / (2 * sunR);
        const int below = y - static_cast<int>(sunY - 14);
        const bool gap = below >= 0 && (below % 8) < 1 + below / 10;
        if (!gap) c.Set(x, y, wz::DitherRamp(kSun, kSunCount, v, x, y));
      }
    }
  }
  // Two ranges of mountains, the nearer one darker.
  for (int range = 0; range < 2; ++range) {
    for (int x = 0; x < kW; ++x) {
      const double top = range == 0 ? Ridge(x, 3, 120, 36, 70) : Ridge(x, 11, 125, 18, 45);
      for (int y = std::max(0, static_cast<int>(std::ceil(top))); y < kHorizon; ++y) {
        const double depth = (y - top) / 24.0;
        uint8_t v;
        if (y - top < 1.5 && range == 0) v = wz::DitherRamp(kRim, kRimCount, 1.0 - (y - top) / 1.5, x, y);
        else v = wz::DitherRamp(kHill, kHillCount, range == 0 ? 0.2 + depth * 0.5 : 0.6 + depth * 0.4, x, y);
        c.Set(x, y, v);
      }
    }
  }
  // The floor: a perspective grid running to the horizon.
  for (int y = kHorizon; y < kH; ++y) {
    const double dy = y - kHorizon + 0.5;
    const double z = 900.0 / dy;  // distance of this row
    for (int x = 0; x < kW; ++x) {
      const double wx = (x - 160 + 0.5) * z / 160.0;
      const double lineZ = std::abs(std::remainder(z, 10.0)) / 10.0;   // across rows
      const double lineX = std::abs(std::remainder(wx, 14.0)) / 14.0;  // across columns
      // Widths in pixels: a world-space line blurs to about one pixel.
      const double pxZ = lineZ * 10.0 * dy / z;
      const double pxX = lineX * 14.0 * 160.0 / z;
      // Rows of the grid closer together than a few pixels would merge into
      // a band: they fade out towards the horizon instead.
      const double rowSpacing = dy * dy / 90.0;
      const double fadeZ = std::clamp((rowSpacing - 2.0) / 4.0, 0.0, 1.0);
      const double columnSpacing = 14.0 * 160.0 / z;
      const double fadeX = std::clamp((columnSpacing - 12.0) / 16.0, 0.0, 1.0);
      const double glow = std::max(fadeZ * std::exp(-pxZ * pxZ / 1.2), fadeX * std::exp(-pxX * pxX / 1.0)) *
                          std::clamp(dy / 40.0, 0.3, 1.0);
      uint8_t v = wz::DitherRamp(kGround, kGroundCount, std::sqrt(dy / 78.0), x, y);
      // Thin lines take one colour each, undithered, so they stay lines.
      if (glow > 0.2) v = static_cast<uint8_t>(kGrid + std::lround(glow * (kGridCount - 1)));
      c.Set(x, y, v);
    }
  }
  // The horizon line burns brightest.
  for (int x = 0; x < kW; ++x) c.Set(x, kHorizon, kGrid + kGridCount - 2);
}

void PaintTitle(Canvas& c, const wz::FontBits& font, const char* text, int scale, int inkTop, int first, int count,
                bool chrome) {
  const wz::Mask m = wz::BigText(font, text, scale, scale, chrome);
  const int left = kW / 2 - m.width / 2;
  const int top = inkTop - 2 * scale;
  const int inkHeight = 10 * scale;
  auto in = [&](int x, int y) { return m.At(x - left, y - top) >= 0.5f; };
  auto near = [&](int x, int y, int r) {
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx)
        if (dx * dx + dy * dy <= r * r + 1 && in(x + dx, y + dy)) return true;
    return false;
  };
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (!in(x, y) && near(x - 3, y - 3, 1)) c.Set(x, y, kShadow);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (in(x, y)) {
        double t = (y - inkTop) / static_cast<double>(inkHeight);
        if (!chrome) t = t * 0.9 + 0.05 * std::sin(x * 0.15);
        c.Set(x, y, wz::DitherRamp(first, count, t, x, y));
      } else if (near(x, y, 1)) {
        c.Set(x, y, kOutline);
      }
    }
}

}  // namespace

int main(int argc, char** argv) {
  return wz::GeneratorMain(argc, argv, "gen_intro <font8x16.bin> <intro.cel>", [](const wz::FontBits& font) {
    Canvas c(kW, kH);
    Paint(c);
    PaintTitle(c, font, "WOBRIX ZINE", 3, 14, kChrome, kChromeCount, true);
    PaintTitle(c, font, "#42", 5, 136, kGold, kGoldCount, false);

    std::vector<uint8_t> cel(32, 0);
    auto le16 = [&](size_t at, int v) {
      cel[at] = static_cast<uint8_t>(v);
      cel[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    le16(0, 0x9119);
    le16(2, kW);
    le16(4, kH);
    cel[10] = 8;
    cel[11] = 0;
    const uint32_t size = kW * kH;
    for (int i = 0; i < 4; ++i) cel[12 + i] = static_cast<uint8_t>(size >> (8 * i));
    const std::vector<uint8_t> palette = MakePalette();
    cel.insert(cel.end(), palette.begin(), palette.end());
    cel.insert(cel.end(), c.pixels.begin(), c.pixels.end());
    return cel;
  });
}
