// Fractals: escape-time sets, Newton basins, an IFS, a Lyapunov map, midpoint
// clouds, the dragon curve and an orbit trap. Colours stay in bands (one
// palette entry per iteration step or per band of the smooth value), which
// keeps the run-length data compact.
#include <algorithm>
#include <cmath>
#include <complex>

#include "tools/gen_pictures/gfx.h"
#include "tools/gen_pictures/pictures.h"

namespace wz::pic {
namespace {

// Computes mathematical pictures as palette indices. Each public function makes its own Canvas,
// lays colour ramps into palette ranges, turns a formula, a random walk or a drawn path into
// indices within those ranges, and hands the canvas to ToPicture. The ramps and the index
// arithmetic depend on each other, so moving a range means changing the formula that aims at it.
// The pictures share no mutable state and can be built in any order. Those worked out pixel by
// pixel go through ForPlane or ForRows, while the fern, the clouds and the dragon run serially
// because a step builds on earlier ones.
constexpr int kW = 640, kH = 480;

// Escape count of z -> z^2 + c from z0, or -1 inside; smooth receives the
// continuous count.
int Escape(double zr, double zi, double cr, double ci, int maxIter, double* smooth = nullptr) {
  // The test comes before the step, so n is the number of steps already taken when the orbit is
  // found outside radius 16.
  for (int n = 0; n < maxIter; ++n) {
    const double rr = zr * zr, ii = zi * zi;
    if (rr + ii > 256.0) {
      // One more step roughly squares |z|, which adds 1 to the double logarithm and cancels the 1
      // added to n, so the value has no jump between bands. With |z| just over 16, log2 gives 4,
      // then 2, and the result is about n - 1.
      if (smooth) *smooth = n + 1 - std::log2(std::log2(rr + ii) * 0.5);
      return n;
    }
    // zi goes first because it needs the old zr; zr can follow since rr and ii were saved before
    // either changed.
    zi = 2 * zr * zi + ci;
    zr = rr - ii + cr;
  }
  // smooth is left untouched here, so callers must check for -1 before they use it.
  return -1;
}

// Every pixel with its point of the complex plane: the picture's centre at
// (cx, cy), `scale` units a pixel; rows in parallel.
template <typename F>
void ForPlane(double cx, double cy, double scale, F f) {
  // f runs for several rows at once, so it may write only the pixel it is given and must keep its
  // working values local. The half pixel added samples pixel centres, and the imaginary part grows
  // downwards.
  ForRows(kH, [&](int y) {
    for (int x = 0; x < kW; ++x) f(x, y, cx + (x - kW / 2 + 0.5) * scale, cy + (y - kH / 2 + 0.5) * scale);
  });
}

}  // namespace

IndexedPicture MandelbrotOverview() {
  Canvas c(kW, kH);
  // 0 inside; 1..160 a cycle of deep blue, cyan, white, gold, rust.
  c.Colour(0, 0x000000u);
  c.Gradient(1, 40, {0x000a30u, 0x0b3c8cu, 0x2aa3d8u, 0xe8f6ffu});
  c.Gradient(41, 80, {0xe8f6ffu, 0xffd25au, 0xd8701eu, 0x6a1a08u});
  c.Gradient(81, 120, {0x6a1a08u, 0x2a0a30u, 0x0a0a50u, 0x000a30u});
  c.Gradient(121, 255, {0x102040u, 0x204080u});
  // The view is 3.1 units wide, so the real axis runs from -2.17 to 0.93.
  const double cx = -0.62, cy = 0.0, scale = 3.1 / kW;
  ForPlane(cx, cy, scale, [&](int x, int y, const double cr, const double ci) {
    const int n = Escape(0, 0, cr, ci, 400);
    // Colours repeat after 60 steps: n = 0 gives 21, n = 49 gives 119 and n = 50 wraps to 1. The 1
    // added after the remainder keeps escaped points off entry 0, which belongs to the inside.
    c.At(x, y) = static_cast<uint8_t>(n < 0 ? 0 : 1 + (n * 2 + 20) % 120);
  });
  return ToPicture(c);
}

IndexedPicture SeahorseValley() {
  Canvas c(kW, kH);
  c.Colour(0, 0x000000u);
  c.Gradient(1, 48, {0x081020u, 0x24507au, 0x7ab8c8u, 0xf4f0d0u});
  c.Gradient(49, 96, {0xf4f0d0u, 0xe0a048u, 0x904018u, 0x081020u});
  c.Gradient(97, 255, {0x081020u, 0x000000u});
  const double cx = -0.7453, cy = 0.1127, scale = 0.0062 / kW;
  ForPlane(cx, cy, scale, [&](int x, int y, const double cr, const double ci) {
    double s = 0;
    const int n = Escape(0, 0, cr, ci, 1200, &s);
    if (n < 0) {
      c.At(x, y) = 0;
      return;
    }
    // Bands on the logarithm of the count: the spirals get wide rings.
    const double v = std::log(s + 1) * 38.0;
    // The cast to int makes the bands, and the remainder keeps them in 1..96. For s = 100, v is
    // about 175.4, so 175 % 96 = 79 and the index is 80.
    c.At(x, y) = static_cast<uint8_t>(1 + static_cast<int>(v) % 96);
  });
  return ToPicture(c);
}

IndexedPicture JuliaSet() {
  Canvas c(kW, kH);
  c.Colour(0, 0x100018u);
  c.Gradient(1, 60, {0x100018u, 0x401060u, 0xa02890u, 0xff70a0u, 0xffe0c0u});
  c.Gradient(61, 120, {0xffe0c0u, 0x80e0ffu, 0x2060c0u, 0x100018u});
  c.Gradient(121, 255, {0xffffffu, 0xffffffu});
  const double cr = -0.8, ci = 0.156, scale = 3.3 / kW;
  ForPlane(0, 0, scale, [&](int x, int y, const double zr, const double zi) {
    // Here the pixel is the starting z and c is fixed, the reverse of the Mandelbrot calls.
    const int n = Escape(zr, zi, cr, ci, 500);
    // The cycle lasts 40 steps within 1..118; points that never escape take 121, the start of the
    // white range.
    c.At(x, y) = static_cast<uint8_t>(n < 0 ? 121 : 1 + (n * 3) % 120);
  });
  return ToPicture(c);
}

IndexedPicture BurningShip() {
  Canvas c(kW, kH);
  c.Colour(0, 0x000000u);
  c.Gradient(1, 64, {0x000000u, 0x300000u, 0x901000u, 0xe05000u, 0xffb020u, 0xfff0a0u});
  c.Gradient(65, 128, {0xfff0a0u, 0xffb020u, 0xa02000u, 0x200000u});
  c.Gradient(129, 255, {0x100000u, 0x200000u});
  const double cx = -1.762, cy = -0.028, scale = 0.11 / kW;
  ForPlane(cx, cy, scale, [&](int x, int y, double cr, double ci) {
    double zr = 0, zi = 0;
    int n = 0;
    const int maxIter = 300;
    for (; n < maxIter; ++n) {
      const double rr = zr * zr, ii = zi * zi;
      if (rr + ii > 16) break;
      // Taking the absolute value of the product equals folding both parts of z to positive before
      // squaring, since the real part uses only squares. This fold is why the loop stands here
      // instead of a call to Escape.
      zi = std::fabs(2 * zr * zi) + ci;
      zr = rr - ii + cr;
    }
    // n reaches maxIter only if the loop never broke, which marks the inside. Otherwise the
    // colours repeat every 32 steps.
    c.At(x, y) = static_cast<uint8_t>(n == maxIter ? 0 : 1 + (n * 4) % 128);
  });
  return ToPicture(c);
}

IndexedPicture NewtonBasins() {
  Canvas c(kW, kH);
  // Three basins of 60 shades each: bright at the quick starts, dark far out.
  const uint32_t base[3] = {0xff5a3cu, 0x3cd27au, 0x3c78ffu};
  for (int r = 0; r < 3; ++r) {
    const Vec3 b = Hex(base[r]);
    c.Gradient(r * 60, r * 60 + 59, std::vector<Vec3>{b + Vec3{0.6f, 0.6f, 0.6f}, b, b * 0.25f, Vec3{0.02f, 0.02f, 0.05f}});
  }
  c.Colour(180, 0x000000u);
  // The three solutions of z^3 = 1; their order ties a root to its range of 60 shades.
  const std::complex<double> roots[3] = {{1, 0}, {-0.5, std::sqrt(3.0) / 2}, {-0.5, -std::sqrt(3.0) / 2}};
  const double scale = 3.2 / kW;
  ForPlane(0, 0, scale, [&](int x, int y, double re, double im) {
    std::complex<double> z(re, im);
    int colour = 180;
    for (int n = 0; n < 60; ++n) {
      const std::complex<double> z2 = z * z;
      // The Newton step divides by 3 * z2, so a point this close to zero stops first and keeps
      // colour 180, as does one that finds no root in 60 steps.
      if (std::norm(z2) < 1e-18) break;
      z = z - (z2 * z - 1.0) / (3.0 * z2);
      for (int r = 0; r < 3; ++r)
        if (std::norm(z - roots[r]) < 1e-6) {
          // Reaching root 1 at n = 5 gives 60 + 15 = 75. From n = 20 on the shade stays at 59, so
          // it cannot spill into the next root's range.
          colour = r * 60 + std::min(59, n * 3);
          // The break leaves only the loop over the roots; setting n ends the outer one. The
          // colour must be taken before n is overwritten.
          n = 60;
          break;
        }
    }
    c.At(x, y) = static_cast<uint8_t>(colour);
  });
  return ToPicture(c);
}

IndexedPicture IfsFern() {
  Canvas c(kW, kH);
  // 0..63 the night background by rows, 64..191 the fern by density.
  c.Gradient(0, 63, {0x02060au, 0x0a1a20u, 0x16282cu});
  c.Gradient(64, 191, {0x0c3010u, 0x1f6a1cu, 0x4aa830u, 0xa8e070u, 0xf0ffd0u});
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) c.At(x, y) = static_cast<uint8_t>(y * 64 / kH);
  // Hits are counted apart from the canvas because the shade depends on the final count at a
  // pixel.
  std::vector<uint32_t> hits(static_cast<size_t>(kW) * kH, 0);
  Rng rng(0xFE12u);
  double x = 0, y = 0;
  for (int i = 0; i < 2500000; ++i) {
    // The remainder chooses among four maps with weights of about 1, 85, 7 and 7 in 100: the stem,
    // the smaller copy of the whole frond, and the two side leaflets.
    const uint32_t r = rng.Next() % 100;
    double nx, ny;
    if (r < 1) {
      nx = 0;
      ny = 0.16 * y;
    } else if (r < 86) {
      nx = 0.85 * x + 0.04 * y;
      ny = -0.04 * x + 0.85 * y + 1.6;
    } else if (r < 93) {
      nx = 0.2 * x - 0.26 * y;
      ny = 0.23 * x + 0.22 * y + 1.6;
    } else {
      nx = -0.15 * x + 0.28 * y;
      ny = 0.26 * x + 0.24 * y + 0.44;
    }
    // Both new coordinates are worked out from the old pair before either is replaced.
    x = nx;
    y = ny;
    if (i < 20) continue;
    // A slight lean to the right, the frond filling the height.
    const double px = 300 + (x * 0.97 + y * 0.12) * 46.0, py = 470 - y * 45.5;
    const int ix = static_cast<int>(px), iy = static_cast<int>(py);
    if (ix >= 0 && iy >= 0 && ix < kW && iy < kH) ++hits[static_cast<size_t>(iy) * kW + ix];
  }
  for (int py = 0; py < kH; ++py)
    for (int px = 0; px < kW; ++px) {
      const uint32_t h = hits[static_cast<size_t>(py) * kW + px];
      if (!h) continue;
      // One hit gives 0 and 60 hits give 1; the logarithm keeps thinly hit leaf tips visible
      // beside the dense parts.
      const float t = std::log(static_cast<float>(h)) / std::log(60.0f);
      // Sixteen bands, each 8 entries apart. One hit gives 64 + 7 = 71; eight hits give t of about
      // 0.51, band 7 and index 127; 60 or more reach 191 through the cap.
      c.At(px, py) = static_cast<uint8_t>(64 + std::min(127, static_cast<int>(Clamp01(t) * 15) * 8 + 7));
    }
  return ToPicture(c);
}

