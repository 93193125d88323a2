// Demo effects frozen in one frame: plasma, tunnel, rotozoomer, fire, raster
// bars, and the moiré picture whose stored run-length data is damaged.
#include <algorithm>
#include <cmath>

#include "tools/gen_pictures/gfx.h"
#include "tools/gen_pictures/pictures.h"

namespace wz::pic {
namespace {

constexpr int kW = 640, kH = 480;
constexpr float kPi = 3.14159265f;

}  // namespace

IndexedPicture Plasma() {
  Canvas c(kW, kH);
  // A cycle of 128 colours; the plasma value picks one of 64 bands.
  c.Gradient(0, 32, {0x200040u, 0xc02080u, 0xffa040u});
  c.Gradient(32, 64, {0xffa040u, 0xf0f080u, 0x40e0a0u});
  c.Gradient(64, 96, {0x40e0a0u, 0x2080e0u, 0x402090u});
  c.Gradient(96, 127, {0x402090u, 0x200040u});
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float fx = x / 640.0f, fy = y / 480.0f;
      float v = std::sin(fx * 9.0f + 1.0f) + std::sin(fy * 7.0f + fx * 3.0f) +
                std::sin(std::sqrt((fx - 0.3f) * (fx - 0.3f) * 90 + (fy - 0.7f) * (fy - 0.7f) * 90) + 2.0f) +
                std::sin(std::sqrt((fx - 0.8f) * (fx - 0.8f) * 60 + (fy - 0.2f) * (fy - 0.2f) * 60));
      const int band = static_cast<int>(std::floor((v + 4) / 8 * 64 * 3)) & 63;
      c.At(x, y) = static_cast<uint8_t>(band * 2);
    }
  return ToPicture(c);
}

IndexedPicture Tunnel() {
  Canvas c(kW, kH);
  // Four texture colours of 32 depth shades each: far is dark.
  const uint32_t tex[4] = {0x3070ffu, 0x80d0ffu, 0xff5090u, 0xffe0f0u};
  for (int t = 0; t < 4; ++t) c.Gradient(t * 32, t * 32 + 31, std::vector<Vec3>{Vec3{0, 0, 0}, Hex(tex[t]) * 0.5f, Hex(tex[t])});
  const float cx = 350, cy = 220;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float dx = x - cx, dy = (y - cy) * 1.1f;
      const float r = std::sqrt(dx * dx + dy * dy);
      if (r < 6) {
        c.At(x, y) = 0;
        continue;
      }
      const float angle = std::atan2(dy, dx) / (2 * kPi) + 0.5f;
      const float depth = 2400.0f / r;
      // Texture: a checker of tiles, every tile with a brighter border.
      const float u = angle * 32 + depth * 0.12f, v = depth * 0.5f;
      const int iu = static_cast<int>(std::floor(u)), iv = static_cast<int>(std::floor(v));
      const float fu = u - iu, fv = v - iv;
      const bool edge = fu < 0.1f || fv < 0.1f;
      const int t = ((iu + iv) & 1) * 2 + (edge ? 1 : 0);
      const float light = Clamp01(r / 330.0f);
      c.At(x, y) = static_cast<uint8_t>(t * 32 + std::clamp(static_cast<int>(std::sqrt(light) * 31), 0, 31));
    }
  return ToPicture(c);
}

