// Tune 1, "Neon Paprika": upbeat chip-funk in A minor at 135 BPM (speed 6).
// Intro, two verses with a pre-chorus, three choruses, a break with a drum
// fill, a calm bridge and an arpeggio solo; the outro returns to the intro
// texture and jumps back to song position 1, so the loop is seamless.
// Channels: 0 drums, 1 bass, 2 chords (arpeggio stabs or pads), 3 lead.
#include <cmath>
#include <string>

#include "tools/gen_tunes/harmony.h"
#include "tools/gen_tunes/instruments.h"
#include "tools/gen_tunes/tunes.h"

namespace tunes {

namespace {

struct Kit {
  Instrument kick, snare, clap, hat, open, crash, tom, zap;
  Instrument bass, pwm, saw, arp, padMinor, padMajor, choir, bell;
};

Kit MakeInstruments(Song& song, Rng& rng) {
  Kit k;
  const double r12 = RateOfIndex(12), r24 = RateOfIndex(24), r35 = RateOfIndex(35);
  k.kick = song.AddInstrument(MakeSample("kick", Kick(r12, 0.34, 190, 50, 0.022, 0.11, 0.35, rng), 0, 0, 64), 48, 12);
  k.snare = song.AddInstrument(
      MakeSample("snare", Snare(r24, 0.3, 200, 0.06, 0.7, 0.9, rng), 0, 0, 64), 48, 24);
  {
    // Clap: three quick noise bursts and a short tail, band-passed.
    const size_t len = static_cast<size_t>(r24 * 0.25);
    Wave w = Noise(len, rng);
    Filter(w, 1, [&](size_t) { return 1300.0 / r24; }, 0.5);
    Shape(w, [&](size_t n) {
      const double t = n / r24;
      double e = std::exp(-t / 0.05);
      for (double at : {0.0, 0.011, 0.022}) {
        if (t >= at && t < at + 0.011) e = std::max(e, std::exp(-(t - at) / 0.004));
      }
      return e;
    });
    k.clap = song.AddInstrument(MakeSample("clap", w, 0, 0, 64), 48, 24);
  }
  k.hat = song.AddInstrument(MakeSample("closed hat", HiHat(r35, 0.07, 0.018, rng), 0, 0, 64), 48, 35);
  k.open = song.AddInstrument(MakeSample("open hat", HiHat(r24, 0.36, 0.12, rng), 0, 0, 64), 48, 24);
  {
    // Crash with a kick under it, for the downbeats of new sections.
    Wave c = Cymbal(r24, 1.3, 0.45, rng);
    Wave kk = Kick(r24, 0.34, 190, 50, 0.022, 0.11, 0.2, rng);
    for (size_t n = 0; n < kk.size(); ++n) c[n] = 0.8 * c[n] + 0.9 * kk[n];
    k.crash = song.AddInstrument(MakeSample("kick+crash", c, 0, 0, 64), 48, 24);
  }
  k.tom = song.AddInstrument(MakeSample("tom", Kick(r12, 0.35, 260, 120, 0.04, 0.12, 0.15, rng), 0, 0, 64), 48, 12);
  {
    // Zap: a falling sine with a little noise.
    const size_t len = static_cast<size_t>(r24 * 0.25);
    Wave w(len);
    double ph = 0;
    for (size_t n = 0; n < len; ++n) {
      const double t = n / r24;
      ph += (90.0 + 2200.0 * std::exp(-t / 0.04)) / r24;
      w[n] = (std::sin(2 * kPi * ph) + 0.1 * rng.Uniform()) * std::exp(-t / 0.08);
    }
    k.zap = song.AddInstrument(MakeSample("zap", w, 0, 0, 56), 48, 24);
  }
  {
    // Funk bass: a saw through a resonant low-pass that closes after the
    // attack; the loop holds the settled tone. 128 samples a cycle (C2).
    const double f = 1.0 / 128;
    const size_t intro = 3072, loop = 1024;
    Wave w = Swept(intro + loop, f, [&](int h, size_t n) {
      const double m = static_cast<double>(std::min(n, intro));
      const double fc = (0.022 + 0.09 * std::exp(-m / 500.0));
      const double env = 0.55 + 0.45 * std::exp(-m / 700.0);
      return env * LowPassGain(h * f, fc, 0.8) / h;
    }, rng);
    Shape(w, [](size_t n) { return std::min(1.0, n / 24.0); });
    k.bass = song.AddInstrument(MakeSample("funk bass", w, intro, loop, 64), 36, 12);
  }
  {
    // PWM lead: two saws of opposite sign one cycle apart over the loop make
    // a pulse whose width sweeps once a loop. 32 samples a cycle (C4).
    std::vector<Voice> v = {{256, SawAmp, 1.0}, {257, SawAmp, -1.0}, {128, SawAmp, 0.15}};
    Wave w = Sustained(v, 256, 8192, [](size_t n) { return std::sin(n / 256.0 * kPi / 2); }, rng);
    k.pwm = song.AddInstrument(MakeSample("pwm lead", w, 256, 8192, 48), 60, 12);
  }
  {
    // Chorus lead: five detuned saws and a soft octave.
    std::vector<Voice> v;
    for (int d = -2; d <= 2; ++d) v.push_back({256 + d, SawAmp, d == 0 ? 1.0 : 0.6});
    v.push_back({512, SawAmp, 0.2});
    Wave w = Sustained(v, 256, 8192, [](size_t n) { return std::sin(n / 256.0 * kPi / 2); }, rng);
    OnePoleLowPass(w, 0.16);
    k.saw = song.AddInstrument(MakeSample("saw lead", w, 256, 8192, 44), 60, 12);
  }
  {
    // Arpeggio chip: a bright 25% pulse.
    std::vector<Voice> v = {{64, PulseAmp(0.25), 1.0}};
    Wave w = Sustained(v, 256, 2048, [](size_t n) { return std::min(1.0, n / 16.0); }, rng);
    k.arp = song.AddInstrument(MakeSample("arp chip", w, 256, 2048, 30), 60, 12);
  }
  k.padMinor = song.AddInstrument(ChordPad("pad minor", true, 7.0, 34, rng), 48, 12);
  k.padMajor = song.AddInstrument(ChordPad("pad major", false, 7.0, 34, rng), 48, 12);
  {
    // Choir: harmonics weighted by the formants of an open "ah", three
    // voices a cycle apart. 32 samples a cycle (C4).
    auto ah = [](int h) {
      const double f = h * RateOfIndex(12) / 32.0;
      auto g = [f](double c, double bw) { return std::exp(-(f - c) * (f - c) / (2 * bw * bw)); };
      return (g(730, 110) + 0.5 * g(1090, 120) + 0.3 * g(2440, 160) + 0.3 / h) / std::sqrt(double(h));
    };
    std::vector<Voice> v = {{255, ah, 0.8}, {256, ah, 1.0}, {257, ah, 0.8}};
    Wave w = Sustained(v, 1024, 8192, [](size_t n) { return std::sin(n / 1024.0 * kPi / 2); }, rng);
    k.choir = song.AddInstrument(MakeSample("choir", w, 1024, 8192, 48), 60, 12);
  }
  {
    Wave w = Struck(6632, 1.0 / 16, {{1.0, 1.0, 1800}, {2.0, 0.5, 900}, {3.0, 0.3, 500}, {5.1, 0.15, 250}}, 16, rng);
    k.bell = song.AddInstrument(MakeSample("bell", w, 0, 0, 40), 72, 12);
  }
  song.AddTextSlot("");
  song.AddTextSlot("neon paprika");
  song.AddTextSlot("by kvarcfej of wbx");
  song.AddTextSlot("for wobrix zine #42");
  return k;
}

}  // namespace

Module TuneOne() {
  Rng rng(0x42F00Du);
  Song song("neon paprika");
  const Kit k = MakeInstruments(song, rng);
  const int D = 48;  // note of the drum samples
  const std::vector<Song::Hit> drums = {
      {'k', k.kick, D, 64},  {'s', k.snare, D, 52}, {'g', k.snare, D, 22}, {'c', k.clap, D, 50},
      {'h', k.hat, D, 34},   {'H', k.hat, D, 48},   {'o', k.open, D, 34},  {'X', k.crash, D, 60},
      {'t', k.tom, 55, 48},  {'T', k.tom, D, 52},   {'z', k.zap, D, 40}};

  const auto verse = ParseChords("Am F C G Am F Dm E");
  const auto pre = ParseChords("Dm Em F E");
  const auto chorus = ParseChords("F G Em Am F G E Am");
  const auto bridge = ParseChords("F Em Dm E F Em Dm E");

  // Bars of 16 rows; every section part below fills `bars` bars from `row`.
  auto bass = [&](int row, const std::vector<Chord>& chords, size_t from, int bars, const char* lane,
                  const char* lastLane = nullptr) {
    for (int b = 0; b < bars; ++b) {
      const char* l = (lastLane && b == bars - 1) ? lastLane : lane;
      BassBar(song, row + 16 * b, 1, k.bass, chords[from + b], 33, l, 46, 24, 9);
    }
  };
  auto arps = [&](int row, const std::vector<Chord>& chords, size_t from, int bars, const char* lane) {
    for (int b = 0; b < bars; ++b) ArpBar(song, row + 16 * b, 2, k.arp, chords[from + b], 57, lane);
  };
  const PadsAndDrums band{song, k.padMajor, k.padMinor, drums};

  const char* funk = "R..R..O.R.xRO.7.";
  const char* funk2 = "R.xR..O.R.xRO.5O";
  const char* drive = "R.O.R.O.R.O.R.O.";
  const char* stabs = "-.X-..X-..X-X-..";
  const char* beatA = "k.h.s.hkh.k.s.ho";
  const char* beatB = "k.hks.h.k.k.s.hh";
  const char* beatC = "k.h.c.hkh.khc.ho";
  const char* fillA = "k.h.s.hks.ssttTT";

  const char* verseMelody =
      "r:4 E5:2 A5 G5 E5 D5 E5  C5:6 A4:2 C5:4 D5  E5:4 G5:2 E5 D5 C5 D5:4  B4:8 r:4 G4:2 B4 "
      "C5:2 B4 A4:4 E5 A5  G5:2 F5 E5 F5 A5:4 F5  D5:6 F5:2 A5:4 G5:2 F5  E5:8 G#5:4 B5";
  const char* verseMelody2 =
      "r:4 E5:2 A5 B5 A5 G5 E5  F5:6 E5:2 C5:4 A4  G4:4 C5:2 E5 G5 E5 D5:4  D5:6 B4:2 G4:4 B4 "
      "C5:2 E5 A5:4 G5:2 E5 A5:4  F5:2 A5 C5 F5 A5:4 G5  F5:6 E5:2 D5:4 F5  E5:4 B4 G#5:8";
  const char* preMelody =
      "A4:2 D5 F5:4 E5:2 D5 A4:4  B4:2 E5 G5:4 F#5:2 E5 B4:4  C5:2 F5 A5:4 G5:2 F5 C5:4  "
      "B4:2 E5 G#5:4 B5 G#5:2 E5";
  const char* chorusMelody =
      "C5:2 F5 A5:6 G5:2 F5 E5  D5:4 G5:8 D5:2 E5  E5:2 G5 B5:6 A5:2 G5 E5  A5:12 G5:2 E5 "
      "F5:2 E5 F5 A5:6 G5:2 F5  G5:2 F5 G5 B5:6 A5:2 G5  G#5:6 B5:2 A5:4 G#5  A5:1 _:15!446";
  const char* chorusEnd = "F5:2 E5 F5 A5:6 G5:2 F5  G5:2 A5 B5 G5:6 A5:2 B5  B5:6 G#5:2 E5:4 G#5  A5:1 _:15!446";
  const char* choirLine = "C5:16 B4 A4 G#4 A4 G4 F4 E4:8 G#4";

  // Solo: the arpeggio lead runs over the chord tones in sixteenths.
  auto solo = [&](int row, const std::vector<Chord>& chords) {
    static const int kShapes[4][16] = {{0, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3, 5, 4, 3, 2},
                                       {3, 2, 1, 0, 1, 2, 3, 4, 5, 4, 3, 2, 3, 4, 5, 4},
                                       {0, 2, 1, 3, 2, 4, 3, 5, 4, 3, 2, 1, 2, 1, 0, 1},
                                       {5, 4, 3, 4, 3, 2, 3, 2, 1, 2, 1, 0, 1, 2, 3, 3}};
    for (size_t b = 0; b < chords.size(); ++b) {
      const Chord& c = chords[b];
      const int root = RootFrom(c, 57);
      const int tones[6] = {root, root + (c.minor ? 3 : 4), root + 7, root + 12, root + (c.minor ? 15 : 16),
                            root + 19};
      for (int r = 0; r < 16; ++r) {
        int n = tones[kShapes[b % 4][r]];
        if (n > 83) n -= 12;
        song.Note(row + 16 * static_cast<int>(b) + r, 3, k.pwm, n, (r % 4 == 0) ? 48 : 34);
      }
    }
  };

  // Intro 1: arpeggio chords over hats.
  int r = song.AddSection();
  song.Fx(r, 1, kSetSpeed, 135);  // tempo; the speed stays at 6
  arps(r, verse, 0, 4, "X===============");
  band.Beat(r, 4, "h.h.h.h.h.h.h.hH", "h.h.h.h.hHhHzzzz");
  song.Note(r, 3, k.choir, NoteNumber("E4"), 30);
  song.Note(r + 32, 3, k.choir, NoteNumber("E4"), 30);
  const int loopPosition = 1;
  // Intro 2: drums and bass come in.
  r = song.AddSection();
  arps(r, verse, 0, 4, "X===============");
  bass(r, verse, 0, 4, funk);
  band.Beat(r, 4, beatA, fillA);
  song.Note(r, 3, k.choir, NoteNumber("E4"), 30);
  song.Note(r + 32, 3, k.choir, NoteNumber("E4"), 30);
  song.Line(r + 56, 3, k.pwm, "E4:2@40 A4 B4 C5");

  // Verse 1.
  for (int half = 0; half < 2; ++half) {
    r = song.AddSection();
    bass(r, verse, 4 * half, 4, funk);
    arps(r, verse, 4 * half, 4, stabs);
    band.Beat(r, 4, beatA, half ? fillA : nullptr);
    if (half == 0) song.Drums(r, 0, drums, "X");
  }
  song.Line(r - 64, 3, k.pwm, verseMelody, 0, 44, 0x24);
  // Pre-chorus.
  auto preChorus = [&]() {
    r = song.AddSection();
    bass(r, pre, 0, 4, drive);
    arps(r, pre, 0, 4, "X=-.X=-.X=-.X=-.");
    band.Beat(r, 4, beatB, "s.s.s.s.ssssXsXs");
    song.Crescendo(r + 48, 0, 16, 24, 3);
    song.Line(r, 3, k.pwm, preMelody, 0, 46, 0x24);
  };
  // Chorus: pads, the saw lead, driving bass.
  auto chorusPart = [&](const char* melody, const char* end, bool openHats) {
    for (int half = 0; half < 2; ++half) {
      r = song.AddSection();
      bass(r, chorus, 4 * half, 4, half ? funk2 : drive);
      band.Pads(r, chorus, 4 * half, 4, 8);
      band.Beat(r, 4, openHats ? beatC : beatA, half ? fillA : nullptr);
      if (half == 0) song.Drums(r, 0, drums, "X");
    }
    song.Line(r - 64, 3, k.saw, melody, 0, 48, 0x34);
    if (end) {
      song.Clear(r, 3, kRows);
      song.Line(r, 3, k.saw, end, 0, 48, 0x34);
    }
  };
  preChorus();
  chorusPart(chorusMelody, nullptr, false);

  // Break: drums, bass and zaps, then a two-bar fill in a 32-row pattern.
  r = song.AddSection();
  bass(r, verse, 0, 4, funk2);
  band.Beat(r, 4, beatB);
  song.Drums(r, 0, drums, "X");
  song.Fx(r, 2, kSetVolume, 0);  // the chorus pad and lead stop here
  song.Fx(r, 3, kSetVolume, 0);
  for (int b = 0; b < 4; ++b) song.Drums(r + 16 * b + 10, 3, drums, "z...z.");
  r = song.AddSection(32);
  bass(r, verse, 6, 2, "R.R.O.R.R.R.O.RO", "R.R.O.O.5.5.7.O.");
  song.Drums(r, 0, drums, "k.s.k.s.kks.s.ss" "s.s.ssssttttTTTT");
  arps(r, verse, 6, 2, "X=====-.X=====-.");

  // Verse 2, with the varied melody and clap beat.
  for (int half = 0; half < 2; ++half) {
    r = song.AddSection();
    bass(r, verse, 4 * half, 4, half ? funk2 : funk);
    arps(r, verse, 4 * half, 4, half ? "X-.X-.X-..X-X-.." : stabs);
    band.Beat(r, 4, beatC, half ? fillA : nullptr);
    if (half == 0) song.Drums(r, 0, drums, "X");
  }
  song.Line(r - 64, 3, k.pwm, verseMelody2, 0, 44, 0x24);
  preChorus();
  chorusPart(chorusMelody, chorusEnd, true);

  // Bridge: half time, pads and choir.
  for (int half = 0; half < 2; ++half) {
    r = song.AddSection();
    bass(r, bridge, 4 * half, 4, "R.......5...O...");
    band.Pads(r, bridge, 4 * half, 4);
    band.Beat(r, 4, "k..h..h.s..h..h.", half ? "k..h..h.s.s.ssss" : nullptr);
    if (half == 0) song.Drums(r, 0, drums, "X");
  }
  song.Line(r - 64, 3, k.choir, choirLine, 0, 50, 0x22);
  // Solo over the verse chords.
  for (int half = 0; half < 2; ++half) {
    r = song.AddSection();
    bass(r, verse, 4 * half, 4, funk);
    arps(r, verse, 4 * half, 4, "X=-.....X=-.X=-.");
    band.Beat(r, 4, beatA, half ? fillA : nullptr);
    if (half == 0) song.Drums(r, 0, drums, "X");
    solo(r, std::vector<Chord>(verse.begin() + 4 * half, verse.begin() + 4 * half + 4));
  }
  preChorus();
  chorusPart(chorusMelody, chorusEnd, true);

  // Outro: back to the intro texture, then the jump to intro 2.
  r = song.AddSection();
  arps(r, verse, 0, 4, "X===============");
  band.Beat(r, 4, "h.h.h.h.h.h.h.hH", "h.h.h.h.hHhHzzzz");
  song.Drums(r, 0, drums, "X");
  song.Fx(r, 1, kSetVolume, 0);  // the chorus bass stops here
  song.Note(r, 3, k.bell, NoteNumber("A5"), 30);
  song.Line(r + 16, 3, k.bell, "E5:4@24 C5 A4 C5 E5:16");
  return song.Build(loopPosition);
}

}  // namespace tunes
