// Review sheets of the reader's look, written to <asset dir>/review/:
// font8x16.png, cursors.png, background.png, intro.png.
//   visual_sheets <asset dir>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tools/common/pcx.h"
#include "common/png.h"

namespace {

// A size of 0 accepts any length. Otherwise the exact match is what lets the code below index the
// bytes at fixed offsets without checking; out changes only on success.
bool Load(const std::string& path, size_t size, std::vector<uint8_t>& out) {
  const auto bytes = wz::ReadFileBytes(path);
  if (!bytes || (size && bytes->size() != size)) {
    std::fprintf(stderr, "%s: missing or of the wrong size\n", path.c_str());
    return false;
  }
  out = *bytes;
  return true;
}

bool Save(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb) {
  if (wz::WritePngRgb(path, w, h, rgb)) return true;
  std::fprintf(stderr, "%s: cannot write\n", path.c_str());
  return false;
}

// The whole font as a 16x16 grid of cells, each pixel 3x3, on a dark
// ground with light grid lines between the cells.
bool FontSheet(const std::vector<uint8_t>& font, const std::string& path) {
  // A cell is its 24x48 glyph plus one line at the left and top, so 25x49; the final + 1 closes
  // the right and bottom edges, giving 401x785.
  const int s = 3, cw = 8 * s + 1, ch = 16 * s + 1, w = 16 * cw + 1, h = 16 * ch + 1;
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      // Offset 0 in a cell is the line, hence the - 1 below: x = 30 is offset 5 of the second
      // cell, glyph column (5 - 1) / 3 = 1. The closing lines also have offset 0, so they never
      // reach the font lookup.
      const int gx = x % cw, gy = y % ch;
      bool grid = gx == 0 || gy == 0, on = false;
      if (!grid) {
        const int code = (y / ch) * 16 + x / cw, row = (gy - 1) / s, col = (gx - 1) / s;
        on = (font[code * 16 + row] >> (7 - col)) & 1;
      }
      const uint8_t v[3] = {static_cast<uint8_t>(grid ? 150 : on ? 250 : 20), static_cast<uint8_t>(grid ? 160 : on ? 250 : 24),
                            static_cast<uint8_t>(grid ? 190 : on ? 210 : 48)};
      p[0] = v[0], p[1] = v[1], p[2] = v[2];
    }
  return Save(path, w, h, rgb);
}

// Both pointers at 12x in the menu colours, each on the panel colour and on
// a light sky colour, with transparent cells showing the ground.
bool CursorSheet(const std::vector<uint8_t>& arrow, const std::vector<uint8_t>& disk, const std::vector<uint8_t>& pal8,
                 const std::string& path) {
  const int s = 12, box = 16 * s, gap = 16, w = gap + 4 * (box + gap), h = box + 2 * gap;
  // A copy, because entry 255 is replaced and the caller still colours the background sheet with
  // the original palette.
  std::vector<uint8_t> menu(pal8);
  menu[255 * 3] = 0, menu[255 * 3 + 1] = 6 * 4, menu[255 * 3 + 2] = 16 * 4;  // as the reader shows entry 255
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3, 40);
  const std::vector<uint8_t>* images[4] = {&arrow, &disk, &arrow, &disk};
  // Palette entries: 140 is kPanelColour of layout.h repeated by value, so the two must change
  // together; 40 lies in its sky range.
  const int grounds[4] = {140, 140, 40, 40};
  for (int i = 0; i < 4; ++i) {
    const int ox = gap + i * (box + gap), oy = gap;
    for (int y = 0; y < box; ++y)
      for (int x = 0; x < box; ++x) {
        int v = (*images[i])[(y / s) * 16 + x / s];
        // Index 0 is the transparent one.
        if (v == 0) v = grounds[i];
        uint8_t* p = &rgb[(static_cast<size_t>(oy + y) * w + ox + x) * 3];
        // The top and left pixels of each cell are drawn at three quarters brightness, 200
        // becoming 150, so cells can be counted.
        const bool line = x % s == 0 || y % s == 0;
        for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(line ? menu[v * 3 + k] * 3 / 4 : menu[v * 3 + k]);
      }
  }
  return Save(path, w, h, rgb);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: visual_sheets <asset dir>\n");
    return 2;
  }
  const std::string dir = argv[1], out = dir + "/review";
  // The result is ignored since the directory may already exist from an earlier run.
  mkdir(out.c_str(), 0777);
  std::vector<uint8_t> font, arrow, disk, pcx, cel;
  // The PCX has no fixed size. The CEL has 32 header bytes, 768 palette bytes and 320 * 200
  // pixels, 64800 in all.
  if (!Load(dir + "/font8x16.bin", 4096, font) || !Load(dir + "/arrow_cursor.bin", 256, arrow) ||
      !Load(dir + "/disk_cursor.bin", 256, disk) || !Load(dir + "/background.pcx", 0, pcx) ||
      !Load(dir + "/intro.cel", 64800, cel))
    return 1;
  const auto bg = wz::DecodePcx(pcx);
  if (!bg) {
    std::fprintf(stderr, "background.pcx: not a readable PCX\n");
    return 1;
  }
  std::vector<uint8_t> pal8(cel.begin() + 32, cel.begin() + 800);
  // Widens six-bit levels to eight bits so that 63 reaches full 255; 32 becomes 129.
  for (auto& v : pal8) v = static_cast<uint8_t>((v & 63) * 255 / 63);
  std::vector<uint8_t> intro = wz::IndexedToRgb(std::vector<uint8_t>(cel.begin() + 800, cel.end()), pal8.data());
  std::vector<uint8_t> intro2(640 * 400 * 3);  // doubled, as a 4:3 screen shows it roughly
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 640; ++x)
      for (int k = 0; k < 3; ++k) intro2[(y * 640 + x) * 3 + k] = intro[((y / 2) * 320 + x / 2) * 3 + k];
  // The first sheet that fails stops the chain, leaving later ones unwritten.
  const bool ok = FontSheet(font, out + "/font8x16.png") && CursorSheet(arrow, disk, bg->palette, out + "/cursors.png") &&
                  Save(out + "/background.png", bg->width, bg->height, wz::IndexedToRgb(bg->pixels, bg->palette.data())) &&
                  Save(out + "/intro.png", 640, 400, intro2);
  return ok ? 0 : 1;
}
