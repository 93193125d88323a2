/*
 * Pixels are turned into a complete PNG in memory: signature, header chunk, one data chunk and end
 * chunk. The public encoders differ only in the channel count they hand to EncodePng, and
 * WritePngRgb saves the RGB result to a file. The data is wrapped in a valid zlib stream without
 * being compressed, so the output is slightly larger than the pixels.
 */
#include "common/png.h"

#include <array>
#include <cstdio>

namespace wz {
namespace {

// The table is built once, on the first call. Inverting on entry and on exit lets a previous
// result be passed as crc to continue over further data.
uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// The length counts the body alone, while the checksum covers the four type letters as well.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  PutBe32(out, static_cast<uint32_t>(body.size()));
  std::vector<uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  PutBe32(out, Crc32(typed.data(), typed.size()));
}

}  // namespace

namespace {

// channels 3: RGB (colour type 2), 4: RGBA (colour type 6).
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& rgb, int channels) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  PutBe32(ihdr, static_cast<uint32_t>(width));
  PutBe32(ihdr, static_cast<uint32_t>(height));
  ihdr.insert(ihdr.end(), {8, static_cast<uint8_t>(channels == 4 ? 6 : 2), 0, 0, 0});
  PutChunk(png, "IHDR", ihdr);

  // Raw scan lines, each with filter byte 0.
  std::vector<uint8_t> raw;
  // The pixel vector must hold height times this many bytes, as the copy below does not check. A
  // row of 2 RGB pixels is 6 bytes, 7 with its filter byte.
  const size_t stride = static_cast<size_t>(width) * channels;
  raw.reserve((stride + 1) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgb.begin() + static_cast<long>(y * stride),
               rgb.begin() + static_cast<long>((y + 1) * stride));
  }
  // zlib stream of stored blocks.
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t pos = 0;
  // The body runs at least once, so even an empty picture gets the final block the stream needs.
  do {
    // A stored block's length field has 16 bits. 70,000 raw bytes become blocks of 65,535 and
    // 4,465, the second with length bytes 71h 11h and their complement 8Eh EEh.
    const size_t n = std::min<size_t>(65535, raw.size() - pos);
    const bool last = pos + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<long>(pos), raw.begin() + static_cast<long>(pos + n));
    pos += n;
  } while (pos < raw.size());
  // Adler-32 of the raw bytes, without the block headers, closes the zlib stream high byte first.
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBe32(z, (b << 16) | a);
  PutChunk(png, "IDAT", z);
  PutChunk(png, "IEND", {});
  return png;
}

}  // namespace

std::vector<uint8_t> EncodePngRgb(int width, int height, const std::vector<uint8_t>& rgb) {
  return EncodePng(width, height, rgb, 3);
}

std::vector<uint8_t> EncodePngRgba(int width, int height, const std::vector<uint8_t>& rgba) {
  return EncodePng(width, height, rgba, 4);
}

bool WritePngRgb(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
  const std::vector<uint8_t> png = EncodePngRgb(width, height, rgb);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // fclose stands first so that the file is closed even after a short write; it can also report an
  // error in flushing buffered bytes.
  return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> IndexedToRgb(const std::vector<uint8_t>& indices, const uint8_t* palette768) {
  std::vector<uint8_t> rgb(indices.size() * 3);
  for (size_t i = 0; i < indices.size(); ++i) {
    // Index 255 reaches up to byte 767, so the palette must have all 768 bytes if any index may
    // occur.
    const uint8_t* p = palette768 + indices[i] * 3;
    rgb[i * 3] = p[0];
    rgb[i * 3 + 1] = p[1];
    rgb[i * 3 + 2] = p[2];
  }
  return rgb;
}

}  // namespace wz
