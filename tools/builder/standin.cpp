/*
 * Builds a full set of asset files from simple arithmetic, so two runs write the same bytes.
 * Picture makes the banded image behind the PCX files, Background repaints one with fixed areas
 * and colours, and Module lays out a tune byte by byte. WriteStandinAssets calls them, draws the
 * font, the cursors and the CEL picture itself, and sends each buffer through one writing lambda.
 * The cursor pixels use palette numbers to which Background gives fixed colours.
 */
#include "tools/builder/standin.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "tools/common/pcx.h"

namespace wz::build {
namespace {

// Each 80 by 60 block gets one index: x = 200, y = 130 with seed 7 gives 2 * 16 + 2 * 4 + 7 = 47.
// The seed shifts both the indices and the green ramp.
IndexedPicture Picture(int w, int h, int seed) {
  IndexedPicture p;
  p.width = w;
  p.height = h;
  p.pixels.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Broad bands, so the run-length data stays small.
      p.pixels[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(((x / 80) * 16 + (y / 60) * 4 + seed) & 0xFF);
    }
  }
  p.palette.resize(768);
  for (int i = 0; i < 256; ++i) {
    p.palette[i * 3] = static_cast<uint8_t>(i);
    p.palette[i * 3 + 1] = static_cast<uint8_t>((i * 3 + seed) & 0xFF);
    p.palette[i * 3 + 2] = static_cast<uint8_t>(255 - i);
  }
  return p;
}

std::vector<uint8_t> Background() {
  IndexedPicture p = Picture(640, 480, 0);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      // The panel lies inside the frame, so it is tested first; what remains of the frame is a
      // border 3 pixels wide.
      const bool panel = x >= 11 && x <= 627 && y >= 71 && y <= 399;
      const bool frame = x >= 8 && x <= 630 && y >= 68 && y <= 402;
      p.pixels[static_cast<size_t>(y) * 640 + x] = panel ? 140 : frame ? 150 : static_cast<uint8_t>(y / 30);
    }
  }
  // Each entry is a palette index followed by red, green and blue, replacing the ramp colour from
  // Picture.
  const uint8_t fixed[][4] = {{140, 0, 0, 96}, {150, 120, 120, 160}, {197, 140, 140, 80},
                              {253, 236, 236, 236}, {254, 252, 252, 0}, {255, 255, 255, 255}, {1, 16, 16, 16}};
  for (const auto& f : fixed) {
    for (int k = 0; k < 3; ++k) p.palette[f[0] * 3 + k] = f[k + 1];
  }
  return EncodePcx(p);
}

// Four-channel, 31-instrument module: one square-wave sample, one pattern of
// a rising scale.
std::vector<uint8_t> Module(int notes, int sampleLength) {
  // Header, one pattern of 64 rows by 4 channels by 4 bytes, then the sample. The zero fill also
  // serves as the order list, so the single position plays pattern 0.
  std::vector<uint8_t> m(1084 + 1024 + sampleLength, 0);
  std::snprintf(reinterpret_cast<char*>(m.data()), 20, "stand-in %d", notes);
  uint8_t* s = m.data() + 20;  // instrument 1
  std::snprintf(reinterpret_cast<char*>(s), 22, "square");
  // The length is stored in words, high byte first: 4000 bytes become 2000, or 07h D0h.
  // sampleLength should therefore be even.
  s[22] = static_cast<uint8_t>((sampleLength / 2) >> 8);
  s[23] = static_cast<uint8_t>((sampleLength / 2) & 0xFF);
  s[25] = 64;  // volume
  s[28] = 0;
  s[29] = 1;  // repeat length 1 word: no loop
  m[950] = 1;  // song length
  m[951] = 127;
  m[1080] = 'M';
  m[1081] = '.';
  m[1082] = 'K';
  m[1083] = '.';
  static const uint16_t kPeriods[] = {428, 381, 339, 320, 285, 254, 226, 214};
  // One note every fourth row, in the first channel. The 64 rows hold at most 16 notes, and the
  // periods repeat after eight.
  for (int row = 0; row < 64 && row / 4 < notes; row += 4) {
    uint8_t* cell = m.data() + 1084 + row * 16;
    const uint16_t period = kPeriods[(row / 4) % 8];
    cell[0] = static_cast<uint8_t>(period >> 8);
    cell[1] = static_cast<uint8_t>(period & 0xFF);
    cell[2] = 0x10;  // instrument 1, no effect
  }
  // Module samples are signed bytes, so the wave alternates between -96 and 96 every 16 bytes.
  for (int i = 0; i < sampleLength; ++i) m[1084 + 1024 + i] = (i / 16) % 2 ? 0x60 : 0xA0;
  return m;
}

}  // namespace

