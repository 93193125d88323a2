// Pixel art: scenes placed pixel by pixel on a small canvas (160 x 120 or
// 320 x 240) from sprites written as character grids, then enlarged by a
// whole factor to 640 x 480, as such pictures were drawn and shown.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tools/gen_pictures/gfx.h"
#include "tools/gen_pictures/pictures.h"

namespace wz::pic {
namespace {

// Paints small scenes in palette indices, back to front, and blows them up to full size as the
// last step. Later drawing covers earlier drawing, so the order of the blocks in each picture is
// its depth order. The indices in the drawing calls are tied to positions in that picture's
// palette table, and inserting a colour in the middle would shift those after it. Random details
// are drawn in sequence from one seeded generator per picture, so an extra draw changes the later
// ones. Enlarging uses integer division: with factor 4, columns 0 to 3 all read small column 0.
Canvas Enlarge(const Canvas& small, int factor) {
  Canvas big(small.w * factor, small.h * factor);
  big.pal = small.pal;
  for (int y = 0; y < big.h; ++y)
    for (int x = 0; x < big.w; ++x) big.At(x, y) = small.Get(x / factor, y / factor);
  return big;
}

// A sprite: rows of characters, each character a colour from the key
// (position in the key string + base), '.' transparent.
void Sprite(Canvas& c, int x, int y, const std::vector<std::string>& rows, const std::string& key, int base,
            int scale = 1) {
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t k = 0; k < rows[r].size(); ++k) {
      const char ch = rows[r][k];
      if (ch == '.') continue;
      // The colour is the base plus the letter's place in the key: with key "abcdefg" and base 8,
      // 'd' gives 11. A letter missing from the key is left transparent, like '.'.
      const size_t at = key.find(ch);
      if (at == std::string::npos) continue;
      // Each character becomes a scale x scale block, so the 14-character ship drawn at x = 146
      // with scale 2 covers columns 146 to 173.
      for (int dy = 0; dy < scale; ++dy)
        for (int dx = 0; dx < scale; ++dx)
          c.Set(x + static_cast<int>(k) * scale + dx, y + static_cast<int>(r) * scale + dy, base + static_cast<int>(at));
    }
}

// Two-colour checker dither between rows y0 and y1 (the classic band edge).
void DitherBand(Canvas& c, int y0, int y1, int a, int b) {
  // Row y1 is excluded. Pixels with an odd x + y take colour a, the others b.
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < c.w; ++x) c.At(x, y) = static_cast<uint8_t>(((x + y) & 1) ? a : b);
}

}  // namespace

