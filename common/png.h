// Minimal PNG writer for review sheets and frame captures: 8-bit RGB, stored
// (uncompressed) deflate blocks, so it needs no compression library.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace wz {

// rgb holds width*height*3 bytes, rows top first. Returns false if the file
// cannot be written.
bool WritePngRgb(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

// The same picture as PNG bytes in memory.
std::vector<uint8_t> EncodePngRgb(int width, int height, const std::vector<uint8_t>& rgb);

// width*height*4 bytes of red, green, blue and alpha (icons).
std::vector<uint8_t> EncodePngRgba(int width, int height, const std::vector<uint8_t>& rgba);

// Indexed pixels with a palette of 256 RGB triples (8-bit components).
std::vector<uint8_t> IndexedToRgb(const std::vector<uint8_t>& indices, const uint8_t* palette768);

}  // namespace wz
