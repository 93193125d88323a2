/*
 * Computes the pixels, letter masks and palette bytes that a picture generator needs, and wraps
 * its command line. Dithering compares the fraction of a ramp position with a 4x4 threshold, and
 * the noise blends hashed lattice values, so equal arguments give equal pictures. Letters go from
 * font bits to cells, through an optional doubling, then a blur that is cut into coverage.
 * GeneratorMain loads the font before it calls the maker, and writes the bytes only after the
 * maker returns.
 */
#include "tools/gen_visuals/art.h"

#include <algorithm>
#include <cstdio>
#include <cmath>

#include "tools/common/pcx.h"

namespace wz {

// Set drops pixels outside the canvas, so the rectangle may overhang; reversed bounds draw
// nothing.
void Canvas::FillRect(int x0, int y0, int x1, int y1, uint8_t v) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) Set(x, y, v);
}

double Bayer4(int x, int y) {
  static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  // The added half keeps thresholds within 1/32 to 31/32, so 0 never exceeds one and 1 exceeds
  // them all.
  return (m[y & 3][x & 3] + 0.5) / 16.0;
}

uint8_t DitherRamp(int first, int count, double t, int x, int y) {
  t = std::clamp(t, 0.0, 1.0) * (count - 1);
  int i = static_cast<int>(std::floor(t));
  // With count 64 and t 0.5 the position is 31.5; its fraction beats 8 of the 16 thresholds, so
  // half the pixels get step 32 and half 31.
  if (t - i > Bayer4(x, y)) ++i;
  return static_cast<uint8_t>(first + std::clamp(i, 0, count - 1));
}

namespace {

double Hash(int x, int y, uint32_t seed) {
  // Unsigned arithmetic wraps, so negative lattice coordinates hash predictably too.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFFFF) / 16777215.0;
}

// The slope is zero at 0 and 1, which hides creases where lattice cells meet.
double Smooth(double t) { return t * t * (3 - 2 * t); }

}  // namespace

double ValueNoise(double x, double y, uint32_t seed) {
  // floor, not a plain cast, keeps fractions in 0..1 below zero: -0.5 falls in cell -1.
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
  // Dividing by the summed weights undoes their shortfall, 0.96875 for five octaves; octaves must
  // be at least 1.
  return sum / norm;
}

namespace {

// One Scale2x step: each cell becomes four, and a corner takes the value of
// its two neighbours when they agree, which turns the steps of diagonal
// strokes into finer steps.
std::vector<uint8_t> Scale2x(const std::vector<uint8_t>& in, int w, int h) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  auto at = [&](int x, int y) { return in[static_cast<size_t>(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)]; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t p = at(x, y), a = at(x, y - 1), b = at(x + 1, y), c = at(x - 1, y), d = at(x, y + 1);
      const size_t o = static_cast<size_t>(2 * y) * 2 * w + 2 * x;
      // The two inequalities leave flat areas and line ends unchanged.
      out[o] = c == a && c != d && a != b ? a : p;
      out[o + 1] = a == b && a != c && b != d ? b : p;
      out[o + 2 * w] = d == c && d != b && c != a ? c : p;
      out[o + 2 * w + 1] = b == d && b != a && d != c ? d : p;
    }
  return out;
}

}  // namespace