IndexedPicture PixelCastle() {
  Canvas c(160, 120);
  // 0-5 night sky bands, 6-7 stars/moon, 8-11 hills, 12-19 stone, 20-23 roof,
  // 24-25 window light, 26-27 flag, 28-29 path, 30 black.
  const uint32_t pal[] = {0x0c0c28u, 0x141440u, 0x1c2058u, 0x283070u, 0x384488u, 0x4a5aa0u, 0xf8f8e0u, 0xd8d8b0u,
                          0x203820u, 0x18301au, 0x102412u, 0x081a0cu, 0x706878u, 0x8a8294u, 0xa8a0b0u, 0x585060u,
                          0x403848u, 0x2c2634u, 0xc0b8c4u, 0x605870u, 0x701828u, 0x902838u, 0xb03848u, 0x501020u,
                          0xffd040u, 0xff9020u, 0xe02020u, 0xffe0e0u, 0x8a7a58u, 0x6a5a40u, 0x000000u};
  for (int i = 0; i < 31; ++i) c.Colour(i, pal[i]);
  // Sky bands with dithered seams.
  const int bands[7] = {0, 14, 28, 42, 56, 70, 120};
  // The seam needs band b filled first, because it reaches two rows into each side: for b = 1,
  // rows 12 to 15 mix colours 0 and 1. The next band starts 14 rows lower and leaves the seam
  // alone.
  for (int b = 0; b < 6; ++b) {
    FillRect(c, 0, bands[b], 160, bands[b + 1], b);
    if (b > 0) DitherBand(c, bands[b] - 2, bands[b] + 2, b - 1, b);
  }
  Rng rng(0xCA57u);
  // Stars go in before the castle, so the towers and the keep cover those that fall behind them.
  for (int i = 0; i < 40; ++i) c.Set(rng.Int(0, 159), rng.Int(0, 50), 6 + (i & 1));
  FillCircle(c, 16, 8, 6, 6);
  // The bite uses colour 0, the sky at this height; it ends above row 12, where the first dithered
  // seam begins.
  FillCircle(c, 19, 6, 5.5f, 0);  // crescent
  // Hills.
  for (int x = 0; x < 160; ++x) {
    // The far ridge stays within 12 rows of row 78 and the near one within 5 rows of row 92. The
    // near hill is painted second and covers the far one.
    const int h1 = 78 + static_cast<int>(8 * std::sin(x / 17.0f) + 4 * std::sin(x / 7.0f));
    for (int y = h1; y < 120; ++y) c.At(x, y) = 8;
    const int h2 = 92 + static_cast<int>(5 * std::sin(x / 11.0f + 2));
    // The near hill darkens downwards: colour 9 to row 100, 10 to row 108, 11 below.
    for (int y = h2; y < 120; ++y) c.At(x, y) = static_cast<uint8_t>(y > 108 ? 11 : (y > 100 ? 10 : 9));
  }
  // Castle: curtain wall, keep, two towers with pointed roofs.
  auto stone = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        // Every fourth row is a mortar joint. Upright joints come every six columns and shift by
        // three in alternate courses, so they stagger: x = 0, 6, 12 in course 0 but 3, 9, 15 in
        // course 1.
        const bool mortar = (y % 4 == 3) || ((x + ((y / 4) & 1) * 3) % 6 == 0);
        int col = mortar ? 16 : 12 + ((x * 7 + y * 3) % 5 == 0 ? 1 : 0);
        // The edge columns override the brick pattern, light on the left and dark on the right,
        // which gives each block its relief.
        if (x == x0) col = 13;
        if (x == x1 - 1) col = 17;
        c.At(x, y) = static_cast<uint8_t>(col);
      }
  };
  auto battlements = [&](int x0, int x1, int y) {
    // Merlons are two wide, three high and four apart. Both of their columns are edges, so they
    // show only colours 13 and 17.
    for (int x = x0; x < x1; x += 4) stone(x, y - 3, std::min(x + 2, x1), y);
  };
  stone(34, 70, 126, 100);
  battlements(34, 126, 70);
  stone(62, 46, 98, 100);
  battlements(62, 98, 46);
  // The towers come after the wall because they overlap its ends: the left one spans columns 26 to
  // 41 while the wall starts at 34.
  for (int tx : {26, 118}) {
    stone(tx, 40, tx + 16, 100);
    FillPolygon(c, {{tx - 2.0f, 40.0f}, {tx + 8.0f, 18.0f}, {tx + 18.0f, 40.0f}}, 21);
    // A darker triangle over the right half of the roof puts the shade on the same side as in
    // stone().
    FillPolygon(c, {{tx + 8.0f, 18.0f}, {tx + 18.0f, 40.0f}, {tx + 9.0f, 40.0f}}, 23);
    Line(c, tx + 8.0f, 11.0f, tx + 8.0f, 18.0f, 30);
    FillRect(c, tx + 9, 11, tx + 14, 14, 26);
    FillRect(c, tx + 6, 52, tx + 10, 58, 24);
    c.Set(tx + 7, 53, 27);
    FillRect(c, tx + 6, 70, tx + 10, 76, 25);
  }
  // Keep roof, windows, gate.
  FillPolygon(c, {{60.0f, 43.0f}, {80.0f, 26.0f}, {100.0f, 43.0f}}, 22);
  // As on the towers, the right half is repainted darker. The base at row 43 meets the top of the
  // keep's three-row battlements.
  FillPolygon(c, {{80.0f, 26.0f}, {100.0f, 43.0f}, {81.0f, 43.0f}}, 20);
  for (int wx : {68, 78, 88}) {
    FillRect(c, wx, 54, wx + 4, 62, 24);
    c.Set(wx + 1, 55, 27);
    FillRect(c, wx, 58, wx + 4, 59, 25);
  }
  FillRect(c, 72, 82, 88, 100, 30);
  // A disc as wide as the opening, centred on its top edge, rounds the gate into an arch.
  FillCircle(c, 80, 82, 8, 30);
  for (int y = 76; y < 100; y += 3) Line(c, 72, static_cast<float>(y), 87, static_cast<float>(y), 17);
  // The path to the gate.
  FillPolygon(c, {{72.0f, 100.0f}, {88.0f, 100.0f}, {110.0f, 120.0f}, {50.0f, 120.0f}}, 28);
  // These draws continue the star sequence, so changing the number of stars also moves the
  // pebbles.
  for (int i = 0; i < 30; ++i) c.Set(rng.Int(55, 105), rng.Int(102, 119), 29);
  return ToPicture(Enlarge(c, 4));
}

