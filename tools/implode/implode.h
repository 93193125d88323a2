// Our implode encoder: streams in the implode format. Every token's cost in
// bits is fixed by the format, so the encoder finds, for every position, the
// nearest match of every length (nearest pair and triple, a chain over
// four-byte hashes) and picks the cheapest path through all literals and
// matches; only inside long matches it takes shortcuts (see the options).
// Used by the issue builder and the codec tests; never part of the reader.
// Deterministic: the same input gives the same bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wz {

enum class LiteralCoding : uint8_t { kBinary = 0, kAscii = 1 };

// Tuning of the match search; the defaults are what the builder uses.
struct ImplodeOptions {
  int maxChain = 32;         // hash-chain candidates looked at per position
  int niceLength = 48;       // a match this long is taken without weighing the bytes it covers
  int everyLengthUpTo = 32;  // longer matches are weighed at fewer lengths
  int reuseFrom = 8;         // inside a match longer than this the search is skipped
};

// Compresses size bytes at data into one complete stream (header, tokens,
// end code). dictionaryBits 4, 5 or 6 (window 1,024, 2,048, 4,096 bytes).
// Never reads outside [data, data + size). Throws std::invalid_argument on
// another dictionary size or coding, or on a null data with a nonzero size.
std::vector<uint8_t> Implode(const uint8_t* data, size_t size, LiteralCoding coding,
                             int dictionaryBits = 6, const ImplodeOptions& options = {});

}  // namespace wz
