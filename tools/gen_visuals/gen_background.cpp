// The menu background: a 640x480 PCX with sky and clouds around a framed,
// bevelled panel of colour 140 that carries the magazine's title faintly,
// and the bar of seven buttons below it.
//   gen_background <font8x16.bin> <background.pcx>
#include <algorithm>
#include <cmath>
#include <array>
#include <cstdio>
#include <functional>
#include <string>

#include "tools/common/pcx.h"
#include "tools/gen_visuals/art.h"
#include "tools/gen_visuals/layout.h"

namespace {

using wz::Canvas;
using wz::Rgb;

// Palette plan (8-bit components; the reader shifts them right by 2).
enum : int {
  kSky = 16, kSkyCount = 64,        // 16..79 top to bottom
  kCloud = 80, kCloudCount = 48,    // 80..127 shadow to white
  kSkyShade = 128, kSkyShadeCount = 12,  // 128..139 sky in the panel's shadow
  kButtonFace = 160, kFaceCount = 16,
  kBevelHi1 = 176, kBevelHi2 = 177, kBevelLo1 = 178, kBevelLo2 = 179, kOutline = 180,
  kIconShadow = 181, kIconBody = 182, kIconLight = 183, kIconDark = 184,
  kDiskBody = 185, kDiskShutter = 186, kDiskLabel = 187, kDiskLine = 188,
};

// The colours that are not part of a ramp: the pointers', the panel's (its
// face, the faint title, its bevel), the buttons' (bevels, outline, icons)
// and the text colours.
constexpr struct {
  int index;
  Rgb colour;
} kSingleColours[] = {
    {0, {0, 0, 0}},
    {1, {26, 24, 44}},  // the disk pointer's body
    {wz::kPanelColour, {18, 28, 84}},
    {wz::kFaintFill, {24, 37, 100}},
    {wz::kFaintLight, {31, 47, 116}},
    {wz::kFaintShadow, {12, 19, 64}},
    {wz::kBevelLight[0], {214, 224, 252}},
    {wz::kBevelLight[1], {150, 170, 234}},
    {wz::kBevelLight[2], {92, 112, 196}},
    {wz::kBevelDark[0], {4, 6, 22}},
    {wz::kBevelDark[1], {8, 12, 40}},
    {wz::kBevelDark[2], {12, 18, 58}},
    {kBevelHi1, {248, 250, 255}},
    {kBevelHi2, {222, 230, 244}},
    {kBevelLo1, {44, 48, 74}},
    {kBevelLo2, {74, 80, 108}},
    {kOutline, {14, 16, 30}},
    {kIconShadow, {34, 36, 60}},
    {kIconBody, {244, 190, 36}},
    {kIconLight, {255, 238, 150}},
    {kIconDark, {190, 120, 16}},
    {kDiskBody, {40, 64, 150}},
    {kDiskShutter, {196, 200, 212}},
    {kDiskLabel, {246, 244, 232}},
    {kDiskLine, {120, 128, 150}},
    {wz::kPointerEdge, {150, 148, 96}},  // grey-olive edge of the arrow
    {wz::kTitleColour, {236, 236, 236}},
    {wz::kTextColour, {252, 252, 0}},
    {255, {255, 255, 255}},
};

std::vector<uint8_t> MakePalette() {
  wz::PaletteBuilder p(wz::PaletteBuilder::Depth::kEightBit);
  for (const auto& [index, colour] : kSingleColours) p.Set(index, colour);
  p.Ramp(2, 14, {{40, 40, 48}, {150, 150, 160}});
  p.Ramp(kSky, kSkyCount, {{22, 34, 118}, {64, 104, 206}, {150, 170, 232}, {246, 184, 150}});
  p.Ramp(kCloud, kCloudCount, {{104, 100, 168}, {188, 176, 214}, {255, 248, 244}});
  p.Ramp(kSkyShade, kSkyShadeCount, {{12, 18, 66}, {34, 56, 114}, {82, 94, 128}, {136, 100, 84}});
  p.Ramp(150, 10, {{40, 40, 60}, {90, 90, 110}});
  p.Ramp(kButtonFace, kFaceCount, {{214, 222, 236}, {150, 162, 190}, {86, 96, 130}});
  p.Ramp(189, 8, {{100, 100, 120}, {180, 180, 190}});
  p.Ramp(198, 55, {{30, 30, 34}, {220, 220, 224}});
  return p.bytes;
}

void PaintSky(Canvas& c) {
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      const double t = y / static_cast<double>(c.height - 1);
      uint8_t v = wz::DitherRamp(kSky, kSkyCount, t, x, y);
      // Clouds drift in long banks; they thin out towards the middle band,
      // which the panel covers anyway.
      const double band = y < 240 ? std::exp(-y / 60.0) : std::exp(-(479 - y) / 80.0);
      const double d = wz::Fbm(x / 150.0, y / 34.0, 5, 7) + 0.28 * band - 0.06;
      const double thr = 0.55;
      const double alpha = std::clamp((d - thr) / 0.05, 0.0, 1.0);
      if (alpha > wz::Bayer4(x, y)) {
        const double below = wz::Fbm((x + 3) / 150.0, (y + 6) / 34.0, 5, 7) + 0.28 * band - 0.06;
        const double light = std::clamp(0.55 + (d - below) * 9.0 + (d - thr) * 2.5, 0.0, 1.0);
        v = wz::DitherRamp(kCloud, kCloudCount, light, x, y);
      }
      c.Set(x, y, v);
    }
  }
}