IndexedPicture SpaceShooter() {
  Canvas c(320, 240);
  // 0 black, 1-3 stars, 4-7 planet, 8-15 player ship, 16-23 enemies,
  // 24-27 shots, 28-31 explosion, 32-33 HUD.
  const uint32_t pal[] = {0x000000u, 0x505068u, 0x9090b0u, 0xffffffu, 0x3a2060u, 0x5a3090u, 0x8050c0u, 0xb080e0u,
                          0x202830u, 0x607080u, 0xa0b0c0u, 0xe0f0ffu, 0x3060ffu, 0xff6020u, 0xffd040u, 0x80ffffu,
                          0x106010u, 0x20a020u, 0x60e040u, 0xd0ff80u, 0x801010u, 0xe02020u, 0xff8080u, 0xffff00u,
                          0xffff80u, 0x40ffffu, 0xff40ffu, 0xffffffu, 0xff2000u, 0xff8000u, 0xffe000u, 0xfffff0u,
                          0x40ff40u, 0xffffffu};
  for (int i = 0; i < 34; ++i) c.Colour(i, pal[i]);
  Rng rng(0x5407u);
  for (int i = 0; i < 220; ++i) {
    const int layer = rng.Int(1, 3);
    const int x = rng.Int(0, 319), y = rng.Int(12, 239);
    // The layer number doubles as the palette index 1 to 3. Rows start at 12 to keep clear of the
    // HUD and its line at row 10.
    c.Set(x, y, layer);
    if (layer == 1) c.Set(x + 1, y, 1);  // slow stars streak a little
  }
  // A planet in the corner with dithered shading.
  ForCircle(320, 240, 262, 190, 60, [&](int x, int y) {
    const float dx = (x - 262) / 60.0f, dy = (y - 190) / 60.0f;
    // The light comes from the upper left; at the disc's centre the value is 0.3.
    const float light = Clamp01(-dx * 0.6f - dy * 0.6f + 0.3f);
    // The checker offset decides which way a value between two bands falls. At light 0.3, 1.8
    // becomes 2.05 or 1.55, so bands 2 and 1 alternate there.
    const int band = static_cast<int>(light * 6 + (((x + y) & 1) ? 0.25f : -0.25f));
    c.At(x, y) = static_cast<uint8_t>(4 + std::clamp(band, 0, 3));
  });
  const std::vector<std::string> ship = {
      "......aa......", ".....abba.....", ".....bccb.....", "....abddba....", "....bcddcb....",
      "...abccccba...", "..abbcbbcbba..", ".abbbcbbcbbba.", "abbbbcbbcbbbba", "aabbb.bb.bbbaa",
      "a..ef......fe..", "....g......g..."};
  const std::vector<std::string> alien = {
      "..a......a..", "...a....a...", "..bbbbbbbb..", ".bbcbbbbcbb.", "bbbdbbbbdbbb",
      "bbbbbbbbbbbb", "b.bbbbbbbb.b", "b.b......b.b", "...bb..bb..."};
  const std::vector<std::string> saucer = {
      "....aaaa....", "..abbbbbba..", ".bcbcbcbcbcb", "bbbbbbbbbbbb", ".ddd....ddd."};
  Sprite(c, 146, 204, ship, "abcdefg", 8, 2);
  for (int row = 0; row < 3; ++row)
    for (int i = 0; i < 7; ++i) {
      // Sprites are 24 pixels wide on a 38-pixel pitch, with the middle row shifted by 12; its
      // last sprite ends at column 293.
      const int x = 30 + i * 38 + (row & 1) * 12, y = 26 + row * 28;
      if (row == 1 && (i == 2 || i == 5)) continue;
      // The saucer is 10 pixels high against the alien's 18, so 4 extra rows centre it in the
      // line. Its base of 20 selects the second group of enemy colours.
      if (row == 2) Sprite(c, x, y + 4, saucer, "abcd", 20, 2);
      else Sprite(c, x, y, alien, "abcd", 16, 2);
    }
  // Player shots, enemy bombs and one explosion.
  for (int k = 0; k < 3; ++k) FillRect(c, 154, 170 - k * 26, 156, 180 - k * 26, 24);
  for (int k = 0; k < 3; ++k) FillRect(c, 163, 178 - k * 26, 165, 188 - k * 26, 25);
  for (int k = 0; k < 4; ++k) {
    // The remainder scatters the heights: the four bombs start at rows 110, 127, 144 and 121.
    const int x = 60 + k * 61, y = 110 + (k * 17) % 40;
    c.Set(x, y, 26);
    c.Set(x, y + 1, 23);
    c.Set(x + 1, y + 2, 26);
    c.Set(x, y + 3, 23);
  }
  for (int i = 0; i < 60; ++i) {
    const float a = rng.Range(0, 6.283f), r = rng.Range(0, 14);
    // Sparks cool outwards: radius 0 gives 28 + 3 = 31, near white, and radius 14 gives 28, red.
    c.Set(static_cast<int>(106 + std::cos(a) * r), static_cast<int>(66 + std::sin(a) * r), 28 + static_cast<int>((14 - r) / 4));
  }
  FillCircle(c, 106, 66, 4, 31);
  // HUD along the top.
  FillRect(c, 0, 0, 320, 10, 0);
  DrawText(c, "SCORE 004250", 4, 0, 1, 1, 33);
  DrawText(c, "HI 012500", 128, 0, 1, 1, 32);
  for (int l = 0; l < 3; ++l) {
    const std::vector<std::string> life = {"..a..", ".aba.", "abbba"};
    // The life icons borrow colours 10 and 11 from the player ship's range.
    Sprite(c, 280 + l * 10, 3, life, "ab", 10);
  }
  Line(c, 0, 10, 319, 10, 1);
  return ToPicture(Enlarge(c, 2));
}