IndexedPicture LyapunovLandscape() {
  Canvas c(kW, kH);
  // 0..99 order (negative exponent): deep blue to gold; 100..149 chaos: dark.
  c.Gradient(0, 99, {0x2a1800u, 0x8a5a10u, 0xe8b040u, 0xfff0b0u, 0xffffffu});
  c.Gradient(100, 149, {0x001030u, 0x000010u});
  c.Gradient(150, 255, {0x000000u, 0x000000u});
  const char* seq = "BBBBBBAAAAAA";
  const int seqLen = 12;
  ForRows(kH, [&](int y) {
    for (int x = 0; x < kW; ++x) {
      const double a = 3.4 + 0.6 * (x + 0.5) / kW;
      const double b = 2.5 + 0.9 * (kH - y - 0.5) / kH;
      double v = 0.5;
      // The warm-up lets v settle before measuring. Its 120 steps are ten whole passes of the
      // sequence, so the next loop can restart at n = 0 without breaking the phase.
      for (int n = 0; n < 120; ++n) {
        const double r = seq[n % seqLen] == 'A' ? a : b;
        v = r * v * (1 - v);
      }
      double sum = 0, prod = 1;
      const int count = 360;
      for (int n = 0; n < count; ++n) {
        const double r = seq[n % seqLen] == 'A' ? a : b;
        v = r * v * (1 - v);
        // The factor is the size of the map's slope; the tiny addend keeps it above zero when v is
        // exactly 0.5.
        prod *= std::fabs(r * (1 - 2 * v)) + 1e-300;
        // Slopes are multiplied and their logarithm taken only now and then, which saves calls.
        // The product is emptied into sum at least every 32 steps, or sooner if it grows or
        // shrinks too far.
        if (prod < 1e-100 || prod > 1e100 || (n & 31) == 31) {
          sum += std::log(prod);
          prod = 1;
        }
      }
      // Picks up the factors left since the last emptying; after one, prod is 1 and adds nothing.
      sum += std::log(prod);
      const double lambda = sum / count;
      int colour;
      if (lambda < 0) {
        const double t = 1 - std::exp(lambda * 1.6);  // 0 at the edge, 1 deep in order
        // For lambda = -0.5, t is about 0.55, giving step 13 of 24 and colour 52.
        colour = static_cast<int>(Clamp01(static_cast<float>(t)) * 24) * 4;
        colour = std::min(99, colour);
      } else {
        // Whole-number division rounds down to multiples of 6: lambda = 0.35 gives 21, then 18,
        // and colour 118.
        colour = 100 + std::min(49, static_cast<int>(lambda * 60) / 6 * 6);
      }
      c.At(x, y) = static_cast<uint8_t>(colour);
    }
  });
  return ToPicture(c);
}

