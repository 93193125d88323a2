// The generators' source of randomness: xorshift32, small and the same on
// every machine, so that the same code draws the same assets.
#pragma once
#include <cstdint>

namespace wz {

class XorShift32 {
 public:
  // xorshift never leaves a zero state: a zero seed is replaced with zeroSeed.
  constexpr XorShift32(uint32_t seed, uint32_t zeroSeed) : state_(seed ? seed : zeroSeed) {}
  constexpr uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }

 private:
  uint32_t state_;
};

}  // namespace wz
