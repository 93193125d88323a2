// libFuzzer target for the codec.
//
// Byte 0 picks the mode. Explode mode: the rest is a stream, handed to our
// explode in reads of a size taken from byte 0, and checked against a slow
// bit-by-bit reference decoder (same result class, same output, whole chunks
// only). Implode mode: the rest is data, imploded in the coding and
// dictionary taken from byte 0, and must explode back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/explode/explode.h"
#include "platform/explode/implode_format.h"
#include "tools/implode/implode.h"

namespace {

namespace fmt = implode_format;

struct Run {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  size_t readSize;
  std::vector<uint8_t> out;
  bool partialChunkSeen = false;
  bool callAfterLast = false;
};

uint16_t Read(uint8_t* buffer, uint16_t& count, void* context) {
  auto* r = static_cast<Run*>(context);
  if (count != explode_kit::kReadSize) std::abort();
  size_t n = r->size - r->at;
  if (n > count) n = count;
  if (r->at > 0 && n > r->readSize) n = r->readSize;
  std::memcpy(buffer, r->data + r->at, n);
  r->at += n;
  return static_cast<uint16_t>(n);
}

void Write(uint8_t* buffer, uint16_t& count, void* context) {
  auto* r = static_cast<Run*>(context);
  if (r->partialChunkSeen) r->callAfterLast = true;
  if (count > explode_kit::kChunkSize) std::abort();  // chunks of 4,096, then the rest
  if (count != explode_kit::kChunkSize) r->partialChunkSeen = true;
  r->out.insert(r->out.end(), buffer, buffer + count);
}

// Reference: reads one bit at a time and finds codes by searching the
// symbol lists. Returns the result code; out gets all decoded bytes.
class Reference {
 public:
  Reference(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  unsigned Decode(size_t firstRead, std::vector<uint8_t>& out) {
    if (firstRead <= 4) return explode_kit::kShortFirstRead;
    if (data_[1] < 4 || data_[1] > 6) return explode_kit::kBadDictionary;
    if (data_[0] > 1) return explode_kit::kBadLiteralCoding;
    bitPos_ = 16;
    unsigned k = data_[1];
    for (;;) {
      int flag = Bit();
      if (flag < 0) return explode_kit::kAborted;
      if (flag == 0) {
        int b = data_[0] == 1 ? Code(fmt::kAsciiCodeBits, fmt::kAsciiWire) : Raw(8);
        if (b < 0) return explode_kit::kAborted;
        out.push_back(static_cast<uint8_t>(b));
        continue;
      }
      int sym = Code(fmt::kLengthCodeBits, fmt::kLengthWire);
      if (sym < 0) return explode_kit::kAborted;
      int extra = Raw(fmt::kLengthExtraBits[sym]);
      if (extra < 0) return explode_kit::kAborted;
      int length = fmt::kLengthBase[sym] + extra;
      if (length == fmt::kEndLength) return explode_kit::kOk;
      int high = Code(fmt::kDistanceCodeBits, fmt::kDistanceWire);
      if (high < 0) return explode_kit::kAborted;
      int j = length == 2 ? 2 : static_cast<int>(k);
      int low = Raw(j);
      if (low < 0) return explode_kit::kAborted;
      size_t distance = (static_cast<size_t>(high) << j) + low + 1;
      if (distance > out.size()) return explode_kit::kAborted;
      for (int i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
    }
  }

 private:
  int Bit() {
    if (bitPos_ >= size_ * 8) return -1;
    int b = (data_[bitPos_ >> 3] >> (bitPos_ & 7)) & 1;
    ++bitPos_;
    return b;
  }
  int Raw(int bits) {
    int v = 0;
    for (int i = 0; i < bits; ++i) {
      int b = Bit();
      if (b < 0) return -1;
      v |= b << i;
    }
    return v;
  }
  template <size_t N>
  int Code(const uint8_t (&bits)[N], const std::array<uint16_t, N>& wire) {
    unsigned value = 0;
    for (unsigned len = 1; len <= 16; ++len) {
      int b = Bit();
      if (b < 0) return -1;
      value |= static_cast<unsigned>(b) << (len - 1);
      for (size_t s = 0; s < N; ++s)
        if (bits[s] == len && wire[s] == value) return static_cast<int>(s);
    }
    std::abort();  // the codes are complete
  }

  const uint8_t* data_;
  size_t size_;
  size_t bitPos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint8_t mode = data[0];
  ++data;
  --size;
  static std::vector<uint8_t> work(explode_kit::kWorkAreaSize);
  if ((mode & 1) == 0) {
    if (size > 65536) return 0;
    static const size_t kReadSizes[] = {2048, 1, 2, 5, 8, 100, 1000, 2047};
    Run run{data, size, 0, kReadSizes[(mode >> 1) & 7], {}, false, false};
    unsigned result = explode_kit::ExplodeWithContext(Read, Write, &run, work.data());
    std::vector<uint8_t> expected;
    Reference ref(data, size);
    unsigned want = ref.Decode(size < 2048 ? size : 2048, expected);
    if ((result == 0) != (want == 0)) std::abort();
    if (result != 0 && result != want) std::abort();
    if (run.callAfterLast) std::abort();
    if (result == 0) {
      if (run.out != expected) std::abort();
      if (!run.partialChunkSeen) std::abort();  // the last call is always made
    } else {
      if (run.partialChunkSeen) std::abort();  // no last call after a failure
      if (run.out.size() > expected.size()) std::abort();
      if (!run.out.empty() && std::memcmp(run.out.data(), expected.data(), run.out.size()) != 0)
        std::abort();
    }
  } else {
    auto coding = (mode & 2) ? wz::LiteralCoding::kAscii : wz::LiteralCoding::kBinary;
    int k = 4 + (mode >> 2) % 3;
    std::vector<uint8_t> stream = wz::Implode(data, size, coding, k);
    stream.push_back(0);
    Run run{stream.data(), stream.size(), 0, 2048, {}, false, false};
    if (explode_kit::ExplodeWithContext(Read, Write, &run, work.data()) != 0) std::abort();
    if (run.out.size() != size || (size > 0 && std::memcmp(run.out.data(), data, size) != 0))
      std::abort();
  }
  return 0;
}
