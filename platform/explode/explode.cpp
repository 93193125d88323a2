// Explode: table-driven decoder of the implode format.
//
// Codes are decoded with one lookup each: a 512-entry table for a match's
// flag bit and length code together, 256 entries for the distance codes,
// 8,192 for the 13-bit ASCII literal codes. The tables are fixed by the
// format, so they are built at compile time and only read here; everything
// that changes during a call (input buffer, output window, bit buffer) lives
// in the caller's work area or on the stack, which keeps the decoder
// reentrant.
//
// The bit buffer is 64 bits wide and is topped up to at least 56 bits before
// every token while the input buffer holds enough bytes; the longest token
// (flag, 7-bit length code, 8 extra bits, 8-bit distance code, 6 low bits) is
// 30 bits, so tokens are then decoded without further checks. In the last
// bytes of an input block the careful path takes over, which asks the read
// callback for more only when a code really needs more bits, so nothing
// behind the end code is asked for unless it came in the same read.
//
// Binary coding: noisy pictures switch between literals and matches without
// a pattern, so a branch per token would be mispredicted all the time. One
// pass of the loop instead takes the run of up to six literals in front of
// the next match at once (their flag bits sit 9 bits apart: one count of
// trailing zeros finds the first match flag), tops the buffer up again and
// decodes the match; the length-2 case and the first 16 bytes of the copy
// go without branches. What is left to predict is rare: six literals in a
// row, a match longer than 16 bytes.
//
// Output window: bytes [0, out) of `window` are output that a distance may
// reach. Chunks of 4,096 bytes are written from it in turn; when the chunk
// that ends at the window's limit has been written, the last 4,096 bytes and
// whatever ran past the limit slide down to the start, so the 4,096 bytes
// before `out` always stay reachable. Match copies and literal runs may
// write a little past their end, into the slack behind the limit.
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
constexpr size_t kCopySlack = 16;          // a match copy may write this far past its end
constexpr size_t kWindowLimit = kHistory + kWindowChunks * kChunkSize;
constexpr unsigned kLiteralRun = 6;        // binary literals decoded at once (all 6 stored)
constexpr size_t kRunSlack = 16;           // literals one pass may store before a match
constexpr uint64_t kLiteralFlags = 0x0000'2010'0804'0201;  // bits 0, 9, ..., 45

struct ExplodeState {
  uint8_t input[kReadSize];
  uint8_t window[kWindowLimit + kRunSlack + fmt::kMaxLength + kCopySlack];
};
static_assert(sizeof(ExplodeState) + alignof(ExplodeState) <= kWorkAreaSize,
              "the decoder state must fit the work area");

// Lookup tables. Length entry: base length (bits 0-9), extra bits (10-13),
// code bits (16-19). Match entry, indexed by the flag bit 1 and the 8 bits
// after it: base length (bits 0-9), extra bits (10-13), 1 for length 2 (14),
// flag and code bits (16-23), flag, code and extra bits (24-31). Distance
// and literal entries: symbol (bits 0-7), code bits (8-11). No entry of a
// complete code is 0.
struct CodeTables {
  std::array<uint32_t, 256> length{};
  std::array<uint32_t, 512> match{};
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
    unsigned extra = fmt::kLengthExtraBits[sym];
    uint32_t matchEntry = fmt::kLengthBase[sym] | (extra << 10) | (sym == 0 ? 1u << 14 : 0) |
                          ((1 + len) << 16) | ((1 + len + extra) << 24);
    for (size_t idx = fmt::kLengthWire[sym]; idx < 256; idx += size_t{1} << len)
      t.match[idx << 1 | 1] = matchEntry;
  }
  FillTable(t.distance, fmt::kDistanceCodeBits, fmt::kDistanceWire);
  FillTable(t.ascii, fmt::kAsciiCodeBits, fmt::kAsciiWire);
  return t;
}

constexpr CodeTables kTables = MakeTables();


// Hides a value from the optimiser, so that a select on it is done with a
// mask instead of a branch the data would mispredict.
template <typename T>
inline T Opaque(T v) {
  asm("" : "+r"(v));
  return v;
}

// A match is copied 8 bytes at a time. For a distance below 8 the first 8
// bytes are its first distance bytes repeated (mask, then one multiply lays
// the copies side by side), and every next 8 bytes are that pattern moved on
// by 8 mod distance bytes. Entry 8 stands for every distance of 8 and more:
// mask and multiply leave the word as it is.
struct ShortPattern {
  uint64_t mask;
  uint64_t spread;
  uint8_t right;  // bits the pattern moves down every 8 bytes
  uint8_t left;   // ... and the bits it moves up to fill the top
};

