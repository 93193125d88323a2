// Writes implode streams token by token, for streams that an encoder would
// not make on its own (long lengths, exact distances, damage), and keeps the
// bytes they stand for.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/explode/implode_format.h"

namespace codec_test {

class StreamWriter {
 public:
  StreamWriter(uint8_t coding, uint8_t dictionaryBits) : coding_(coding), k_(dictionaryBits) {
    bytes_.push_back(coding);
    bytes_.push_back(dictionaryBits);
  }

  StreamWriter& Literal(uint8_t b) {
    Bits(0, 1);
    if (coding_ == implode_format::kAsciiCoding)
      Bits(implode_format::kAsciiWire[b], implode_format::kAsciiCodeBits[b]);
    else
      Bits(b, 8);
    plain_.push_back(b);
    return *this;
  }
  StreamWriter& Literals(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) Literal(b);
    return *this;
  }
  // A match; the bytes it stands for are worked out only when the distance
  // stays inside the output so far.
  StreamWriter& Match(int length, int distance) {
    Bits(1, 1);
    Length(length);
    int j = length == 2 ? 2 : k_;
    int high = (distance - 1) >> j;
    Bits(implode_format::kDistanceWire[high], implode_format::kDistanceCodeBits[high]);
    Bits(static_cast<uint32_t>((distance - 1) & ((1 << j) - 1)), j);
    for (int i = 0; i < length && static_cast<size_t>(distance) <= plain_.size(); ++i)
      plain_.push_back(plain_[plain_.size() - distance]);
    return *this;
  }
  StreamWriter& End() {
    Bits(1, 1);
    Length(implode_format::kEndLength);
    return *this;
  }

  // The stream, padded to whole bytes.
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out = bytes_;
    if (used_ > 0) out.push_back(static_cast<uint8_t>(acc_));
    return out;
  }
  const std::vector<uint8_t>& Plain() const { return plain_; }

 private:
  void Length(int length) {
    int sym = implode_format::LengthSymbol(length);
    Bits(implode_format::kLengthWire[sym], implode_format::kLengthCodeBits[sym]);
    Bits(static_cast<uint32_t>(length - implode_format::kLengthBase[sym]),
         implode_format::kLengthExtraBits[sym]);
  }
  void Bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      acc_ |= ((value >> i) & 1u) << used_;
      if (++used_ == 8) {
        bytes_.push_back(static_cast<uint8_t>(acc_));
        acc_ = 0;
        used_ = 0;
      }
    }
  }

  uint8_t coding_;
  int k_;
  std::vector<uint8_t> bytes_;
  std::vector<uint8_t> plain_;
  uint32_t acc_ = 0;
  int used_ = 0;
};

}  // namespace codec_test
