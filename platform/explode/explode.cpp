// Explode: table-driven decoder of the implode format.
//
// Codes are decoded with one lookup each: 256-entry tables for the length
// and distance codes, an 8,192-entry table for the 13-bit ASCII literal
// codes. The tables are fixed by the format, so they are built at compile
// time and only read here; everything that changes during a call (input
// buffer, output window, bit buffer) lives in the caller's work area or on
// the stack, which keeps the decoder reentrant.
//
// The bit buffer is 64 bits wide and is topped up to at least 56 bits before
// every token while the input buffer holds 8 more bytes; the longest token
// (flag, 7-bit length code, 8 extra bits, 8-bit distance code, 6 low bits) is
// 30 bits, so tokens are then decoded without further checks. In the last
// bytes of an input block the careful path takes over, which asks the read
// callback for more only when a code really needs more bits, so nothing
// behind the end code is asked for unless it came in the same read.
//
// Output window: bytes [0, out) of `window` are output that a distance may
// reach. Chunks of 4,096 bytes are written from it in turn; when the chunk
// that ends at the window's limit has been written, the last 4,096 bytes and
// whatever ran past the limit slide down to the start, so the 4,096 bytes
// before `out` always stay reachable.
#include "platform/explode/explode.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "platform/explode/implode_format.h"

namespace explode_kit {
namespace {

namespace fmt = implode_format;

constexpr size_t kHistory = 4096;          // the largest distance
constexpr size_t kWindowChunks = 6;        // chunks written between two slides
constexpr size_t kCopySlack = 16;          // CopyMatch may write this far past a match
constexpr size_t kWindowLimit = kHistory + kWindowChunks * kChunkSize;

struct ExplodeState {
  uint8_t input[kReadSize];
  uint8_t window[kWindowLimit + fmt::kMaxLength + kCopySlack];
};
static_assert(sizeof(ExplodeState) + alignof(ExplodeState) <= kWorkAreaSize,
              "the decoder state must fit the work area");

// Lookup tables. Length entry: base length (bits 0-9), extra bits (10-13),
// code bits (16-19). Distance and literal entries: symbol (bits 0-7), code
// bits (8-11). No entry is 0.
struct CodeTables {
  std::array<uint32_t, 256> length{};
  std::array<uint16_t, 256> distance{};
  std::array<uint16_t, 1 << fmt::kMaxAsciiCodeBits> ascii{};
};

template <size_t N, size_t M>
constexpr void FillTable(std::array<uint16_t, M>& table, const uint8_t (&codeBits)[N],
                         const std::array<uint16_t, N>& wire) {
  for (size_t sym = 0; sym < N; ++sym) {
    unsigned len = codeBits[sym];
    auto entry = static_cast<uint16_t>(sym | (len << 8));
    for (size_t idx = wire[sym]; idx < M; idx += size_t{1} << len) table[idx] = entry;
  }
}

constexpr CodeTables MakeTables() {
  CodeTables t;
  for (int sym = 0; sym < fmt::kLengthSymbols; ++sym) {
    unsigned len = fmt::kLengthCodeBits[sym];
    uint32_t entry = fmt::kLengthBase[sym] |
                     (static_cast<uint32_t>(fmt::kLengthExtraBits[sym]) << 10) | (len << 16);
    for (size_t idx = fmt::kLengthWire[sym]; idx < 256; idx += size_t{1} << len) t.length[idx] = entry;
  }
  FillTable(t.distance, fmt::kDistanceCodeBits, fmt::kDistanceWire);
  FillTable(t.ascii, fmt::kAsciiCodeBits, fmt::kAsciiWire);
  return t;
}

constexpr CodeTables kTables = MakeTables();

// Copies a match of length bytes from distance back; may write up to
// kCopySlack - 1 bytes past the end of the match.
inline void CopyMatch(uint8_t* dst, size_t distance, size_t length) {
  const uint8_t* src = dst - distance;
  if (distance >= 16) {
    for (size_t i = 0; i < length; i += 16) std::memcpy(dst + i, src + i, 16);
  } else if (distance >= 8) {
    for (size_t i = 0; i < length; i += 8) std::memcpy(dst + i, src + i, 8);
  } else {
    // The output repeats with the period distance, so once a few bytes are
    // in place it can be copied from a multiple of distance that is at
    // least 8 back, 8 bytes at a time.
    size_t step = distance * ((8 + distance - 1) / distance);
    size_t i = 0;
    for (; i < step - distance && i < length; ++i) dst[i] = src[i];
    for (; i < length; i += 8) std::memcpy(dst + i, dst + i - step, 8);
  }
}

class Decoder {
 public:
  Decoder(ReadCb read, WriteCb write, void* context, ExplodeState& st)
      : read_(read), write_(write), context_(context), st_(st) {}

