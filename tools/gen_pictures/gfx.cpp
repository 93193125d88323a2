/*
 * Draws and converts the pictures, along two routes to an IndexedPicture. Palette drawings set up
 * colours and gradients on a Canvas, write indices through the shape, line and text helpers, and
 * end in ToPicture, which copies them unchanged. Full-colour drawings fill an RgbCanvas, for
 * instance through RenderRows, and Quantise then finds a palette for them. Text is decoded, turned
 * into a Mask cell by cell and painted from there, so the mask can be grown with Dilate in
 * between. Noise, dithering and row order do not depend on thread timing, so callbacks that keep
 * to their own row give repeatable results.
 */
#include "tools/gen_pictures/gfx.h"

#include <algorithm>
#include <thread>

namespace wz::pic {

// Takes 0xRRGGBB to components from 0 to 1: 0xff8000 becomes 1, 0.502 and 0.
Vec3 Hex(uint32_t rgb) {
  return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f};
}

// A pure function of its arguments, so threads may call it freely and get the same value for the
// same point. The casts let negative coordinates wrap as unsigned numbers, and the shift and
// multiply rounds spread small input changes over the whole word.
uint32_t Hash(int x, int y, uint32_t seed) {
  uint32_t h = seed * 0x9E3779B1u ^ static_cast<uint32_t>(x) * 0x85EBCA77u ^ static_cast<uint32_t>(y) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

float Noise(float x, float y, uint32_t seed) {
  // std::floor rather than a cast, which would round negative values towards zero: x = -0.25
  // belongs to cell -1 with tx = 0.75.
  const float fx = std::floor(x), fy = std::floor(y);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  float tx = x - fx, ty = y - fy;
  // The smoothstep curve is flat at both ends, so neighbouring cells meet without a visible
  // crease.
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  // Keeps the top 24 bits, which a float holds exactly, and scales them to 0 up to but not
  // including 1.
  auto v = [&](int a, int b) { return (Hash(ix + a, iy + b, seed) >> 8) * (1.0f / 16777216.0f); };
  const float a = v(0, 0) + (v(1, 0) - v(0, 0)) * tx;
  const float b = v(0, 1) + (v(1, 1) - v(0, 1)) * tx;
  return a + (b - a) * ty;
}

// Sums octaves of Noise and divides by the total amplitude, so with a positive gain the result
// stays in the range of a single octave. It needs at least one octave, or norm would be zero.
float Fbm(float x, float y, int octaves, uint32_t seed, float gain) {
  float sum = 0, amp = 1, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    // Another seed per octave, together with the shift and the factor 2.03 below, keeps the
    // lattices of the octaves from lining up and showing as a grid.
    sum += amp * Noise(x, y, seed + static_cast<uint32_t>(i) * 101u);
    norm += amp;
    amp *= gain;
    x = x * 2.03f + 17.1f;
    y = y * 2.03f + 5.7f;
  }
  return sum / norm;
}

