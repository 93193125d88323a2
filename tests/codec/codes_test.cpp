// The fixed codes against their published check values, and their shape.
#include <gtest/gtest.h>

#include <string>

#include "platform/explode/implode_format.h"
#include "tools/implode/implode.h"

namespace {

namespace fmt = implode_format;

// A code as the decoder reads it, first bit first.
std::string AsRead(uint16_t wire, int bits) {
  std::string s;
  // Bit 0 of the wire value comes first in the stream, so the string runs from the low bits up.
  // Wire value 1 with 3 bits gives "100", not "001".
  for (int i = 0; i < bits; ++i) s += ((wire >> i) & 1) ? '1' : '0';
  return s;
}

TEST(FixedCodes, LengthCodesMatchTheirCheckValues) {
  const char* const expected[fmt::kLengthSymbols] = {
      "101",   "11",    "100",    "011",    "0101",   "0100",    "0011",    "00101",
      "00100", "00011", "00010",  "000011", "000010", "000001", "0000001", "0000000"};
  for (int sym = 0; sym < fmt::kLengthSymbols; ++sym)
    EXPECT_EQ(AsRead(fmt::kLengthWire[sym], fmt::kLengthCodeBits[sym]), expected[sym])
        << "length symbol " << sym;
  EXPECT_EQ(fmt::LengthSymbol(2), 0);
  EXPECT_EQ(fmt::LengthSymbol(11), 8);
  EXPECT_EQ(fmt::LengthSymbol(263), 14);
  EXPECT_EQ(fmt::LengthSymbol(264), 15);
  // The last symbol starts at 264 and carries 8 extra bits, so its top value is 264 + 255 = 519.
  // That value is the end code, which leaves 518 as the longest match.
  EXPECT_EQ(fmt::kLengthBase[15] + (1 << fmt::kLengthExtraBits[15]) - 1, fmt::kEndLength);
}

TEST(FixedCodes, DistanceAndAsciiCodesMatchTheirCheckValues) {
  // Pairs of a distance's high part and its code. The samples cover code lengths of 2, 4, 5, 6, 7
  // and 8 bits and both ends of the table.
  const std::pair<int, const char*> distances[] = {{0, "11"},       {1, "1011"},   {2, "1010"},
                                                   {3, "10011"},    {7, "011111"}, {22, "0100001"},
                                                   {48, "00001111"}, {63, "00000000"}};
  for (auto [h, code] : distances)
    EXPECT_EQ(AsRead(fmt::kDistanceWire[h], fmt::kDistanceCodeBits[h]), code) << "h " << h;
  const std::pair<int, const char*> literals[] = {{0x20, "1111"},        {0x65, "11011"},
                                                  {0x0D, "0100010"},     {0x0A, "0100011"},
                                                  {0x00, "00001001001"}, {0xFF, "0000000000000"}};
  for (auto [b, code] : literals)
    EXPECT_EQ(AsRead(fmt::kAsciiWire[b], fmt::kAsciiCodeBits[b]), code) << "byte " << b;
}

// Each code is complete (Kraft sum exactly 1) and prefix-free.
template <size_t N>
void ExpectCompletePrefixCode(const uint8_t (&bits)[N], const std::array<uint16_t, N>& wire) {
  // The sum is scaled by 2^16 to stay in whole numbers: a 2-bit code adds 16,384, a 7-bit code
  // 512. A code longer than 16 bits would make the shift count negative.
  uint64_t kraft = 0;
  for (size_t s = 0; s < N; ++s) kraft += uint64_t{1} << (16 - bits[s]);
  EXPECT_EQ(kraft, uint64_t{1} << 16);
  for (size_t a = 0; a < N; ++a)
    for (size_t b = 0; b < N; ++b) {
      // Pairs of equal length stay in, so two symbols that share one code are caught as well.
      if (a == b || bits[a] > bits[b]) continue;
      EXPECT_NE(wire[a], wire[b] & ((1u << bits[a]) - 1)) << a << " is a prefix of " << b;
    }
}

TEST(FixedCodes, EveryCodeIsCompleteAndPrefixFree) {
  ExpectCompletePrefixCode(fmt::kLengthCodeBits, fmt::kLengthWire);
  ExpectCompletePrefixCode(fmt::kDistanceCodeBits, fmt::kDistanceWire);
  ExpectCompletePrefixCode(fmt::kAsciiCodeBits, fmt::kAsciiWire);
}

TEST(FixedCodes, EmptyItemIsFourBytes) {
  // Behind the two header bytes stands the end code alone, 16 bits: flag 1 and seven zeros make
  // 01h, and the extra bits 519 - 264 = 255 make FFh.
  EXPECT_EQ(wz::Implode(nullptr, 0, wz::LiteralCoding::kBinary),
            (std::vector<uint8_t>{0x00, 0x06, 0x01, 0xFF}));
  EXPECT_EQ(wz::Implode(nullptr, 0, wz::LiteralCoding::kAscii),
            (std::vector<uint8_t>{0x01, 0x06, 0x01, 0xFF}));
  EXPECT_EQ(wz::Implode(nullptr, 0, wz::LiteralCoding::kBinary, 4),
            (std::vector<uint8_t>{0x00, 0x04, 0x01, 0xFF}));
}

}  // namespace