  uint16_t Run();

 private:
  // Makes sure at least n (<= 57) bits are in the bit buffer, reading when
  // the input buffer is used up. False when the input ends first.
  bool Need(unsigned n) {
    while (count_ < n) {
      if (inPos_ < inEnd_) {
        bits_ |= static_cast<uint64_t>(st_.input[inPos_++]) << count_;
        count_ += 8;
        continue;
      }
      if (inputEnded_) return false;
      uint16_t ask = kReadSize;
      uint16_t got = read_(st_.input, ask, context_);
      if (got > kReadSize) got = kReadSize;
      if (got == 0) {
        inputEnded_ = true;
        return false;
      }
      inPos_ = 0;
      inEnd_ = got;
    }
    return true;
  }

  void Drop(unsigned n) {
    bits_ >>= n;
    count_ -= n;
  }

  // Looks up a code in table (indexBits wide), reading more until the code
  // found is complete. Returns the entry, or 0 when the input ends inside
  // the code.
  template <typename Entry, size_t M>
  Entry Lookup(const std::array<Entry, M>& table, unsigned lenShift) {
    Entry e = table[bits_ & (M - 1)];
    while (((e >> lenShift) & 15) > count_) {
      if (!Need(count_ + 1)) return 0;
      e = table[bits_ & (M - 1)];
    }
    Drop((e >> lenShift) & 15);
    return e;
  }

  // Decodes one token at window + pos_ from the members, whatever the bits
  // in hand. Returns 0 to go on, 1 at the end code, -1 on damaged or
  // truncated input.
  __attribute__((noinline)) int CarefulToken();

  // Decodes the bit stream after the header; returns the result.
  template <bool kAscii>
  uint16_t Loop();