IndexedPicture PlasmaClouds() {
  const int w = 320, h = 200, n = 512;
  Canvas c(w, h);
  // Diamond-square on a 512 x 512 torus, the view a window of it.
  std::vector<float> g(static_cast<size_t>(n) * n, 0);
  // Adding n before the remainder lets neighbours at small negative coordinates wrap to the far
  // edge.
  auto at = [&](int x, int y) -> float& { return g[static_cast<size_t>((y + n) % n) * n + (x + n) % n]; };
  Rng rng(0xC10D5u);
  float amp = 1.0f;
  for (int step = n; step > 1; step /= 2) {
    const int half = step / 2;
    for (int y = 0; y < n; y += step)
      for (int x = 0; x < n; x += step)
        at(x + half, y + half) = (at(x, y) + at(x + step, y) + at(x, y + step) + at(x + step, y + step)) / 4 +
                                 rng.Range(-amp, amp);
    // This pass averages the square centres set just above, so it must follow them. Both passes
    // draw from one generator, and changing the loop order would change the clouds.
    for (int y = 0; y < n; y += half)
      for (int x = (y / half % 2 == 0) ? half : 0; x < n; x += step)
        at(x, y) = (at(x - half, y) + at(x + half, y) + at(x, y - half) + at(x, y + half)) / 4 + rng.Range(-amp, amp);
    amp *= 0.55f;
  }
  // The range of the whole torus, not just of the view, scales the heights to 0..1 before the
  // cloud threshold is taken off.
  float lo = 1e9f, hi = -1e9f;
  for (float v : g) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // 0..47 sky (by row), 48..111 cloud from its shaded underside to white.
  c.Gradient(0, 47, {0x1c4aa0u, 0x3a78d0u, 0x8ab8eau});
  c.Gradient(48, 111, {0x6c7890u, 0xa8b0c4u, 0xe0e6f0u, 0xffffffu});
  std::vector<float> cover(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) cover[static_cast<size_t>(y) * w + x] = (at(x + 40, y + 100) - lo) / (hi - lo) - 0.5f - 0.1f * y / h;
  // Wisps of a few pixels, cut off from every cloud, would show as grey
  // specks (the dark underside shade) in the open sky: they stay sky.
  constexpr size_t kSmallestCloud = 40;
  // A flood fill gathers connected cells with positive cover. Cells are marked when queued, not
  // when visited, so none is counted twice.
  std::vector<uint8_t> seen(cover.size(), 0);
  for (size_t start = 0; start < cover.size(); ++start) {
    if (seen[start] || cover[start] <= 0) continue;
    std::vector<size_t> cloud{start}, todo{start};
    seen[start] = 1;
    while (!todo.empty()) {
      const size_t p = todo.back();
      todo.pop_back();
      const int px = static_cast<int>(p % w), py = static_cast<int>(p / w);
      const int next[4][2] = {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}};
      for (const auto& q : next) {
        // The view does not wrap as the torus does, so a cloud cut by the edge is measured by its
        // visible part.
        if (q[0] < 0 || q[0] >= w || q[1] < 0 || q[1] >= h) continue;
        const size_t i = static_cast<size_t>(q[1]) * w + q[0];
        if (seen[i] || cover[i] <= 0) continue;
        seen[i] = 1;
        cloud.push_back(i);
        todo.push_back(i);
      }
    }
    // Zero cover counts as sky in the drawing loop below.
    if (cloud.size() < kSmallestCloud)
      for (size_t i : cloud) cover[i] = 0;
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float thickness = cover[static_cast<size_t>(y) * w + x];
      if (thickness <= 0) {
        c.At(x, y) = static_cast<uint8_t>(y * 48 / h);
      } else {
        // Thicker cloud is brighter on top and darker below.
        const float light = Clamp01(thickness * 3.2f) * 0.8f + 0.2f * (1 - static_cast<float>(y) / h);
        c.At(x, y) = static_cast<uint8_t>(Shade(light, 48, 64, x, y, 0.6f));
      }
    }
  return ToPicture(c);
}