float Bayer(int x, int y) {
  static const uint8_t k[8][8] = {
      {0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26},
      {12, 44, 4, 36, 14, 46, 6, 38},  {60, 28, 52, 20, 62, 30, 54, 22},
      {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
      {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
  // The half centres the 64 thresholds: they run from 0.0078 to 0.9922 and average 0.5, so Bayer -
  // 0.5 adds no overall brightness. Masking with 7 repeats the tile for negative coordinates too.
  return (k[y & 7][x & 7] + 0.5f) / 64.0f;
}

void Canvas::Colour(int index, Vec3 c) {
  // Indices outside the palette are dropped quietly, so a Gradient that runs past either end
  // stores just the part that fits.
  if (index < 0 || index > 255) return;
  pal[index * 3 + 0] = static_cast<uint8_t>(std::lround(Clamp01(c.x) * 255));
  pal[index * 3 + 1] = static_cast<uint8_t>(std::lround(Clamp01(c.y) * 255));
  pal[index * 3 + 2] = static_cast<uint8_t>(std::lround(Clamp01(c.z) * 255));
}

// Unlike Colour, this has no range check; the index must lie in 0 to 255.
Vec3 Canvas::ColourOf(int index) const {
  return {pal[index * 3] / 255.0f, pal[index * 3 + 1] / 255.0f, pal[index * 3 + 2] / 255.0f};
}

void Canvas::Gradient(int first, int last, std::initializer_list<uint32_t> stops) {
  std::vector<Vec3> s;
  for (uint32_t v : stops) s.push_back(Hex(v));
  // s is already a vector of Vec3, so this picks the other overload and does not call itself.
  Gradient(first, last, s);
}

void Canvas::Gradient(int first, int last, const std::vector<Vec3>& stops) {
  if (stops.empty()) return;
  const int n = last - first;
  for (int i = first; i <= last; ++i) {
    // A single entry would divide by zero and a single stop has no neighbour to mix with, so both
    // take the first stop as it is.
    if (n == 0 || stops.size() == 1) {
      Colour(i, stops[0]);
      continue;
    }
    const float t = static_cast<float>(i - first) / n * (stops.size() - 1);
    // The last entry lands exactly on the last stop, where k would point past the final pair. For
    // 1 to 40 with four stops, entry 40 has t = 3; k is held at 2 and the mix factor becomes 1.
    const int k = std::min(static_cast<int>(t), static_cast<int>(stops.size()) - 2);
    Colour(i, Mix(stops[k], stops[k + 1], t - k));
  }
}

IndexedPicture ToPicture(const Canvas& c) {
  IndexedPicture p;
  p.width = c.w;
  p.height = c.h;
  p.pixels = c.px;
  p.palette.assign(c.pal.begin(), c.pal.end());
  return p;
}

int Shade(float t, int first, int count, int x, int y, float dither) {
  float v = Clamp01(t) * (count - 1);
  // dither is measured in palette steps: 1 moves a value by up to half a step either way. With
  // count 64, first 48 and dither 0.6, t = 0.5 gives v = 31.5, and the pattern picks entry 79 or
  // 80.
  v += (Bayer(x, y) - 0.5f) * dither;
  int i = static_cast<int>(std::floor(v + 0.5f));
  // The dither can push v past either end, so clamping t alone is not enough. count must be at
  // least 1 for the bounds to be in order.
  i = std::clamp(i, 0, count - 1);
  return first + i;
}

// ---------------------------------------------------------------- shapes

void ForEllipse(int w, int h, float cx, float cy, float rx, float ry, const std::function<void(int, int)>& f) {
  if (rx <= 0 || ry <= 0) return;
  const int y0 = std::max(0, static_cast<int>(std::floor(cy - ry)));
  const int y1 = std::min(h - 1, static_cast<int>(std::ceil(cy + ry)));
  for (int y = y0; y <= y1; ++y) {
    const float dy = (y + 0.5f - cy) / ry;
    // The row range is rounded outwards, so its first and last rows may have their centre outside
    // the ellipse; skipping them keeps the root below real.
    if (dy * dy > 1) continue;
    const float half = rx * std::sqrt(1 - dy * dy);
    // Visits pixels whose centre lies within the chord: cx = 10 and half = 2 give x from 8 to 11,
    // with centres 8.5 to 11.5.
    const int x0 = std::max(0, static_cast<int>(std::ceil(cx - half - 0.5f)));
    const int x1 = std::min(w - 1, static_cast<int>(std::floor(cx + half - 0.5f)));
    for (int x = x0; x <= x1; ++x) f(x, y);
  }
}

void ForCircle(int w, int h, float cx, float cy, float r, const std::function<void(int, int)>& f) {
  ForEllipse(w, h, cx, cy, r, r, f);
}

void ForPolygon(int w, int h, const std::vector<std::pair<float, float>>& pts,
                const std::function<void(int, int)>& f) {
  if (pts.size() < 3) return;
  float minY = pts[0].second, maxY = pts[0].second;
  for (auto& p : pts) {
    minY = std::min(minY, p.second);
    maxY = std::max(maxY, p.second);
  }
  const int y0 = std::max(0, static_cast<int>(std::floor(minY)));
  const int y1 = std::min(h - 1, static_cast<int>(std::ceil(maxY)));
  std::vector<float> xs;
  for (int y = y0; y <= y1; ++y) {
    const float sy = y + 0.5f;
    xs.clear();
    for (size_t i = 0; i < pts.size(); ++i) {
      auto a = pts[i], b = pts[(i + 1) % pts.size()];
      // Counts an edge when one end is at or above the scanline and the other strictly below. A
      // vertex on the line is then not counted twice for edges passing through it, the crossings
      // come in pairs, and horizontal edges drop out before the division.
      if ((a.second <= sy && b.second > sy) || (b.second <= sy && a.second > sy)) {
        xs.push_back(a.first + (sy - a.second) / (b.second - a.second) * (b.first - a.first));
      }
    }
    // Sorted crossings are taken two at a time as entry and exit, which is the even-odd rule:
    // areas that a self-crossing outline covers twice stay empty.
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      const int x0 = std::max(0, static_cast<int>(std::ceil(xs[i] - 0.5f)));
      const int x1 = std::min(w - 1, static_cast<int>(std::floor(xs[i + 1] - 0.5f)));
      for (int x = x0; x <= x1; ++x) f(x, y);
    }
  }
}

void FillRect(Canvas& c, int x0, int y0, int x1, int y1, int colour) {
  // x1 and y1 are exclusive, so the rectangle is x1 - x0 wide. After clipping, one that is empty
  // or off the canvas runs no loop.
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, c.w);
  y1 = std::min(y1, c.h);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) c.At(x, y) = static_cast<uint8_t>(colour);
}

