// The decompression kit: explode of the implode format, with the callback
// protocol the item loader relies on.
#pragma once
#include <cstddef>
#include <cstdint>

namespace explode_kit {

// Read callback: fill up to count bytes (2,048 are asked for), return how
// many were delivered; 0 ends the input.
using ReadFn = uint16_t (*)(uint8_t* buffer, uint16_t& count);
// Write callback: take count bytes (chunks of 4,096, then one last call with
// 0 to 4,095 bytes, made also when empty).
using WriteFn = void (*)(uint8_t* buffer, uint16_t& count);

inline constexpr size_t kWorkAreaSize = 35256;

enum Result : uint16_t {
  kOk = 0,
  kBadDictionary = 1,   // byte 1 not 4, 5 or 6
  kBadLiteralCoding = 2,  // byte 0 neither 0 nor 1
  kShortFirstRead = 3,  // the first read delivered 4 bytes or fewer
  kAborted = 4,         // damaged or truncated stream
};

// "bad dictionary size" for kBadDictionary; nullptr for kOk and others.
constexpr const char* ResultName(uint16_t result) {
  switch (result) {
    case kBadDictionary: return "bad dictionary size";
    case kBadLiteralCoding: return "bad literal coding";
    case kShortFirstRead: return "first read too short";
    case kAborted: return "decoding aborted";
    default: return nullptr;
  }
}

// Keeps all its state inside the work area (at least kWorkAreaSize bytes).
uint16_t Explode(ReadFn read, WriteFn write, uint8_t* workArea);

}  // namespace explode_kit