void PaintPanel(Canvas& c, const wz::FontBits& font) {
  using namespace wz;
  // A soft shadow on the sky, five pixels down and to the right.
  for (int y = kPanelY0 + 5; y <= kPanelY1 + 5; ++y)
    for (int x = kPanelX0 + 5; x <= kPanelX1 + 5; ++x)
      c.Set(x, y, DitherRamp(kSkyShade, kSkyShadeCount, y / 479.0, x, y));
  c.FillRect(kPanelX0, kPanelY0, kPanelX1, kPanelY1, kPanelColour);
  for (int k = 0; k < 3; ++k) {
    const int x0 = kPanelX0 + k, x1 = kPanelX1 - k, y0 = kPanelY0 + k, y1 = kPanelY1 - k;
    for (int x = x0 + 1; x <= x1; ++x) c.Set(x, y1, kBevelDark[k]);
    for (int y = y0 + 1; y <= y1; ++y) c.Set(x1, y, kBevelDark[k]);
    for (int x = x0; x <= x1; ++x) c.Set(x, y0, kBevelLight[k]);
    for (int y = y0; y <= y1; ++y) c.Set(x0, y, kBevelLight[k]);
  }
  // The faint, embossed title in the middle of the panel. Each piece is
  // placed as part of its whole line (lineLength characters, centred), from
  // character firstChar on. The title's letters get finer diagonals; the
  // big digits keep the font's own steps, which read better at that size.
  struct Piece {
    const char* text;
    int scale, inkTop, lineLength, firstChar;
    bool refine;
  };
  for (const Piece& line : {Piece{"WOBRIX ZINE", 6, 150, 11, 0, true}, Piece{"#42", 9, 234, 3, 0, false}}) {
    const Mask m = BigText(font, line.text, line.scale, line.scale, line.refine);
    const int left = (kInteriorX0 + kInteriorX1 + 1) / 2 - line.lineLength * 4 * line.scale + line.firstChar * 8 * line.scale;
    const int top = line.inkTop - 2 * line.scale;  // capitals start on glyph row 2
    auto in = [&](int x, int y) { return m.At(x - left, y - top) >= 0.5f; };
    for (int y = kInteriorY0; y <= kInteriorY1; ++y) {
      for (int x = kInteriorX0; x <= kInteriorX1; ++x) {
        if (!in(x, y)) continue;
        uint8_t v = kFaintFill;
        if (!in(x - 2, y - 2)) v = kFaintLight;
        else if (!in(x + 2, y + 2)) v = kFaintShadow;
        c.Set(x, y, v);
      }
    }
  }
}

