// Landscapes: layered ridges from fractal noise over banded skies, drawn
// straight into designed palettes, and a few scenes (voxel terrain, mist,
// aurora, canyon) computed in full colour and reduced by median cut.
#include <algorithm>
#include <cmath>

#include "tools/gen_pictures/gfx.h"
#include "tools/gen_pictures/pictures.h"

namespace wz::pic {
namespace {

constexpr int kW = 640, kH = 480;

// A ridge line: height above the bottom in pixels for column x.
float Ridge(float x, float base, float amp, float scale, uint32_t seed, int octaves = 6, float gain = 0.5f) {
  return base + amp * (Fbm(x / scale, 0.5f, octaves, seed, gain) - 0.5f) * 2.0f;
}

// Fills the sky rows 0..h-1 with bands first..first+count-1 from top to
// bottom, with a little ordered dither at the band edges.
void SkyBands(Canvas& c, int rows, int first, int count, float dither = 0.6f) {
  for (int y = 0; y < std::min(rows, c.h); ++y)
    for (int x = 0; x < c.w; ++x) c.At(x, y) = static_cast<uint8_t>(Shade(static_cast<float>(y) / (rows - 1), first, count, x, y, dither));
}

void Stars(Canvas& c, int rows, int count, int first, int shades, uint32_t seed) {
  Rng rng(seed);
  for (int i = 0; i < count; ++i) {
    const int x = rng.Int(0, c.w - 1), y = rng.Int(0, rows - 1);
    const int s = rng.Int(0, shades - 1);
    c.Set(x, y, first + s);
    if (s == shades - 1 && rng.Uniform() < 0.3f) {
      c.Set(x + 1, y, first + s - 1);
      c.Set(x - 1, y, first + s - 1);
      c.Set(x, y + 1, first + s - 1);
      c.Set(x, y - 1, first + s - 1);
    }
  }
}

// A pine tree silhouette: stacked triangles, tip at (x, top), base at y base.
void Pine(Canvas& c, float x, float top, float base, int colour, int snowColour = -1) {
  const float height = base - top;
  const int tiers = 5;
  for (int t = 0; t < tiers; ++t) {
    const float ty = top + height * t / (tiers + 1.0f);
    const float by = top + height * (t + 2.0f) / (tiers + 1.0f);
    const float half = height * (0.12f + 0.07f * t);
    FillPolygon(c, {{x, ty}, {x + half, by}, {x - half, by}}, colour);
    if (snowColour >= 0) {
      // Snow lies on the upper part of each tier.
      FillPolygon(c, {{x, ty}, {x + half * 0.55f, ty + (by - ty) * 0.55f}, {x, ty + (by - ty) * 0.4f},
                      {x - half * 0.55f, ty + (by - ty) * 0.55f}},
                  snowColour);
    }
  }
  FillRect(c, static_cast<int>(x - height * 0.025f), static_cast<int>(base - height * 0.1f),
           static_cast<int>(x + height * 0.025f) + 1, static_cast<int>(base), colour);
}

}  // namespace

IndexedPicture MountainSunset() {
  Canvas c(kW, kH);
  // 0..79 sky and the sun's glow, 80..175 four ridge layers of 24 shades.
  c.Gradient(0, 79, {0x1a1040u, 0x4a2060u, 0xa03a60u, 0xe8703cu, 0xffc060u, 0xfff0c0u});
  const uint32_t layers[4][2] = {{0xb0607au, 0x8a4a70u}, {0x7a3a68u, 0x54285au}, {0x48204cu, 0x30163cu}, {0x1c0c24u, 0x0a0410u}};
  for (int l = 0; l < 4; ++l) c.Gradient(80 + l * 24, 103 + l * 24, {layers[l][0], layers[l][1]});
  const float sunX = 400, sunY = 300, sunR = 38;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float d = std::sqrt((x - sunX) * (x - sunX) + (y - sunY) * (y - sunY) * 1.6f);
      const float t = static_cast<float>(y) / 410.0f + 0.45f * std::exp(-d / 110.0f);
      c.At(x, y) = static_cast<uint8_t>(Shade(t, 0, 80, x, y, 0.5f));
    }
  FillCircle(c, sunX, sunY, sunR, 79);
  for (int l = 0; l < 4; ++l) {
    const float base = 170 - l * 45.0f, amp = 120 - l * 18.0f;
    for (int x = 0; x < kW; ++x) {
      const float top = kH - Ridge(static_cast<float>(x), base, amp, 260.0f - l * 30, 0x3000u + l, 7, 0.55f);
      for (int y = std::max(0, static_cast<int>(top)); y < kH; ++y) {
        // Darker deeper below the crest, with rock texture in coarse steps.
        const float depth = (y - top) / 140.0f;
        const float tex = Fbm(x / 18.0f, y / 9.0f, 3, 0x3100u + l) - 0.5f;
        c.At(x, y) = static_cast<uint8_t>(80 + l * 24 + std::clamp(static_cast<int>((depth + tex * 0.6f) * 12) * 2, 0, 23));
      }
    }
  }
  // Birds.
  const float birds[][3] = {{150, 120, 9}, {180, 135, 7}, {205, 112, 6}, {470, 90, 8}};
  for (auto& b : birds) {
    Line(c, b[0] - b[2], b[1] - b[2] * 0.4f, b[0], b[1], 175, 1.5f);
    Line(c, b[0], b[1], b[0] + b[2], b[1] - b[2] * 0.4f, 175, 1.5f);
  }
  return ToPicture(c);
}