IndexedPicture Rotozoomer() {
  Canvas c(kW, kH);
  // A 64 x 64 tile (a face on a checker) in 8 colours, each in 16 levels of
  // light: the frame is lit from its centre, as if under a spotlight.
  const uint32_t tileColours[8] = {0x1a3050u, 0x3a6890u, 0xffd040u, 0xd09020u, 0x201008u, 0xffffffu, 0xe04030u, 0x2a4a70u};
  for (int t = 0; t < 8; ++t)
    c.Gradient(t * 16, t * 16 + 15, std::vector<Vec3>{Hex(tileColours[t]) * 0.25f, Hex(tileColours[t])});
  std::vector<uint8_t> tile(64 * 64);
  for (int v = 0; v < 64; ++v)
    for (int u = 0; u < 64; ++u) {
      int col = (((u >> 3) + (v >> 3)) & 1) ? 0 : 1;
      const float dx = u - 31.5f, dy = v - 31.5f, r = std::sqrt(dx * dx + dy * dy);
      if (r < 24) col = 2;
      if (r >= 22 && r < 24) col = 3;
      if ((std::fabs(dx + 8) < 3.5f && std::fabs(dy + 7) < 5.0f) || (std::fabs(dx - 8) < 3.5f && std::fabs(dy + 7) < 5.0f))
        col = 4;
      if (std::fabs(dx + 7) < 1.2f && std::fabs(dy + 9) < 1.2f) col = 5;
      if (std::fabs(dx - 9) < 1.2f && std::fabs(dy + 9) < 1.2f) col = 5;
      if (r > 10 && r < 15 && dy > 3) col = 6;
      if (col < 2 && (u & 7) == 0) col = 7;  // grout between the checker squares
      tile[v * 64 + u] = static_cast<uint8_t>(col);
    }
  const float angle = 0.45f, zoom = 0.33f;
  const float ca = std::cos(angle) * zoom, sa = std::sin(angle) * zoom;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // A slight wave in the zoom, as a frame of the moving effect.
      const float k = 1.0f + 0.08f * std::sin(y / 60.0f);
      const float u = (ca * (x - 320) - sa * (y - 240)) * k + 500, v = (sa * (x - 320) + ca * (y - 240)) * k + 500;
      const int iu = static_cast<int>(std::floor(u)) & 63, iv = static_cast<int>(std::floor(v)) & 63;
      const float d = std::sqrt((x - 320.0f) * (x - 320.0f) + (y - 240.0f) * (y - 240.0f)) / 420.0f;
      const int level = std::clamp(15 - static_cast<int>(d * d * 16), 0, 15);
      c.At(x, y) = static_cast<uint8_t>(tile[iv * 64 + iu] * 16 + level);
    }
  return ToPicture(c);
}

IndexedPicture FireEffect() {
  const int w = 320, h = 200;
  Canvas c(w, h);
  // 0..127: black, deep red, orange, yellow, white; the rest stays black.
  c.Gradient(0, 127, {0x000000u, 0x400000u, 0xa01000u, 0xf05000u, 0xffa010u, 0xfff060u, 0xffffffu});
  std::vector<int> buf(static_cast<size_t>(w) * (h + 2), 0);
  auto at = [&](int x, int y) -> int& { return buf[static_cast<size_t>(y) * w + std::clamp(x, 0, w - 1)]; };
  Mask letters(w, h + 2);
  TextToMask(letters, "TŰZ", (w - TextWidth("TŰZ", 12)) / 2, 38, 12, 12);
  Rng rng(0xF12Eu);
  for (int frame = 0; frame < 260; ++frame) {
    for (int x = 0; x < w; ++x) {
      at(x, h) = rng.Uniform() < 0.55f ? 127 : 20;
      at(x, h + 1) = at(x, h);
    }
    // The letters keep burning: their cells are fed every frame.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (letters.Get(x, y) && rng.Uniform() < 0.5f) at(x, y) = rng.Int(70, 127);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int sum = at(x - 1, y + 1) + at(x, y + 1) + at(x + 1, y + 1) + at(x, y + 2);
        at(x, y) = std::max(0, sum / 4 - static_cast<int>(rng.Next() % 4));
      }
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) c.At(x, y) = static_cast<uint8_t>(std::min(127, at(x, y)));
  // The letters themselves, glowing hot, brighter towards their tops.
  PaintMask(c, letters, [](int, int y) { return std::clamp(127 - (y - 62) / 4, 96, 127); });
  return ToPicture(c);
}

