// Explode: table-driven decoder of the implode format.
//
// The bit buffer is 64 bits wide and is topped up from the input buffer
// before every token; with at least 30 bits in it (the longest token: flag,
// 7-bit length code, 8 extra bits, 8-bit distance code, 6 low bits) a token
// is decoded without further checks. Near the end of an input block the
// careful path takes over, which asks the read callback for more only when a
// code really needs more bits, so nothing behind the end code is ever asked
// for unless it shares a read with the stream.
//
// Output window: bytes [0, pos) of `window` are the output so far that a
// distance may reach. The first chunk is [0, 4096); after it every chunk is
// [4096, 8192), and once it is written the window slides down by 4,096, so
// the 4,096 bytes before pos always stay reachable.
#include "platform/explode/explode.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "platform/explode/implode_format.h"

namespace explode_kit {
namespace {

namespace fmt = implode_format;

constexpr unsigned kMaxTokenBits = 30;
constexpr size_t kWindowKeep = 4096;
constexpr size_t kCopySlack = 16;

// Length table entry: base length (bits 0-9), extra bits (10-13), code bits
// (16-19). Distance and literal entries: symbol (bits 0-7), code bits (8-11).
struct ExplodeState {
  uint32_t lengthTable[256];
  uint16_t distanceTable[256];
  uint16_t asciiTable[1 << fmt::kMaxAsciiCodeBits];
  uint8_t input[kReadSize];
  uint8_t window[kWindowKeep + kChunkSize + fmt::kMaxLength + kCopySlack];
};
static_assert(sizeof(ExplodeState) + alignof(ExplodeState) <= kWorkAreaSize,
              "the decoder state must fit the work area");

template <size_t N>
void FillTable(uint16_t* table, unsigned indexBits, const uint8_t (&codeBits)[N],
               const std::array<uint16_t, N>& wire) {
  for (size_t sym = 0; sym < N; ++sym) {
    unsigned len = codeBits[sym];
    uint16_t entry = static_cast<uint16_t>(sym | (len << 8));
    for (unsigned idx = wire[sym]; idx < (1u << indexBits); idx += 1u << len) table[idx] = entry;
  }
}

void BuildLengthTable(uint32_t* table) {
  for (int sym = 0; sym < fmt::kLengthSymbols; ++sym) {
    unsigned len = fmt::kLengthCodeBits[sym];
    uint32_t entry = fmt::kLengthBase[sym] | (static_cast<uint32_t>(fmt::kLengthExtraBits[sym]) << 10) |
                     (len << 16);
    for (unsigned idx = fmt::kLengthWire[sym]; idx < 256; idx += 1u << len) table[idx] = entry;
  }
}

// Copies a match of length bytes from distance back; may write up to
// kCopySlack - 1 bytes past the end of the match.
inline void CopyMatch(uint8_t* dst, size_t distance, size_t length) {
  const uint8_t* src = dst - distance;
  if (distance >= 16) {
    for (size_t i = 0; i < length; i += 16) std::memcpy(dst + i, src + i, 16);
  } else if (distance >= 8) {
    for (size_t i = 0; i < length; i += 8) std::memcpy(dst + i, src + i, 8);
  } else if (distance == 1) {
    std::memset(dst, src[0], length);
  } else {
    for (size_t i = 0; i < length; ++i) dst[i] = src[i];
  }
}

class Decoder {
 public:
  Decoder(ReadCb read, WriteCb write, void* context, ExplodeState& st)
      : read_(read), write_(write), context_(context), st_(st) {}

  uint16_t Run();

 private:
  // Moves whole bytes from the input buffer into the bit buffer (no read).
  void Fill() {
    if (inEnd_ - inPos_ >= 8) {
      uint64_t v;
      std::memcpy(&v, st_.input + inPos_, 8);
      // Bits above count_ already hold these same input bits (or zeros), so
      // the OR keeps them consistent.
      bits_ |= v << count_;
      inPos_ += (63 - count_) >> 3;
      count_ |= 56;
    } else {
      while (count_ <= 56 && inPos_ < inEnd_) {
        bits_ |= static_cast<uint64_t>(st_.input[inPos_++]) << count_;
        count_ += 8;
      }
    }
  }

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

