// Implode: fewest-bits parse over the nearest matches of every length.
//
// Parse: arrivals_[j] holds the cheapest cost in bits found so far of
// coding the first j bytes and the token that ends there; every position
// relaxes the positions its literal and its matches reach, and the tokens are
// read back from the end. For one length the nearest match is the cheapest,
// since distance codes only grow with the distance, so the match finder
// lists, nearest first, matches of growing length: the nearest pair (for
// length 2, within 256 bytes), the nearest triple, then a chain over
// four-byte hashes, in which a run of one byte value is stepped over whole.
#include "tools/implode/implode.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <stdexcept>

#include "platform/explode/implode_format.h"

namespace wz {
namespace {

namespace fmt = implode_format;

constexpr int kHashBits = 13;
constexpr uint32_t kHashSize = 1u << kHashBits;
constexpr int32_t kNone = -1;
constexpr size_t kPrefetchAhead = 4;
constexpr size_t kRing = 4096;  // the largest window
constexpr size_t kRingMask = kRing - 1;
constexpr uint32_t kInfinity = std::numeric_limits<uint32_t>::max();

// Bits of a length's code plus its extra bits, for lengths 0..519.
struct LengthCosts {
  uint8_t bits[fmt::kEndLength + 1] = {};
  constexpr LengthCosts() {
    for (int len = fmt::kMinLength; len <= fmt::kEndLength; ++len) {
      int sym = fmt::LengthSymbol(len);
      bits[len] = static_cast<uint8_t>(fmt::kLengthCodeBits[sym] + fmt::kLengthExtraBits[sym]);
    }
  }
};
constexpr LengthCosts kLengthCosts;

// The longest length of each length code below the end code: a long match
// cut to one of these costs as few bits as any shorter cut with that code.
constexpr int kLongestOfCode[] = {2, 3, 4, 5, 6, 7, 8, 9, 11, 15, 23, 39, 71, 135, 263};
constexpr int kLongTops = static_cast<int>(std::size(kLongestOfCode));

// Writes bit fields, first bit first, into a buffer large enough for any
// stream of the input (at most 14 bits per input byte plus the end code).
class BitWriter {
 public:
  explicit BitWriter(uint8_t* out) : out_(out), start_(out) {}
  void Put(uint32_t value, unsigned bits) {  // bits <= 32
    acc_ |= static_cast<uint64_t>(value) << used_;
    used_ += bits;
    if (used_ >= 32) {
      uint32_t low = static_cast<uint32_t>(acc_);
      uint8_t bytes[4] = {static_cast<uint8_t>(low), static_cast<uint8_t>(low >> 8),
                          static_cast<uint8_t>(low >> 16), static_cast<uint8_t>(low >> 24)};
      std::memcpy(out_, bytes, 4);
      out_ += 4;
      acc_ >>= 32;
      used_ -= 32;
    }
  }
  // Pads to whole bytes; returns the number of bytes written.
  size_t Finish() {
    while (used_ > 0) {
      *out_++ = static_cast<uint8_t>(acc_);
      acc_ >>= 8;
      used_ = used_ > 8 ? used_ - 8 : 0;
    }
    return static_cast<size_t>(out_ - start_);
  }

