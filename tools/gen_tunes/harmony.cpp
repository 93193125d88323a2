/*
 * Turns chord names and step strings into notes and effects on a Song. ParseChords yields a pitch
 * class and a minor flag per chord; the bass, arpeggio and pad writers pass these to RootFrom to
 * fix the register, then add intervals in semitones. Nothing is kept between calls, so the caller
 * supplies the start row each time.
 */
#include "tools/gen_tunes/harmony.h"

#include <stdexcept>

namespace tunes {

Chord ParseChord(std::string_view name) {
  // Semitones above C, indexed from A, so the table starts at 9.
  static const int kSteps[7] = {9, 11, 0, 2, 4, 5, 7};
  if (name.empty() || name[0] < 'A' || name[0] > 'G') throw std::runtime_error("bad chord " + std::string(name));
  Chord c;
  c.pitchClass = kSteps[name[0] - 'A'];
  size_t i = 1;
  // A flat adds 11 rather than subtracting 1, so the value never goes negative before the modulo:
  // Bb gives 11 + 11 = 22, then 10.
  if (i < name.size() && name[i] == '#') c.pitchClass += 1, ++i;
  else if (i < name.size() && name[i] == 'b') c.pitchClass += 11, ++i;
  c.pitchClass %= 12;
  if (i < name.size() && name[i] == 'm') c.minor = true, ++i;
  // Leftover characters are an error, so "Am7" throws.
  if (i != name.size()) throw std::runtime_error("bad chord " + std::string(name));
  return c;
}

std::vector<Chord> ParseChords(std::string_view names) {
  std::vector<Chord> out;
  size_t i = 0;
  while (i < names.size()) {
    while (i < names.size() && names[i] == ' ') ++i;
    size_t j = i;
    while (j < names.size() && names[j] != ' ') ++j;
    if (j > i) out.push_back(ParseChord(names.substr(i, j - i)));
    i = j;
  }
  return out;
}

int RootFrom(const Chord& c, int low) {
  // Ends within 11 steps provided pitchClass is 0..11. From 33, F (5) climbs to 41.
  int n = low;
  while (((n % 12) + 12) % 12 != c.pitchClass) ++n;
  return n;
}

bool InMinorKey(int pitchClass, int keyTonic) {
  static const bool kMinor[12] = {true, false, true, true, false, true, false, true, true, false, true, false};
  return kMinor[((pitchClass - keyTonic) % 12 + 12) % 12];
}

void BassBar(Song& song, int row, int channel, const Instrument& ins, const Chord& c, int low,
             std::string_view lane, int volume, int ghostVolume, int keyTonic) {
  const int root = RootFrom(c, low);
  int seventh = 7;
  // The minor seventh is tried first. With tonic 9, G finds F in the key and keeps 10, while F
  // rejects D# and takes 9.
  for (int step : {10, 9}) {
    if (InMinorKey(c.pitchClass + step, keyTonic)) {
      seventh = step;
      break;
    }
  }
  for (char ch : lane) {
    // Spaces only group the lane and use up no row, unlike '.'.
    if (ch == ' ') continue;
    switch (ch) {
      case 'R': song.Note(row, channel, ins, root, volume); break;
      case 'O': song.Note(row, channel, ins, root + 12, volume); break;
      case '5': song.Note(row, channel, ins, root + 7, volume); break;
      case '7': song.Note(row, channel, ins, root + seventh, volume); break;
      case '3': song.Note(row, channel, ins, root + (c.minor ? 3 : 4), volume); break;
      case 'x': song.Note(row, channel, ins, root, ghostVolume); break;
      case '-': song.Fx(row, channel, kSetVolume, 0); break;
      case '.': break;
      default: throw std::runtime_error(std::string("bad bass step ") + ch);
    }
    ++row;
  }
}

void ArpBar(Song& song, int row, int channel, const Instrument& ins, const Chord& c, int low,
            std::string_view lane) {
  const int root = RootFrom(c, low);
  // Semitone offsets, one per hex digit: third, then fifth.
  const uint8_t arp = c.minor ? 0x37 : 0x47;
  for (char ch : lane) {
    if (ch == ' ') continue;
    switch (ch) {
      // No volume is passed, since its Cxx would occupy the effect the arpeggio needs.
      case 'X': song.Note(row, channel, ins, root); song.Fx(row, channel, kArpeggio, arp); break;
      case '=': song.Fx(row, channel, kArpeggio, arp); break;
      case '-': song.Fx(row, channel, kSetVolume, 0); break;
      case '.': break;
      default: throw std::runtime_error(std::string("bad arpeggio step ") + ch);
    }
    ++row;
  }
}

void PadBars(Song& song, int row, int channel, const Instrument& major, const Instrument& minor,
             const std::vector<Chord>& chords, size_t from, int bars, int low, int every) {
  for (int b = 0; b < bars; ++b) {
    // The caller must ensure that from + bars does not exceed chords.size().
    const Chord& c = chords[from + b];
    // `every` must be positive, or r never reaches 16.
    for (int r = 0; r < 16; r += every) song.Note(row + 16 * b + r, channel, c.minor ? minor : major, RootFrom(c, low));
  }
}

void DrumBars(Song& song, int row, int channel, const std::vector<Song::Hit>& kit, int bars, const char* lane,
              const char* last) {
  for (int b = 0; b < bars; ++b) song.Drums(row + 16 * b, channel, kit, (last && b == bars - 1) ? last : lane);
}

}  // namespace tunes