// Draws glyphs of the font at the given scale; colourOf(row) picks the
// colour by the glyph row, so letters can shade from top to bottom.
void DrawLabel(Canvas& c, const std::vector<std::array<uint8_t, 16>>& glyphs, int x, int y,
               int scale, const std::function<uint8_t(int)>& colourOf) {
  for (size_t i = 0; i < glyphs.size(); ++i)
    for (int r = 0; r < 16; ++r)
      for (int b = 0; b < 8; ++b)
        if ((glyphs[i][r] >> (7 - b)) & 1)
          c.FillRect(x + (static_cast<int>(i) * 8 + b) * scale, y + r * scale, x + (static_cast<int>(i) * 8 + b) * scale + scale - 1,
                     y + r * scale + scale - 1, colourOf(r));
}

std::array<uint8_t, 16> Glyph(const wz::FontBits& font, uint8_t code) {
  std::array<uint8_t, 16> g;
  std::copy(font.begin() + code * 16, font.begin() + code * 16 + 16, g.begin());
  return g;
}

// Capital A with an acute accent, made from the accent of É (90h) and the
// lowered A of Å (8Fh).
std::array<uint8_t, 16> CapitalAAcute(const wz::FontBits& font) {
  std::array<uint8_t, 16> g = Glyph(font, 0x8F);
  for (int r = 0; r < 3; ++r) g[r] = font[0x90 * 16 + r];
  return g;
}

void PaintButton(Canvas& c, const wz::HotZoneRect& z) {
  const int x0 = z.x0, x1 = z.x1, y0 = z.y0, y1 = z.y1;
  for (int x = x0 + 1; x < x1; ++x) {
    c.Set(x, y0, kOutline);
    c.Set(x, y1, kOutline);
  }
  for (int y = y0 + 1; y < y1; ++y) {
    c.Set(x0, y, kOutline);
    c.Set(x1, y, kOutline);
  }
  const uint8_t hi[2] = {kBevelHi1, kBevelHi2}, lo[2] = {kBevelLo1, kBevelLo2};
  for (int k = 0; k < 2; ++k) {
    const int a0 = x0 + 1 + k, a1 = x1 - 1 - k, b0 = y0 + 1 + k, b1 = y1 - 1 - k;
    for (int x = a0; x <= a1; ++x) {
      c.Set(x, b0, hi[k]);
      c.Set(x, b1, lo[k]);
    }
    for (int y = b0 + 1; y < b1; ++y) {
      c.Set(a0, y, hi[k]);
      c.Set(a1, y, lo[k]);
    }
  }
  for (int y = y0 + 3; y <= y1 - 3; ++y)
    for (int x = x0 + 3; x <= x1 - 3; ++x)
      c.Set(x, y, wz::DitherRamp(kButtonFace, kFaceCount, (y - y0 - 3) / static_cast<double>(y1 - y0 - 6), x, y));
}

// An icon given as an inside test on offsets from the button's centre and a
// colour for each inside pixel; a drop shadow goes one pixel down-right.
void PaintIcon(Canvas& c, int cx, int cy, const std::function<int(int, int)>& colourAt) {
  for (int dy = -12; dy <= 12; ++dy)
    for (int dx = -14; dx <= 14; ++dx)
      if (colourAt(dx, dy) >= 0 && colourAt(dx + 1, dy + 1) < 0) c.Set(cx + dx + 1, cy + dy + 1, kIconShadow);
  for (int dy = -12; dy <= 12; ++dy)
    for (int dx = -14; dx <= 14; ++dx) {
      const int v = colourAt(dx, dy);
      if (v >= 0) c.Set(cx + dx, cy + dy, static_cast<uint8_t>(v));
    }
}

// Gold shading of a solid shape: light on its top-left rim, dark on its
// bottom-right rim.
std::function<int(int, int)> Gold(const std::function<bool(int, int)>& inside) {
  return [inside](int x, int y) -> int {
    if (!inside(x, y)) return -1;
    if (!inside(x - 1, y) || !inside(x, y - 1)) return kIconLight;
    if (!inside(x + 1, y) || !inside(x, y + 1)) return kIconDark;
    return kIconBody;
  };
}

bool LeftArrow(int x, int y) {
  const bool head = x >= -10 && x <= -1 && std::abs(y) <= x + 10;
  const bool shaft = x >= -1 && x <= 10 && std::abs(y) <= 3;
  return head || shaft;
}

