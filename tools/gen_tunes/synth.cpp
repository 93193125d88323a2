/*
 * Renders instrument sounds as vectors of doubles and converts them to 8-bit samples as the last
 * step. The oscillator and filter functions take frequencies in cycles per sample, so the drum
 * voices divide Hz by their playback rate before calling them. Filters, envelopes and the loop
 * crossfade change a wave in place and must come before MakeSample, which normalises the level.
 * Random numbers come from the caller's Rng, so changing the order of calls changes the noise in
 * later sounds.
 */
#include "tools/gen_tunes/synth.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tunes {

void AddHarmonics(Wave& out, double freq, const std::function<double(int)>& amp,
                  const std::function<double(int)>& phase, double gain) {
  // freq must be above zero, or k * freq never reaches the limit. At 1/16 cycle per sample,
  // harmonics 1 to 7 are added. They are summed onto what out already holds, so calls can be
  // layered.
  for (int k = 1; k * freq < 0.45; ++k) {
    const double a = amp(k) * gain;
    if (a == 0.0) continue;
    // Soften the top octave below the limit, so bright waves do not ring.
    const double edge = k * freq / 0.45;
    // The gain falls from 1 at 0.315 cycles per sample to 0 at 0.45; halfway, at edge 0.85, it is
    // about 0.71.
    const double soft = edge > 0.7 ? std::cos((edge - 0.7) / 0.3 * kPi / 2) : 1.0;
    const double w = 2.0 * kPi * k * freq;
    const double ph = 2.0 * kPi * phase(k);
    for (size_t n = 0; n < out.size(); ++n) out[n] += a * soft * std::sin(w * static_cast<double>(n) + ph);
  }
}

double SawAmp(int k) { return 1.0 / k; }
double SquareAmp(int k) { return (k % 2) ? 1.0 / k : 0.0; }
// Odd harmonics alternate in sign: 1, -1/9, 1/25 for k = 1, 3, 5.
double TriangleAmp(int k) { return (k % 2) ? ((k / 2) % 2 ? -1.0 : 1.0) / (double(k) * k) : 0.0; }
// At width 0.5 the even harmonics vanish up to rounding, as in SquareAmp, but the signs alternate:
// k = 3 gives -1/3.
std::function<double(int)> PulseAmp(double width) {
  return [width](int k) { return std::sin(kPi * k * width) / k; };
}

Wave Noise(size_t len, Rng& rng) {
  Wave w(len);
  for (double& v : w) v = rng.Uniform();
  return w;
}

void Filter(Wave& w, int mode, const std::function<double(size_t)>& cutoff, double resonance) {
  double low = 0, band = 0;
  // The damping q stays at 0.03 or more, so the filter cannot ring for ever at full resonance.
  const double q = 1.0 - std::clamp(resonance, 0.0, 0.97);
  for (size_t n = 0; n < w.size(); ++n) {
    // Cutoffs are held to 0.0005..0.24 cycles per sample, so a higher request has no further
    // effect. Each of the two passes below takes half of this step.
    const double f = 2.0 * std::sin(kPi * std::clamp(cutoff(n), 0.0005, 0.24));
    // Two passes per sample keep the filter stable up to high cutoffs.
    double high = 0;
    for (int pass = 0; pass < 2; ++pass) {
      low += f * 0.5 * band;
      high = w[n] - low - q * band;
      band += f * 0.5 * high;
    }
    w[n] = mode == 0 ? low : mode == 1 ? band : high;
  }
}

void OnePoleLowPass(Wave& w, double cutoff) {
  const double a = 1.0 - std::exp(-2.0 * kPi * cutoff);
  double y = 0;
  for (double& v : w) v = y += a * (v - y);
}

void OnePoleHighPass(Wave& w, double cutoff) {
  const double a = 1.0 - std::exp(-2.0 * kPi * cutoff);
  double y = 0;
  for (double& v : w) {
    y += a * (v - y);
    // The high-pass is the input minus its low-passed copy, so y has to be updated first.
    v -= y;
  }
}

