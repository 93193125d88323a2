/*
 * Synthesises tonal waves by adding sines, either periodic for looping or decaying for one-shot
 * use. ChordPad builds detuned voices, has Sustained render them and passes the wave to MakeSample
 * with its loop position. Random phases come from the caller's Rng, so adding or reordering voices
 * or partials changes the phases drawn afterwards.
 */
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
    // Harmonics from 256 up reuse the phases from the start of the table.
    AddHarmonics(part, freq, v.amp, [&](int k) { return phases[k % 256]; }, v.gain);
    for (size_t n = 0; n < w.size(); ++n) w[n] += part[n];
  }
  // Only the intro is shaped, so onset should be close to 1 at its end; otherwise the level jumps
  // where the loop begins.
  for (size_t n = 0; n < intro; ++n) w[n] *= onset(n);
  return w;
}

Wave Struck(size_t len, double freq, const std::vector<Partial>& partials, double attack, Rng& rng) {
  Wave w(len, 0.0);
  for (const Partial& p : partials) {
    const double f = freq * p.ratio;
    // Partials close to or above half the sample rate would alias. Skipping happens before the
    // phase is drawn, so it uses no random number.
    if (f >= 0.45) continue;
    const double phase = rng.Phase();
    for (size_t n = 0; n < len; ++n)
      w[n] += p.gain * std::exp(-double(n) / p.tau) * std::sin(2.0 * kPi * (f * n + phase));
  }
  // The minimum of 1 avoids dividing by zero. The first sample is always scaled to 0, which
  // prevents a click.
  const double a = std::max(1.0, attack);
  for (size_t n = 0; n < len && n < a; ++n) w[n] *= n / a;
  // Fades the last 200 samples, or the whole wave if shorter, down to exactly 0.
  const size_t tail = std::min<size_t>(len, 200);
  for (size_t i = 0; i < tail; ++i) w[len - 1 - i] *= double(i) / tail;
  return w;
}

Wave Swept(size_t len, double freq, const std::function<double(int, size_t)>& amp, Rng& rng) {
  Wave w(len, 0.0);
  // Needs a positive freq to end; 0.1 gives harmonics 1 to 4.
  for (int k = 1; k * freq < 0.45; ++k) {
    const double phase = rng.Phase();
    const double step = 2.0 * kPi * k * freq;
    for (size_t n = 0; n < len; ++n) {
      const double a = amp(k, n);
      if (a != 0.0) w[n] += a * std::sin(step * static_cast<double>(n) + 2.0 * kPi * phase);
    }
  }
  return w;
}

// Without resonance the gain at the cutoff is about 0.71, and at twice the cutoff about 0.24. fc
// must not be zero.
double LowPassGain(double f, double fc, double resonance) {
  const double x = f / fc;
  const double bump = resonance * std::exp(-(x - 1.0) * (x - 1.0) / 0.08);
  return 1.0 / std::sqrt(1.0 + x * x * x * x) + bump;
}

Sample ChordPad(const char* name, bool minor, double brightness, uint8_t volume, Rng& rng) {
  const int base = 160;  // root cycles per loop
  // Over 160 root cycles, 192 is the ratio 6:5 and 200 is 5:4.
  const int third = minor ? 192 : 200;
  // A sawtooth's 1/k spectrum, halved again at k = brightness and falling faster beyond it.
  auto soft = [brightness](int k) { return 1.0 / k / (1.0 + (k / brightness) * (k / brightness)); };
  std::vector<Voice> voices;
  for (int tone : {base / 2, base, third, base * 3 / 2, base * 2}) {
    const double g = tone == base / 2 ? 0.5 : tone == base * 2 ? 0.45 : 0.8;
    // One cycle more or less per loop is the smallest detuning that still closes the loop, and
    // each side voice beats against the centre once per loop.
    voices.push_back({tone - 1, soft, g * 0.7});
    voices.push_back({tone, soft, g});
    voices.push_back({tone + 1, soft, g * 0.7});
  }
  const size_t intro = 1024, loop = 10240;
  Wave w = Sustained(voices, intro, loop, [&](size_t n) {
    const double x = double(n) / intro;
    return x * x;
  }, rng);
  return MakeSample(name, w, intro, loop, volume);
}

void Reverse(Wave& w) { std::reverse(w.begin(), w.end()); }

}  // namespace tunes