void FillCircle(Canvas& c, float cx, float cy, float r, int colour) {
  ForCircle(c.w, c.h, cx, cy, r, [&](int x, int y) { c.At(x, y) = static_cast<uint8_t>(colour); });
}

void FillPolygon(Canvas& c, const std::vector<std::pair<float, float>>& pts, int colour) {
  ForPolygon(c.w, c.h, pts, [&](int x, int y) { c.At(x, y) = static_cast<uint8_t>(colour); });
}

void Line(Canvas& c, float x0, float y0, float x1, float y1, int colour, float width) {
  const float dx = x1 - x0, dy = y1 - y0;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (width <= 1.0f) {
    // One step per pixel of the longer axis, rounded up, so neighbouring samples are at most one
    // pixel apart and the line has no gaps. The minimum of 1 avoids dividing by zero and draws a
    // dot for a line without length.
    const int steps = std::max(1, static_cast<int>(std::ceil(std::max(std::fabs(dx), std::fabs(dy)))));
    for (int i = 0; i <= steps; ++i) {
      const float t = static_cast<float>(i) / steps;
      c.Set(static_cast<int>(std::floor(x0 + dx * t)), static_cast<int>(std::floor(y0 + dy * t)), colour);
    }
    return;
  }
  // Without a direction there is no normal to compute, and the division below would be by zero; a
  // disc of the same width stands in.
  if (len == 0) {
    FillCircle(c, x0, y0, width / 2, colour);
    return;
  }
  // The normal scaled to half the width. The corners below go round the outline in order, which
  // gives a rectangle with flat ends that stop at the end points.
  const float nx = -dy / len * width / 2, ny = dx / len * width / 2;
  FillPolygon(c, {{x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}}, colour);
}

// ---------------------------------------------------------------- display font