bool Speaker(int x, int y) {
  if (x >= -11 && x <= -7 && std::abs(y) <= 4) return true;
  if (x >= -7 && x <= -2 && std::abs(y) <= 4 + (x + 7)) return true;
  const double dx = x + 2, r = std::hypot(dx, static_cast<double>(y));
  if (dx < 2 || std::abs(std::atan2(static_cast<double>(y), dx)) > 0.85) return false;
  return std::abs(r - 6.5) <= 0.9 || std::abs(r - 11.0) <= 0.9;
}

int Floppy(int x, int y) {
  if (x < -10 || x > 10 || y < -10 || y > 10 || x - y > 17) return -1;
  const bool edge = x == -10 || y == -10 || x == 10 || y == 10 || x - y == 17;
  if (edge) return kOutline;
  if (y >= -9 && y <= -3 && x >= -5 && x <= 6) return (x >= 1 && x <= 3 && y >= -8 && y <= -4) ? kDiskBody : kDiskShutter;
  if (y >= 1 && y <= 9 && x >= -8 && x <= 8) return (y == 3 || y == 6) && x >= -6 && x <= 6 ? kDiskLine : kDiskLabel;
  return kDiskBody;
}

void PaintButtons(Canvas& c, const wz::FontBits& font) {
  using wz::kButtonZones;
  for (const auto& z : kButtonZones) PaintButton(c, z);
  auto centre = [](const wz::HotZoneRect& z) { return std::pair{(z.x0 + z.x1) / 2, (z.y0 + z.y1) / 2}; };
  auto [lx, ly] = centre(kButtonZones[0]);
  PaintIcon(c, lx, ly, Gold(LeftArrow));
  auto [rx, ry] = centre(kButtonZones[1]);
  PaintIcon(c, rx, ry, Gold([](int x, int y) { return LeftArrow(-x, y); }));
  auto [ux, uy] = centre(kButtonZones[2]);
  PaintIcon(c, ux, uy, Gold([](int x, int y) { return LeftArrow(y, x); }));
  auto [sx, sy] = centre(kButtonZones[3]);
  PaintIcon(c, sx, sy, Gold(Speaker));
  auto [fx, fy] = centre(kButtonZones[4]);
  PaintIcon(c, fx, fy, Floppy);
  // Labels in the font at twice its size; capitals use glyph rows 0 to 11.
  auto shade = [](int row) -> uint8_t { return row <= 4 ? kIconLight : row <= 8 ? kIconBody : kIconDark; };
  auto label = [&](const wz::HotZoneRect& z, const std::vector<std::array<uint8_t, 16>>& glyphs, int inkTopRow) {
    const int scale = 2, width = static_cast<int>(glyphs.size()) * 8 * scale;
    const int inkRows = 12 - inkTopRow;
    const int x = (z.x0 + z.x1 + 1) / 2 - width / 2 + 1;
    const int y = (z.y0 + z.y1 + 1) / 2 - (inkRows * scale) / 2 - inkTopRow * scale;
    DrawLabel(c, glyphs, x + 1, y + 1, scale, [](int) { return static_cast<uint8_t>(kIconShadow); });
    DrawLabel(c, glyphs, x, y, scale, shade);
  };
  label(kButtonZones[5], {Glyph(font, 'D'), Glyph(font, 'O'), Glyph(font, 'S')}, 2);
  label(kButtonZones[6], {Glyph(font, 0x04), Glyph(font, ' '), Glyph(font, 'S'), Glyph(font, 'T'), CapitalAAcute(font),
                          Glyph(font, 'B'), Glyph(font, ' '), Glyph(font, 0x04)},
        0);
}

}  // namespace

int main(int argc, char** argv) {
  return wz::GeneratorMain(argc, argv, "gen_background <font8x16.bin> <background.pcx>", [](const wz::FontBits& font) {
    Canvas c(640, 480);
    PaintSky(c);
    PaintPanel(c, font);
    PaintButtons(c, font);
    wz::IndexedPicture pic;
    pic.width = c.width;
    pic.height = c.height;
    pic.pixels = c.pixels;
    pic.palette = MakePalette();
    return wz::EncodePcx(pic);
  });
}