Mask BigText(const FontBits& font, const std::string& text, int sx, int sy, bool refine) {
  Mask m;
  m.width = static_cast<int>(text.size()) * 8 * sx;
  m.height = 16 * sy;
  m.cover.assign(static_cast<size_t>(m.width) * m.height, 0.0f);
  // The text as cells, optionally refined by one Scale2x step.
  int w = static_cast<int>(text.size()) * 8, h = 16;
  std::vector<uint8_t> cells(static_cast<size_t>(w) * h, 0);
  for (int i = 0; i < w; ++i)
    for (int r = 0; r < 16; ++r)
      cells[static_cast<size_t>(r) * w + i] = (font[static_cast<uint8_t>(text[i / 8]) * 16 + r] >> (7 - i % 8)) & 1;
  const int k = refine ? 2 : 1;
  // Scale2x needs the old w and h, so they double only afterwards.
  if (refine) cells = Scale2x(cells, w, h), w *= 2, h *= 2;
  auto bit = [&](int cx, int cy) -> double {
    return cx < 0 || cy < 0 || cx >= w || cy >= h ? 0.0 : cells[static_cast<size_t>(cy) * w + cx];
  };
  // The cells blurred a little and cut at half height: strokes keep their
  // width while corners round off.
  const double sigma = 0.42 * k, norm = 1.0 / (2 * sigma * sigma);
  const int reach = 2 * k;
  for (int y = 0; y < m.height; ++y) {
    for (int x = 0; x < m.width; ++x) {
      // Pixel centres map to cell units: at sx 6 and k 2, pixel 0 lies at 0.17.
      const double u = (x + 0.5) * k / sx, v = (y + 0.5) * k / sy;  // in cells
      const int cx = static_cast<int>(std::floor(u)), cy = static_cast<int>(std::floor(v));
      double sum = 0, wsum = 0;
      for (int j = -reach; j <= reach; ++j)
        for (int i = -reach; i <= reach; ++i) {
          const double dx = cx + i + 0.5 - u, dy = cy + j + 0.5 - v;
          const double wt = std::exp(-(dx * dx + dy * dy) * norm);
          sum += wt * bit(cx + i, cy + j);
          wsum += wt;
        }
      // Larger letters get a steeper cut: scale 6 gives 0.5, so coverage rises from 0 to 1 while
      // the blur goes from 0.25 to 0.75.
      const double edge = std::clamp(3.0 / std::min(sx, sy), 0.15, 1.0);
      m.cover[static_cast<size_t>(y) * m.width + x] = static_cast<float>(std::clamp((sum / wsum - 0.5) / edge + 0.5, 0.0, 1.0));
    }
  }
  return m;
}

bool LoadFont(const std::string& path, FontBits& font) {
  const auto bytes = ReadFileBytes(path);
  // The size is checked before copying, so a failed load leaves font untouched.
  if (!bytes || bytes->size() != font.size()) {
    std::fprintf(stderr, "%s: not a 4,096-byte font\n", path.c_str());
    return false;
  }
  std::copy(bytes->begin(), bytes->end(), font.begin());
  return true;
}

int GeneratorMain(int argc, char** argv, const char* usage,
                  const std::function<std::vector<uint8_t>(const FontBits&)>& make) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s\n", usage);
    return 2;
  }
  FontBits font;
  if (!LoadFont(argv[1], font)) return 1;
  if (!WriteFileBytes(argv[2], make(font))) {
    std::fprintf(stderr, "%s: cannot write\n", argv[2]);
    return 1;
  }
  return 0;
}

Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

void PaletteBuilder::Set(int i, Rgb c) {
  const bool six = depth_ == Depth::kSixBit;
  // 255 / 4.05 rounds to 63, so white reaches the six-bit top without clamping.
  const double divisor = six ? 4.05 : 1.0;
  const long top = six ? 63 : 255;
  const double parts[3] = {c.r, c.g, c.b};
  for (int k = 0; k < 3; ++k) {
    bytes[i * 3 + k] = static_cast<uint8_t>(std::clamp(std::lround(parts[k] / divisor), 0L, top));
  }
}

void PaletteBuilder::Ramp(int first, int count, std::initializer_list<Rgb> stops) {
  const std::vector<Rgb> s(stops);
  for (int i = 0; i < count; ++i) {
    const double t = count == 1 ? 0 : static_cast<double>(i) / (count - 1) * (s.size() - 1);
    // Needs at least two stops. With four stops and 64 entries, entry 21 hits the second stop
    // exactly; the cap makes the last entry blend fully into the final stop instead of reading
    // past it.
    const size_t k = std::min(static_cast<size_t>(t), s.size() - 2);
    Set(first + i, Mix(s[k], s[k + 1], t - k));
  }
}

}  // namespace wz