IndexedPicture LakeAndPines() {
  Canvas c(kW, kH);
  // The land and sky use 0..127; the lake repeats them darker and bluer in
  // 128..255 as their reflection.
  c.Gradient(0, 47, {0x3a78c8u, 0x8ab8e8u, 0xe0eef8u});
  c.Gradient(48, 63, {0xffffffu, 0xd8e0ecu});
  c.Gradient(64, 79, {0x6a90a8u, 0x4a7088u});
  c.Gradient(80, 95, {0x2e5a4au, 0x1a3a30u});
  c.Gradient(96, 111, {0x0e2a1cu, 0x061810u});
  c.Gradient(112, 127, {0x7a6a50u, 0x4a3e30u});
  for (int i = 0; i < 128; ++i) {
    const Vec3 v = c.ColourOf(i);
    c.Colour(128 + i, Mix(v * 0.62f, Vec3{0.05f, 0.15f, 0.25f}, 0.35f));
  }
  const int shore = 300;
  SkyBands(c, shore, 0, 48);
  // Clouds.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < kW; ++x) {
      const float v = Fbm(x / 120.0f, y / 40.0f, 5, 0x1A4Eu) - 0.56f + y / 900.0f;
      if (v < 0) c.At(x, y) = static_cast<uint8_t>(Shade(Clamp01(-v * 5), 63, 1, x, y) - static_cast<int>(Clamp01(-v * 6) * 15));
    }
  // Far hills.
  for (int x = 0; x < kW; ++x) {
    const float top = shore - Ridge(static_cast<float>(x), 60, 45, 200, 0x1A50u);
    for (int y = static_cast<int>(top); y < shore; ++y) c.At(x, y) = static_cast<uint8_t>(64 + std::min(15, (y - static_cast<int>(top)) / 6));
  }
  // Forest edge and pines.
  for (int x = 0; x < kW; ++x) {
    const float top = shore - Ridge(static_cast<float>(x), 22, 10, 60, 0x1A51u);
    for (int y = static_cast<int>(top); y < shore; ++y) c.At(x, y) = static_cast<uint8_t>(88 + std::min(7, (y - static_cast<int>(top)) / 3));
  }
  Rng rng(0x9135u);
  for (int i = 0; i < 46; ++i) {
    const float x = rng.Range(-10, kW + 10);
    const float hgt = rng.Range(50, 120) * (0.6f + 0.4f * std::fabs(std::sin(x / 90.0f)));
    Pine(c, x, shore - hgt, shore + 2, 96 + rng.Int(0, 3) * 2);
  }
  FillRect(c, 0, shore - 2, kW, shore + 1, 114);
  // The lake: the scene mirrored at the shore line, rippled.
  for (int y = shore + 1; y < kH; ++y) {
    const int dy = y - shore;
    for (int x = 0; x < kW; ++x) {
      const float ripple = std::sin(y * 0.9f + std::sin(x * 0.02f) * 2) * (1.0f + dy * 0.025f) +
                           std::sin(x * 0.05f + y * 0.3f) * 0.5f;
      const int sx = std::clamp(static_cast<int>(x + ripple * 1.5f), 0, kW - 1);
      const int sy = std::clamp(shore - dy + static_cast<int>(ripple), 0, shore);
      c.At(x, y) = static_cast<uint8_t>(128 + (c.Get(sx, sy) & 127));
    }
  }
  // Light streaks on the water.
  for (int i = 0; i < 120; ++i) {
    const int y = rng.Int(shore + 6, kH - 1), x = rng.Int(0, kW - 40), len = rng.Int(6, 20 + (y - shore) / 3);
    for (int k = 0; k < len; ++k) c.Set(x + k, y, 128 + 40);
  }
  return ToPicture(c);
}

