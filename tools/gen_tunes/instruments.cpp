#include "tools/gen_tunes/instruments.h"

#include <algorithm>
#include <cmath>

namespace tunes {

Wave Sustained(const std::vector<Voice>& voices, size_t intro, size_t loopLength,
               const std::function<double(size_t)>& onset, Rng& rng) {
  Wave w(intro + loopLength, 0.0);
  for (const Voice& v : voices) {
    // Random phases per harmonic keep stacked voices from peaking together.
    std::vector<double> phases(256);
    for (double& p : phases) p = rng.Phase();
    // A whole number of cycles per loop length: the wave repeats exactly
    // every loopLength samples, wherever the loop begins.
    const double freq = static_cast<double>(v.cycles) / static_cast<double>(loopLength);
    Wave part(w.size(), 0.0);
    AddHarmonics(part, freq, v.amp, [&](int k) { return phases[k % 256]; }, v.gain);
    for (size_t n = 0; n < w.size(); ++n) w[n] += part[n];
  }
  for (size_t n = 0; n < intro; ++n) w[n] *= onset(n);
  return w;
}

Wave Struck(size_t len, double freq, const std::vector<Partial>& partials, double attack, Rng& rng) {
  Wave w(len, 0.0);
  for (const Partial& p : partials) {
    const double f = freq * p.ratio;
    if (f >= 0.45) continue;
    const double phase = rng.Phase();
    for (size_t n = 0; n < len; ++n)
      w[n] += p.gain * std::exp(-double(n) / p.tau) * std::sin(2.0 * kPi * (f * n + phase));
  }
  const double a = std::max(1.0, attack);
  for (size_t n = 0; n < len && n < a; ++n) w[n] *= n / a;
  const size_t tail = std::min<size_t>(len, 200);
  for (size_t i = 0; i < tail; ++i) w[len - 1 - i] *= double(i) / tail;
  return w;
}

void Reverse(Wave& w) { std::reverse(w.begin(), w.end()); }

}  // namespace tunes
