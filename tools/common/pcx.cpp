/*
 * Converts between indexed pictures and PCX bytes in memory, and moves whole files between memory
 * and disk. The two halves meet only in the byte vector: callers encode and then write, or read
 * and then decode. EncodePcx trusts its input to be consistent, while DecodePcx checks the header
 * first and returns nothing for a file it cannot take.
 */
#include "tools/common/pcx.h"

#include <cstdio>

#include "graphics/pcx_format.h"

namespace wz {
namespace {

// Low byte first, keeping 16 bits: 640 is stored as 80h 02h.
void PutLe16(std::vector<uint8_t>& out, size_t at, int v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

int GetLe16(const std::vector<uint8_t>& in, size_t at) { return in[at] | (in[at + 1] << 8); }

}  // namespace

// The pixel vector must hold at least width * height bytes; this is not checked here.
std::vector<uint8_t> EncodePcx(const IndexedPicture& picture) {
  std::vector<uint8_t> out(pcx::kHeaderSize, 0);
  out[pcx::kManufacturer] = pcx::kManufacturerValue;
  out[pcx::kVersion] = pcx::kVersionValue;
  out[pcx::kEncoding] = pcx::kRunLengthEncoding;
  out[pcx::kBitsPerPixel] = pcx::kBitsPerPixelValue;
  // The window's minimum stays 0 and its maximum is inclusive, so a width of 640 is stored as 639.
  PutLe16(out, pcx::kXMax, picture.width - 1);
  PutLe16(out, pcx::kYMax, picture.height - 1);
  PutLe16(out, pcx::kHorizontalResolution, picture.width);
  PutLe16(out, pcx::kVerticalResolution, picture.height);
  out[pcx::kPlanes] = 1;
  PutLe16(out, pcx::kBytesPerLine, picture.width);
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t* row = picture.pixels.data() + static_cast<size_t>(y) * picture.width;
    int x = 0;
    while (x < picture.width) {
      const uint8_t v = row[x];
      int run = 1;
      while (x + run < picture.width && run < pcx::kLongestRun && row[x + run] == v) ++run;
      // A single pixel whose value would read as a run code needs a run of one: C5h alone becomes
      // C1h C5h.
      if (run > 1 || pcx::NeedsRunCode(v)) out.push_back(pcx::RunCode(run));
      out.push_back(v);
      x += run;
    }
  }
  out.push_back(pcx::kPaletteMarker);
  std::vector<uint8_t> pal = picture.palette;
  // A short palette is padded with black and a long one cut, since readers find it by its fixed
  // size.
  pal.resize(pcx::kPaletteSize, 0);
  out.insert(out.end(), pal.begin(), pal.end());
  return out;
}

std::optional<IndexedPicture> DecodePcx(const std::vector<uint8_t>& file) {
  if (file.size() < pcx::kHeaderSize + 1 + pcx::kPaletteSize || file[pcx::kManufacturer] != pcx::kManufacturerValue ||
      file[pcx::kBitsPerPixel] != pcx::kBitsPerPixelValue || file[pcx::kPlanes] != 1) {
    return std::nullopt;
  }
  IndexedPicture p;
  p.width = GetLe16(file, pcx::kXMax) - GetLe16(file, pcx::kXMin) + 1;
  p.height = GetLe16(file, pcx::kYMax) - GetLe16(file, pcx::kYMin) + 1;
  // Checked before allocating: the limit keeps the picture to at most 16,777,216 pixels.
  if (p.width <= 0 || p.height <= 0 || p.width > 4096 || p.height > 4096) return std::nullopt;
  const size_t total = static_cast<size_t>(p.width) * p.height;
  p.pixels.assign(total, 0);
  const size_t end = file.size() - pcx::kPaletteSize;
  size_t in = pcx::kHeaderSize, outPos = 0;
  while (in < end && outPos < total) {
    uint8_t code = file[in++];
    int count = 1;
    if (pcx::IsRunCode(code)) {
      count = pcx::RunLength(code);
      // A run code with no value byte before the palette ends the data.
      if (in >= end) break;
      code = file[in++];
    }
    // Rows are filled as one stream, so a run may continue into the next row; it is cut at the
    // last pixel.
    for (int i = 0; i < count && outPos < total; ++i) p.pixels[outPos++] = code;
  }
  p.palette.assign(file.end() - pcx::kPaletteSize, file.end());
  return p;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the file is closed even after a short write, and because flushing
  // can fail there.
  return std::fclose(f) == 0 && ok;
}

std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  // The error flag must be read before fclose. An empty file is a success and gives an empty
  // vector.
  const bool err = std::ferror(f);
  std::fclose(f);
  if (err) return std::nullopt;
  return bytes;
}

}  // namespace wz