IndexedPicture DragonCurve() {
  Canvas c(kW, kH);
  c.Gradient(0, 31, {0x04040cu, 0x101030u});
  c.Gradient(32, 191, {0xff3030u, 0xffa020u, 0xf0f040u, 0x40e060u, 0x30c0f0u, 0x6050ffu, 0xe040e0u});
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) c.At(x, y) = static_cast<uint8_t>(31 - y * 32 / kH);
  // Paper-folding sequence: turn i+1 is right when the bit above the lowest
  // set bit of i+1 is 0.
  const int order = 15, segs = 1 << order;
  std::vector<std::pair<int, int>> pts{{0, 0}};
  int dx = 1, dy = 0, px = 0, py = 0;
  for (int i = 1; i <= segs; ++i) {
    px += dx;
    py += dy;
    pts.push_back({px, py});
    // i & -i isolates the lowest set bit, and the shift looks at the one above it. For i = 4 that
    // bit is 0, a right turn; for i = 6 (binary 110) it is 1, a left turn.
    const bool right = ((i & -i) << 1 & i) == 0;
    const int ndx = right ? -dy : dy, ndy = right ? dx : -dx;
    dx = ndx;
    dy = ndy;
  }
  int minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (auto& p : pts) {
    minX = std::min(minX, p.first);
    maxX = std::max(maxX, p.first);
    minY = std::min(minY, p.second);
    maxY = std::max(maxY, p.second);
  }
  // The smaller ratio fits the curve within 600 x 440 without stretching it, leaving at least 20
  // pixels on every side.
  const float s = std::min(600.0f / (maxX - minX), 440.0f / (maxY - minY));
  const float ox = (kW - (maxX - minX) * s) / 2 - minX * s, oy = (kH - (maxY - minY) * s) / 2 - minY * s;
  for (int i = 0; i < segs; ++i) {
    // Colour follows the distance along the curve: segment 0 gives 32, the middle one 112 and the
    // last 191.
    const int colour = 32 + i * 160 / segs;
    Line(c, ox + pts[i].first * s, oy + pts[i].second * s, ox + pts[i + 1].first * s, oy + pts[i + 1].second * s,
         colour, 1.0f);
  }
  return ToPicture(c);
}

