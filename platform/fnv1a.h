// FNV-1a, 64 bits: the hash of the hosts' frame captures.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc {

inline constexpr uint64_t kFnv1a64Basis = 14695981039346656037ull;
inline constexpr uint64_t kFnv1a64Prime = 1099511628211ull;

// One byte more into the hash h.
constexpr uint64_t Fnv1a64(uint64_t h, uint8_t byte) { return (h ^ byte) * kFnv1a64Prime; }

constexpr uint64_t Fnv1a64(const uint8_t* data, size_t size, uint64_t h = kFnv1a64Basis) {
  for (size_t i = 0; i < size; ++i) h = Fnv1a64(h, data[i]);
  return h;
}

}  // namespace pc