namespace {

struct Glyph {
  char32_t code;
  // Seven strings of five characters. Cell indexes them without a length check, so a new glyph has
  // to keep to that size.
  const char* rows[7];
};

// Our capitals, 5 wide and 7 high; '#' marks a set cell.
const Glyph kGlyphs[] = {
    {U'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {U'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {U'C', {" ####", "#    ", "#    ", "#    ", "#    ", "#    ", " ####"}},
    {U'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {U'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {U'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {U'G', {" ####", "#    ", "#    ", "#  ##", "#   #", "#   #", " ### "}},
    {U'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {U'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {U'J', {"  ###", "    #", "    #", "    #", "    #", "#   #", " ### "}},
    {U'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {U'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {U'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {U'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
    {U'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {U'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {U'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {U'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {U'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {U'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {U'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {U'V', {"#   #", "#   #", "#   #", "#   #", " # # ", " # # ", "  #  "}},
    {U'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "## ##", "#   #"}},
    {U'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {U'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {U'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {U'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {U'1', {"  #  ", " ##  ", "# #  ", "  #  ", "  #  ", "  #  ", "#####"}},
    {U'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {U'3', {"#### ", "    #", "    #", " ### ", "    #", "    #", "#### "}},
    {U'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {U'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {U'6', {" ### ", "#    ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {U'7', {"#####", "    #", "   # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {U'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {U'9', {" ### ", "#   #", "#   #", " ####", "    #", "    #", " ### "}},
    {U'#', {" # # ", " # # ", "#####", " # # ", "#####", " # # ", " # # "}},
    {U'\'', {"  #  ", "  #  ", " #   ", "     ", "     ", "     ", "     "}},
    {U'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {U',', {"     ", "     ", "     ", "     ", " ##  ", " ##  ", "  #  "}},
    {U':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
    {U'-', {"     ", "     ", "     ", " ### ", "     ", "     ", "     "}},
    {U'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
    {U'?', {" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  "}},
    {U'/', {"    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    "}},
    {U'*', {"     ", "# # #", " ### ", "#####", " ### ", "# # #", "     "}},
    {U'+', {"     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "}},
    {U'\u00B7', {"     ", "     ", "     ", "  #  ", "     ", "     ", "     "}},
    {U' ', {"     ", "     ", "     ", "     ", "     ", "     ", "     "}},
};

// Accented capitals: base letter plus a mark in the two rows above.
struct Accent {
  char32_t code;
  // Must have its own entry in kGlyphs; otherwise Cell draws the question mark under the accent.
  char32_t base;
  const char* rows[2];
};
const Accent kAccents[] = {
    {U'\u00C1', U'A', {"   # ", "  #  "}}, {U'\u00C9', U'E', {"   # ", "  #  "}},
    {U'\u00CD', U'I', {"   # ", "  #  "}}, {U'\u00D3', U'O', {"   # ", "  #  "}},
    {U'\u00DA', U'U', {"   # ", "  #  "}}, {U'\u00D6', U'O', {"     ", " # # "}},
    {U'\u00DC', U'U', {"     ", " # # "}}, {U'\u0150', U'O', {"  # #", " # # "}},
    {U'\u0170', U'U', {"  # #", " # # "}},
};

char32_t Upper(char32_t c) {
  // Plain subtraction works for a to z. The accented letters are listed one by one, as U+0151 and
  // U+0171 lie just 1 above their capitals, not 32.
  if (c >= U'a' && c <= U'z') return c - 32;
  switch (c) {
    case U'\u00E1': return U'\u00C1';
    case U'\u00E9': return U'\u00C9';
    case U'\u00ED': return U'\u00CD';
    case U'\u00F3': return U'\u00D3';
    case U'\u00FA': return U'\u00DA';
    case U'\u00F6': return U'\u00D6';
    case U'\u00FC': return U'\u00DC';
    case U'\u0151': return U'\u0150';
    case U'\u0171': return U'\u0170';
    default: return c;
  }
}

// Turns UTF-8 into capital code points. The lead byte gives the length and the top bits, and later
// bytes add six bits apiece: C3 A1 gives 3, then 0xE1, and Upper makes it U+00C1. The input is
// expected to be valid UTF-8, as continuation bytes are not checked.
std::vector<char32_t> Decode(const std::string& s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    char32_t c;
    int n;
    if (b < 0x80) {
      c = b;
      n = 1;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      n = 2;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      n = 3;
    } else {
      c = b & 0x07;
      n = 4;
    }
    // The size test stops a sequence cut off at the end of the string from reading past it.
    for (int k = 1; k < n && i + k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(Upper(c));
    i += n;
  }
  return out;
}

const Glyph* FindGlyph(char32_t c) {
  for (const Glyph& g : kGlyphs)
    if (g.code == c) return &g;
  return nullptr;
}

// The 5x10 cell of a character: rows 0-1 accents, 2-8 the letter, 9 unused.
bool Cell(char32_t c, int col, int row) {
  for (const Accent& a : kAccents) {
    if (a.code == c) {
      if (row < 2) return a.rows[row][col] == '#';
      // Below the accent rows the search goes on with the plain letter, so accented capitals share
      // its glyph.
      c = a.base;
      break;
    }
  }
  if (row < 2 || row > 8) return false;
  const Glyph* g = FindGlyph(c);
  // Characters without a glyph show as a question mark, so that entry has to stay in the table.
  if (!g) g = FindGlyph(U'?');
  return g->rows[row - 2][col] == '#';
}

}  // namespace

int TextWidth(const std::string& text, int sx) {
  const int n = static_cast<int>(Decode(text).size());
  // A character takes five columns plus one of space, and the last space is left off: two
  // characters at sx = 2 are (12 - 1) * 2 = 22 wide. The count is of decoded characters, not
  // bytes.
  return n == 0 ? 0 : (n * 6 - 1) * sx;
}

// y is the top of the accent rows, so a letter's own top edge lies 2 * sy lower. Set cells become
// blocks of sx by sy pixels.
void TextToMask(Mask& mask, const std::string& text, int x, int y, int sx, int sy, bool round) {
  const std::vector<char32_t> chars = Decode(text);
  for (size_t i = 0; i < chars.size(); ++i) {
    const int gx = x + static_cast<int>(i) * 6 * sx;
    for (int row = 0; row < 10; ++row) {
      for (int col = 0; col < 5; ++col) {
        if (!Cell(chars[i], col, row)) continue;
        // Neighbours decide which corners of the block to round off.
        auto on = [&](int dc, int dr) {
          const int c2 = col + dc, r2 = row + dr;
          // Cells outside the character count as empty, so rounding does not depend on the letters
          // next to it.
          return c2 >= 0 && c2 < 5 && r2 >= 0 && r2 < 10 && Cell(chars[i], c2, r2);
        };
        const float rad = round ? std::min(sx, sy) * 0.45f : 0.0f;
        for (int py = 0; py < sy; ++py) {
          for (int px = 0; px < sx; ++px) {
            if (rad > 0) {
              const bool left = px < rad, right = px >= sx - rad, top = py < rad, bottom = py >= sy - rad;
              auto cut = [&](bool inCorner, int dc, int dr, float cx, float cy) {
                // A corner is cut if both cells beside it, across and up or down, are empty. Where
                // strokes continue, the block stays square and joins its neighbour without a
                // notch.
                if (!inCorner || on(dc, 0) || on(0, dr)) return false;
                const float ex = px + 0.5f - cx, ey = py + 0.5f - cy;
                // Drops pixels whose centre lies outside the corner's arc. With 10 by 10 blocks
                // rad is 4.5: pixel (0, 0) has 32 against 20.25 and goes, (1, 1) has 18 and stays.
                return ex * ex + ey * ey > rad * rad;
              };
              if (cut(left && top, -1, -1, rad, rad) || cut(right && top, 1, -1, sx - rad, rad) ||
                  cut(left && bottom, -1, 1, rad, sy - rad) || cut(right && bottom, 1, 1, sx - rad, sy - rad))
                continue;
            }
            mask.Set(gx + col * sx + px, y + row * sy + py);
          }
        }
      }
    }
  }
}

Mask Dilate(const Mask& m, int r) {
  // Grows into a separate mask, since pixels added to the source would be grown again later in the
  // scan.
  Mask out(m.w, m.h);
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      if (!m.Get(x, y)) continue;
      // The limit r * r + r acts like a radius of r + 0.5 and gives a rounder disc: r = 1 fills
      // the 3 by 3 square, r = 2 leaves out the four corners of the 5 by 5.
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
          if (dx * dx + dy * dy <= r * r + r) out.Set(x + dx, y + dy);
    }
  return out;
}

// dx and dy shift the mask on the canvas. The colour callback gets the shifted canvas position, so
// a gradient follows the canvas and not the mask.
void PaintMask(Canvas& c, const Mask& m, const std::function<int(int, int)>& colour, int dx, int dy) {
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x)
      if (m.Get(x, y) && c.Inside(x + dx, y + dy)) c.At(x + dx, y + dy) = static_cast<uint8_t>(colour(x + dx, y + dy));
}

void DrawText(Canvas& c, const std::string& text, int x, int y, int sx, int sy, int colour) {
  // The mask has the size of the canvas, so text coordinates are canvas coordinates and no offset
  // is needed.
  Mask m(c.w, c.h);
  TextToMask(m, text, x, y, sx, sy);
  PaintMask(c, m, [colour](int, int) { return colour; });
}

// ---------------------------------------------------------------- RGB canvas

void ForRows(int h, const std::function<void(int)>& row) {
  // hardware_concurrency may return 0 when the count is unknown, hence the minimum of one thread.
  const unsigned n = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < n; ++t) {
    // t is copied because the loop changes it while threads start. The references to h and row
    // stay valid, as the joins below come before the return.
    pool.emplace_back([&, t] {
      // Threads take rows in turn: with four of them, thread 2 does rows 2, 6, 10 and so on.
      // Costly regions are spread out, but rows finish in no fixed order, so row must not rely on
      // another row's result.
      for (int y = static_cast<int>(t); y < h; y += static_cast<int>(n)) row(y);
    });
  }
  for (auto& th : pool) th.join();
}

void RenderRows(RgbCanvas& c, const std::function<Vec3(int, int)>& f) {
  // f is called from several threads at once and must not change shared state without its own
  // locking.
  ForRows(c.h, [&](int y) {
    for (int x = 0; x < c.w; ++x) c.At(x, y) = f(x, y);
  });
}

namespace {

struct Box {
  size_t begin, end;  // range in the colour list
};

}  // namespace

// Reduces the picture by median cut: count the distinct colours, split them into boxes, average
// each box, then map pixels to the nearest entry. colours has to be from 1 to 256, as pixels are
// stored as bytes and the palette has 768.
IndexedPicture Quantise(const RgbCanvas& c, int colours, float dither, int levels) {
  const size_t n = c.px.size();
  auto to8 = [levels](float v) {
    v = Clamp01(v);
    // Snaps a component to evenly spaced levels, which cuts the number of distinct colours: with 5
    // levels 0.3 becomes 0.25 and then 64. Values of 1 or less turn this off.
    if (levels > 1) v = std::round(v * (levels - 1)) / (levels - 1);
    return static_cast<int>(std::lround(v * 255));
  };
  std::vector<uint32_t> rgb(n);
  for (size_t i = 0; i < n; ++i)
    rgb[i] = static_cast<uint32_t>(to8(c.px[i].x) << 16 | to8(c.px[i].y) << 8 | to8(c.px[i].z));

  // Distinct colours with their counts.
  std::vector<uint32_t> sorted = rgb;
  // Sorting puts equal colours side by side, so one pass can count them.
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::pair<uint32_t, uint32_t>> hist;  // colour, count
  for (uint32_t v : sorted) {
    if (!hist.empty() && hist.back().first == v)
      ++hist.back().second;
    else
      hist.push_back({v, 1});
  }

  std::vector<Vec3> palette;
  // Few enough colours become the palette as they are, without averaging. Pixels still go through
  // the lookup below.
  if (static_cast<int>(hist.size()) <= colours) {
    for (auto& h : hist) palette.push_back(Hex(h.first));
  } else {
    std::vector<Box> boxes{{0, hist.size()}};
    auto comp = [](uint32_t v, int k) { return static_cast<int>((v >> (16 - 8 * k)) & 255); };
    while (static_cast<int>(boxes.size()) < colours) {
      // Split the box with the largest weighted extent.
      int best = -1;
      double bestScore = 0;
      int bestAxis = 0;
      for (size_t b = 0; b < boxes.size(); ++b) {
        // A box with one colour cannot be split.
        if (boxes[b].end - boxes[b].begin < 2) continue;
        int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
        uint64_t count = 0;
        for (size_t i = boxes[b].begin; i < boxes[b].end; ++i) {
          for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], comp(hist[i].first, k));
            hi[k] = std::max(hi[k], comp(hist[i].first, k));
          }
          count += hist[i].second;
        }
        const int weights[3] = {3, 4, 2};
        for (int k = 0; k < 3; ++k) {
          // The axis weights match those of the distance in nearest. The root lets large areas
          // draw more entries without starving small, colourful ones.
          const double score = static_cast<double>(hi[k] - lo[k]) * weights[k] * std::sqrt(static_cast<double>(count));
          if (score > bestScore) {
            bestScore = score;
            best = static_cast<int>(b);
            bestAxis = k;
          }
        }
      }
      if (best < 0) break;
      Box box = boxes[best];
      // Sorts within the box's own range, so the ranges of the other boxes stay valid.
      std::sort(hist.begin() + box.begin, hist.begin() + box.end,
                [&](auto& a, auto& b) { return comp(a.first, bestAxis) < comp(b.first, bestAxis); });
      uint64_t total = 0;
      for (size_t i = box.begin; i < box.end; ++i) total += hist[i].second;
      uint64_t acc = 0;
      // Walks to the point where half the pixels lie before mid: counts 2, 3, 4, 1 split after the
      // 3. The loop limit and the check after it leave at least one colour on either side, even
      // for counts 10, 1, 1.
      size_t mid = box.begin;
      while (mid < box.end - 1 && acc + hist[mid].second <= total / 2) acc += hist[mid++].second;
      if (mid == box.begin) mid = box.begin + 1;
      boxes[best] = {box.begin, mid};
      boxes.push_back({mid, box.end});
    }
    for (const Box& b : boxes) {
      // The mean is weighted by pixel count, so common colours pull the entry towards them. No box
      // is empty, so cnt is above zero.
      double s[3] = {0, 0, 0}, cnt = 0;
      for (size_t i = b.begin; i < b.end; ++i) {
        for (int k = 0; k < 3; ++k) s[k] += comp(hist[i].first, k) * static_cast<double>(hist[i].second);
        cnt += hist[i].second;
      }
      palette.push_back({static_cast<float>(s[0] / cnt / 255), static_cast<float>(s[1] / cnt / 255),
                         static_cast<float>(s[2] / cnt / 255)});
    }
  }

  // Nearest entry through a 6-bit-per-component lookup, then an exact check
  // among a few candidates is not needed at this resolution.
  std::vector<int16_t> lut(64 * 64 * 64, -1);
  auto nearest = [&](int r, int g, int b) {
    const int key = (r >> 2) << 12 | (g >> 2) << 6 | (b >> 2);
    if (lut[key] >= 0) return static_cast<int>(lut[key]);
    // Compares from the middle of the 4-wide cell, not from the colour itself, so the stored
    // answer does not depend on which pixel asked first: 200 to 203 are treated as 202.
    const float fr = ((r >> 2) * 4 + 2) / 255.0f, fg = ((g >> 2) * 4 + 2) / 255.0f, fb = ((b >> 2) * 4 + 2) / 255.0f;
    int best = 0;
    float bestD = 1e9f;
    for (size_t i = 0; i < palette.size(); ++i) {
      const float dr = palette[i].x - fr, dg = palette[i].y - fg, db = palette[i].z - fb;
      const float d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
      if (d < bestD) {
        bestD = d;
        best = static_cast<int>(i);
      }
    }
    lut[key] = static_cast<int16_t>(best);
    return best;
  };

  std::vector<int> index(n);
  std::vector<uint32_t> use(palette.size(), 0);
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      const size_t i = static_cast<size_t>(y) * c.w + x;
      int r = static_cast<int>(rgb[i] >> 16 & 255), g = static_cast<int>(rgb[i] >> 8 & 255),
          b = static_cast<int>(rgb[i] & 255);
      if (dither > 0) {
        // One offset for the three components changes brightness and leaves the hue mostly alone.
        // It is in 8-bit steps: dither 8 moves them by up to 4.
        const int d = static_cast<int>(std::lround((Bayer(x, y) - 0.5f) * dither));
        r = std::clamp(r + d, 0, 255);
        g = std::clamp(g + d, 0, 255);
        b = std::clamp(b + d, 0, 255);
      }
      index[i] = nearest(r, g, b);
      ++use[index[i]];
    }

  // Most used entries first.
  std::vector<int> order(palette.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  // The stable sort keeps palette order among equal counts, so the result is repeatable.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return use[a] > use[b]; });
  std::vector<int> rank(palette.size());
  // rank is the inverse of order: order maps new index to old, rank maps old to new. Pixels need
  // rank, the palette below needs order.
  for (size_t i = 0; i < order.size(); ++i) rank[order[i]] = static_cast<int>(i);

  IndexedPicture p;
  p.width = c.w;
  p.height = c.h;
  p.pixels.resize(n);
  for (size_t i = 0; i < n; ++i) p.pixels[i] = static_cast<uint8_t>(rank[index[i]]);
  // 256 entries of three bytes; those beyond the found colours stay black.
  p.palette.assign(768, 0);
  for (size_t i = 0; i < order.size(); ++i) {
    const Vec3 v = palette[order[i]];
    p.palette[i * 3] = static_cast<uint8_t>(std::lround(Clamp01(v.x) * 255));
    p.palette[i * 3 + 1] = static_cast<uint8_t>(std::lround(Clamp01(v.y) * 255));
    p.palette[i * 3 + 2] = static_cast<uint8_t>(std::lround(Clamp01(v.z) * 255));
  }
  return p;
}

}  // namespace wz::pic