bool WriteStandinAssets(const std::string& dir, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dir + "/pictures", ec);
  std::filesystem::create_directories(dir + "/tunes", ec);
  if (ec) {
    error = "cannot create " + dir + ": " + ec.message();
    return false;
  }
  bool ok = true;
  // After a failure the remaining files are still tried, but error keeps the first message.
  const auto put = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    if (!WriteFileBytes(dir + "/" + name, bytes)) {
      if (ok) error = "cannot write " + dir + "/" + name;
      ok = false;
    }
  };
  std::vector<uint8_t> font(4096);
  for (int g = 0; g < 256; ++g) {
    // Rows 3 to 12 between them show all eight bits of the glyph's code, so the boxes differ: code
    // 1 changes row 8 alone, from 42h to 4Ah.
    for (int r = 2; r < 14; ++r) font[g * 16 + r] = (r == 2 || r == 13) ? 0x7E : static_cast<uint8_t>(0x42 | ((g >> (r % 8)) & 1) << 3);
  }
  if (true) {
    for (int r = 0; r < 16; ++r) font[0x20 * 16 + r] = font[0xFF * 16 + r] = font[r] = 0;
  }
  put("font8x16.bin", font);
  std::vector<uint8_t> arrow(256, 0), disk(256, 0);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      if (x <= y && y < 9) arrow[y * 16 + x] = x == y || x == 0 ? 197 : 254;
      if (y >= 2 && y <= 13 && x >= 2 && x <= 13) disk[y * 16 + x] = 1;
    }
  }
  put("arrow_cursor.bin", arrow);
  put("disk_cursor.bin", disk);
  put("background.pcx", Background());
  // 32 header bytes, 768 palette bytes and 64,000 pixels.
  std::vector<uint8_t> cel(64800, 0);
  const uint8_t header[] = {0x19, 0x91, 0x40, 0x01, 0xC8, 0x00, 0, 0, 0, 0, 8, 0, 0x00, 0xFA, 0x00, 0x00};
  std::copy(std::begin(header), std::end(header), cel.begin());
  for (int i = 0; i < 256; ++i) {
    cel[32 + i * 3] = static_cast<uint8_t>(i / 4);
    cel[33 + i * 3] = static_cast<uint8_t>(63 - i / 4);
    cel[34 + i * 3] = static_cast<uint8_t>((i * 7) % 64);
  }
  // The largest index is 159 + 49 = 208, so the sum never wraps.
  for (int i = 0; i < 64000; ++i) cel[800 + i] = static_cast<uint8_t>((i % 320) / 2 + (i / 320) / 4);
  put("intro.cel", cel);
  put("title.pcx", EncodePcx(Picture(640, 480, 77)));
  for (int n = 1; n <= 41; ++n) {
    std::vector<uint8_t> pcx = EncodePcx(n >= 39 ? Picture(320, 200, n) : Picture(640, 480, n));
    if (n == 7) {
      // Surplus runs before the palette: read up to the 0Ch they give
      // 401,950 pixels instead of 307,200.
      std::vector<uint8_t> extra;
      // The 94,750 surplus pixels take 1,503 runs of 63 and a last one of 61. The loop step has to
      // match pcx::kLongestRun, or the total changes.
      for (int left = 401950 - 307200; left > 0; left -= 63) {
        extra.push_back(pcx::RunCode(std::min<int>(left, pcx::kLongestRun)));
        extra.push_back(0x05);
      }
      // Inserted just before the marker byte, so the palette stays in the last 768 bytes, where
      // DecodePcx takes it from.
      pcx.insert(pcx.end() - 1 - pcx::kPaletteSize, extra.begin(), extra.end());
    }
    char name[32];
    std::snprintf(name, sizeof name, "pictures/pic%02d.pcx", n);
    put(name, pcx);
  }
  put("tunes/intro.mod", Module(8, 4000));
  put("tunes/tune1.mod", Module(16, 6000));
  put("tunes/tune2.mod", Module(12, 5000));
  return ok;
}

}  // namespace wz::build
