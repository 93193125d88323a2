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

// Reverses a wave in place (for swells).
void Reverse(Wave& w);

}  // namespace tunes
