// Review sheet of the title picture and the 41 menu pictures:
//   picture_sheet <asset dir> [-full]
// writes <asset dir>/review/contact_sheet.png (thumbnails in a grid, each
// labelled with its id); -full also writes every picture as a PNG of its own.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/common/pcx.h"
#include "common/png.h"
#include "tools/gen_pictures/gfx.h"

namespace {

// One cell is 160 by 138 with its label strip, and cells repeat every 168 pixels across and 146
// down.
constexpr int kThumbW = 160, kThumbH = 120, kCols = 7, kGap = 8, kLabel = 18;

// Box-filtered thumbnail of a decoded picture, centred in its cell.
void PutThumb(std::vector<uint8_t>& sheet, int sheetW, int cx, int cy, const wz::IndexedPicture& p) {
  // The smallest whole reduction that fits both ways, never below 1, so small pictures are not
  // enlarged. 640x480 gives 4 and a 160x120 thumbnail; 320x200 gives 2 and 160x100, centred with
  // 10 rows free above and below.
  const int step = std::max(1, std::max((p.width + kThumbW - 1) / kThumbW, (p.height + kThumbH - 1) / kThumbH));
  const int tw = p.width / step, th = p.height / step;
  const int ox = cx + (kThumbW - tw) / 2, oy = cy + (kThumbH - th) / 2;
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x) {
      int s[3] = {0, 0, 0};
      for (int dy = 0; dy < step; ++dy)
        for (int dx = 0; dx < step; ++dx) {
          // Colours are averaged rather than indices, because neighbouring indices need not be
          // similar colours.
          const int idx = p.pixels[static_cast<size_t>(y * step + dy) * p.width + x * step + dx];
          for (int k = 0; k < 3; ++k) s[k] += p.palette[idx * 3 + k];
        }
      for (int k = 0; k < 3; ++k)
        sheet[(static_cast<size_t>(oy + y) * sheetW + ox + x) * 3 + k] = static_cast<uint8_t>(s[k] / (step * step));
    }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: picture_sheet <asset dir> [-full]\n");
    return 2;
  }
  const std::string dir = argv[1];
  // The switch is recognised only as the second argument.
  const bool full = argc > 2 && std::strcmp(argv[2], "-full") == 0;
  std::error_code ec;
  std::filesystem::create_directories(dir + "/review", ec);
  // The title takes slot 0, so slot i holds picture i and the path below can be chosen by i == 0.
  std::vector<std::string> names = {"title"};
  for (int i = 1; i <= 41; ++i) {
    char n[16];
    std::snprintf(n, sizeof n, "pic%02d", i);
    names.push_back(n);
  }
  // Rounded up: 42 names in 7 columns make (42 + 6) / 7 = 6 rows, and the sheet is 1184 by 884.
  const int rows = (static_cast<int>(names.size()) + kCols - 1) / kCols;
  const int w = kGap + kCols * (kThumbW + kGap), h = kGap + rows * (kThumbH + kLabel + kGap);
  std::vector<uint8_t> sheet(static_cast<size_t>(w) * h * 3, 40);
  // Labels are collected in a mask of the sheet's size and painted after all thumbnails.
  wz::pic::Mask labels(w, h);
  int failures = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string path = dir + (i == 0 ? "/title.pcx" : "/pictures/" + names[i] + ".pcx");
    // Slot 8 is column 1, row 1, so its cell starts at (176, 154).
    const int cx = kGap + static_cast<int>(i % kCols) * (kThumbW + kGap);
    const int cy = kGap + static_cast<int>(i / kCols) * (kThumbH + kLabel + kGap);
    // Drawn before the file is read, so an unreadable picture still leaves a labelled, empty cell.
    wz::pic::TextToMask(labels, names[i], cx, cy + kThumbH + 1, 2, 2);
    const auto bytes = wz::ReadFileBytes(path);
    const auto pic = bytes ? wz::DecodePcx(*bytes) : std::nullopt;
    if (!pic) {
      std::fprintf(stderr, "picture_sheet: cannot read %s\n", path.c_str());
      // A failed picture does not stop the sheet; the count only turns the exit code into 1 at the
      // end.
      ++failures;
      continue;
    }
    PutThumb(sheet, w, cx, cy, *pic);
    if (full && !wz::WritePngRgb(dir + "/review/" + names[i] + ".png", pic->width, pic->height,
                                 wz::IndexedToRgb(pic->pixels, pic->palette.data()))) {
      std::fprintf(stderr, "picture_sheet: cannot write %s.png\n", names[i].c_str());
      ++failures;
    }
  }
  // Thumbnails are finished by now, so nothing can cover the light grey lettering.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (labels.Get(x, y))
        for (int k = 0; k < 3; ++k) sheet[(static_cast<size_t>(y) * w + x) * 3 + k] = 230;
  if (!wz::WritePngRgb(dir + "/review/contact_sheet.png", w, h, sheet)) {
    std::fprintf(stderr, "picture_sheet: cannot write the contact sheet\n");
    return 1;
  }
  return failures ? 1 : 0;
}