IndexedPicture MoonlitDunes() {
  Canvas c(kW, kH);
  c.Gradient(0, 47, {0x02030cu, 0x0a1030u, 0x1e2c58u, 0x38487au});
  c.Gradient(48, 55, {0x6070a0u, 0xffffffu});  // stars
  c.Gradient(56, 71, {0x38487au, 0x8898c0u, 0xc8d0e8u});  // moon halo
  c.Gradient(72, 79, {0xc8ccd8u, 0xf8f8f0u});  // moon
  // Three dune layers of 32 shades: shadowed side to moonlit side.
  const uint32_t lit[3] = {0x8a8aa8u, 0xa89a88u, 0xc8b090u}, dark[3] = {0x1c2040u, 0x201c34u, 0x281c24u};
  for (int l = 0; l < 3; ++l) c.Gradient(80 + l * 32, 111 + l * 32, {dark[l], lit[l]});
  const float mx = 160, my = 110, mr = 42;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float d = std::sqrt((x - mx) * (x - mx) + (y - my) * (y - my));
      // The moon's glow brightens the sky; past the sky's lightest band it
      // continues in the halo colours.
      const float t = y / 330.0f + 1.3f * std::exp(-(d - mr) / 55.0f);
      c.At(x, y) = static_cast<uint8_t>(t <= 1 ? Shade(t, 0, 48, x, y, 0.6f) : Shade((t - 1) / 0.9f, 56, 16, x, y, 0.8f));
    }
  Stars(c, 330, 260, 48, 8, 0xD0E5u);
  ForCircle(kW, kH, mx, my, mr, [&](int x, int y) {
    const float spots = Fbm(x / 9.0f, y / 9.0f, 3, 0x3003u);
    c.At(x, y) = static_cast<uint8_t>(72 + std::clamp(static_cast<int>((spots - 0.3f) * 14), 0, 7));
  });
  for (int l = 0; l < 3; ++l) {
    const float base = 150 - l * 48.0f, amp = 34 + l * 10.0f, period = 330 - l * 60.0f;
    auto crest = [&](float x) {
      // Dunes: a long windward rise and a short steep lee face.
      const float wob = 60 * (Fbm(x / 200.0f, l * 3.0f, 3, 0xD0E0u + l) - 0.5f);
      const float ph = (x + wob) / period + l * 0.37f;
      const float p = ph - std::floor(ph);
      const float rise = p < 0.75f ? Smooth(0.0f, 0.75f, p) : 1 - Smooth(0.75f, 1.0f, p);
      return kH - (base + amp * rise + 20 * (Fbm(x / 150.0f, l * 3.0f + 1, 3, 0xD0E8u + l) - 0.5f));
    };
    for (int x = 0; x < kW; ++x) {
      const float top = crest(static_cast<float>(x));
      for (int y = std::max(0, static_cast<int>(top)); y < kH; ++y) {
        // The slope of the crest above decides light and shadow; the face
        // runs down and to the right.
        const float xs = x - (y - top) * 0.9f;
        const float slope = crest(xs + 1.5f) - crest(xs - 1.5f);
        float light = 0.55f + slope * 0.25f - (y - top) / 500.0f;
        light += (Fbm(x / 6.0f, y / 1.5f, 2, 0xD0F0u) - 0.5f) * 0.06f;
        c.At(x, y) = static_cast<uint8_t>(80 + l * 32 + std::clamp(static_cast<int>(light * 16) * 2, 0, 31));
      }
    }
  }
  return ToPicture(c);
}

