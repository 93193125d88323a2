// Tune 2, "Esti köd": calm and melancholic, E minor at 84 BPM (speed 6).
// Intro of electric piano arpeggios over a pad, two verses and three
// choruses carried by a soft flute and strings, a music-box interlude, a
// bridge, and an outro that ends on the dominant, so the song's restart at
// position 0 (restart byte 7Fh) closes the loop.
// Channels: 0 drums, 1 bass, 2 electric piano or pad, 3 melody.
#include <cmath>
#include <string>

#include "tools/gen_tunes/harmony.h"
#include "tools/gen_tunes/instruments.h"
#include "tools/gen_tunes/tunes.h"

namespace tunes {

namespace {

struct Kit {
  Instrument kick, rim, shaker, piano, padMinor, padMajor, flute, bass, box, strings;
};

Kit MakeInstruments(Song& song, Rng& rng) {
  Kit k;
  const double r12 = RateOfIndex(12), r24 = RateOfIndex(24);
  k.kick = song.AddInstrument(MakeSample("soft kick", Kick(r12, 0.4, 120, 45, 0.03, 0.13, 0.05, rng), 0, 0, 64), 48, 12);
  k.rim = song.AddInstrument(MakeSample("brush", Snare(r24, 0.25, 330, 0.07, 0.25, 0.45, rng), 0, 0, 64), 48, 24);
  k.shaker = song.AddInstrument(MakeSample("shaker", HiHat(r24, 0.09, 0.03, rng), 0, 0, 64), 48, 24);
  {
    // Electric piano: harmonic partials that fade faster the higher they
    // are, with a soft bell partial on the attack. 32 samples a cycle (C4).
    Wave w = Struck(12432, 1.0 / 32,
                    {{1.0, 1.0, 5200}, {2.0, 0.45, 2400}, {3.0, 0.18, 1200}, {4.0, 0.12, 700},
                     {7.0, 0.06, 250}, {1.002, 0.3, 4000}},
                    40, rng);
    k.piano = song.AddInstrument(MakeSample("e-piano", w, 0, 0, 44), 60, 12);
  }
  k.padMinor = song.AddInstrument(ChordPad("warm pad minor", true, 4.0, 30, rng), 48, 12);
  k.padMajor = song.AddInstrument(ChordPad("warm pad major", false, 4.0, 30, rng), 48, 12);
  {
    // Flute: mostly the fundamental, a breath of noise at the onset, two
    // voices a cycle apart over the loop. 32 samples a cycle (C4).
    std::vector<Voice> v = {{128, [](int h) { return h == 1 ? 1.0 : h == 2 ? 0.22 : h == 3 ? 0.1 : 0.0; }, 1.0},
                            {129, [](int h) { return h == 1 ? 0.35 : 0.0; }, 1.0}};
    const size_t intro = 1024, loop = 4096;
    Wave w = Sustained(v, intro, loop, [](size_t n) { return std::sin(n / 1024.0 * kPi / 2); }, rng);
    Wave breath = Noise(intro, rng);
    Filter(breath, 1, [](size_t) { return 0.1; }, 0.5);
    for (size_t n = 0; n < intro; ++n) w[n] += 0.5 * breath[n] * std::exp(-double(n) / 300.0);
    k.flute = song.AddInstrument(MakeSample("flute", w, intro, loop, 48), 60, 12);
  }
  {
    // Round bass: fundamental and a little second harmonic, settling after
    // the attack. 128 samples a cycle (C2).
    const double f = 1.0 / 128;
    const size_t intro = 1024, loop = 1024;
    Wave w = Swept(intro + loop, f, [&](int h, size_t n) {
      const double m = static_cast<double>(std::min(n, intro));
      const double bright = 0.15 + 0.35 * std::exp(-m / 300.0);
      return (h == 1 ? 1.0 : std::pow(bright, h - 1) / h) * (0.7 + 0.3 * std::exp(-m / 400.0));
    }, rng);
    Shape(w, [](size_t n) { return std::min(1.0, n / 40.0); });
    k.bass = song.AddInstrument(MakeSample("round bass", w, intro, loop, 64), 36, 12);
  }
  {
    // Music box: the inharmonic partials of a small bar. 16 samples a cycle (C5).
    Wave w = Struck(8288, 1.0 / 16, {{1.0, 1.0, 2400}, {2.76, 0.35, 900}, {5.4, 0.15, 400}, {8.93, 0.06, 200}},
                    12, rng);
    k.box = song.AddInstrument(MakeSample("music box", w, 0, 0, 36), 72, 12);
  }
  {
    // Strings: three soft saws a cycle apart, slow attack. 32 samples a cycle (C4).
    auto soft = [](int h) { return 1.0 / h / (1.0 + (h / 4.0) * (h / 4.0)); };
    std::vector<Voice> v = {{255, soft, 0.8}, {256, soft, 1.0}, {257, soft, 0.8}};
    const size_t intro = 2048, loop = 8192;
    Wave w = Sustained(v, intro, loop, [](size_t n) { return std::sin(n / 2048.0 * kPi / 2); }, rng);
    k.strings = song.AddInstrument(MakeSample("strings", w, intro, loop, 46), 60, 12);
  }
  song.AddTextSlot("");
  song.AddTextSlot("esti kod");
  song.AddTextSlot("by lampas of wbx");
  song.AddTextSlot("for wobrix zine #42");
  return k;
}

}  // namespace

Module TuneTwo() {
  Rng rng(0x0E571C0Du);
  Song song("esti kod");
  const Kit k = MakeInstruments(song, rng);
  const int D = 48;
  const std::vector<Song::Hit> drums = {{'k', k.kick, D, 56},   {'r', k.rim, D, 40},    {'g', k.rim, D, 18},
                                        {'s', k.shaker, D, 18}, {'S', k.shaker, D, 28}};

  const auto verse = ParseChords("Em C Am B Em C D B");
  const auto chorus = ParseChords("C D Bm Em Am C B B");
  const auto bridge = ParseChords("Am Em C D Am Em C B");

  auto bass = [&](int row, const std::vector<Chord>& chords, size_t from, int bars, const char* lane) {
    for (int b = 0; b < bars; ++b) BassBar(song, row + 16 * b, 1, k.bass, chords[from + b], 28, lane, 38, 24, 4);
  };
  // Electric piano arpeggio in eighths: root, fifth, octave, tenth and back.
  auto piano = [&](int row, int channel, const std::vector<Chord>& chords, size_t from, int bars, int volume) {
    for (int b = 0; b < bars; ++b) {
      const Chord& c = chords[from + b];
      const int root = RootFrom(c, 52);
      const int third = c.minor ? 3 : 4;
      const int steps[8] = {0, 7, 12, 12 + third, 19, 12 + third, 12, 7};
      for (int i = 0; i < 8; ++i)
        song.Note(row + 16 * b + 2 * i, channel, k.piano, root + steps[i], i == 0 ? volume : volume - 8);
    }
  };
  const PadsAndDrums band{song, k.padMajor, k.padMinor, drums};
  const char* calm = "k.s.s.S.r.s.kSs.";
  const char* calm2 = "k.s.s.S.r.s.kSsg";
  const char* fill = "k.s.s.S.r.g.rgrr";
  const char* walk = "R.......5...O...";
  const char* walk2 = "R.......R...5.7.";

  const char* verseMelody =
      "B4:4 E5 G5:6 F#5:2  E5:8 r:4 D5:2 E5  C5:6 B4:2 A4:4 C5  B4:12 r:4 "
      "B4:4 E5 G5 B5  A5:6 G5:2 E5:8  F#5:6 E5:2 D5:4 A4  B4:8 D#5:4 F#5";
  const char* verseMelody2 =
      "E5:4 G5 B5:6 A5:2  G5:8 r:4 E5:2 G5  A5:6 G5:2 E5:4 C5  D#5:12 r:4 "
      "E5:4 B4 G4 B4  C5:6 E5:2 G5:8  A5:6 F#5:2 D5:4 F#5  D#5:8 F#5:4 B4";
  const char* chorusMelody =
      "G5:8 E5:4 G5  A5:6 F#5:2 D5:8  F#5:8 D5:4 B4  E5:12 G5:4 "
      "A5:6 G5:2 E5:4 C5  G5:6 A5:2 B5:8  A5:4 F#5 D#5 F#5  B4:16";
  const char* chorusEnd = "A5:6 G5:2 E5:4 C5  G5:6 A5:2 B5:8  A5:4 F#5 D#5 F#5  B5:8 F#5:4 D#5";
  const char* boxMelody =
      "E6:2 B5 G5 B5 E6:4 D6  C6:2 G5 E5 G5 C6:8  A5:2 E5 C5 E5 A5:4 G5  F#5:4 D#5 B4:8";
  const char* bridgeStrings = "C5:16 B4 E5 F#5 E5 G5 G5:8 E5 D#5:16";

  // Intro: piano arpeggios over the pad, then the music box joins.
  int r = song.AddSection();
  song.Fx(r, 1, kSetSpeed, 84);  // tempo; the speed stays at 6
  band.Pads(r, verse, 0, 4);
  piano(r, 3, verse, 0, 4, 40);
  r = song.AddSection();
  band.Pads(r, verse, 0, 4);
  piano(r, 3, verse, 0, 4, 44);
  song.Line(r, 1, k.box, boxMelody, 0, 30);
  band.Beat(r + 48, 1, "............sSsg");

  auto versePart = [&](const char* melody, const Instrument& voice) {
    for (int half = 0; half < 2; ++half) {
      r = song.AddSection();
      bass(r, verse, 4 * half, 4, half ? walk2 : walk);
      piano(r, 2, verse, 4 * half, 4, 36);
      band.Beat(r, 4, calm, half ? fill : calm2);
    }
    song.Line(r - 64, 3, voice, melody, 0, 46, 0x23);
  };
  auto chorusPart = [&](const char* melody, const char* end) {
    for (int half = 0; half < 2; ++half) {
      r = song.AddSection();
      bass(r, chorus, 4 * half, 4, "R.....R.5...O...");
      band.Pads(r, chorus, 4 * half, 4);
      band.Beat(r, 4, calm2, half ? fill : nullptr);
    }
    song.Line(r - 64, 3, k.flute, melody, 0, 50, 0x23);
    if (end) {
      song.Clear(r, 3, kRows);
      song.Line(r, 3, k.flute, end, 0, 50, 0x23);
    }
  };

  versePart(verseMelody, k.flute);
  chorusPart(chorusMelody, nullptr);
  // Interlude: the music box over pads and a light beat.
  r = song.AddSection();
  band.Pads(r, verse, 0, 4);
  bass(r, verse, 0, 4, "R...............");
  band.Beat(r, 4, "k.s.s.s.r.s.s.s.", fill);
  song.Line(r, 3, k.box, boxMelody, 0, 40);
  versePart(verseMelody2, k.strings);
  chorusPart(chorusMelody, nullptr);
  // Bridge: strings and piano, the drums drop out for the first half.
  for (int half = 0; half < 2; ++half) {
    r = song.AddSection();
    bass(r, bridge, 4 * half, 4, half ? walk : "R...............");
    piano(r, 2, bridge, 4 * half, 4, 34);
    if (half) band.Beat(r, 4, calm, fill);
    else song.Drums(r + 60, 0, drums, "sSsg");
  }
  song.Line(r - 64, 3, k.strings, bridgeStrings, 0, 48, 0x22);
  chorusPart(chorusMelody, chorusEnd);
  // Outro: back to the intro's texture, ending on B for the return to E minor.
  r = song.AddSection();
  band.Pads(r, verse, 0, 4);
  piano(r, 3, verse, 0, 4, 40);
  song.Note(r, 1, k.bass, NoteNumber("E2"), 34);
  song.Line(r + 32, 1, k.box, "A5:2@26 E5 C5 E5 A5:8 F#5:4@22 D#5 B4:8", 0);
  return song.Build(-1);
}

}  // namespace tunes