void Shape(Wave& w, const std::function<double(size_t)>& env) {
  for (size_t n = 0; n < w.size(); ++n) w[n] *= env(n);
}

double AttackDecay(size_t n, double attack, double tau) {
  const double x = static_cast<double>(n);
  // Both branches meet at 1 when x equals attack. With attack 0 this one is never taken, which
  // avoids a division by zero.
  if (x < attack) return x / attack;
  return std::exp(-(x - attack) / tau);
}

void CrossfadeLoop(Wave& w, size_t loopStart, size_t loopLength, size_t fade) {
  // These limits keep the source before loopStart inside the wave and apart from the part being
  // overwritten.
  if (fade > loopStart || fade > loopLength || loopStart + loopLength > w.size())
    throw std::runtime_error("crossfade does not fit");
  const size_t end = loopStart + loopLength;
  for (size_t i = 0; i < fade; ++i) {
    const double t = (i + 0.5) / fade;
    // The squares of the weights add up to 1, which keeps the loudness of noise even through the
    // fade; linear weights would dip in the middle.
    const double a = std::sqrt(1.0 - t), b = std::sqrt(t);
    w[end - fade + i] = w[end - fade + i] * a + w[loopStart - fade + i] * b;
  }
}

Sample MakeSample(const std::string& name, const Wave& w, size_t loopStart, size_t loopLength,
                  uint8_t volume, double peak) {
  if (loopStart % 2 || loopLength % 2 || loopStart + loopLength > w.size())
    throw std::runtime_error("bad loop for " + name);
  // The small floor avoids a division by zero for a silent wave.
  double top = 1e-9;
  for (double v : w) top = std::max(top, std::fabs(v));
  const double scale = 127.0 * peak / top;
  Sample s;
  s.name = name;
  s.volume = volume;
  s.data.assign(2, 0);
  // A one-shot sample plays its loop (the first word) once it ends, so it
  // must end where that word is: at zero.
  const size_t len = loopLength ? loopStart + loopLength : w.size();
  // Samples after the loop end are dropped, though they still counted towards the peak.
  for (size_t n = 0; n < len; ++n)
    s.data.push_back(static_cast<int8_t>(std::clamp(std::lround(w[n] * scale), -127L, 127L)));
  if (s.data.size() % 2) s.data.push_back(0);
  if (loopLength) {
    // The zero word in front moves everything by two: a loop at 512 is stored as 514.
    s.loopStart = static_cast<uint32_t>(loopStart + 2);
    s.loopLength = static_cast<uint32_t>(loopLength);
  }
  return s;
}

Wave Kick(double rate, double seconds, double startHz, double endHz, double sweep, double decay,
          double click, Rng& rng) {
  const size_t len = static_cast<size_t>(rate * seconds);
  Wave w(len);
  double phase = 0;
  for (size_t n = 0; n < len; ++n) {
    const double t = n / rate;
    const double f = endHz + (startHz - endHz) * std::exp(-t / sweep);
    // The phase is summed step by step because the pitch keeps falling. With 170 Hz to 46 Hz and
    // sweep 0.028, it is near 92 Hz after 28 ms.
    phase += f / rate;
    const double body = std::sin(2.0 * kPi * phase);
    // A little soft saturation thickens the body.
    const double sat = std::tanh(1.8 * body) / std::tanh(1.8);
    const double env = std::min(1.0, n / (rate * 0.0015)) * std::exp(-t / decay);
    // The click skips the 1.5 ms ramp in env, so it sounds at once.
    const double tick = click * rng.Uniform() * std::exp(-t / 0.004);
    w[n] = sat * env + tick;
  }
  // Fade the last few milliseconds to silence.
  const size_t tail = static_cast<size_t>(rate * 0.02);
  // The last sample is multiplied by exactly 0, so a one-shot ends at the level of its leading
  // zero word.
  for (size_t i = 0; i < tail && i < len; ++i) w[len - 1 - i] *= double(i) / tail;
  return w;
}

