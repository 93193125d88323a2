// The fixed codes of the implode format, shared by the decoder and the
// encoder.
//
// Stream: byte 0 literal coding (0 binary, 1 ASCII), byte 1 dictionary bits
// k (4, 5, 6), then a bit stream read from the least significant bit of each
// byte first. A token is a flag bit (0 literal, 1 match); a match is a length
// code plus extra bits, a distance code giving the high part h, and j low
// bits (j = 2 for length 2, else k): distance = (h << j) + low + 1. Length
// 519 is the end code.
//
// Every code is canonical over its code lengths (sorted by length, then by
// symbol), with every bit inverted and the most significant bit sent first.
// The tables below give each code as the integer whose bit 0 is the first bit
// on the wire, so a decoder indexes its tables with the low bits of its bit
// buffer and an encoder puts the value as it is.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace implode_format {

inline constexpr int kMinLength = 2;
inline constexpr int kMaxLength = 518;
inline constexpr int kEndLength = 519;
inline constexpr int kMinDictionaryBits = 4;
inline constexpr int kMaxDictionaryBits = 6;
inline constexpr int kMaxLength2Distance = 256;
inline constexpr uint8_t kBinaryCoding = 0;
inline constexpr uint8_t kAsciiCoding = 1;

// Length symbols 0..15: code length, base length, extra bits.
inline constexpr int kLengthSymbols = 16;
inline constexpr uint8_t kLengthCodeBits[kLengthSymbols] = {3, 2, 3, 3, 4, 4, 4, 5,
                                                            5, 5, 5, 6, 6, 6, 7, 7};
inline constexpr uint16_t kLengthBase[kLengthSymbols] = {2,  3,  4,  5,  6,  7,  8,   9,
                                                         10, 12, 16, 24, 40, 72, 136, 264};
inline constexpr uint8_t kLengthExtraBits[kLengthSymbols] = {0, 0, 0, 0, 0, 0, 0, 0,
                                                             1, 2, 3, 4, 5, 6, 7, 8};

// Distance high parts 0..63: code length.
inline constexpr int kDistanceSymbols = 64;
inline constexpr uint8_t kDistanceCodeBits[kDistanceSymbols] = {
    2, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};

// ASCII-coding literals: code length of every byte value.
inline constexpr uint8_t kAsciiCodeBits[256] = {
    11, 12, 12, 12, 12, 12, 12, 12, 12, 8,  7,  12, 12, 7,  12, 12,  // 00
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 13, 12, 12, 12, 12, 12,  // 10
    4,  10, 8,  12, 10, 12, 10, 8,  7,  7,  8,  9,  7,  6,  7,  8,   // 20
    7,  6,  7,  7,  7,  7,  8,  7,  7,  8,  8,  12, 11, 7,  9,  11,  // 30
    12, 6,  7,  6,  6,  5,  7,  8,  8,  6,  11, 9,  6,  7,  6,  6,   // 40
    7,  11, 6,  6,  6,  7,  9,  8,  9,  9,  11, 8,  11, 9,  12, 8,   // 50
    12, 5,  6,  6,  6,  5,  6,  6,  6,  5,  11, 7,  5,  6,  5,  5,   // 60
    6,  10, 5,  5,  5,  5,  8,  7,  8,  8,  10, 11, 11, 12, 12, 12,  // 70
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 80
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 90
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // A0
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // B0
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // C0
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // D0
    13, 12, 13, 13, 13, 12, 13, 13, 13, 12, 13, 13, 13, 13, 12, 13,  // E0
    13, 13, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // F0
};
inline constexpr int kMaxAsciiCodeBits = 13;
inline constexpr int kMaxLengthCodeBits = 7;
inline constexpr int kMaxDistanceCodeBits = 8;

// Wire values of a canonical code with inverted bits, sent most significant
// bit first: bit 0 of the result is the first bit on the wire.
template <size_t N>
constexpr std::array<uint16_t, N> WireCodes(const uint8_t (&codeBits)[N]) {
  std::array<uint16_t, N> wire{};
  unsigned code = 0;
  for (unsigned len = 1; len <= 16; ++len) {
    for (size_t sym = 0; sym < N; ++sym) {
      if (codeBits[sym] != len) continue;
      unsigned inverted = ~code & ((1u << len) - 1);
      unsigned reversed = 0;
      for (unsigned b = 0; b < len; ++b)
        if (inverted & (1u << (len - 1 - b))) reversed |= 1u << b;
      wire[sym] = static_cast<uint16_t>(reversed);
      ++code;
    }
    code <<= 1;
  }
  return wire;
}

inline constexpr std::array<uint16_t, kLengthSymbols> kLengthWire = WireCodes(kLengthCodeBits);
inline constexpr std::array<uint16_t, kDistanceSymbols> kDistanceWire =
    WireCodes(kDistanceCodeBits);
inline constexpr std::array<uint16_t, 256> kAsciiWire = WireCodes(kAsciiCodeBits);

// The length symbol of a length 2..519.
constexpr int LengthSymbol(int length) {
  int sym = kLengthSymbols - 1;
  while (kLengthBase[sym] > length) --sym;
  return sym;
}

}  // namespace implode_format