IndexedPicture VoxelTerrain() {
  // Height and colour maps on a 1024 x 1024 torus, drawn column by column
  // from front to back with a y-buffer, as the demo-scene voxel landscapes.
  const int n = 1024;
  std::vector<float> height(static_cast<size_t>(n) * n);
  ForRows(n, [&](int y) {
    for (int x = 0; x < n; ++x) {
      // Periodic noise: sample on a torus by wrapping the lattice.
      float h = 0, amp = 1, norm = 0, f = 4;
      for (int o = 0; o < 7; ++o) {
        const float fx = x * f / n, fy = y * f / n;
        const int p = static_cast<int>(f);
        const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
        float tx = fx - ix, ty = fy - iy;
        tx = tx * tx * (3 - 2 * tx);
        ty = ty * ty * (3 - 2 * ty);
        auto v = [&](int a, int b) { return (Hash((ix + a) % p, (iy + b) % p, 0x70C5u + o) >> 8) / 16777216.0f; };
        const float a = v(0, 0) + (v(1, 0) - v(0, 0)) * tx, b = v(0, 1) + (v(1, 1) - v(0, 1)) * tx;
        h += amp * (a + (b - a) * ty);
        norm += amp;
        amp *= 0.5f;
        f *= 2;
      }
      h /= norm;
      height[static_cast<size_t>(y) * n + x] = std::pow(std::max(h - 0.2f, 0.0f) * 1.6f, 1.8f);
    }
  });
  auto H = [&](int x, int y) { return height[static_cast<size_t>(y & (n - 1)) * n + (x & (n - 1))]; };
  RgbCanvas img(kW, kH);
  const Vec3 skyTop = Hex(0x3060b0u), skyLow = Hex(0xd8c8b0u);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) img.At(x, y) = Mix(skyTop, skyLow, Clamp01(y / 260.0f));
  const float camX = 300, camY = 500, camH = 230, horizon = 150, scale = 260;
  const float angle = 0.6f;
  const float ca = std::cos(angle), sa = std::sin(angle);
  const float sunX = 0.6f, sunY = -0.5f;
  ForRows(kW, [&](int sx) {  // one screen column per call
    int ybuf = kH;
    const float u = (sx - kW / 2.0f) / (kW / 2.0f);
    for (float z = 2; z < 900; z += 0.5f + z * 0.008f) {
      const float wx = camX + (ca * u - sa) * z * 0.9f, wy = camY + (sa * u + ca) * z * -0.9f;
      const int ix = static_cast<int>(std::floor(wx)), iy = static_cast<int>(std::floor(wy));
      const float hh = H(ix, iy);
      const float hw = std::max(hh, 0.08f) * 400;
      const int top = static_cast<int>((camH - hw) / z * scale + horizon);
      if (top >= ybuf) continue;
      Vec3 col;
      if (hh < 0.08f) {
        col = Mix(Hex(0x1a4a80u), Hex(0x3a7ab0u), Clamp01(hh / 0.08f));
      } else {
        const float slope = (H(ix + 1, iy) - H(ix - 1, iy)) * sunX + (H(ix, iy + 1) - H(ix, iy - 1)) * sunY;
        const float light = Clamp01(0.6f + slope * 40.0f);
        Vec3 base;
        if (hh < 0.1f) base = Hex(0xc8b478u);
        else if (hh < 0.3f) base = Mix(Hex(0x3a8a30u), Hex(0x2a6020u), (hh - 0.1f) / 0.2f);
        else if (hh < 0.5f) base = Mix(Hex(0x6a6048u), Hex(0x8a8070u), (hh - 0.3f) / 0.2f);
        else base = Hex(0xf0f0f4u);
        col = base * (0.35f + 0.75f * light);
      }
      col = Mix(col, skyLow, Clamp01((z - 150) / 750.0f));
      for (int y = std::max(0, top); y < ybuf; ++y) img.At(sx, y) = col;
      ybuf = std::max(0, top);
      if (ybuf == 0) break;
    }
  });
  return Quantise(img, 256, 0, 40);
}

