// Lettered pictures: the cover (the title picture), the title card of
// the party report and the magazine's logo. The letters are the blocky
// display font of gfx.h, enlarged, filled with metallic ramps and given an
// outline and a drop shadow.
#include <algorithm>
#include <cmath>
#include <string>

#include "tools/gen_pictures/gfx.h"
#include "tools/gen_pictures/pictures.h"

namespace wz::pic {
namespace {

constexpr int kW = 640, kH = 480;

// Big lettering: shadow, outline, then a vertical ramp over the letter height
// (rows 2..8 of the cell) with a bright seam at the middle.
void Lettering(Canvas& c, const std::string& text, int x, int y, int sx, int sy, int rampFirst, int rampCount,
               int outline, int shadow, int outlineWidth = 3, int shadowOffset = 6, float dither = 0.0f) {
  Mask m(c.w, c.h);
  TextToMask(m, text, x, y, sx, sy, true);
  const Mask o = Dilate(m, outlineWidth);
  PaintMask(c, o, [shadow](int, int) { return shadow; }, shadowOffset, shadowOffset);
  PaintMask(c, o, [outline](int, int) { return outline; });
  const float top = y + 2.0f * sy, height = 7.0f * sy;
  PaintMask(c, m, [&](int px, int py) {
    const float t = Clamp01((py - top) / height);
    return Shade(t, rampFirst, rampCount, px, py, dither);
  });
}

int Centre(const std::string& text, int sx) { return (kW - TextWidth(text, sx)) / 2; }

}  // namespace

IndexedPicture TitleCover() {
  Canvas c(kW, kH);
  c.Gradient(0, 63, {0x0a0420u, 0x1e0a48u, 0x4a1070u, 0x9a2080u, 0xe04a70u, 0xff9a60u});  // sky
  c.Gradient(64, 95, {0xfff090u, 0xffb040u, 0xff5070u, 0xd02090u});                       // sun
  c.Gradient(96, 111, {0x2a0c40u, 0x140620u});                                             // mountains
  c.Gradient(112, 127, {0x0c0420u, 0x1a0838u});                                            // floor
  c.Gradient(128, 143, {0x401060u, 0xff40c0u, 0xffc0f0u});                                 // grid glow
  // Chrome: dark blue at the top, a white horizon line, blue and pink below.
  c.Gradient(144, 175, {0x1a2a6au, 0x6a90e0u, 0xe0f0ffu, 0xffffffu, 0x302050u, 0x8050a0u, 0xff80c0u, 0xffe0f0u});
  c.Gradient(176, 191, {0x804000u, 0xffd040u, 0xfff8c0u, 0xc07010u, 0xffb030u});  // gold
  c.Colour(192, 0x000000u);
  c.Colour(193, 0x100420u);
  c.Gradient(200, 207, {0x8080c0u, 0xffffffu});  // stars and small text
  const int horizon = 300;
  // Sky: ordered-dithered ramp, with stars high up.
  for (int y = 0; y < horizon; ++y)
    for (int x = 0; x < kW; ++x) {
      // Thin veils of cloud ripple the ramp.
      const float veil = 0.09f * (Fbm(x / 70.0f, y / 14.0f, 4, 0x42B0u) - 0.5f);
      c.At(x, y) = static_cast<uint8_t>(Shade(static_cast<float>(y) / horizon + veil, 0, 64, x, y, 1.8f));
    }
  Rng rng(0x42C0u);
  for (int i = 0; i < 180; ++i) c.Set(rng.Int(0, kW - 1), rng.Int(0, 150), 200 + rng.Int(0, 7));
  // The sun, its lower half cut by widening slits.
  const float sx0 = 320, sy0 = 235, sr = 118;
  ForCircle(kW, kH, sx0, sy0, sr, [&](int x, int y) {
    const float t = (y - (sy0 - sr)) / (2 * sr);
    if (y > sy0 - 10) {
      const int k = static_cast<int>((y - sy0 + 10) / 14.0f);
      const float slit = 2.0f + k * 1.6f;
      if (std::fmod(y - sy0 + 10, 14.0f) < slit) return;
    }
    c.At(x, y) = static_cast<uint8_t>(Shade(t, 64, 32, x, y, 1.0f));
  });
  // Mountains on the horizon.
  for (int x = 0; x < kW; ++x) {
    const float h = 45 * Fbm(x / 90.0f, 3.0f, 5, 0x42A0u) * (0.4f + std::fabs(x - 320.0f) / 400.0f);
    for (int y = static_cast<int>(horizon - h); y < horizon; ++y) c.At(x, y) = static_cast<uint8_t>(96 + std::min(15, (horizon - y) / 4));
  }
  // The floor: a perspective grid of lines 40 units apart, each glowing a
  // few pixels wide; far lines fade before they crowd together.
  for (int y = horizon; y < kH; ++y) {
    const float z = 4000.0f / (y - horizon + 12);
    const float k = std::max(1.0f, std::round(z / 40.0f));
    const float lineY = horizon - 12 + 4000.0f / (40.0f * k);
    const float spacingY = 4000.0f / (40.0f * k) - 4000.0f / (40.0f * (k + 1));
    const float spacingX = 40.0f * 400.0f / z;
    for (int x = 0; x < kW; ++x) {
      const float m = std::round((x - 320) * z / (40.0f * 400.0f));
      const float dx = std::fabs(x - (320 + m * spacingX)) * Clamp01(8.0f / spacingX + 0.6f);
      const float dy = std::fabs(y - lineY);
      const float gv = Clamp01(1.0f - dx / 2.5f) * Clamp01(spacingX / 10.0f);
      const float gh = Clamp01(1.0f - dy / 2.0f) * Clamp01(spacingY / 6.0f);
      const float glow = std::max(gv, gh) * Clamp01((y - horizon) / 50.0f + 0.35f);
      if (glow > 0.05f)
        c.At(x, y) = static_cast<uint8_t>(Shade(glow, 128, 16, x, y, 1.0f));
      else
        c.At(x, y) = static_cast<uint8_t>(
            Shade((y - horizon) / 180.0f + 0.3f * (Fbm(x / 30.0f, z / 30.0f, 3, 0x42D0u) - 0.5f), 112, 16, x, y, 1.0f));
    }
  }
  Lettering(c, "WOBRIX", Centre("WOBRIX", 16), 4, 16, 9, 144, 32, 192, 193, 3, 6, 1.0f);
  Lettering(c, "ZINE", Centre("ZINE", 24), 88, 24, 12, 144, 32, 192, 193, 4, 7, 1.0f);
  Lettering(c, "#42", 398, 262, 14, 14, 176, 16, 192, 193, 4, 7, 1.0f);
  Mask line(kW, kH);
  TextToMask(line, "1996 · 42. SZÁM", 24, 338, 4, 4);
  TextToMask(line, "DEMÓK · ZENÉK", 24, 390, 3, 3);
  TextToMask(line, "CIKKEK · KÉPEK", 24, 424, 3, 3);
  PaintMask(c, Dilate(line, 2), [](int, int) { return 192; });
  PaintMask(c, line, [](int, int) { return 207; });
  return ToPicture(c);
}

IndexedPicture PartyTitleCard() {
  Canvas c(kW, kH);
  c.Gradient(0, 31, {0x04020cu, 0x140a2cu, 0x0a0618u});                 // hall
  c.Gradient(32, 63, {0x100828u, 0x4a3080u, 0xb0a0ffu});                 // light beams over the hall
  c.Gradient(64, 127, {0x101060u, 0x2070ffu, 0x60f0ffu, 0xffffffu, 0xff60c0u, 0x802080u, 0x101060u});  // screen
  c.Gradient(128, 135, {0x201830u, 0x403858u});                          // stage
  c.Colour(136, 0x000000u);                                              // crowd
  c.Gradient(144, 175, {0x802000u, 0xffa000u, 0xffff80u, 0xffffffu, 0xffc040u, 0xa04000u});  // title fire-gold
  c.Colour(176, 0x000000u);
  c.Colour(177, 0x200010u);
  c.Gradient(180, 187, {0x606080u, 0xffffffu});
  for (int y = 0; y < kH; ++y) FillRect(c, 0, y, kW, y + 1, Shade(y / 480.0f, 0, 32, 0, y, 0));
  // Beams from the stage lights, brightening the hall where they cross.
  const float beams[][3] = {{60, 330, 0.55f}, {580, 330, -0.55f}, {200, 330, 0.2f}, {440, 330, -0.2f}};
  for (auto& b : beams) {
    const float x0 = b[0], y0 = b[1], dir = b[2];
    ForPolygon(kW, kH, {{x0 - 6, y0}, {x0 + 6, y0}, {x0 + dir * 330 + 70, 0}, {x0 + dir * 330 - 70, 0}}, [&](int x, int y) {
      const int base = c.Get(x, y);
      const int lit = base < 32 ? 32 + base / 2 : std::min(63, base + 6);
      c.At(x, y) = static_cast<uint8_t>(lit);
    });
  }
  // The big screen: a plasma frame from the big-screen show.
  const int sx0 = 150, sy0 = 150, sx1 = 490, sy1 = 330;
  for (int y = sy0; y < sy1; ++y)
    for (int x = sx0; x < sx1; ++x) {
      const float v = std::sin(x / 23.0f) + std::sin(y / 17.0f + x / 40.0f) + std::sin(std::hypot(x - 320.0f, y - 240.0f) / 15.0f);
      c.At(x, y) = static_cast<uint8_t>(64 + (static_cast<int>((v + 3) * 21) & 63));
    }
  FillRect(c, sx0 - 4, sy0 - 4, sx1 + 4, sy0, 131);
  FillRect(c, sx0 - 4, sy1, sx1 + 4, sy1 + 4, 131);
  FillRect(c, sx0 - 4, sy0, sx0, sy1, 131);
  FillRect(c, sx1, sy0, sx1 + 4, sy1, 131);
  // Stage and speaker stacks.
  FillRect(c, 0, 340, kW, 360, 130);
  FillRect(c, 0, 360, kW, 372, 128);
  for (int sx : {40, 560}) {
    FillRect(c, sx, 220, sx + 44, 340, 129);
    for (int k = 0; k < 3; ++k) {
      FillCircle(c, sx + 22, 245 + k * 36, 14, 128);
      FillCircle(c, sx + 22, 245 + k * 36, 6, 133);
    }
  }
  // The crowd: heads and shoulders, some arms up.
  Rng rng(0xB7F5u);
  for (int row = 0; row < 3; ++row)
    for (int i = 0; i < 26; ++i) {
      const float x = i * 26.0f + rng.Range(-8, 8) + row * 11, base = 400 + row * 32 + rng.Range(-6, 6);
      FillCircle(c, x, base, 12, 136);
      ForEllipse(kW, kH, x, base + 30, 22, 20, [&](int px, int py) { c.At(px, py) = 136; });
      if (rng.Uniform() < 0.2f) {
        const float side = rng.Uniform() < 0.5f ? -1.0f : 1.0f;
        Line(c, x + side * 14, base + 20, x + side * 24, base - 30, 136, 7);
        FillCircle(c, x + side * 24, base - 32, 5, 136);
      }
    }
  FillRect(c, 0, 440, kW, kH, 136);
  Lettering(c, "BYTEFEST '96", Centre("BYTEFEST '96", 8), 4, 8, 11, 144, 32, 176, 177, 3, 5);
  Mask sub(kW, kH);
  TextToMask(sub, "DEMÓPARTI · BESZÁMOLÓ", Centre("DEMÓPARTI · BESZÁMOLÓ", 3), 100, 3, 3);
  PaintMask(c, Dilate(sub, 1), [](int, int) { return 176; });
  PaintMask(c, sub, [](int, int) { return 187; });
  return ToPicture(c);
}

IndexedPicture ZineLogo() {
  Canvas c(kW, kH);
  c.Gradient(0, 15, {0x06103au, 0x0a1850u});  // background stripes
  c.Gradient(16, 23, {0xffff60u, 0xffd020u, 0xff9010u, 0xff5010u, 0xe02020u, 0xa01030u, 0x600830u, 0x300420u});  // sun
  c.Gradient(32, 63, {0x203060u, 0x80a0e0u, 0xffffffu, 0xa0c8ffu, 0x2040a0u, 0x102060u});  // chrome
  c.Colour(64, 0x000000u);
  c.Colour(65, 0x02061cu);
  c.Gradient(66, 73, {0xff8020u, 0xffe080u});  // year
  for (int y = 0; y < kH; ++y) FillRect(c, 0, y, kW, y + 1, (y / 12) & 1 ? 1 + y * 14 / kH : y * 14 / kH);
  // The sun: eight colours only, blended by an 8x8 ordered dither from the
  // bright centre to the dark rim, with rays in between.
  const float cx = 320, cy = 250, r = 200;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float dx = x - cx, dy = y - cy, d = std::sqrt(dx * dx + dy * dy);
      const float ray = std::cos(std::atan2(dy, dx) * 12) * 0.5f + 0.5f;
      const float edge = r * (0.78f + 0.22f * ray);
      if (d > edge) continue;
      const float t = d / edge * 7.0f;
      const int i = static_cast<int>(t), k = std::min(7, i + (t - i > Bayer(x, y) ? 1 : 0));
      c.At(x, y) = static_cast<uint8_t>(16 + k);
    }
  Lettering(c, "WOBRIX", Centre("WOBRIX", 15), 90, 15, 10, 32, 32, 64, 65, 4, 6);
  Lettering(c, "ZINE", Centre("ZINE", 22), 190, 22, 13, 32, 32, 64, 65, 4, 6);
  Lettering(c, "1996", Centre("1996", 8), 380, 8, 8, 66, 8, 64, 65, 3, 4);
  return ToPicture(c);
}

}  // namespace wz::pic
