// Instrument synthesis for the tunes: band-limited additive oscillators,
// filters, envelopes and drum voices, rendered as floating point and turned
// into signed 8-bit samples at the end. Everything is deterministic: noise
// comes from a fixed-seed generator, never from the clock.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/common/xorshift.h"
#include "tools/gen_tunes/mod.h"

namespace tunes {

using Wave = std::vector<double>;

class Rng : public wz::XorShift32 {
 public:
  explicit Rng(uint32_t seed) : XorShift32(seed, 1u) {}
  double Uniform() { return (Next() >> 8) * (2.0 / 16777216.0) - 1.0; }  // [-1, 1)
  double Phase() { return (Next() >> 8) * (1.0 / 16777216.0); }          // [0, 1)
};

constexpr double kPi = 3.14159265358979323846;

// Adds a sum of harmonics of a fundamental of `freq` cycles per sample to
// out[0..len): harmonic k has amplitude amp(k) and phase phase(k) (in cycles).
// Harmonics at or above 0.45 cycles per sample are left out, so nothing aliases.
void AddHarmonics(Wave& out, double freq, const std::function<double(int)>& amp,
                  const std::function<double(int)>& phase, double gain = 1.0);

// Classic spectra, amplitude of harmonic k.
double SawAmp(int k);
double SquareAmp(int k);
double TriangleAmp(int k);
std::function<double(int)> PulseAmp(double width);

// Noise, uniform in [-1, 1).
Wave Noise(size_t len, Rng& rng);

// Resonant state-variable low-pass (mode 0), band-pass (1) or high-pass (2),
// cutoff in cycles per sample given for every sample by cutoff(n).
void Filter(Wave& w, int mode, const std::function<double(size_t)>& cutoff, double resonance);

// One-pole low-pass and high-pass with a fixed coefficient.
void OnePoleLowPass(Wave& w, double cutoff);
void OnePoleHighPass(Wave& w, double cutoff);

// Multiplies w by env(n).
void Shape(Wave& w, const std::function<double(size_t)>& env);

// Linear attack over `attack` samples, then exponential decay to 1/e over `tau`.
double AttackDecay(size_t n, double attack, double tau);

// Blends the samples just before loopStart into the end of the loop, so the
// jump from the loop end back to its start is smooth even for noisy content.
void CrossfadeLoop(Wave& w, size_t loopStart, size_t loopLength, size_t fade);

// Makes a module sample: scales w so that its peak is `peak` (0..1 of full
// scale), rounds to signed 8 bit, puts the customary zero word in front and
// pads to an even length. loopLength 0 = one-shot. Loop bounds are in samples
// of w and must be even.
Sample MakeSample(const std::string& name, const Wave& w, size_t loopStart, size_t loopLength,
                  uint8_t volume, double peak = 0.98);

// Drum voices. `rate` is the playback rate in Hz the sample is made for.
Wave Kick(double rate, double seconds, double startHz, double endHz, double sweep, double decay,
          double click, Rng& rng);
Wave Snare(double rate, double seconds, double toneHz, double noiseDecay, double toneMix,
           double brightness, Rng& rng);
Wave HiHat(double rate, double seconds, double decay, Rng& rng);
Wave Cymbal(double rate, double seconds, double decay, Rng& rng);

}  // namespace tunes
