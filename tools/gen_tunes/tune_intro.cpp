// The intro tune, played under the intro picture: D minor, speed 6 at 125 BPM.
// Position 0 lets a pad swell under a bell motif and wind; position 1 brings
// in drums, bass and a lead arpeggio that climbs to a reversed cymbal, so
// that the climax falls on the first row of position 2 (15.36 s), where the
// intro picture fades out. Positions 2 and 3 carry the theme and let it die away.
#include <cmath>

#include "tools/gen_tunes/instruments.h"
#include "tools/gen_tunes/song.h"
#include "tools/gen_tunes/tunes.h"

namespace tunes {

Module IntroTune() {
  Rng rng(0x1D1742u);
  Song song("zelkbrig intro");

  const Instrument padMinor{song.AddInstrument(ChordPad("pad minor", true, 5.0, 64, rng), 48, 12)};
  const Instrument padMajor{song.AddInstrument(ChordPad("pad major", false, 5.0, 64, rng), 48, 12)};

  // Lead: a pulse and a saw one cycle apart over the 8,192-sample loop, so
  // the two beat gently; 32 samples a cycle (C4 at period 428).
  Instrument lead;
  {
    std::vector<Voice> v = {{256, PulseAmp(0.3), 1.0}, {257, SawAmp, 0.45}, {512, SawAmp, 0.12}};
    Wave w = Sustained(v, 512, 8192, [](size_t n) { return std::sin(n / 512.0 * kPi / 2); }, rng);
    OnePoleLowPass(w, 0.2);
    lead = song.AddInstrument(MakeSample("rising lead", w, 512, 8192, 64), 60, 12);
  }
  // Bell: harmonic partials with a faint inharmonic shimmer, decaying freely;
  // 16 samples a cycle (C5 at period 428).
  Instrument bell;
  {
    Wave w = Struck(8288, 1.0 / 16,
                    {{1.0, 1.0, 2600}, {2.0, 0.4, 1500}, {3.0, 0.25, 900}, {4.23, 0.18, 500},
                     {0.5, 0.15, 3000}},
                    24, rng);
    bell = song.AddInstrument(MakeSample("glass bell", w, 0, 0, 64), 72, 12);
  }
  // Bass: a rounded saw, 128 samples a cycle (C2 at period 428).
  Instrument bass;
  {
    std::vector<Voice> v = {{8, [](int k) { return 1.0 / k / (1.0 + std::pow(k / 3.0, 3)); }, 1.0}};
    Wave w = Sustained(v, 1024, 1024, [](size_t n) { return std::min(1.0, n / 64.0); }, rng);
    bass = song.AddInstrument(MakeSample("sub bass", w, 1024, 1024, 64), 36, 12);
  }
  // Wind: noise through a resonant band-pass that sweeps up and back.
  Instrument wind;
  {
    // Two seconds at period 640: the band stays below 1.6 kHz anyway.
    const double rate = RateOfIndex(5);
    Wave w = Noise(static_cast<size_t>(rate * 2.0) & ~size_t(1), rng);
    const double len = static_cast<double>(w.size());
    Filter(w, 1, [&](size_t n) {
      const double x = n / len;
      return (250.0 + 1300.0 * std::sin(x * kPi) * std::sin(x * kPi)) / rate;
    }, 0.85);
    Shape(w, [&](size_t n) { return std::pow(std::sin(n / len * kPi), 1.5); });
    wind = song.AddInstrument(MakeSample("wind", w, 0, 0, 64), 48, 5);
  }
  // Drums.
  Instrument kick, snare, hat, swell, crash;
  {
    Wave k = Kick(RateOfIndex(12), 0.4, 170, 46, 0.028, 0.14, 0.25, rng);
    kick = song.AddInstrument(MakeSample("kick", k, 0, 0, 64), 48, 12);
    Wave s = Snare(RateOfIndex(24), 0.3, 190, 0.075, 0.55, 0.8, rng);
    snare = song.AddInstrument(MakeSample("snare", s, 0, 0, 64), 48, 24);
    Wave h = HiHat(RateOfIndex(35), 0.08, 0.025, rng);
    hat = song.AddInstrument(MakeSample("hat", h, 0, 0, 64), 48, 35);
    // The swell lasts exactly eight rows (0.96 s) at period 320.
    Wave r = Cymbal(RateOfIndex(17), 0.96, 0.35, rng);
    Shape(r, [&](size_t n) { return 1.0 - std::exp(-(double(r.size()) - n) / 800.0); });
    Reverse(r);
    swell = song.AddInstrument(MakeSample("reverse cymbal", r, 0, 0, 64), 48, 17);
    Wave c = Cymbal(RateOfIndex(17), 0.8, 0.3, rng);
    crash = song.AddInstrument(MakeSample("crash", c, 0, 0, 64), 48, 17);
  }
  song.AddTextSlot("");
  song.AddTextSlot("wobrix zine #42");
  song.AddTextSlot("intro by fenyo/wbx");

  const int C = 48;  // note of the drum samples
  const int p0 = song.AddSection(), p1 = song.AddSection(), p2 = song.AddSection(),
            p3 = song.AddSection();

  // Chords, one bar (16 rows) each.
  struct Chord {
    bool minor;
    const char* root;
  };
  auto pad = [&](int row, const Chord& c, int volume) {
    song.Note(row, 0, c.minor ? padMinor : padMajor, NoteNumber(c.root), volume);
  };
  const Chord dm{true, "D3"}, bb{false, "Bb2"}, f{false, "F3"}, c3{false, "C3"}, gm{true, "G2"},
      a{false, "A2"};

  // Position 0: the pad swells in, a bell answers, wind blows, a heartbeat.
  pad(p0, dm, 8);
  for (int r = 1; r <= 8; ++r) song.Fx(p0 + r, 0, kVolumeSlide, 0x10);
  pad(p0 + 16, bb, 48);
  pad(p0 + 32, f, 48);
  pad(p0 + 48, c3, 48);
  song.Line(p0, 1, bell,
            "A5:6@40 F5:6@34 E5:2@30 E5:2@12 F5:6@40 D5:6@34 Bb4:2@30 Bb4:2@12 "
            "C6:6@40 A5:6@34 F5:2@30 F5:2@12 G5:4@40 E5:4@34 C5:4@30 E5:4@24");
  song.Note(p0, 2, wind, C, 36);
  song.Note(p0 + 32, 2, wind, C, 44);
  song.Drums(p0 + 32, 3, {{'K', kick, C, 28}, {'k', kick, C, 16}},
             "K.k.............K.k.........k.k.");

  // Position 1: drums, bass and the climbing lead.
  pad(p1, dm, 48);
  pad(p1 + 16, bb, 48);
  pad(p1 + 32, gm, 48);
  pad(p1 + 48, a, 52);
  song.Line(p1, 1, lead, "D4:2@26 F4 A4 D5 A4 F4 A4 D5 D4@32 F4 Bb4 D5 Bb4 F4 Bb4 D5");
  song.Line(p1 + 32, 1, lead, "G4:2@38 Bb4 D5 G5 D5 Bb4 D5 G5");
  song.Line(p1 + 48, 1, lead, "A4:1@44 C#5 E5 G5 A5 C#5 E5 G5 A5:1@50 _:7!443");
  const char* bassBar = "%1:2 %1 %2 %1 %1 %2 %1 %2";
  auto bassLine = [&](int row, const char* low, const char* high, int bars) {
    std::string text;
    for (const char* p = bassBar; *p; ++p) {
      if (*p == '%') {
        text += (*++p == '1') ? low : high;
      } else {
        text += *p;
      }
    }
    for (int b = 0; b < bars; ++b) song.Line(row + 16 * b, 2, bass, text, 0, 34);
  };
  bassLine(p1, "D2", "D3", 1);
  bassLine(p1 + 16, "Bb1", "Bb2", 1);
  bassLine(p1 + 32, "G1", "G2", 1);
  song.Line(p1 + 48, 2, bass, "A1:2@34 A1 A2 A1");
  song.Note(p1 + 56, 2, swell, C, 56);
  const std::vector<Song::Hit> kit = {{'k', kick, C, 48}, {'s', snare, C, 44}, {'h', hat, C, 28},
                                      {'H', hat, C, 40},  {'g', snare, C, 20}};
  song.Drums(p1, 3, kit, "k...k...k...k..." "k.h.k.h.k.h.k.hH" "k.h.s.h.k.hks.hg");
  song.Drums(p1 + 48, 3, kit, "s.s.s.s.ssssssss");
  song.Crescendo(p1 + 48, 3, 16, 18, 3);

  // Position 2: the theme over the full groove.
  pad(p2, dm, 56);
  pad(p2 + 16, bb, 56);
  pad(p2 + 32, c3, 56);
  pad(p2 + 48, a, 56);
  song.Note(p2, 1, crash, C, 64);
  song.Line(p2 + 8, 1, lead,
            "A4:4@48 C5:4 D5:6 C5:2 Bb4:4 A4:4 G4:6 A4:2 C5:4 E5:4 E5:8 C#5:4 E5:4", 0, -1, 0x33);
  bassLine(p2, "D2", "D3", 1);
  bassLine(p2 + 16, "Bb1", "Bb2", 1);
  bassLine(p2 + 32, "C2", "C3", 1);
  bassLine(p2 + 48, "A1", "A2", 1);
  const char* groove = "k.h.s.h.k.hks.h.";
  song.Drums(p2, 3, kit, groove);
  song.Drums(p2 + 16, 3, kit, groove);
  song.Drums(p2 + 32, 3, kit, groove);
  song.Drums(p2 + 48, 3, kit, "k.h.s.h.k.s.sHss");

  // Position 3: the home chord rings out and fades.
  pad(p3, dm, 56);
  song.Note(p3, 1, lead, NoteNumber("D5"), 50);
  song.Fx(p3 + 4, 1, kVibrato, 0x44);
  song.Note(p3, 2, bass, NoteNumber("D2"), 38);
  song.Note(p3, 3, kick, C, 56);
  song.Note(p3 + 32, 3, bell, NoteNumber("D6"), 24);
  for (int r = 8; r < 64; r += 4) {
    song.Fx(p3 + r, 0, kVolumeSlide, 0x01);
    song.Fx(p3 + r + 2, 2, kVolumeSlide, 0x02);
    if (r != 8 && r != 32) song.Fx(p3 + r, 1, kVolumeSlide, 0x02);
  }
  return song.Build(-1);
}

}  // namespace tunes