 private:
  uint8_t* out_;
  uint8_t* start_;
  uint64_t acc_ = 0;
  unsigned used_ = 0;
};

// Flag, length code and extra bits of every length 2..519 as one field.
struct LengthFields {
  uint32_t value[fmt::kEndLength + 1] = {};
  uint8_t bits[fmt::kEndLength + 1] = {};
  constexpr LengthFields() {
    for (int len = fmt::kMinLength; len <= fmt::kEndLength; ++len) {
      int sym = fmt::LengthSymbol(len);
      unsigned codeBits = fmt::kLengthCodeBits[sym];
      value[len] = 1u | (static_cast<uint32_t>(fmt::kLengthWire[sym]) << 1) |
                   (static_cast<uint32_t>(len - fmt::kLengthBase[sym]) << (1 + codeBits));
      bits[len] = static_cast<uint8_t>(1 + codeBits + fmt::kLengthExtraBits[sym]);
    }
  }
};
constexpr LengthFields kLengthFields;

constexpr int kTripleBits = 16;
constexpr uint32_t kTripleSlots = 1u << kTripleBits;

uint32_t Hash3(const uint8_t* p) {
  uint32_t v = (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
  return (v * 2654435761u) >> (32 - kTripleBits);
}

uint32_t Hash4(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return (v * 2654435761u) >> (32 - kHashBits);
}

// Length of the common prefix of a and b, at most limit bytes.
inline int MatchLength(const uint8_t* a, const uint8_t* b, int limit) {
  int len = 0;
  while (len + 8 <= limit) {
    uint64_t x, y;
    std::memcpy(&x, a + len, 8);
    std::memcpy(&y, b + len, 8);
    if (x != y) return len + (__builtin_ctzll(x ^ y) >> 3);
    len += 8;
  }
  while (len < limit && a[len] == b[len]) ++len;
  return len;
}

struct Candidate {
  int length;    // this distance gives every length up to this one
  int distance;
};

int FirstTopAbove(int length) {
  int t = 0;
  while (t < kLongTops && kLongestOfCode[t] <= length) ++t;
  return t;
}

class Encoder {
 public:
  Encoder(const uint8_t* data, size_t size, LiteralCoding coding, int dictionaryBits,
          const ImplodeOptions& options)
      : data_(data),
        size_(size),
        ascii_(coding == LiteralCoding::kAscii),
        k_(dictionaryBits),
        window_(64 << dictionaryBits),
        maxChain_(std::max(1, options.maxChain)),
        niceLength_(std::clamp(options.niceLength, fmt::kMinLength + 1, fmt::kMaxLength)),
        everyLengthUpTo_(std::max(fmt::kMinLength, options.everyLengthUpTo)),
        reuseFrom_(std::max(4, options.reuseFrom)),
        firstLongTop_(FirstTopAbove(everyLengthUpTo_)),
        head3_(kTripleSlots, kNone),
        head4_(kHashSize, kNone),
        last2_(65536, 0),
        prev_(kRing, kNone),
        run_(size),
        runHead_(kRing) {
    // Run lengths (capped past the longest match) and run starts.
    for (size_t i = size; i-- > 0;)
      run_[i] = static_cast<uint16_t>(
          i + 1 < size && data[i + 1] == data[i] ? std::min(run_[i + 1] + 1, fmt::kMaxLength + 1) : 1);
  }

  std::vector<uint8_t> Run() {
    Parse();
    return Emit();
  }

 private:
  uint32_t LiteralCost(uint8_t byte) const {
    return ascii_ ? 1u + fmt::kAsciiCodeBits[byte] : 9u;
  }
  uint32_t DistanceCost(int length, int distance) const {
    if (length == 2) return fmt::kDistanceCodeBits[(distance - 1) >> 2] + 2u;
    return fmt::kDistanceCodeBits[(distance - 1) >> k_] + static_cast<uint32_t>(k_);
  }

  // Enters position i into the match finder: the nearest pair of bytes, the
  // nearest three bytes (by hash), and a chain over four-byte hashes.
  void Insert(size_t i) {
    runHead_[i & kRingMask] = i > 0 && data_[i - 1] == data_[i] ? runHead_[(i - 1) & kRingMask]
                                                              : static_cast<int32_t>(i);
    if (i + 1 < size_) last2_[(data_[i] << 8) | data_[i + 1]] = static_cast<uint16_t>(i);
    if (i + 2 < size_) head3_[Hash3(data_ + i)] = static_cast<int32_t>(i);
    if (i + 3 < size_) {
      uint32_t h = Hash4(data_ + i);
      prev_[i & kRingMask] = head4_[h];
      head4_[h] = static_cast<int32_t>(i);
    }
  }

  // Matches at position i (before it is inserted), nearest first, each
  // longer than the one before. Returns the number found; the length-2
  // candidate, when there is one, comes separately. The nearest match of a
  // length is its cheapest, since distance codes only grow with distance.
  int FindMatches(size_t i, int& length2Distance) {
    // The tables are looked up at random places; ask for the lines of a few
    // positions ahead early.
    if (i + kPrefetchAhead + 4 <= size_) {
      const uint8_t* ahead = data_ + i + kPrefetchAhead;
      __builtin_prefetch(&last2_[(ahead[0] << 8) | ahead[1]]);
      __builtin_prefetch(&head3_[Hash3(ahead)]);
      __builtin_prefetch(&head4_[Hash4(ahead)]);
    }
    length2Distance = 0;
    int maxLen = static_cast<int>(std::min<size_t>(fmt::kMaxLength, size_ - i));
    if (maxLen < 2) return 0;
    const uint8_t* cur = data_ + i;
    // Only the low 16 bits of the position are kept: a distance that comes
    // out within reach is checked against the bytes.
    size_t d2 = static_cast<uint16_t>(i - last2_[(cur[0] << 8) | cur[1]]);
    if (d2 >= 1 && d2 <= fmt::kMaxLength2Distance && d2 <= i && cur[-static_cast<ptrdiff_t>(d2)] == cur[0] &&
        cur[1 - static_cast<ptrdiff_t>(d2)] == cur[1])
      length2Distance = static_cast<int>(d2);
    if (maxLen < 3) return 0;
    int found = 0;
    int best = 2;
    int32_t p3 = head3_[Hash3(cur)];
    // The slot holds the latest position of its hash: when that is out of
    // reach, so is every match of three bytes or more.
    if (p3 == kNone || static_cast<int64_t>(i) - p3 > window_) return found;
    const uint8_t* cand3 = data_ + p3;
    if (cand3[0] == cur[0] && cand3[1] == cur[1] && cand3[2] == cur[2]) {
      best = MatchLength(cand3, cur, maxLen);
      candidates_[found++] = {best, static_cast<int>(i - p3)};
      if (best >= maxLen) return found;
    }
    if (maxLen < 4) return found;
    // Inside a long match the one found a byte before, one byte shorter,
    // stands in for the search.
    if (carry_.length > reuseFrom_) {
      Candidate shifted{carry_.length - 1, carry_.distance};
      if (found == 0) {
        candidates_[found++] = shifted;
      } else if (candidates_[0].distance < shifted.distance) {
        if (candidates_[0].length < shifted.length) candidates_[found++] = shifted;
      } else {
        Candidate nearest = candidates_[0];
        found = 0;
        candidates_[found++] = shifted;
        if (nearest.length > shifted.length) candidates_[found++] = nearest;
      }
      return found;
    }
    // When the bytes here start a run, a candidate inside an earlier run of
    // the same byte matches exactly as far as that run goes on: of each
    // such run only the position with as many run bytes left as here (or
    // the run's first position, when the run is shorter) is looked at.
    int run = std::min<int>(run_[i], maxLen);
    int32_t p = head4_[Hash4(cur)];
    // Each step over a run skips the whole run, so runs get a longer walk.
    int chainLimit = run >= 4 ? 4 * maxChain_ : maxChain_;
    for (int chain = 0; p != kNone && chain < chainLimit; ++chain) {
      int32_t next;
      if (run >= 4 && data_[p] == cur[0] && run_[p] >= 4) {
        int runThere = run_[p];
        int32_t head = runHead_[p & kRingMask];
        if (runThere < run) {
          int32_t q = p - (run - runThere);
          p = q >= head ? q : head;
        }
        // A run that starts out of reach ends the walk.
        next = static_cast<int64_t>(i) - head > window_ ? kNone : prev_[head & kRingMask];
      } else {
        next = prev_[p & kRingMask];
      }
      int distance = static_cast<int>(i - p);
      if (distance > window_) break;
      const uint8_t* cand = data_ + p;
      if (cand[best] == cur[best]) {  // else it cannot beat the best so far
        int len = MatchLength(cand, cur, maxLen);
        if (len > best) {
          best = len;
          candidates_[found++] = {len, distance};
          if (len >= maxLen) break;
        }
      }
      p = next;
    }
    return found;
  }

  void Relax(size_t to, uint32_t cost, uint16_t length, uint16_t distance) {
    Arrival& a = arrivals_[to];
    if (cost < a.cost) {
      a.cost = cost;
      a.length = length;
      a.distance = distance;
    }
  }

  // Fewest-bits parse over the candidates of every position.
  void Parse() {
    arrivals_.assign(size_ + 1, Arrival{kInfinity, 0, 0});
    arrivals_[0].cost = 0;
    size_t nextSource = 0;
    for (size_t i = 0; i < size_; ++i) {
      if (i < nextSource) {
        Insert(i);
        carry_ = Candidate{0, 0};
        continue;
      }
      uint32_t here = arrivals_[i].cost;
      Relax(i + 1, here + LiteralCost(data_[i]), 1, 0);
      int length2Distance;
      int found = FindMatches(i, length2Distance);
      carry_ = found > 0 ? candidates_[found - 1] : Candidate{0, 0};
      Insert(i);
      if (length2Distance > 0) {
        Relax(i + 2, here + 1 + kLengthCosts.bits[2] + DistanceCost(2, length2Distance), 2,
              static_cast<uint16_t>(length2Distance));
      }
      int covered = 2;
      for (int c = 0; c < found; ++c) {
        const Candidate& cand = candidates_[c];
        uint32_t base = here + 1 + DistanceCost(3, cand.distance);
        // Every length up to a bound; beyond it only the longest of each
        // length code and the full match, which keeps long matches cheap to
        // weigh.
        int upTo = std::min(cand.length, everyLengthUpTo_);
        for (int len = covered + 1; len <= upTo; ++len)
          Relax(i + len, base + kLengthCosts.bits[len], static_cast<uint16_t>(len),
                static_cast<uint16_t>(cand.distance));
        if (cand.length > upTo) {
          for (int t = firstLongTop_; t < kLongTops && kLongestOfCode[t] < cand.length; ++t)
            if (kLongestOfCode[t] > covered)
              Relax(i + kLongestOfCode[t], base + kLengthCosts.bits[kLongestOfCode[t]],
                    static_cast<uint16_t>(kLongestOfCode[t]), static_cast<uint16_t>(cand.distance));
          if (cand.length > covered)
            Relax(i + cand.length, base + kLengthCosts.bits[cand.length],
                  static_cast<uint16_t>(cand.length), static_cast<uint16_t>(cand.distance));
        }
        covered = cand.length;
      }
      if (covered >= niceLength_) nextSource = i + covered;
    }
  }

  std::vector<uint8_t> Emit() {
    // Walk back from the end to list the chosen tokens.
    std::vector<uint32_t> ends;
    for (size_t j = size_; j > 0; j -= arrivals_[j].length) ends.push_back(static_cast<uint32_t>(j));
    std::vector<uint8_t> out(2 + (size_ * 14 + 16) / 8 + 8);
    out[0] = ascii_ ? fmt::kAsciiCoding : fmt::kBinaryCoding;
    out[1] = static_cast<uint8_t>(k_);
    BitWriter bw(out.data() + 2);
    size_t pos = 0;
    for (auto it = ends.rbegin(); it != ends.rend(); ++it) {
      size_t end = *it;
      const Arrival& a = arrivals_[end];
      if (a.length == 1) {
        uint8_t b = data_[pos];
        if (ascii_)
          bw.Put(static_cast<uint32_t>(fmt::kAsciiWire[b]) << 1, 1 + fmt::kAsciiCodeBits[b]);
        else
          bw.Put(static_cast<uint32_t>(b) << 1, 9);
      } else {
        bw.Put(kLengthFields.value[a.length], kLengthFields.bits[a.length]);
        int j = a.length == 2 ? 2 : k_;
        int high = (a.distance - 1) >> j;
        unsigned dbits = fmt::kDistanceCodeBits[high];
        bw.Put(fmt::kDistanceWire[high] | (static_cast<uint32_t>((a.distance - 1) & ((1 << j) - 1)) << dbits),
               dbits + static_cast<unsigned>(j));
      }
      pos = end;
    }
    // End code: length 519, the last length code with all extra bits set.
    bw.Put(kLengthFields.value[fmt::kEndLength], kLengthFields.bits[fmt::kEndLength]);
    out.resize(2 + bw.Finish());
    return out;
  }

  const uint8_t* data_;
  size_t size_;
  bool ascii_;
  int k_;
  int window_;
  int maxChain_;
  int niceLength_;
  int everyLengthUpTo_;
  int reuseFrom_;
  int firstLongTop_;  // index of the first entry of kLongestOfCode above everyLengthUpTo_
  Candidate carry_{0, 0};  // the longest match at the position before
  std::vector<int32_t> head3_;
  std::vector<int32_t> head4_;
  std::vector<uint16_t> last2_;
  // Kept for the last 4,096 positions only, which is as far as a match
  // reaches: the chain link and the run start of position p are at p & kRingMask.
  std::vector<int32_t> prev_;
  std::vector<uint16_t> run_;      // bytes equal to data[i] from i on (capped)
  std::vector<int32_t> runHead_;   // first position of the run that holds p
  // The cheapest way found to reach each position: its cost in bits and the
  // last token (length 1 = literal).
  struct Arrival {
    uint32_t cost;
    uint16_t length;
    uint16_t distance;
  };
  std::vector<Arrival> arrivals_;
  Candidate candidates_[fmt::kMaxLength + 1];
};

}  // namespace

std::vector<uint8_t> Implode(const uint8_t* data, size_t size, LiteralCoding coding,
                             int dictionaryBits, const ImplodeOptions& options) {
  if (dictionaryBits < fmt::kMinDictionaryBits || dictionaryBits > fmt::kMaxDictionaryBits)
    throw std::invalid_argument("implode: dictionary bits must be 4, 5 or 6");
  if (coding != LiteralCoding::kBinary && coding != LiteralCoding::kAscii)
    throw std::invalid_argument("implode: literal coding must be binary or ASCII");
  if (size > 0 && data == nullptr) throw std::invalid_argument("implode: no data");
  Encoder encoder(data, size, coding, dictionaryBits, options);
  return encoder.Run();
}

}  // namespace wz
