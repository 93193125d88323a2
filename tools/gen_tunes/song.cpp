/*
 * Collects a song on one growing grid of rows and cuts it into patterns at the end. AddSection
 * creates the rows, so it has to run before anything is written to them; At checks the bounds for
 * the methods that edit cells. Line and Drums parse text into Note and Fx calls. A cell has room
 * for one effect and a volume counts as one, so volumes, slides and vibrato compete for it and the
 * order of calls matters. Build leaves the grid untouched and returns a separate Module.
 */
#include "tools/gen_tunes/song.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

namespace tunes {

// Accepts a letter, an optional '#' or lower-case 'b', and one octave digit. C4 gives 0 + 12 * 5 =
// 60 and Bb2 gives 11 - 1 + 36 = 46. An accidental does not change the octave, so Cb4 is 59, just
// below C4.
int NoteNumber(std::string_view name) {
  static const int kSteps[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (name.size() < 2) throw std::runtime_error("bad note " + std::string(name));
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  if (letter < 'A' || letter > 'G') throw std::runtime_error("bad note " + std::string(name));
  int note = kSteps[letter - 'A'];
  size_t i = 1;
  if (name[i] == '#') note += 1, ++i;
  else if (name[i] == 'b') note -= 1, ++i;
  // The length test must come first: for "C#" i is already 2, past the end of the name.
  if (i + 1 != name.size() || !std::isdigit(static_cast<unsigned char>(name[i])))
    throw std::runtime_error("bad note " + std::string(name));
  return note + 12 * (name[i] - '0' + 1);
}

Instrument Song::AddInstrument(Sample sample, int rootNote, int rootIndex) {
  if (nextSlot_ >= kSampleSlots) throw std::runtime_error("no sample slot left");
  module_.samples[nextSlot_] = std::move(sample);
  ++nextSlot_;
  // nextSlot_ has already moved on, which makes it the 1-based sample number: slot 0 returns
  // number 1.
  return Instrument{nextSlot_, rootNote, rootIndex};
}

void Song::AddTextSlot(const std::string& text) {
  if (nextSlot_ >= kSampleSlots) throw std::runtime_error("no sample slot left");
  module_.samples[nextSlot_].name = text;
  ++nextSlot_;
}

int Song::AddSection(int rows) {
  if (rows < 1 || rows > kRows) throw std::runtime_error("bad section length");
  const int start = Rows();
  sectionRows_.push_back(rows);
  cells_.resize(cells_.size() + rows);
  return start;
}

// The reference lasts only until the next AddSection, whose resize may move the cells.
Cell& Song::At(int row, int channel) {
  if (row < 0 || row >= Rows() || channel < 0 || channel >= kChannels)
    throw std::runtime_error("cell outside the song: row " + std::to_string(row));
  return cells_[row][channel];
}

void Song::Note(int row, int channel, const Instrument& ins, int note, int volume) {
  // With root note 60 at index 12, note 64 lands on index 16, period 339, and the instrument can
  // play notes 48 to 83.
  const int index = note - ins.rootNote + ins.rootIndex;
  if (index < 0 || index >= kPeriodCount)
    throw std::runtime_error("note out of range at row " + std::to_string(row));
  Cell& c = At(row, channel);
  // A note replaces the note in the cell, and the volume that came with it.
  if (c.period != 0 && c.effect == kSetVolume) c.effect = 0, c.param = 0;
  c.sample = static_cast<uint8_t>(ins.number);
  c.period = kPeriods[index];
  if (volume >= 0) Fx(row, channel, kSetVolume, static_cast<uint8_t>(volume));
}

void Song::Fx(int row, int channel, uint8_t effect, uint8_t param) {
  Cell& c = At(row, channel);
  // Setting the same effect twice is allowed. Effect 0 with parameter 0 counts as an empty cell,
  // so it blocks nothing.
  if (c.HasEffect() && (c.effect != effect || c.param != param))
    throw std::runtime_error("two effects in one cell at row " + std::to_string(row) + ", channel " +
                             std::to_string(channel));
  c.effect = effect;
  c.param = param;
}

// The volume follows the row, not the count of notes: from 18 by 3, a note in the fifth row gets
// 30 even if the rows between are empty. Rests have no period, so their C00 stays.
void Song::Crescendo(int row, int channel, int count, int from, int step) {
  for (int i = 0; i < count; ++i) {
    Cell& c = At(row + i, channel);
    if (c.period == 0) continue;
    if (c.HasEffect() && c.effect != kSetVolume)
      throw std::runtime_error("crescendo over an effect at row " + std::to_string(row + i));
    c.effect = kSetVolume;
    c.param = static_cast<uint8_t>(std::clamp(from + step * i, 0, 64));
  }
}

void Song::Clear(int row, int channel, int count) {
  for (int i = 0; i < count; ++i) At(row + i, channel) = Cell{};
}

int Song::Line(int row, int channel, const Instrument& ins, std::string_view text, int transpose,
               int defaultVolume, uint8_t vibrato) {
  // Length and volume carry over to later tokens, while an effect belongs to its own token. From
  // row 0, "C4:2@40 E4 r" writes rows 0, 2 and 4 and returns 6.
  int length = 4;
  int volume = defaultVolume;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\n') {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\n') ++j;
    std::string_view token = text.substr(i, j - i);
    i = j;
    // Split off the modifiers.
    size_t cut = token.find_first_of(":@!");
    std::string_view head = token.substr(0, cut);
    int effect = -1, param = 0;
    while (cut != std::string_view::npos) {
      const char kind = token[cut];
      size_t next = token.find_first_of(":@!", cut + 1);
      std::string_view arg = token.substr(cut + 1, next == std::string_view::npos ? next : next - cut - 1);
      int value = 0;
      const int base = kind == '!' ? 16 : 10;
      auto [p, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), value, base);
      // Both tests are needed: from_chars fails on an empty number, but accepts "4x" and merely
      // stops before the x.
      if (ec != std::errc() || p != arg.data() + arg.size())
        throw std::runtime_error("bad token " + std::string(token));
      if (kind == ':') length = value;
      else if (kind == '@') volume = value;
      else effect = value >> 8, param = value & 0xFF;
      cut = next;
    }
    if (head == "r") {
      Fx(row, channel, kSetVolume, 0);
    } else if (head != "_") {
      Note(row, channel, ins, NoteNumber(head) + transpose, volume);
    }
    // Runs after Note, so a token with both a volume, even one carried over, and a different
    // effect throws. A hold writes no volume and can take an effect.
    if (effect >= 0) Fx(row, channel, static_cast<uint8_t>(effect), static_cast<uint8_t>(param));
    if (length < 1) throw std::runtime_error("bad length in " + std::string(token));
    // Holds of six rows or more get vibrato as well. The Rows() limit lets a last note be longer
    // than the song.
    if (vibrato && head != "r" && length >= 6) {
      for (int r = row + 3; r < row + length && r < Rows(); ++r) {
        if (FxFree(r, channel) && At(r, channel).period == 0) Fx(r, channel, kVibrato, vibrato);
      }
    }
    row += length;
  }
  return row;
}