constexpr std::array<ShortPattern, 9> MakeShortPatterns() {
  std::array<ShortPattern, 9> t{};
  for (unsigned d = 1; d < 8; ++d) {
    uint64_t spread = 0;
    for (unsigned at = 0; at < 64; at += 8 * d) spread |= uint64_t{1} << at;
    unsigned r = 8 % d;
    t[d] = {(uint64_t{1} << (8 * d)) - 1, spread, static_cast<uint8_t>(8 * r),
            static_cast<uint8_t>(8 * (d - r))};
  }
  t[8] = {~uint64_t{0}, 1, 0, 0};
  return t;
}

constexpr std::array<ShortPattern, 9> kShortPatterns = MakeShortPatterns();

inline uint64_t Load8(const uint8_t* at) {
  uint64_t v;
  std::memcpy(&v, at, 8);
  return v;
}

inline void Store8(uint8_t* at, uint64_t v) { std::memcpy(at, &v, 8); }

inline uint64_t MovePattern(uint64_t v, const ShortPattern& p) { return (v >> p.right) | (v << p.left); }

// The bytes of a match from `from` on; `pattern`, for a distance below 8, is
// the next 8 of them.
inline void CopyMatchFrom(uint8_t* dst, size_t distance, size_t from, size_t length, uint64_t pattern) {
  const uint8_t* src = dst - distance;
  if (distance >= 16) {
    for (size_t i = from; i < length; i += 16) std::memcpy(dst + i, src + i, 16);
  } else if (distance >= 8) {
    for (size_t i = from; i < length; i += 8) Store8(dst + i, Load8(src + i));
  } else {
    const ShortPattern& p = kShortPatterns[distance];
    for (size_t i = from; i < length; i += 8) {
      Store8(dst + i, pattern);
      pattern = MovePattern(pattern, p);
    }
  }
}

// The bytes of a match from 16 on.
__attribute__((noinline)) void CopyMatchTail(uint8_t* dst, size_t distance, size_t length,
                                             uint64_t pattern) {
  CopyMatchFrom(dst, distance, 16, length, pattern);
}

// Copies a match of length bytes from distance back; may write up to
// kCopySlack - 1 bytes past the end of the match. The first 16 bytes, all
// most matches have, are copied without a branch on the distance: for the
// pictures and tunes of binary coding, whose distances vary without a
// pattern.
inline void CopyMatchBranchFree(uint8_t* dst, size_t distance, size_t length) {
  const uint8_t* src = dst - distance;
  const ShortPattern& p = kShortPatterns[distance < 8 ? distance : 8];
  // The bytes at dst that the first load takes in are not output yet; a
  // distance below 8 masks them off.
  uint64_t first = (Load8(src) & p.mask) * p.spread;
  Store8(dst, first);
  uint64_t moved = MovePattern(first, p);
  uint64_t second = Load8(src + 8);  // after the store: it may take bytes of it in
  uint64_t near = Opaque(uint64_t{0} - (distance < 8));
  second = (moved & near) | (second & ~near);
  Store8(dst + 8, second);
  if (__builtin_expect(length > 16, 0)) CopyMatchTail(dst, distance, length, MovePattern(second, p));
}

