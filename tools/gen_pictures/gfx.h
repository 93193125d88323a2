// Shared drawing kit of the picture generators: an indexed canvas with its own
// palette, palette ramps, ordered dithering, noise, shape filling, a blocky
// display font, and an RGB canvas with a median-cut quantiser for the scenes
// that are computed in full colour (ray tracing, some landscapes).
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tools/common/pcx.h"
#include "tools/common/xorshift.h"

namespace wz::pic {

// ---------------------------------------------------------------- vectors
struct Vec3 {
  float x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(float s, Vec3 a) { return a * s; }
inline Vec3 operator*(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline Vec3& operator+=(Vec3& a, Vec3 b) { return a = a + b; }
inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
inline Vec3 Normalize(Vec3 a) {
  const float l = Length(a);
  return l > 0 ? a * (1.0f / l) : a;
}
inline Vec3 Reflect(Vec3 d, Vec3 n) { return d - n * (2.0f * Dot(d, n)); }
inline Vec3 Mix(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
inline float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float Smooth(float e0, float e1, float v) {
  const float t = Clamp01((v - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}
// 0xRRGGBB to components 0..1.
Vec3 Hex(uint32_t rgb);

// ---------------------------------------------------------------- random
// Small deterministic generator (xorshift32); every picture seeds its own.
struct Rng : wz::XorShift32 {
  explicit Rng(uint32_t seed) : XorShift32(seed, 0x9E3779B9u) {}
  float Uniform() { return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f); }
  float Range(float a, float b) { return a + (b - a) * Uniform(); }
  int Int(int a, int b) { return a + static_cast<int>(Next() % static_cast<uint32_t>(b - a + 1)); }
};

uint32_t Hash(int x, int y, uint32_t seed);
// Value noise in 0..1, smooth, lattice spacing 1.
float Noise(float x, float y, uint32_t seed);
// Fractal sum of Noise, result roughly 0..1.
float Fbm(float x, float y, int octaves, uint32_t seed, float gain = 0.5f);

// 8x8 ordered-dither threshold in 0..1 (exclusive).
float Bayer(int x, int y);

// ---------------------------------------------------------------- indexed canvas
struct Canvas {
  int w, h;
  std::vector<uint8_t> px;
  std::array<uint8_t, 768> pal{};
  Canvas(int width, int height, uint8_t fill = 0)
      : w(width), h(height), px(static_cast<size_t>(width) * height, fill) {}
  uint8_t& At(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
  uint8_t Get(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
  void Set(int x, int y, int c) {
    if (Inside(x, y)) At(x, y) = static_cast<uint8_t>(c);
  }
  void Colour(int index, Vec3 c);
  void Colour(int index, uint32_t rgb) { Colour(index, Hex(rgb)); }
  Vec3 ColourOf(int index) const;
  // Entries first..last blend linearly through the stops (0xRRGGBB), evenly spaced.
  void Gradient(int first, int last, std::initializer_list<uint32_t> stops);
  void Gradient(int first, int last, const std::vector<Vec3>& stops);
};

IndexedPicture ToPicture(const Canvas& c);

// Index first + t*(count-1), ordered-dithered by (x, y) with the given
// strength (0 = plain rounding, 1 = full one-step dither).
int Shade(float t, int first, int count, int x, int y, float dither = 1.0f);

// ---------------------------------------------------------------- shapes
// Calls f(x, y) for every pixel of the shape that lies on a w x h area.
void ForCircle(int w, int h, float cx, float cy, float r, const std::function<void(int, int)>& f);
void ForEllipse(int w, int h, float cx, float cy, float rx, float ry,
                const std::function<void(int, int)>& f);
void ForPolygon(int w, int h, const std::vector<std::pair<float, float>>& pts,
                const std::function<void(int, int)>& f);
void FillRect(Canvas& c, int x0, int y0, int x1, int y1, int colour);  // inclusive-exclusive
void FillCircle(Canvas& c, float cx, float cy, float r, int colour);
void FillPolygon(Canvas& c, const std::vector<std::pair<float, float>>& pts, int colour);
void Line(Canvas& c, float x0, float y0, float x1, float y1, int colour, float width = 1.0f);

// ---------------------------------------------------------------- display font
// A blocky 5x7 capital font of our own (digits, A-Z, the Hungarian accented
// capitals, a few signs); each glyph cell is 6 wide (one column of spacing)
// and 10 high (two rows above for accents, one below for a descending comma).
// Text is UTF-8.
struct Mask {
  int w, h;
  std::vector<uint8_t> m;
  Mask(int width, int height) : w(width), h(height), m(static_cast<size_t>(width) * height, 0) {}
  bool Get(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && m[static_cast<size_t>(y) * w + x]; }
  void Set(int x, int y) {
    if (x >= 0 && y >= 0 && x < w && y < h) m[static_cast<size_t>(y) * w + x] = 1;
  }
};
// Width in pixels of the text drawn with cells of sx x sy pixels.
int TextWidth(const std::string& text, int sx);
// Adds the text to the mask with its cell origin (top-left of the accent area)
// at (x, y). round = true cuts the outer corners of each cell for softer letters.
void TextToMask(Mask& mask, const std::string& text, int x, int y, int sx, int sy, bool round = false);
Mask Dilate(const Mask& m, int r);
// Paints colour(x, y) on every pixel set in the mask.
void PaintMask(Canvas& c, const Mask& m, const std::function<int(int, int)>& colour, int dx = 0, int dy = 0);
// Shortcut: plain text in one colour.
void DrawText(Canvas& c, const std::string& text, int x, int y, int sx, int sy, int colour);

// Calls row(y) for every y in 0..h-1, rows spread over the machine's cores.
// Only for work where each row writes its own pixels alone.
void ForRows(int h, const std::function<void(int)>& row);

// ---------------------------------------------------------------- RGB canvas
struct RgbCanvas {
  int w, h;
  std::vector<Vec3> px;
  RgbCanvas(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height) {}
  Vec3& At(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
};
// Renders f(x, y) into every pixel, rows spread over the machine's cores
// (each pixel depends only on its coordinates, so the result is the same).
void RenderRows(RgbCanvas& c, const std::function<Vec3(int, int)>& f);
// Median-cut palette of `colours` entries from the picture; pixels mapped to
// their nearest entry, with ordered dither of the given strength in 8-bit
// steps (0 = none). levels > 0 posterises each component to that many steps
// first, which lengthens runs. Palette entries are sorted by use, so the
// common colours get indices below C0h (one byte each as literals).
IndexedPicture Quantise(const RgbCanvas& c, int colours = 256, float dither = 0.0f, int levels = 0);

}  // namespace wz::pic
