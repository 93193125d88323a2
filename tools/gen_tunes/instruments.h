// Building blocks for the tonal instruments of the tunes.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "tools/gen_tunes/synth.h"

namespace tunes {

// One oscillator of a looped sound: `cycles` whole cycles in the loop, so the
// loop closes without a seam, with spectrum amp(k) scaled by gain.
struct Voice {
  int cycles;
  std::function<double(int)> amp;
  double gain = 1.0;
};

// A sustained sound: `intro` samples of onset (shaped by onset(n), rising from
// 0 to 1) followed by a loop of `loopLength` samples. All voices are periodic
// in the loop length, so the loop is seamless.
Wave Sustained(const std::vector<Voice>& voices, size_t intro, size_t loopLength,
               const std::function<double(size_t)>& onset, Rng& rng);

// A decaying tone with partials at ratio[i] x freq (cycles per sample),
// amplitude gain[i] and decay time tau[i] in samples.
struct Partial {
  double ratio;
  double gain;
  double tau;
};
Wave Struck(size_t len, double freq, const std::vector<Partial>& partials, double attack, Rng& rng);

// A tone whose harmonics change over time: harmonic k at sample n has
// amplitude amp(k, n). Harmonics at or above 0.45 cycles per sample are left
// out. With freq a whole number of cycles per loop and amp constant over the
// loop, the loop is seamless.
Wave Swept(size_t len, double freq, const std::function<double(int, size_t)>& amp, Rng& rng);

// Low-pass response at frequency f for cutoff fc (same units), with a
// resonant bump of height `resonance` around the cutoff.
double LowPassGain(double f, double fc, double resonance);

// Chord pad: root, third (minor or major), fifth and octave in just
// intonation, each three slightly detuned saws; a cycle of the root lasts 64
// samples (C3 at period 428), the loop 10,240 samples. `brightness` sets how
// many harmonics come through (about 5 is soft).
Sample ChordPad(const char* name, bool minor, double brightness, uint8_t volume, Rng& rng);

// Reverses a wave in place (for swells).
void Reverse(Wave& w);

}  // namespace tunes