IndexedPicture RasterBars() {
  Canvas c(kW, kH);
  // Background 0..15 (rows), eight bars of 24 shades each from 16 on.
  c.Gradient(0, 15, {0x000010u, 0x100828u});
  const uint32_t bars[8] = {0xff3030u, 0xffa020u, 0xf0f040u, 0x40ff60u, 0x30d0ffu, 0x4060ffu, 0xc040ffu, 0xff40b0u};
  for (int b = 0; b < 8; ++b) c.Gradient(16 + b * 24, 39 + b * 24, std::vector<Vec3>{Hex(bars[b]) * 0.15f, Hex(bars[b]), Vec3{1, 1, 1}});
  for (int y = 0; y < kH; ++y) FillRect(c, 0, y, kW, y + 1, y * 16 / kH);
  // Bars from back to front at positions along one sine wave.
  for (int b = 0; b < 8; ++b) {
    const int centre = static_cast<int>(240 + 190 * std::sin(b * 0.62f + 0.4f));
    for (int dy = -23; dy <= 23; ++dy) {
      const int y = centre + dy;
      if (y < 0 || y >= kH) continue;
      FillRect(c, 0, y, kW, y + 1, 16 + b * 24 + 23 - std::abs(dy));
    }
  }
  // A scroller over the bars: the letters ride a sine, column by column.
  Mask text(kW, kH);
  const std::string msg = "RASZTER!";
  TextToMask(text, msg, (kW - TextWidth(msg, 12)) / 2, 160, 12, 12, true);
  for (int x = 0; x < kW; ++x) {
    const int shift = static_cast<int>(30 * std::sin(x / 70.0f));
    for (int y = 0; y < kH; ++y) {
      const int sy = y - shift;
      if (sy >= 0 && sy < kH && text.Get(x, sy)) c.At(x, y) = static_cast<uint8_t>(16 + 5 * 24 + 23 - (sy - 160) / 6);
      else if (sy - 6 >= 0 && sy - 6 < kH && text.Get(x - 6, sy - 6)) c.At(x, y) = 1;  // shadow
    }
  }
  return ToPicture(c);
}

IndexedPicture Moire() {
  Canvas c(kW, kH);
  // Two ring systems; where they agree the colour is light, where they
  // differ dark, each tinted along the picture's height.
  c.Gradient(0, 63, {0x081848u, 0x301060u, 0x601040u});
  c.Gradient(64, 127, {0x80e0ffu, 0xe0a0ffu, 0xffe0a0u});
  c.Gradient(128, 191, {0x2080a0u, 0x8040a0u, 0xc06040u});
  const float ax = 250, ay = 200, bx = 410, by = 270;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float d1 = std::sqrt((x - ax) * (x - ax) + (y - ay) * (y - ay));
      const float d2 = std::sqrt((x - bx) * (x - bx) + (y - by) * (y - by));
      const int r1 = static_cast<int>(d1 / 7.0f) & 1, r2 = static_cast<int>(d2 / 7.0f) & 1;
      const int tone = y * 64 / kH;
      int colour = r1 == r2 ? 64 + tone : tone;
      if (r1 && r2) colour = 128 + tone;
      c.At(x, y) = static_cast<uint8_t>(colour);
    }
  return ToPicture(c);
}

// The moiré as stored in the issue, damaged on purpose: the header, the first
// 330 rows and the palette are intact, and the data after them keeps its
// code/value pairing, but from row 330 on every run code was raised to FFh
// (a run of 63; the last one changed only as far as needed) until the data
// describes 401,950 pixels in all. Read up to
// the 0Ch that precedes the palette, it therefore yields 94,750 pixels more
// than the 307,200 of a 640 x 480 picture; rows 330 to 479 on screen show the
// stretched runs, and the surplus lies beyond the screen.
std::vector<uint8_t> DamagedMoirePcx() {
  std::vector<uint8_t> file = EncodePcx(Moire());
  const size_t paletteMarker = file.size() - 1 - pcx::kPaletteSize;
  const uint64_t intactPixels = 330u * kW, target = 401950;
  uint64_t pixels = 0, total = static_cast<uint64_t>(kW) * kH;
  for (size_t i = pcx::kHeaderSize; i < paletteMarker;) {
    const uint8_t code = file[i];
    if (pcx::IsRunCode(code)) {
      const int count = pcx::RunLength(code);
      if (pixels >= intactPixels && total < target) {
        const uint64_t grow = std::min<uint64_t>(pcx::kLongestRun - count, target - total);
        file[i] = pcx::RunCode(static_cast<int>(count + grow));
        total += grow;
        pixels += count + grow;
      } else {
        pixels += count;
      }
      i += 2;
    } else {
      ++pixels;
      ++i;
    }
  }
  return file;
}

}  // namespace wz::pic