  // Decodes one token into the window. Returns 0 to go on, 1 at the end
  // code, -1 on damaged or truncated input. kCareful: bits may run short.
  template <bool kCareful>
  int Token();

  // Looks up a code of at most maxBits bits; on the careful path reads more
  // until the code found is complete. Returns the entry, or 0 when the input
  // ends inside the code (no entry is 0: every code has at least 2 bits).
  template <bool kCareful, typename Entry>
  Entry Lookup(const Entry* table, unsigned indexBits, unsigned lenShift) {
    Entry e = table[bits_ & ((1u << indexBits) - 1)];
    if constexpr (kCareful) {
      while (((e >> lenShift) & 15) > count_) {
        if (!Need(count_ + 1)) return 0;
        e = table[bits_ & ((1u << indexBits) - 1)];
      }
    }
    Drop((e >> lenShift) & 15);
    return e;
  }

  ReadCb read_;
  WriteCb write_;
  void* context_;
  ExplodeState& st_;
  uint64_t bits_ = 0;
  unsigned count_ = 0;
  size_t inPos_ = 0;
  size_t inEnd_ = 0;
  bool inputEnded_ = false;
  bool ascii_ = false;
  unsigned dictBits_ = 6;
  size_t pos_ = 0;
};

template <bool kCareful>
int Decoder::Token() {
  if constexpr (kCareful) {
    if (!Need(1)) return -1;
  }
  uint8_t* out = st_.window + pos_;
  if ((bits_ & 1) == 0) {
    if (ascii_) {
      Drop(1);
      uint16_t e = Lookup<kCareful>(st_.asciiTable, fmt::kMaxAsciiCodeBits, 8);
      if (kCareful && e == 0) return -1;
      *out = static_cast<uint8_t>(e);
    } else {
      if (kCareful && !Need(9)) return -1;
      *out = static_cast<uint8_t>(bits_ >> 1);
      Drop(9);
    }
    ++pos_;
    return 0;
  }
  Drop(1);
  uint32_t le = Lookup<kCareful>(st_.lengthTable, 8, 16);
  if (kCareful && le == 0) return -1;
  unsigned extra = (le >> 10) & 15;
  if (kCareful && !Need(extra)) return -1;
  size_t length = (le & 1023) + (bits_ & ((1u << extra) - 1));
  Drop(extra);
  if (length == fmt::kEndLength) return 1;
  uint16_t de = Lookup<kCareful>(st_.distanceTable, 8, 8);
  if (kCareful && de == 0) return -1;
  unsigned low = length == 2 ? 2 : dictBits_;
  if (kCareful && !Need(low)) return -1;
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

  BuildLengthTable(st_.lengthTable);
  FillTable(st_.distanceTable, 8, fmt::kDistanceCodeBits, fmt::kDistanceWire);
  if (ascii_)
    FillTable(st_.asciiTable, fmt::kMaxAsciiCodeBits, fmt::kAsciiCodeBits, fmt::kAsciiWire);

  size_t chunkStart = 0;
  for (;;) {
    Fill();
    int r = count_ >= kMaxTokenBits ? Token<false>() : Token<true>();
    if (r != 0) {
      if (r < 0) return kAborted;
      break;
    }
    if (pos_ >= chunkStart + kChunkSize) {
      uint16_t n = kChunkSize;
      write_(st_.window + chunkStart, n, context_);
      if (chunkStart == 0) {
        chunkStart = kWindowKeep;
      } else {
        std::memmove(st_.window, st_.window + kChunkSize, pos_ - kChunkSize);
        pos_ -= kChunkSize;
      }
    }
  }
  uint16_t rest = static_cast<uint16_t>(pos_ - chunkStart);
  write_(st_.window + chunkStart, rest, context_);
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