IndexedPicture MistyIsland() {
  RgbCanvas img(kW, kH);
  const float horizon = 290;
  const Vec3 mist = Hex(0xc8d0d4u);
  // Palms as a drawn silhouette: leaning trunks and drooping fronds.
  Canvas palms(kW, kH);
  for (float px : {262.0f, 285.0f, 340.0f}) {
    const float foot = 200 + std::fabs(px - 300) * 0.3f, crown = foot - 70 + (px - 262) * 0.3f;
    const float lean = (px - 300) * 0.25f;
    Line(palms, px, foot, px + lean, crown, 1, 3.0f);
    for (int f = 0; f < 7; ++f) {
      const float a = -2.9f + f * 0.95f;
      float x0 = px + lean, y0 = crown;
      for (int k = 1; k <= 8; ++k) {
        const float x1 = px + lean + std::cos(a) * k * 5.0f, y1 = crown - std::sin(a) * k * 3.0f + k * k * 0.45f;
        Line(palms, x0, y0, x1, y1, 1, 3.2f - k * 0.3f);
        x0 = x1;
        y0 = y1;
      }
    }
  }
  RenderRows(img, [&](int x, int y) {
    const float fx = static_cast<float>(x);
    Vec3 col;
    if (y < horizon) {
      col = Mix(Hex(0x8898a8u), mist, Clamp01(y / horizon));
      // The sun as a pale disc behind the haze.
      const float d = std::sqrt((x - 470.0f) * (x - 470.0f) + (y - 150.0f) * (y - 150.0f));
      col = Mix(col, Hex(0xf4f0e0u), Clamp01(1 - (d - 28) / 50.0f) * 0.6f + (d < 28 ? 0.3f : 0));
      // Island layers: far hazy to near dark, each fading into mist at its foot.
      const struct { float centre, width, height, haze; uint32_t seed; } islands[] = {
          {140, 170, 70, 0.75f, 0x15A1u}, {520, 140, 50, 0.8f, 0x15A2u}, {300, 260, 150, 0.35f, 0x15A3u}};
      for (const auto& is : islands) {
        const float dx = (fx - is.centre) / is.width;
        if (std::fabs(dx) >= 1) continue;
        const float shape = (1 - dx * dx) * (0.75f + 0.5f * Fbm(fx / 40.0f, is.seed * 0.001f, 5, is.seed));
        const float top = horizon - is.height * shape;
        if (y >= top) {
          const float foot = Clamp01((y - top) / (horizon - top + 1));
          Vec3 land = Mix(Hex(0x2a3a30u), Hex(0x1a2420u), Fbm(fx / 8.0f, y / 8.0f, 3, is.seed + 7));
          col = Mix(land, mist, Clamp01(is.haze + foot * 0.5f));
        }
      }
      // Palm trees on the main island.
      if (palms.Get(x, y)) col = Mix(Hex(0x1c2a1cu), mist, 0.35f);
      // Drifting mist bands.
      const float band = Fbm(fx / 200.0f, y / 14.0f, 4, 0x15B0u);
      col = Mix(col, mist, Smooth(0.45f, 0.75f, band) * Clamp01((y - 150) / 140.0f) * 0.8f);
    } else {
      // The still sea: mist colour darkening towards the viewer, long ripples.
      const float t = (y - horizon) / (kH - horizon);
      col = Mix(mist * 0.92f, Hex(0x506068u), std::pow(t, 0.7f));
      const float rip = std::sin(y * 0.8f + Fbm(fx / 60.0f, y / 4.0f, 2, 0x15C0u) * 6.0f);
      col = col * (1.0f + rip * 0.04f * t);
      // Reflection of the main island.
      const float ry = 2 * horizon - y;
      const float dx = (fx - 300) / 260;
      if (std::fabs(dx) < 1 && ry > horizon - 150 * (1 - dx * dx) * 0.9f)
        col = Mix(col, Hex(0x707c80u), 0.35f * (1 - t));
    }
    return col;
  });
  return Quantise(img, 256, 0, 48);
}

IndexedPicture WinterForest() {
  Canvas c(kW, kH);
  c.Gradient(0, 39, {0x8aa0c0u, 0xc8d4e4u, 0xeef0f4u});  // sky
  c.Gradient(40, 71, {0x8898b8u, 0xdce4f0u, 0xffffffu});  // snow, shade to sunlit
  // Three rows of pines from hazy far to dark near, 8 shades each, and snow on them.
  c.Gradient(72, 79, {0x8a9cacu, 0x7a8c9cu});
  c.Gradient(80, 87, {0x4a6460u, 0x3a5450u});
  c.Gradient(88, 95, {0x1a3028u, 0x0e2018u});
  c.Gradient(96, 103, {0xd8e0ecu, 0xffffffu});
  c.Colour(104, 0x4a3a30u);
  SkyBands(c, 300, 0, 40);
  Rng rng(0x5A0Eu);
  auto ground = [&](float x, float base, uint32_t seed) { return kH - Ridge(x, base, 25, 220, seed, 4); };
  for (int row = 0; row < 3; ++row) {
    const float base = 230 - row * 60.0f;
    for (int x = 0; x < kW; ++x) {
      const float top = ground(static_cast<float>(x), base, 0x5A10u + row);
      for (int y = std::max(0, static_cast<int>(top)); y < kH; ++y) {
        const float slope = ground(x + 2.0f, base, 0x5A10u + row) - ground(x - 2.0f, base, 0x5A10u + row);
        const float light = 0.7f - slope * 0.08f - (y - top) / 900.0f + row * 0.08f;
        c.At(x, y) = static_cast<uint8_t>(40 + std::clamp(static_cast<int>(light * 16) * 2, 0, 31));
      }
    }
    const int trees = 18 + row * 6;
    for (int i = 0; i < trees; ++i) {
      const float x = rng.Range(-20, kW + 20);
      const float foot = ground(x, base, 0x5A10u + row) + 4;
      const float hgt = rng.Range(60, 110) * (1.0f + (2 - row) * 0.7f) * 0.7f;
      Pine(c, x, foot - hgt, foot, 88 - (2 - row) * 8 + rng.Int(0, 3), 96 + row * 3);
    }
  }
  // Falling snow.
  for (int i = 0; i < 900; ++i) {
    const float x = rng.Range(0, kW), y = rng.Range(0, kH), r = rng.Range(0.6f, 2.2f);
    FillCircle(c, x, y, r, r > 1.6f ? 103 : 100);
  }
  return ToPicture(c);
}

