// The PCX picture format of the issue, as bytes: the header's fields and the
// run-length code. One definition for the reader's decoder, the tools' decoder
// and encoder, the picture generators and the builder's check. Header only and
// without dependencies, so that the tools can use it beside the reader.
//
// ZSoft PCX version 5, 8 bits per pixel, one plane: a 128-byte header, the
// run-length coded rows, 0Ch and a 768-byte palette (8-bit red, green, blue).
// A byte whose two top bits are set is a run code: its low six bits count how
// often the byte after it is repeated (0 counts as 1); any other byte is one
// pixel. A pixel of C0h or more is therefore always written as a run.
#pragma once
#include <cstdint>

namespace pcx {

// Sizes, and the byte before the palette.
enum : uint32_t { kHeaderSize = 128, kPaletteSize = 768 };
enum : uint8_t { kPaletteMarker = 0x0C };

// Where the header's fields lie (16-bit fields are little-endian), and the
// values the pictures have in them.
enum HeaderOffset : uint32_t {
  kManufacturer = 0,            // kManufacturerValue
  kVersion = 1,                 // kVersionValue
  kEncoding = 2,                // kRunLengthEncoding
  kBitsPerPixel = 3,            // kBitsPerPixelValue
  kXMin = 4, kYMin = 6,
  kXMax = 8,                    // width - 1
  kYMax = 10,                   // height - 1
  kHorizontalResolution = 12,   // the issue stores the width
  kVerticalResolution = 14,     // the issue stores the height
  kReserved = 64,
  kPlanes = 65,                 // 1
  kBytesPerLine = 66,           // the width
  kPaletteInfo = 68,
  kScreenSize = 70,             // 32 bits
  kFiller = 74,                 // zero up to the header's end
};
enum HeaderValue : uint8_t { kManufacturerValue = 0x0A, kVersionValue = 5, kRunLengthEncoding = 1, kBitsPerPixelValue = 8 };

// The two top bits of a run code, and the most pixels one run stands for.
enum : uint8_t { kRunFlags = 0xC0, kLongestRun = 63 };

constexpr bool IsRunCode(uint8_t code) { return (code & kRunFlags) == kRunFlags; }
// The pixels a run code stands for.
constexpr int RunLength(uint8_t code) {
  const int count = code & 0x3F;
  return count == 0 ? 1 : count;
}
// The run code of 1..kLongestRun pixels.
constexpr uint8_t RunCode(int count) { return static_cast<uint8_t>(kRunFlags | count); }
// A single pixel of this value must be written as a run of one.
constexpr bool NeedsRunCode(uint8_t value) { return IsRunCode(value); }

static_assert(RunLength(0xC0) == 1 && RunLength(0xC1) == 1 && RunLength(0xFF) == 63);
static_assert(!IsRunCode(0xBF) && IsRunCode(0xC0));

}  // namespace pcx