void Song::Drums(int row, int channel, const std::vector<Hit>& kit, std::string_view lane) {
  for (char ch : lane) {
    // A space takes no row, so lanes can be grouped by beat: "k. s" puts the snare two rows after
    // the kick.
    if (ch == ' ') continue;
    if (ch != '.') {
      bool found = false;
      for (const Hit& h : kit) {
        if (h.key == ch) {
          Note(row, channel, h.ins, h.note, h.volume);
          found = true;
          break;
        }
      }
      if (!found) throw std::runtime_error(std::string("no drum for ") + ch);
    }
    ++row;
  }
}

Module Song::Build(int loopTo) const {
  Module m = module_;
  if (sectionRows_.empty() || sectionRows_.size() > 128) throw std::runtime_error("bad song length");
  auto cells = cells_;
  // End markers: a pattern break after a short section, a jump at the end.
  auto place = [&](int row, uint8_t effect, uint8_t param) {
    // Any channel can carry the marker; the search starts at the last one and leaves the note in
    // the cell alone.
    for (int ch = kChannels - 1; ch >= 0; --ch) {
      if (!cells[row][ch].HasEffect()) {
        cells[row][ch].effect = effect;
        cells[row][ch].param = param;
        return;
      }
    }
    throw std::runtime_error("no free effect for a break at row " + std::to_string(row));
  };
  int start = 0;
  for (size_t s = 0; s < sectionRows_.size(); ++s) {
    const int rows = sectionRows_[s];
    const bool last = s + 1 == sectionRows_.size();
    // A full section that is not last needs no marker, as play runs on after row 63. A short last
    // section without a jump would play its empty padding rows, so it is refused.
    if (last && loopTo >= 0) place(start + rows - 1, kPositionJump, static_cast<uint8_t>(loopTo));
    else if (rows < kRows && !last) place(start + rows - 1, kPatternBreak, 0);
    else if (rows < kRows) throw std::runtime_error("a short last section needs a loop");
    Pattern p;
    // Rows past a short section stay empty. The markers are already in place here, so sections
    // with equal notes but different endings become separate patterns.
    for (int r = 0; r < rows; ++r) p.rows[r] = cells[start + r];
    size_t index = 0;
    while (index < m.patterns.size() && !(m.patterns[index] == p)) ++index;
    if (index == m.patterns.size()) m.patterns.push_back(p);
    // Sections A, B, A give orders 0, 1, 0. Each stored pattern is thus used, which WriteModule
    // relies on, and the limit of 128 sections keeps the index within a byte.
    m.orders.push_back(static_cast<uint8_t>(index));
    start += rows;
  }
  return m;
}

}  // namespace tunes
