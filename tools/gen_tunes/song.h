// Composition helpers: a song is a list of sections (one song position each,
// 64 rows or fewer), written as one long timeline of rows on four channels
// and cut into patterns at the end. Identical patterns are stored once.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "tools/gen_tunes/mod.h"

namespace tunes {

// A playable instrument: a sample number and the note it sounds when played
// at one period index. Notes are numbered as in MIDI (C4 = 60).
struct Instrument {
  int number = 0;
  int rootNote = 60;
  int rootIndex = 12;
};

// Note number of a name such as "C4", "F#3", "Bb5".
int NoteNumber(std::string_view name);

class Song {
 public:
  explicit Song(std::string title) { module_.title = std::move(title); }

  // Puts a sample into the next free slot and returns its instrument.
  Instrument AddInstrument(Sample sample, int rootNote, int rootIndex);
  // Fills a slot with a sample that carries only a name (a text line, as
  // trackers used empty slots for the author's messages).
  void AddTextSlot(const std::string& text);

  // Appends a section of `rows` rows; returns its first timeline row.
  int AddSection(int rows = kRows);
  int Rows() const { return static_cast<int>(cells_.size()); }

  Cell& At(int row, int channel);
  // Note with the instrument's sample; volume >= 0 adds a Cxx. Replaces a
  // note already in the cell, with its volume.
  void Note(int row, int channel, const Instrument& ins, int note, int volume = -1);
  // Sets the effect of a cell; throws if the cell already has another one.
  void Fx(int row, int channel, uint8_t effect, uint8_t param);
  // Rewrites the volumes of the notes in rows [row, row + count) of a
  // channel to rise linearly from `from` by `step` a row (capped at 64).
  void Crescendo(int row, int channel, int count, int from, int step);
  // Empties rows [row, row + count) of a channel.
  void Clear(int row, int channel, int count);
  bool FxFree(int row, int channel) { return !At(row, channel).HasEffect(); }

  // Writes a line of notes from `row` on and returns the row after it.
  // Tokens, separated by spaces:
  //   C4 F#3 Bb5   a note; ":n" after it sets its length in rows (and the
  //                default for the following tokens), "@v" a volume 0..64 (also kept for
  //                the following notes),
  //                "!xyy" an effect x with parameter yy (hex)
  //   r            a rest: the sounding note is cut with C00
  //   _            a hold: nothing happens, the note rings on
  // Notes are shifted by `transpose` semitones. With `vibrato` non-zero,
  // notes of six rows or more get a 4xy vibrato with that parameter from
  // their fourth row on, wherever the cell has no effect of its own.
  int Line(int row, int channel, const Instrument& ins, std::string_view text, int transpose = 0,
           int defaultVolume = -1, uint8_t vibrato = 0);

  // Drum lane: one character a row; each character maps to an instrument,
  // note and volume through `kit`. '.' is an empty row.
  struct Hit {
    char key;
    Instrument ins;
    int note;
    int volume;
  };
  void Drums(int row, int channel, const std::vector<Hit>& kit, std::string_view lane);

  // The finished module. loopTo >= 0 ends the last section with a jump back
  // to that song position; loopTo < 0 lets the song run out and restart at 0.
  Module Build(int loopTo) const;

 private:
  Module module_;
  int nextSlot_ = 0;
  std::vector<int> sectionRows_;
  std::vector<std::array<Cell, kChannels>> cells_;
};

}  // namespace tunes