// The same copy with a branch on the distance, which suits text, where the
// branch is predicted well and the shorter path wins.
inline void CopyMatchBranching(uint8_t* dst, size_t distance, size_t length) {
  uint64_t pattern = 0;
  if (distance < 8) {
    const ShortPattern& p = kShortPatterns[distance];
    pattern = (Load8(dst - distance) & p.mask) * p.spread;
  }
  CopyMatchFrom(dst, distance, 0, length, pattern);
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
  __attribute__((noinline)) uint16_t Loop();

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
  CopyMatchBranching(out, distance, length);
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

// Tops the bit buffer up to at least 56 bits from the 8 bytes at in. Bits
// above count already hold these same input bits (or zeros), so the OR keeps
// them consistent; afterwards the byte at in starts at bit count.
inline void TopUp(uint64_t& bits, unsigned& count, const uint8_t*& in) {
  bits |= Load8(in) << count;
  in += (63 - count) >> 3;
  count |= 56;
}

template <bool kAscii>
uint16_t Decoder::Loop() {
  // Input bytes one pass of the loop may load: two top-ups, the second 7
  // bytes on at most.
  constexpr ptrdiff_t kTopUpReach = 16;
  // The hot loop keeps the bit buffer, the input position and the output
  // position in locals; the careful path works on the members, so they are
  // handed over around it.
  uint64_t bits = bits_;
  unsigned count = count_;
  const uint8_t* in = st_.input + inPos_;
  const uint8_t* inEnd = st_.input + inEnd_;
  uint8_t* const window = st_.window;
  uint8_t* out = window;
  uint8_t* chunk = window;  // start of the chunk being filled
  uint8_t* chunkEnd = chunk + kChunkSize;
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
    if (inEnd - in < kTopUpReach) {
      // Near the end of the input buffer: one token the careful way.
      bits_ = bits;
      count_ = count;
      inPos_ = static_cast<size_t>(in - st_.input);
      pos_ = static_cast<size_t>(out - window);
      int r = CarefulToken();
      bits = bits_;
      count = count_;
      in = st_.input + inPos_;
      inEnd = st_.input + inEnd_;
      out = window + pos_;
      if (r < 0) return kAborted;
      if (r > 0) break;
      continue;
    }
    TopUp(bits, count, in);

    // A match: flag and length code in one lookup.
    uint32_t le;
    if constexpr (kAscii) {
      // Literals while the buffer surely holds one more (flag and at most
      // 13 code bits).
      while ((bits & 1) == 0) {
        uint16_t e = kTables.ascii[(bits >> 1) & ((1u << fmt::kMaxAsciiCodeBits) - 1)];
        unsigned n = 1 + (e >> 8);
        bits >>= n;
        count -= n;
        *out++ = static_cast<uint8_t>(e);
        if (count < 1 + fmt::kMaxAsciiCodeBits) break;
      }
      if ((bits & 1) == 0) continue;
      TopUp(bits, count, in);
      le = kTables.match[bits & 511];
    } else {
      // The literals in front of the next match, up to six at once: the
      // flag bits of six binary literals sit 9 bits apart, and the first
      // flag 1 among them (or bit 54) gives how many bits are literals.
      // All six bytes are stored; out moves on only over the real ones.
      uint64_t flags = (bits & kLiteralFlags) | (uint64_t{1} << (9 * kLiteralRun));
      unsigned run = static_cast<unsigned>(__builtin_ctzll(flags));
      out[0] = static_cast<uint8_t>(bits >> 1);
      out[1] = static_cast<uint8_t>(bits >> 10);
      out[2] = static_cast<uint8_t>(bits >> 19);
      out[3] = static_cast<uint8_t>(bits >> 28);
      out[4] = static_cast<uint8_t>(bits >> 37);
      out[5] = static_cast<uint8_t>(bits >> 46);
      static_assert(kLiteralRun == 6);
      out += (run * 57) >> 9;  // run / 9 for run = 0, 9, ..., 54
      bits >>= run;
      count -= run;
      if (__builtin_expect(run == 9 * kLiteralRun, 0)) continue;
      // At least 11 bits are left, so the lookup needs not wait for the
      // top-up.
      le = kTables.match[bits & 511];
      TopUp(bits, count, in);
    }
    size_t length = (le & 1023) + ((bits >> ((le >> 16) & 255)) & ((1u << ((le >> 10) & 15)) - 1));
    unsigned lengthBits = le >> 24;
    bits >>= lengthBits;
    if (__builtin_expect(length == fmt::kEndLength, 0)) {
      count -= lengthBits;
      break;
    }
    uint16_t de = kTables.distance[bits & 255];
    unsigned dn = de >> 8;
    // Length 2 takes 2 low distance bits, every other length k.
    unsigned two = Opaque((le >> 14) & 1u);
    unsigned low = k ^ ((k ^ 2u) & (0u - two));
    size_t distance = ((static_cast<size_t>(de & 63) << low) | ((bits >> dn) & ((uint64_t{1} << low) - 1))) + 1;
    bits >>= dn + low;
    count -= lengthBits + dn + low;
    if (__builtin_expect(distance > static_cast<size_t>(out - window), 0)) return kAborted;  // before the start
    if constexpr (kAscii)
      CopyMatchBranching(out, distance, length);
    else
      CopyMatchBranchFree(out, distance, length);
    out += length;
  }
  // The pass that met the end code may have completed a chunk (literals or
  // a match in front of it): that chunk goes out whole before the rest.
  if (out - chunk >= static_cast<ptrdiff_t>(kChunkSize)) {
    uint16_t n = kChunkSize;
    write_(chunk, n, context_);
    chunk += kChunkSize;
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
