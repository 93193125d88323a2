// ZSoft PCX version 5, 8 bits, one plane, run-length coded: the picture format
// of the issue. Used by the generators, the builder and the issue tool.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graphics/pcx_format.h"

namespace wz {

struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;   // width*height palette indices, rows top first
  std::vector<uint8_t> palette;  // 768 bytes, 8-bit red, green, blue
};

// A complete PCX file: 128-byte header (HDpi = width, VDpi = height, bytes per
// line = width, 16-colour palette and filler zero), run-length data ending
// with the last pixel, 0Ch, the 768-byte palette. Runs never cross a scan
// line end.
std::vector<uint8_t> EncodePcx(const IndexedPicture& picture);

// Decodes a PCX file of that kind: width and height from the header window,
// pixels from the run-length data, palette from the last 768 bytes. Returns
// nothing when the file is too short or not an 8-bit one-plane PCX. Pixel data
// that ends early leaves the rest 0; surplus is ignored.
std::optional<IndexedPicture> DecodePcx(const std::vector<uint8_t>& file);

// Whole-file helpers; false or empty on an I/O failure.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path);

}  // namespace wz
