// Chord names and the parts that follow them bar by bar (bass lines, arpeggio
// stabs, drum lanes), shared by the two menu tunes.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "tools/gen_tunes/song.h"

namespace tunes {

struct Chord {
  int pitchClass = 0;  // 0 = C
  bool minor = false;
};

// "Am", "F#", "Bb", "Em" ...
Chord ParseChord(std::string_view name);
// A list of chord names separated by spaces.
std::vector<Chord> ParseChords(std::string_view names);

// The chord's root as the lowest note at or above `low`.
int RootFrom(const Chord& c, int low);

// Bass bar: one character a row. R root, O octave up, 5 fifth, 7 the
// seventh above the root that belongs to the key (minor seventh, else the
// sixth, else the fifth), 3 third, x a soft root, - cut, . nothing. `low` is
// the lowest note the root may take; `keyTonic` is the pitch class of the
// natural minor key the tune is in.
void BassBar(Song& song, int row, int channel, const Instrument& ins, const Chord& c, int low,
             std::string_view lane, int volume, int ghostVolume, int keyTonic);

// Whether a pitch class belongs to the natural minor scale on keyTonic.
bool InMinorKey(int pitchClass, int keyTonic);

// Arpeggio bar: X starts the chord (the root note with a 0xy arpeggio over
// third and fifth), = keeps the arpeggio going, - cuts it, . nothing.
void ArpBar(Song& song, int row, int channel, const Instrument& ins, const Chord& c, int low,
            std::string_view lane);

// Pad chords over `bars` bars of 16 rows from `row`, one chord a bar taken
// from chords[from...]: the chord's root at or above `low`, on `minor` or
// `major` as the chord is, every `every` rows.
void PadBars(Song& song, int row, int channel, const Instrument& major, const Instrument& minor,
             const std::vector<Chord>& chords, size_t from, int bars, int low, int every = 16);

// A drum lane repeated over `bars` bars of 16 rows from `row`; the last bar
// plays `last` instead when given (a fill).
void DrumBars(Song& song, int row, int channel, const std::vector<Song::Hit>& kit, int bars, const char* lane,
              const char* last = nullptr);

// The pads and the drums as the two pop tunes lay them out: pad chords on
// channel 2 with their roots from note 45, the drums on channel 0.
struct PadsAndDrums {
  Song& song;
  const Instrument& padMajor;
  const Instrument& padMinor;
  const std::vector<Song::Hit>& drums;
  void Pads(int row, const std::vector<Chord>& chords, size_t from, int bars, int every = 16) const {
    PadBars(song, row, 2, padMajor, padMinor, chords, from, bars, 45, every);
  }
  void Beat(int row, int bars, const char* lane, const char* last = nullptr) const {
    DrumBars(song, row, 0, drums, bars, lane, last);
  }
};

}  // namespace tunes
