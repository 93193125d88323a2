// gen_icon TITLE.PCX OUTDIR: the application icon, drawn from the issue's
// title picture: the setting sun over the grid, with the gold "#42" of the
// title laid over its lower half, on a square with rounded corners. Written
// as OUTDIR/wobrix-zine-42-N.png for every size N of the icon theme.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/pcx.h"
#include "common/png.h"

namespace {

constexpr int kMaster = 256;
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;  // premultiplied, 0..1
};

// The scenery behind a pixel of the title: where lettering covers it, the
// sky ramp, the sun's gradient or the dark floor that the title has there.
uint8_t Scenery(const wz::IndexedPicture& p, int x, int y) {
  uint8_t i = p.pixels[static_cast<size_t>(y) * p.width + x];
  if (i < 144) return i;
  const double sunX = 320, sunY = 235, sunR = 118, horizon = 300;
  if (y >= horizon) return 112;
  double dx = x + 0.5 - sunX, dy = y + 0.5 - sunY;
  if (dx * dx + dy * dy <= sunR * sunR) return static_cast<uint8_t>(64 + std::clamp((y - (sunY - sunR)) / (2 * sunR), 0.0, 1.0) * 31);
  return static_cast<uint8_t>(std::clamp(y / horizon * 63, 0.0, 63.0));
}

// Pixel (x, y) of the title picture, sampled with a box over [x0,x1)x[y0,y1):
// the scenery, or only the pixels that keep() picks.
Rgba Area(const wz::IndexedPicture& p, double x0, double y0, double x1, double y1,
          bool (*keep)(uint8_t) = nullptr) {
  Rgba sum;
  double total = 0;
  for (int y = static_cast<int>(std::floor(y0)); y < static_cast<int>(std::ceil(y1)); ++y) {
    for (int x = static_cast<int>(std::floor(x0)); x < static_cast<int>(std::ceil(x1)); ++x) {
      if (x < 0 || y < 0 || x >= p.width || y >= p.height) continue;
      double w = (std::min<double>(x + 1, x1) - std::max<double>(x, x0)) * (std::min<double>(y + 1, y1) - std::max<double>(y, y0));
      if (w <= 0) continue;
      total += w;
      uint8_t i = p.pixels[static_cast<size_t>(y) * p.width + x];
      if (keep && !keep(i)) continue;
      if (!keep) i = Scenery(p, x, y);
      sum.r += static_cast<float>(w * p.palette[i * 3] / 255.0);
      sum.g += static_cast<float>(w * p.palette[i * 3 + 1] / 255.0);
      sum.b += static_cast<float>(w * p.palette[i * 3 + 2] / 255.0);
      sum.a += static_cast<float>(w);
    }
  }
  if (total > 0) {
    sum.r /= static_cast<float>(total);
    sum.g /= static_cast<float>(total);
    sum.b /= static_cast<float>(total);
    sum.a /= static_cast<float>(total);
  }
  return sum;
}

// The gold lettering of "#42" and its dark outline (colours 176-193).
bool Lettering(uint8_t i) { return i >= 176 && i <= 193; }

Rgba Over(const Rgba& top, const Rgba& bottom) {
  float k = 1 - top.a;
  return {top.r + bottom.r * k, top.g + bottom.g * k, top.b + bottom.b * k, top.a + bottom.a * k};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gen_icon TITLE.PCX OUTDIR\n");
    return 2;
  }
  auto file = wz::ReadFileBytes(argv[1]);
  auto title = file ? wz::DecodePcx(*file) : std::nullopt;
  if (!title) {
    std::fprintf(stderr, "gen_icon: cannot read %s\n", argv[1]);
    return 1;
  }
  // The master at 256x256: the sun's square, then the lettering.
  const double sunX = 175, sunY = 96, sunSize = 290;           // source square around the sun
  const double numX = 392, numY = 282, numW = 248, numH = 116;  // "#42"
  std::vector<Rgba> master(kMaster * kMaster);
  const double letterW = 236, letterH = letterW * numH / numW;
  const double letterX = (kMaster - letterW) / 2, letterY = kMaster - letterH - 14;
  for (int y = 0; y < kMaster; ++y) {
    for (int x = 0; x < kMaster; ++x) {
      double s = sunSize / kMaster;
      Rgba back = Area(*title, sunX + x * s, sunY + y * s, sunX + (x + 1) * s, sunY + (y + 1) * s);
      Rgba letters;
      if (x >= letterX && x < letterX + letterW && y >= letterY && y < letterY + letterH) {
        double sx = numW / letterW, sy = numH / letterH;
        double u = numX + (x - letterX) * sx, v = numY + (y - letterY) * sy;
        letters = Area(*title, u, v, u + sx, v + sy, &Lettering);
      }
      // Rounded corners: coverage of the pixel inside a rounded square.
      const double radius = 40, c = kMaster / 2.0;
      double dx = std::max(0.0, std::abs(x + 0.5 - c) - (c - radius));
      double dy = std::max(0.0, std::abs(y + 0.5 - c) - (c - radius));
      double coverage = std::clamp(radius - std::sqrt(dx * dx + dy * dy) + 0.5, 0.0, 1.0);
      Rgba p = Over(letters, back);
      float k = static_cast<float>(coverage);
      master[static_cast<size_t>(y) * kMaster + x] = {p.r * k, p.g * k, p.b * k, p.a * k};
    }
  }
  for (int size : kSizes) {
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
    double s = static_cast<double>(kMaster) / size;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        Rgba sum;
        int n = 0;
        for (int yy = static_cast<int>(y * s); yy < static_cast<int>((y + 1) * s); ++yy)
          for (int xx = static_cast<int>(x * s); xx < static_cast<int>((x + 1) * s); ++xx, ++n) {
            const Rgba& m = master[static_cast<size_t>(yy) * kMaster + xx];
            sum.r += m.r, sum.g += m.g, sum.b += m.b, sum.a += m.a;
          }
        uint8_t* out = &rgba[(static_cast<size_t>(y) * size + x) * 4];
        float a = sum.a / static_cast<float>(n);
        auto channel = [&](float premultiplied) {
          float v = a > 0 ? premultiplied / static_cast<float>(n) / a : 0;
          return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
        };
        out[0] = channel(sum.r);
        out[1] = channel(sum.g);
        out[2] = channel(sum.b);
        out[3] = static_cast<uint8_t>(std::lround(std::clamp(a, 0.0f, 1.0f) * 255));
      }
    }
    std::string path = std::string(argv[2]) + "/wobrix-zine-42-" + std::to_string(size) + ".png";
    if (!wz::WriteFileBytes(path, wz::EncodePngRgba(size, size, rgba))) {
      std::fprintf(stderr, "gen_icon: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
