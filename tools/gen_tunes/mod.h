// ProTracker "M.K." modules: 31 samples, 4 channels, 64-row patterns.
// Big-endian header fields, patterns after the 1,084-byte header, then the
// signed 8-bit sample data of samples 1..31 in order.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tunes {

constexpr int kChannels = 4;
constexpr int kRows = 64;
constexpr int kSampleSlots = 31;
constexpr int kHeaderSize = 1084;
constexpr int kPatternSize = kRows * kChannels * 4;
constexpr int kPeriodCount = 36;

// ProTracker periods of finetune 0, C-1 (index 0) to B-3 (index 35).
extern const std::array<uint16_t, kPeriodCount> kPeriods;

// Playback rate in Hz of a sample played at period index i.
double RateOfIndex(int index);

enum Effect : uint8_t {
  kArpeggio = 0x0,
  kPortaUp = 0x1,
  kPortaDown = 0x2,
  kTonePorta = 0x3,
  kVibrato = 0x4,
  kVolumeSlide = 0xA,
  kPositionJump = 0xB,
  kSetVolume = 0xC,
  kPatternBreak = 0xD,
  kExtended = 0xE,
  kSetSpeed = 0xF,
};

struct Cell {
  uint8_t sample = 0;    // 0 = none, 1..31
  uint16_t period = 0;   // 0 = no note
  uint8_t effect = 0;
  uint8_t param = 0;
  bool HasEffect() const { return effect != 0 || param != 0; }
  bool operator==(const Cell&) const = default;
};

struct Pattern {
  std::array<std::array<Cell, kChannels>, kRows> rows{};
  bool operator==(const Pattern&) const = default;
};

struct Sample {
  std::string name;             // up to 22 characters
  std::vector<int8_t> data;     // even length, at most 131,070 bytes
  uint32_t loopStart = 0;       // bytes, even
  uint32_t loopLength = 0;      // bytes, even; 0 = one-shot (written as 1 word)
  uint8_t volume = 64;
  int8_t finetune = 0;          // -8..7
};

struct Module {
  std::string title;                        // up to 20 characters
  std::array<Sample, kSampleSlots> samples; // slot i is sample number i + 1
  std::vector<uint8_t> orders;              // 1..128 pattern numbers
  std::vector<Pattern> patterns;
};

// Serialises a module; throws std::runtime_error on a value the format
// cannot hold (oversized sample, odd length, loop outside the data, ...).
std::vector<uint8_t> WriteModule(const Module& module);

}  // namespace tunes