  ReadCb read_;
  WriteCb write_;
  void* context_;
  ExplodeState& st_;
  // State of the careful path, handed over from and back to Loop.
  uint64_t bits_ = 0;
  unsigned count_ = 0;
  size_t inPos_ = 0;
  size_t inEnd_ = 0;
  size_t pos_ = 0;
  bool inputEnded_ = false;
  bool ascii_ = false;
  unsigned dictBits_ = 6;
};

int Decoder::CarefulToken() {
  if (!Need(1)) return -1;
  uint8_t* out = st_.window + pos_;
  if ((bits_ & 1) == 0) {
    Drop(1);
    if (ascii_) {
      uint16_t e = Lookup(kTables.ascii, 8);
      if (e == 0) return -1;
      *out = static_cast<uint8_t>(e);
    } else {
      if (!Need(8)) return -1;
      *out = static_cast<uint8_t>(bits_);
      Drop(8);
    }
    ++pos_;
    return 0;
  }
  Drop(1);
  uint32_t le = Lookup(kTables.length, 16);
  if (le == 0) return -1;
  unsigned extra = (le >> 10) & 15;
  if (!Need(extra)) return -1;
  size_t length = (le & 1023) + (bits_ & ((1u << extra) - 1));
  Drop(extra);
  if (length == fmt::kEndLength) return 1;
  uint16_t de = Lookup(kTables.distance, 8);
  if (de == 0) return -1;
  unsigned low = length == 2 ? 2 : dictBits_;
  if (!Need(low)) return -1;
  size_t distance = ((static_cast<size_t>(de & 63) << low) | (bits_ & ((1u << low) - 1))) + 1;
  Drop(low);
  if (distance > pos_) return -1;  // reaches before the start of the output
  CopyMatch(out, distance, length);
  pos_ += length;
  return 0;
}

uint16_t Decoder::Run() {
  uint16_t ask = kReadSize;
  uint16_t got = read_(st_.input, ask, context_);
  if (got > kReadSize) got = kReadSize;
  if (got <= 4) return kShortFirstRead;
  if (st_.input[1] < fmt::kMinDictionaryBits || st_.input[1] > fmt::kMaxDictionaryBits)
    return kBadDictionary;
  if (st_.input[0] != fmt::kBinaryCoding && st_.input[0] != fmt::kAsciiCoding)
    return kBadLiteralCoding;
  ascii_ = st_.input[0] == fmt::kAsciiCoding;
  dictBits_ = st_.input[1];
  inPos_ = 2;
  inEnd_ = got;
  return ascii_ ? Loop<true>() : Loop<false>();
}

template <bool kAscii>
uint16_t Decoder::Loop() {
  // The hot loop keeps the bit buffer, the input position and the output
  // position in locals; the careful path works on the members, so they are
  // handed over around it.
  uint64_t bits = bits_;
  unsigned count = count_;
  size_t inPos = inPos_;
  size_t inEnd = inEnd_;
  uint8_t* const window = st_.window;
  uint8_t* out = window;
  uint8_t* chunk = window;  // start of the chunk being filled
  uint8_t* chunkEnd = chunk + kChunkSize;
  const uint8_t* const input = st_.input;
  const unsigned k = dictBits_;
  for (;;) {
    if (out >= chunkEnd) {
      uint16_t n = kChunkSize;
      write_(chunk, n, context_);
      chunk = chunkEnd;
      if (chunk == window + kWindowLimit) {
        size_t keep = static_cast<size_t>(out - (chunk - kHistory));
        std::memmove(window, chunk - kHistory, keep);
        out = window + keep;
        chunk = window + kHistory;
      }
      chunkEnd = chunk + kChunkSize;
    }
    if (inEnd - inPos < 8) {
      // Near the end of the input buffer: one token the careful way.
      bits_ = bits;
      count_ = count;
      inPos_ = inPos;
      inEnd_ = inEnd;
      pos_ = static_cast<size_t>(out - window);
      int r = CarefulToken();
      bits = bits_;
      count = count_;
      inPos = inPos_;
      inEnd = inEnd_;
      out = window + pos_;
      if (r < 0) return kAborted;
      if (r > 0) break;
      continue;
    }
    // Top up to at least 56 bits. Bits above count already hold these same
    // input bits (or zeros), so the OR keeps them consistent.
    uint64_t v;
    std::memcpy(&v, input + inPos, 8);
    bits |= v << count;
    inPos += (63 - count) >> 3;
    count |= 56;

    if ((bits & 1) == 0) {
      if constexpr (kAscii) {
        uint16_t e = kTables.ascii[(bits >> 1) & ((1u << fmt::kMaxAsciiCodeBits) - 1)];
        unsigned n = 1 + (e >> 8);
        bits >>= n;
        count -= n;
        *out++ = static_cast<uint8_t>(e);
      } else {
        *out++ = static_cast<uint8_t>(bits >> 1);
        bits >>= 9;
        count -= 9;
      }
      continue;
    }
    uint32_t le = kTables.length[(bits >> 1) & 255];
    unsigned n = 1 + (le >> 16);
    bits >>= n;
    unsigned extra = (le >> 10) & 15;
    size_t length = (le & 1023) + (bits & ((1u << extra) - 1));
    bits >>= extra;
    if (length == fmt::kEndLength) {
      count -= n + extra;
      break;
    }
    uint16_t de = kTables.distance[bits & 255];
    unsigned dn = de >> 8;
    bits >>= dn;
    // Length 2 takes 2 low distance bits, every other length k.
    unsigned low = length == 2 ? 2u : k;
    size_t distance = ((static_cast<size_t>(de & 63) << low) | (bits & ((uint64_t{1} << low) - 1))) + 1;
    bits >>= low;
    count -= n + extra + dn + low;
    if (distance > static_cast<size_t>(out - window)) return kAborted;  // before the start
    CopyMatch(out, distance, length);
    out += length;
  }
  uint16_t rest = static_cast<uint16_t>(out - chunk);
  write_(chunk, rest, context_);
  return kOk;
}

struct PlainCallbacks {
  ReadFn read;
  WriteFn write;
};

uint16_t PlainRead(uint8_t* buffer, uint16_t& count, void* context) {
  return static_cast<PlainCallbacks*>(context)->read(buffer, count);
}

void PlainWrite(uint8_t* buffer, uint16_t& count, void* context) {
  static_cast<PlainCallbacks*>(context)->write(buffer, count);
}

}  // namespace

uint16_t ExplodeWithContext(ReadCb read, WriteCb write, void* context, uint8_t* workArea) {
  void* at = workArea;
  size_t space = kWorkAreaSize;
  void* aligned = std::align(alignof(ExplodeState), sizeof(ExplodeState), at, space);
  ExplodeState* st = new (aligned) ExplodeState;
  Decoder decoder(read, write, context, *st);
  return decoder.Run();
}

uint16_t Explode(ReadFn read, WriteFn write, uint8_t* workArea) {
  PlainCallbacks callbacks{read, write};
  return ExplodeWithContext(PlainRead, PlainWrite, &callbacks, workArea);
}

}  // namespace explode_kit