IndexedPicture WindowCat() {
  Canvas c(160, 120);
  // 0-4 dusk sky, 5 stars, 6-9 far roofs, 10-13 wall, 14-17 window frame,
  // 18-21 sill, 22-27 curtain, 28-31 cat, 32-33 cat eye, 34-37 plant pot and leaves.
  const uint32_t pal[] = {0x302060u, 0x503070u, 0x804878u, 0xc06070u, 0xf0a070u, 0xfff0c0u, 0x281838u, 0x201430u,
                          0xffd060u, 0x181024u, 0x6a5040u, 0x7a5e4au, 0x5a4236u, 0x4a362cu, 0xe8e0d0u, 0xc8c0b0u,
                          0xa09888u, 0x787060u, 0xd8d0c0u, 0xb8b0a0u, 0x908878u, 0x605850u, 0x902030u, 0xb03040u,
                          0xd04858u, 0x701828u, 0x501020u, 0xe06070u, 0x101010u, 0x202024u, 0x383840u, 0x585860u,
                          0x80ff40u, 0x000000u, 0xa05030u, 0x804020u, 0x40a040u, 0x207020u};
  for (int i = 0; i < 38; ++i) c.Colour(i, pal[i]);
  // The wall with a little texture.
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) c.At(x, y) = static_cast<uint8_t>(10 + (Hash(x / 2, y / 2, 0xCA7u) % 7 == 0 ? 1 : 0));
  // The window: sky in bands, roofs of the town, lit windows.
  const int wx0 = 36, wx1 = 124, wy0 = 14, wy1 = 84;
  // The sky and the frame follow wx0 to wy1, but the cross bars, plant and curtains use fixed
  // coordinates and must be moved by hand if the opening changes.
  for (int y = wy0; y < wy1; ++y) {
    const int band = std::min(4, (y - wy0) * 5 / (wy1 - wy0));
    for (int x = wx0; x < wx1; ++x) {
      int col = band;
      // This is the first row of the band, rounded up. Band 1 starts at row 28, and only that row
      // is mixed with the colour above.
      const int edge = wy0 + (band * (wy1 - wy0) + 4) / 5;
      if (band > 0 && y < edge + 1 && ((x + y) & 1)) col = band - 1;
      c.At(x, y) = static_cast<uint8_t>(col);
    }
  }
  Rng rng(0xCA70u);
  for (int i = 0; i < 10; ++i) c.Set(rng.Int(wx0, wx1 - 1), rng.Int(wy0, wy0 + 25), 5);
  FillCircle(c, 104, 28, 5, 5);
  int rx = wx0;
  while (rx < wx1) {
    const int w = rng.Int(8, 16), h = rng.Int(10, 26);
    // Only the house wall is cut at wx1. Its gable and lit windows may run over, and the frame and
    // right curtain painted later hide the overrun.
    FillRect(c, rx, wy1 - h, std::min(rx + w, wx1), wy1, rng.Int(6, 7));
    FillPolygon(c, {{rx - 1.0f, wy1 - h + 0.0f}, {rx + w / 2.0f, wy1 - h - 5.0f}, {rx + w + 1.0f, wy1 - h + 0.0f}}, 9);
    for (int k = 0; k < 3; ++k)
      if (rng.Uniform() < 0.6f) FillRect(c, rx + 2 + k * 4, wy1 - h + 4, rx + 4 + k * 4, wy1 - h + 6, 8);
    rx += w;
  }
  // Frame and cross bars.
  FillRect(c, wx0 - 4, wy0 - 4, wx1 + 4, wy0, 14);
  FillRect(c, wx0 - 4, wy0, wx0, wy1, 15);
  FillRect(c, wx1, wy0, wx1 + 4, wy1, 16);
  FillRect(c, 78, wy0, 82, wy1, 15);
  FillRect(c, wx0, 46, wx1, 49, 15);
  // Sill.
  FillRect(c, wx0 - 10, wy1, wx1 + 10, wy1 + 5, 18);
  FillRect(c, wx0 - 10, wy1 + 5, wx1 + 10, wy1 + 8, 20);
  FillRect(c, wx0 - 8, wy1 + 8, wx1 + 8, wy1 + 9, 21);
  // Curtains with folds.
  for (int side = 0; side < 2; ++side)
    for (int y = 4; y < 110; ++y) {
      // Below row 60 the curtain gains a column every five rows: 16 wide at row 60, 25 at row 109.
      const int width = 16 + (y > 60 ? (y - 60) / 5 : 0);
      for (int k = 0; k < width; ++k) {
        const int x = side == 0 ? 18 + k : 141 - k;
        // The six-column fold pattern moves by one column every 20 rows, so the folds lean
        // slightly.
        const int fold = (k + (y / 20)) % 6;
        c.Set(x, y, fold < 2 ? 23 : (fold < 4 ? 22 : (fold == 4 ? 24 : 25)));
      }
    }
  FillRect(c, 12, 2, 148, 5, 17);
  // The cat, seen from behind, looking out.
  const int catX = 70, sill = wy1;
  // Every part of the cat is placed relative to catX and sill, so it moves as a whole.
  ForEllipse(160, 120, catX, sill - 12, 13, 13, [&](int x, int y) { c.At(x, y) = 28; });
  ForEllipse(160, 120, catX, sill - 4, 15, 5, [&](int x, int y) { c.At(x, y) = 28; });
  FillCircle(c, catX + 1, sill - 30, 9, 28);
  FillPolygon(c, {{catX - 7.0f, sill - 34.0f}, {catX - 6.0f, sill - 44.0f}, {catX - 1.0f, sill - 37.0f}}, 28);
  FillPolygon(c, {{catX + 3.0f, sill - 37.0f}, {catX + 8.0f, sill - 44.0f}, {catX + 9.0f, sill - 34.0f}}, 28);
  FillPolygon(c, {{catX - 5.0f, sill - 36.0f}, {catX - 5.0f, sill - 41.0f}, {catX - 2.0f, sill - 37.0f}}, 30);
  FillPolygon(c, {{catX + 4.0f, sill - 37.0f}, {catX + 7.0f, sill - 41.0f}, {catX + 7.0f, sill - 36.0f}}, 30);
  // Rim light from the window on the cat's outline.
  const Canvas before = c;
  for (int y = sill - 44; y < sill; ++y)
    for (int x = catX - 16; x < catX + 17; ++x)
      if (before.Get(x, y) == 28 && before.Get(x, y - 1) != 28 && before.Get(x, y - 1) != 30) c.At(x, y) = 31;
  // The tail hangs over the sill edge.
  for (int k = 0; k < 26; ++k) {
    const float t = k / 25.0f;
    const float x = catX + 12 + 6 * std::sin(t * 3.0f), y = sill - 2 + t * 26;
    // Discs of radius 2.2 about one row apart merge into one stroke. Colour 29 and the late
    // drawing keep the tail out of the rim light.
    FillCircle(c, x, y, 2.2f, 29);
  }
  // A plant on the sill.
  FillPolygon(c, {{104.0f, sill - 10.0f}, {116.0f, sill - 10.0f}, {114.0f, sill + 0.0f}, {106.0f, sill + 0.0f}}, 34);
  FillRect(c, 103, sill - 12, 117, sill - 10, 35);
  const float leaves[][4] = {{110, 72, 100, 58}, {110, 72, 118, 56}, {110, 72, 110, 52}, {110, 72, 104, 62}, {110, 72, 120, 64}};
  for (auto& l : leaves) Line(c, l[0], l[1], l[2], l[3], 36, 2.5f);
  // A second loop, so that no later leaf covers a midrib; each rib runs half the leaf's length.
  for (auto& l : leaves) Line(c, l[0], l[1], (l[0] + l[2]) / 2, (l[1] + l[3]) / 2, 37, 1.0f);
  return ToPicture(Enlarge(c, 4));
}

}  // namespace wz::pic