IndexedPicture Aurora() {
  RgbCanvas img(kW, kH);
  const float hills = 360;
  RenderRows(img, [&](int x, int y) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float top = hills - 60 * Fbm(fx / 160.0f, 2.0f, 5, 0xA0A0u) - 20 * std::sin(fx / 110.0f);
    if (fy >= top) {
      // Snowy hills catching a little of the green light.
      const float t = (fy - top) / (kH - top + 1);
      return Mix(Hex(0x1a3438u), Hex(0x060c14u), Clamp01(t * 1.5f)) + Vec3{0.0f, 0.05f, 0.03f} * (1 - t);
    }
    // Two curtains: a base curve, rays rising from it, intensity by ray noise.
    const auto curtainBase = [&](int k) {
      return 200 + k * 60 + 50 * std::sin(fx / 140.0f + k * 2.0f) + 25 * std::sin(fx / 47.0f + k);
    };
    // The far mountains stand right under the first curtain's lower edge and
    // hide the sky behind them: no stars, no light of the curtains there,
    // only a green sheen on the slopes facing it.
    const float ridge = curtainBase(0) + 3;
    if (fy >= ridge) {
      const float d = fy - ridge;
      return Mix(Hex(0x0c1a2au), Hex(0x060e18u), Clamp01(d / (top - ridge + 1))) +
             Vec3{0.0f, 0.07f, 0.045f} * std::exp(-d / 18.0f);
    }
    Vec3 col = Mix(Hex(0x02040cu), Hex(0x0a1a2eu), fy / hills);
    // Stars.
    const uint32_t h = Hash(x, y, 0xA0B0u);
    if (h % 500 == 0) col += Vec3{0.8f, 0.8f, 0.9f} * ((h >> 20) / 4096.0f);
    for (int k = 0; k < 2; ++k) {
      const float base = curtainBase(k);
      const float above = base - fy;
      if (above < -12) continue;
      const float rays = Fbm(fx / 5.0f + k * 40, k * 5.0f, 3, 0xA0C0u + k);
      const float fall = above < 0 ? std::exp(above / 4.0f) : std::exp(-above / (90.0f + 40 * rays));
      const float intensity = fall * (0.25f + rays * rays * 1.6f) * (0.7f + 0.3f * std::sin(fx / 23.0f + k));
      const Vec3 tint = Mix(Hex(0x30ff80u), Hex(0xa040c0u), Clamp01(above / 160.0f));
      col += tint * (intensity * (k == 0 ? 0.9f : 0.6f));
    }
    return col;
  });
  return Quantise(img, 256, 0, 40);
}

