// Small drawing kit shared by the background and intro generators: an
// indexed canvas, ordered dithering, value noise and big letters made from
// the reader's own 8x16 font.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "tools/gen_visuals/sources.h"

namespace wz {

struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  Canvas(int w, int h, uint8_t fill = 0) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  void Set(int x, int y, uint8_t v) {
    if (Inside(x, y)) pixels[static_cast<size_t>(y) * width + x] = v;
  }
  void FillRect(int x0, int y0, int x1, int y1, uint8_t v);  // inclusive bounds
};

// Threshold of the 4x4 ordered-dither matrix at (x, y), in [0, 1).
double Bayer4(int x, int y);

// first + the ramp position of t (0..1) over count entries, dithered.
uint8_t DitherRamp(int first, int count, double t, int x, int y);

// Smooth value noise in [0, 1] on an integer lattice hashed with seed;
// Fbm sums octaves of it (result roughly 0..1).
double ValueNoise(double x, double y, uint32_t seed);
double Fbm(double x, double y, int octaves, uint32_t seed);

// A mask of big letters: the glyphs of text (code page 437 bytes) scaled by
// sx, sy with smoothed outlines, as coverage 0..1 per pixel of a
// (8 * sx * length) x (16 * sy) area. refine first doubles the cells with
// Scale2x, which suits letters with diagonal strokes.
struct Mask {
  int width = 0;
  int height = 0;
  std::vector<float> cover;
  float At(int x, int y) const {
    return x < 0 || y < 0 || x >= width || y >= height ? 0.0f : cover[static_cast<size_t>(y) * width + x];
  }
};
Mask BigText(const FontBits& font, const std::string& text, int sx, int sy, bool refine);

// Reads the 4,096-byte font file; false, with the reason on stderr, when it
// is missing or of another size.
bool LoadFont(const std::string& path, FontBits& font);

// The main of a generator run as `<name> <font8x16.bin> <output>`: loads the
// font and writes what make returns; 2 on a wrong call, 1 when the font
// cannot be read or the output cannot be written.
int GeneratorMain(int argc, char** argv, const char* usage,
                  const std::function<std::vector<uint8_t>(const FontBits&)>& make);

// A colour with 8-bit components (fractions allowed).
struct Rgb {
  double r, g, b;
};
Rgb Mix(Rgb a, Rgb b, double t);

// The 256 colours of a picture, given in 8-bit components and stored with
// the depth of the file: 8 bits, or the 6 bits of the VGA DAC.
class PaletteBuilder {
 public:
  enum class Depth { kEightBit, kSixBit };
  explicit PaletteBuilder(Depth depth) : depth_(depth) {}
  std::vector<uint8_t> bytes = std::vector<uint8_t>(768, 0);
  void Set(int i, Rgb c);
  // count entries from first, through the colour stops spread evenly.
  void Ramp(int first, int count, std::initializer_list<Rgb> stops);

 private:
  Depth depth_;
};

}  // namespace wz