IndexedPicture OrbitTrap() {
  Canvas c(kW, kH);
  c.Gradient(0, 79, {0xfff4d0u, 0xf0b040u, 0xb05010u, 0x501040u, 0x180830u});
  c.Gradient(80, 159, {0xd0f8ffu, 0x50b8e0u, 0x205090u, 0x101840u, 0x180830u});
  c.Colour(160, 0x080410u);
  const double cr = -0.4, ci = 0.6, scale = 3.0 / kW;
  ForPlane(0, 0, scale, [&](int x, int y, double zr, double zi) {
    double ring = 1e9, cross = 1e9;
    int n = 0;
    for (; n < 200; ++n) {
      const double rr = zr * zr, ii = zi * zi;
      // The view lies well inside radius 8, so the first pass always completes and both distances
      // are set before they are used.
      if (rr + ii > 64) break;
      zi = 2 * zr * zi + ci;
      zr = rr - ii + cr;
      // Keeps the orbit's closest approach to a circle of radius 0.6, and next to it the closest
      // approach to either axis. Measuring after the step leaves the starting point out.
      ring = std::min(ring, std::fabs(std::sqrt(zr * zr + zi * zi) - 0.6));
      cross = std::min(cross, std::min(std::fabs(zr), std::fabs(zi)));
    }
    int colour;
    // The nearer trap picks the ramp. The square root spreads small distances over more shades,
    // and the division makes bands of three: a distance of 0.02 gives 33.
    if (ring < cross)
      colour = std::min(79, static_cast<int>(std::sqrt(ring) * 240) / 3 * 3);
    else
      colour = 80 + std::min(79, static_cast<int>(std::sqrt(cross) * 240) / 3 * 3);
    // Overrides the ramps for orbits that stayed bounded yet kept more than 0.5 away from both
    // traps.
    if (n == 200 && std::min(ring, cross) > 0.5) colour = 160;
    c.At(x, y) = static_cast<uint8_t>(colour);
  });
  return ToPicture(c);
}

}  // namespace wz::pic