Wave Snare(double rate, double seconds, double toneHz, double noiseDecay, double toneMix,
           double brightness, Rng& rng) {
  const size_t len = static_cast<size_t>(rate * seconds);
  Wave noise = Noise(len, rng);
  // At 16,574 Hz, brightness 0.8 asks for 0.43 cycles per sample, and Filter holds it at 0.24,
  // about 3,980 Hz.
  Filter(noise, 0, [&](size_t) { return brightness * 9000.0 / rate; }, 0.1);
  OnePoleHighPass(noise, 400.0 / rate);
  Wave w(len);
  for (size_t n = 0; n < len; ++n) {
    const double t = n / rate;
    const double f = toneHz * (1.0 + 0.5 * std::exp(-t / 0.01));
    const double tone = std::sin(2.0 * kPi * f * t) + 0.5 * std::sin(2.0 * kPi * f * 1.62 * t);
    const double att = std::min(1.0, n / (rate * 0.001));
    w[n] = att * (toneMix * tone * std::exp(-t / 0.05) + noise[n] * 2.2 * std::exp(-t / noiseDecay));
  }
  const size_t tail = static_cast<size_t>(rate * 0.02);
  for (size_t i = 0; i < tail && i < len; ++i) w[len - 1 - i] *= double(i) / tail;
  return w;
}

namespace {

// Six detuned square oscillators, the usual metallic core of a cymbal.
Wave Metal(double rate, size_t len) {
  static const double kRatios[6] = {2.0, 3.0, 4.16, 5.43, 6.79, 8.21};
  Wave w(len, 0.0);
  for (double r : kRatios) {
    // The ratios give square waves from 320 Hz to about 1,314 Hz at any playback rate.
    const double f = 40.0 * r * 4.0 / rate;
    for (size_t n = 0; n < len; ++n) w[n] += std::fmod(n * f, 1.0) < 0.5 ? 0.3 : -0.3;
  }
  return w;
}

}  // namespace

Wave HiHat(double rate, double seconds, double decay, Rng& rng) {
  const size_t len = static_cast<size_t>(rate * seconds);
  Wave w = Metal(rate, len);
  Wave noise = Noise(len, rng);
  for (size_t n = 0; n < len; ++n) w[n] = 0.6 * w[n] + 0.7 * noise[n];
  // Filter's limit of 0.24 means the full 7,000 Hz needs a rate of at least about 29,170 Hz.
  Filter(w, 2, [&](size_t) { return 7000.0 / rate; }, 0.3);
  OnePoleHighPass(w, 5000.0 / rate);
  for (size_t n = 0; n < len; ++n) {
    const double t = n / rate;
    w[n] *= std::min(1.0, n / (rate * 0.0008)) * std::exp(-t / decay);
  }
  const size_t tail = static_cast<size_t>(rate * 0.01);
  for (size_t i = 0; i < tail && i < len; ++i) w[len - 1 - i] *= double(i) / tail;
  return w;
}

Wave Cymbal(double rate, double seconds, double decay, Rng& rng) {
  const size_t len = static_cast<size_t>(rate * seconds);
  Wave w = Metal(rate, len);
  Wave noise = Noise(len, rng);
  for (size_t n = 0; n < len; ++n) w[n] = 0.4 * w[n] + noise[n];
  // The cutoff glides from 5,000 Hz down towards 3,000 Hz, so the sound darkens after the strike.
  Filter(w, 2, [&](size_t n) { return (3000.0 + 2000.0 * std::exp(-double(n) / rate / 0.3)) / rate; }, 0.2);
  for (size_t n = 0; n < len; ++n) {
    const double t = n / rate;
    // The 0.08 s part gives the strike and the slower one the ring; their weights add up to 1 at
    // the start.
    w[n] *= std::min(1.0, n / (rate * 0.002)) * (0.7 * std::exp(-t / decay) + 0.3 * std::exp(-t / 0.08));
  }
  // With decay 0.35 the level after 0.96 s is still about 0.045, so the fade is what brings it to
  // zero.
  const size_t tail = static_cast<size_t>(rate * 0.05);
  for (size_t i = 0; i < tail && i < len; ++i) w[len - 1 - i] *= double(i) / tail;
  return w;
}

}  // namespace tunes