IndexedPicture Canyon() {
  // Two long rock walls in perspective, the vanishing point at (vx, vy): a
  // pixel on a wall at lateral distance D lies at height (y - vy) * D / |x - vx|,
  // so the strata converge on the far end; the river is the floor between.
  RgbCanvas img(kW, kH);
  const float vx = 330, vy = 170;
  RenderRows(img, [&](int x, int y) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float dx = fx - vx;
    const bool left = dx < 0;
    const float D = left ? 8.0f : 6.5f;  // the right wall stands nearer
    const float adx = std::max(std::fabs(dx), 0.5f);
    const float depth = D * 300.0f / adx;  // distance along the canyon
    const float wallTop = 5.0f + 4.0f * Fbm(depth / 9.0f, left ? 1.0f : 7.0f, 5, 0xCA00u);
    const float worldY = (vy - fy) * D / adx;  // height on the wall
    // The floor: where the ground plane (height -4) is nearer than the wall.
    const float floorDepth = fy > vy ? 4.0f * 300.0f / (fy - vy) : 1e9f;
    if (floorDepth < depth) {
      const float lateral = dx * floorDepth / 300.0f;
      const float river = 1.8f + 0.6f * std::sin(floorDepth * 0.15f);
      if (std::fabs(lateral + 0.4f * std::sin(floorDepth * 0.08f)) < river) {
        const float t = Clamp01((fy - vy) / (kH - vy));
        Vec3 water = Mix(Hex(0xb0c8d8u), Hex(0x2a6068u), std::pow(t, 0.6f));
        return water * (1.0f + 0.07f * std::sin(floorDepth * 3.0f + lateral));
      }
      // Sand and pebbles of the banks.
      const float g = Fbm(lateral * 2.0f, floorDepth * 0.5f, 3, 0xCA30u);
      return Mix(Hex(0xc09060u), Hex(0x806040u), g) * (0.8f + 0.2f * Clamp01(1 - floorDepth / 200));
    }
    if (worldY > wallTop) {
      const float t = Clamp01(fy / 300.0f);
      return Mix(Hex(0x3a6ac8u), Hex(0xd0dcecu), t);
    }
    const uint32_t colours[8] = {0xb8582cu, 0xc87040u, 0xa85030u, 0xd08a58u, 0xc06434u, 0xa04a28u, 0xd08050u, 0xb05834u};
    const float strata = worldY * 1.1f + 0.8f * Fbm(depth / 10.0f, worldY, 3, 0xCA10u);
    const int layer = static_cast<int>(std::floor(strata)) & 7;
    Vec3 rock = Mix(Hex(colours[layer]), Hex(colours[(layer + 1) & 7]), Smooth(0.8f, 1.0f, strata - std::floor(strata)));
    // Gullies and ledges break the wall; the left wall has the sun.
    const float relief = Fbm(depth / 4.0f, worldY / 2.0f, 5, 0xCA20u);
    float light = (left ? 1.0f : 0.55f) * (0.7f + 0.5f * relief);
    if (!left && worldY > wallTop - 3.0f) light *= 1.25f;  // the sun reaches the upper right wall
    rock = rock * light;
    return Mix(rock, Hex(0xd8c8c8u), Clamp01(depth / 900.0f) * 0.7f);
  });
  return Quantise(img, 256, 0, 32);
}

IndexedPicture PlanetRise() {
  const int w = 320, h = 200;
  Canvas c(w, h);
  c.Colour(0, 0x000000u);
  c.Gradient(1, 8, {0x404050u, 0xffffffu});  // stars
  // Planet: 4 band colours of 16 shades each (shadow to sunlit), 16..79.
  const uint32_t bands[4] = {0xd8a060u, 0xb06a3au, 0xe8d0a0u, 0x8a5030u};
  for (int b = 0; b < 4; ++b) c.Gradient(16 + b * 16, 31 + b * 16, std::vector<Vec3>{Hex(bands[b]) * 0.06f, Hex(bands[b])});
  c.Gradient(80, 111, {0x202024u, 0x707070u, 0xd0d0c8u});  // moon ground
  Stars(c, h, 260, 1, 8, 0x91A7u);
  const float px = 210, py = 110, pr = 90;
  const Vec3 sun = Normalize({-0.8f, -0.35f, 0.5f});
  ForCircle(w, h, px, py, pr, [&](int x, int y) {
    const float nx = (x - px) / pr, ny = (y - py) / pr;
    const float nz = std::sqrt(std::max(0.0f, 1 - nx * nx - ny * ny));
    const float light = Clamp01(nx * sun.x + ny * sun.y + nz * sun.z);
    const float lat = ny * 9.0f + 0.6f * std::sin(nx * 6.0f + ny * 3.0f);
    const int band = static_cast<int>(std::floor(lat)) & 3;
    c.At(x, y) = static_cast<uint8_t>(16 + band * 16 + Shade(light, 0, 16, x, y, 1.0f));
  });
  // The moon's surface: a gentle curve with craters.
  for (int x = 0; x < w; ++x) {
    const float top = 150 + 0.0009f * (x - 120) * (x - 120) + 3 * Fbm(x / 12.0f, 0, 3, 0x91B0u);
    for (int y = static_cast<int>(top); y < h; ++y) {
      const float t = (y - top) / 60.0f;
      c.At(x, y) = static_cast<uint8_t>(80 + std::clamp(static_cast<int>((0.75f - t * 0.6f) * 16) * 2, 0, 31));
    }
  }
  Rng rng(0x91C0u);
  for (int i = 0; i < 16; ++i) {
    const float cx = rng.Range(0, w), cy = rng.Range(165, 200), r = rng.Range(3, 14) * (cy - 150) / 40;
    ForEllipse(w, h, cx, cy, r, r * 0.35f, [&](int x, int y) {
      if (c.Get(x, y) < 80) return;
      const float dy = (y - cy) / (r * 0.35f);
      c.At(x, y) = static_cast<uint8_t>(dy < 0 ? 84 : 104);  // shadowed far rim, lit near slope
    });
    ForEllipse(w, h, cx, cy + r * 0.05f, r * 0.8f, r * 0.25f, [&](int x, int y) {
      if (c.Get(x, y) >= 80) c.At(x, y) = 92;
    });
  }
  return ToPicture(c);
}

