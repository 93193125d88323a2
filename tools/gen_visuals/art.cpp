#include "tools/gen_visuals/art.h"

#include <algorithm>
#include <cmath>

#include "tools/common/pcx.h"

namespace wz {

void Canvas::FillRect(int x0, int y0, int x1, int y1, uint8_t v) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) Set(x, y, v);
}

double Bayer4(int x, int y) {
  static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return (m[y & 3][x & 3] + 0.5) / 16.0;
}

uint8_t DitherRamp(int first, int count, double t, int x, int y) {
  t = std::clamp(t, 0.0, 1.0) * (count - 1);
  int i = static_cast<int>(std::floor(t));
  if (t - i > Bayer4(x, y)) ++i;
  return static_cast<uint8_t>(first + std::clamp(i, 0, count - 1));
}

namespace {

double Hash(int x, int y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFFFF) / 16777215.0;
}

double Smooth(double t) { return t * t * (3 - 2 * t); }

}  // namespace

double ValueNoise(double x, double y, uint32_t seed) {
  const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
  const double fx = Smooth(x - xi), fy = Smooth(y - yi);
  const double a = Hash(xi, yi, seed), b = Hash(xi + 1, yi, seed);
  const double c = Hash(xi, yi + 1, seed), d = Hash(xi + 1, yi + 1, seed);
  return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

double Fbm(double x, double y, int octaves, uint32_t seed) {
  double sum = 0, amp = 0.5, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * ValueNoise(x, y, seed + o * 101u);
    norm += amp;
    amp *= 0.5;
    x *= 2.03;
    y *= 2.03;
  }
  return sum / norm;
}

Mask BigText(const FontBits& font, const std::string& text, int sx, int sy) {
  Mask m;
  m.width = static_cast<int>(text.size()) * 8 * sx;
  m.height = 16 * sy;
  m.cover.assign(static_cast<size_t>(m.width) * m.height, 0.0f);
  // Bit of the glyph strip at cell (cx, cy); outside is clear.
  auto bit = [&](int cx, int cy) -> double {
    if (cx < 0 || cy < 0 || cy >= 16 || cx >= static_cast<int>(text.size()) * 8) return 0.0;
    const uint8_t g = static_cast<uint8_t>(text[cx / 8]);
    return (font[g * 16 + cy] >> (7 - cx % 8)) & 1 ? 1.0 : 0.0;
  };
  for (int y = 0; y < m.height; ++y) {
    for (int x = 0; x < m.width; ++x) {
      // Bilinear sample of the cell grid, so steps become slopes, then a soft
      // threshold that keeps about one pixel of edge.
      const double u = (x + 0.5) / sx - 0.5, v = (y + 0.5) / sy - 0.5;
      const int cx = static_cast<int>(std::floor(u)), cy = static_cast<int>(std::floor(v));
      const double fu = u - cx, fv = v - cy;
      const double s = (bit(cx, cy) * (1 - fu) + bit(cx + 1, cy) * fu) * (1 - fv) +
                       (bit(cx, cy + 1) * (1 - fu) + bit(cx + 1, cy + 1) * fu) * fv;
      const double edge = 1.5 / std::min(sx, sy);
      m.cover[static_cast<size_t>(y) * m.width + x] = static_cast<float>(std::clamp((s - 0.5) / edge + 0.5, 0.0, 1.0));
    }
  }
  return m;
}

bool LoadFont(const std::string& path, FontBits& font) {
  const auto bytes = ReadFileBytes(path);
  if (!bytes || bytes->size() != font.size()) return false;
  std::copy(bytes->begin(), bytes->end(), font.begin());
  return true;
}

}  // namespace wz