IndexedPicture NightCity() {
  Canvas c(kW, kH);
  c.Gradient(0, 47, {0x040418u, 0x101040u, 0x402060u, 0x8a4070u});
  c.Gradient(48, 55, {0xf0f0e0u, 0xffffffu});  // moon, stars
  c.Gradient(56, 63, {0x2a2048u, 0x3a2c5au});  // far buildings
  c.Gradient(64, 71, {0x100c20u, 0x18142cu});  // near buildings
  c.Gradient(72, 79, {0xffd060u, 0xffa030u, 0x80c0ffu, 0xfff0c0u});  // windows
  c.Colour(80, 0xff2020u);
  for (int i = 0; i < 81; ++i) {
    const Vec3 v = c.ColourOf(i);
    c.Colour(128 + i, Mix(v * 0.55f, Vec3{0.02f, 0.02f, 0.08f}, 0.3f));
  }
  const int waterline = 380;
  SkyBands(c, waterline, 0, 48);
  Stars(c, 200, 120, 48, 4, 0xC171u);
  FillCircle(c, 520, 80, 26, 55);
  FillCircle(c, 530, 74, 22, 3);  // the crescent: sky bites the disc
  Rng rng(0xC172u);
  for (int layer = 0; layer < 2; ++layer) {
    int x = -10;
    while (x < kW) {
      const int bw = rng.Int(28, 70), bh = layer == 0 ? rng.Int(120, 260) : rng.Int(50, 190);
      const int top = waterline - bh;
      const int colour = layer == 0 ? 56 + rng.Int(0, 7) : 64 + rng.Int(0, 7);
      FillRect(c, x, top, x + bw, waterline, colour);
      if (layer == 0 && rng.Uniform() < 0.3f) {
        FillRect(c, x + bw / 2 - 1, top - 30, x + bw / 2 + 1, top, colour);
        c.Set(x + bw / 2, top - 31, 80);
        c.Set(x + bw / 2 - 1, top - 31, 80);
      }
      // Windows in a grid, some lit.
      const float litShare = layer == 0 ? 0.25f : 0.45f;
      for (int wy = top + 6; wy < waterline - 6; wy += layer == 0 ? 8 : 10)
        for (int wx = x + 4; wx < x + bw - 5; wx += layer == 0 ? 6 : 8)
          if (rng.Uniform() < litShare) FillRect(c, wx, wy, wx + (layer == 0 ? 3 : 4), wy + (layer == 0 ? 4 : 5), 72 + rng.Int(0, 7));
      x += bw + (layer == 0 ? rng.Int(-10, 8) : rng.Int(2, 14));
    }
  }
  for (int y = waterline; y < kH; ++y) {
    const int dy = y - waterline;
    for (int x = 0; x < kW; ++x) {
      const float ripple = std::sin(y * 1.3f + std::sin(x * 0.03f) * 3) * (1 + dy * 0.06f);
      const int sx = std::clamp(static_cast<int>(x + ripple * 2), 0, kW - 1);
      const int sy = std::clamp(waterline - 1 - dy - static_cast<int>(std::fabs(ripple)), 0, waterline - 1);
      c.At(x, y) = static_cast<uint8_t>(128 + std::min<int>(c.Get(sx, sy), 80));
    }
  }
  return ToPicture(c);
}

}  // namespace wz::pic
