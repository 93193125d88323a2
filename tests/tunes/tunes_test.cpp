// The three tunes as built: ProTracker M.K. structure, how libxmp reads and
// plays them, and the generator's own checks.
#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/gen_tunes/mod.h"
#include "tools/gen_tunes/song.h"
#include "tools/gen_tunes/tunes.h"

namespace tunes {
// Has to sit in namespace tunes, because GoogleTest finds PrintTo by argument-dependent lookup.
// With it, a failing parameterised test names its tune file instead of dumping the raw bytes of
// the struct.
void PrintTo(const TuneFile& t, std::ostream* os) { *os << t.fileName; }
}  // namespace tunes

namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector, not an error, so callers have to check the
// size before indexing. Binary mode keeps the bytes free of newline translation.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TunePath(const char* name) { return std::string(WZ_TUNE_DIR) + "/" + name; }

// Reads a big-endian word, as the format stores them: 01 AC gives 428. There is no bounds check,
// so the caller must know that at + 1 lies inside b.
unsigned Be16(const Bytes& b, size_t at) { return (b[at] << 8) | b[at + 1]; }

// Filled step by step by CheckStructure; fields not yet reached when it returns early keep their
// zeros.
struct Layout {
  int songLength = 0;
  int patterns = 0;
  size_t sampleBytes = 0;
};

// Checks everything a ProTracker M.K. reader relies on and returns the layout.
Layout CheckStructure(const Bytes& b) {
  // The checks here are EXPECTs because ASSERT only works in functions returning void. Where going
  // on would read past the data, an explicit return follows the check.
  Layout l;
  EXPECT_GE(b.size(), 1084u + 1024u);
  if (b.size() < 1084 + 1024) return l;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[1080]), 4), "M.K.");
  EXPECT_EQ(b[951], 0x7F) << "restart byte";
  l.songLength = b[950];
  EXPECT_GE(l.songLength, 1);
  EXPECT_LE(l.songLength, 128);
  int highest = 0;
  // Scans all 128 order entries, not just the first songLength ones, so a pattern named only
  // beyond the song's end still counts towards the file size.
  for (int i = 0; i < 128; ++i) highest = std::max<int>(highest, b[952 + i]);
  l.patterns = highest + 1;
  // Indexed by the sample number used in pattern cells, which starts at 1; entry 0 means no sample
  // and stays 0.
  std::vector<unsigned> lengths(32, 0);
  for (int s = 0; s < 31; ++s) {
    // Sample records are 30 bytes each after the 20-byte title, so the first has its length at 42,
    // loop start at 46 and repeat at 48. All three count 16-bit words, not bytes.
    const size_t at = 20 + 30 * s;
    const unsigned words = Be16(b, at + 22), start = Be16(b, at + 26), repeat = Be16(b, at + 28);
    lengths[s + 1] = words;
    EXPECT_LE(b[at + 25], 64) << "volume of sample " << s + 1;
    EXPECT_GE(repeat, 1u) << "repeat length of sample " << s + 1;
    // An empty slot still has repeat length 1, which would exceed its length of 0, so the loop
    // check applies only to samples with data.
    if (words) {
      EXPECT_LE(start + repeat, words) << "loop of sample " << s + 1;
    }
    l.sampleBytes += 2u * words;
  }
  EXPECT_EQ(b.size(), 1084u + 1024u * l.patterns + l.sampleBytes);
  // The cell loop below trusts l.patterns for its offsets, so it runs only when the size matches
  // exactly.
  if (b.size() != 1084u + 1024u * l.patterns + l.sampleBytes) return l;
  const std::set<unsigned> periods(tunes::kPeriods.begin(), tunes::kPeriods.end());
  for (int p = 0; p < l.patterns; ++p) {
    for (int cell = 0; cell < 256; ++cell) {
      const size_t at = 1084 + 1024 * p + 4 * cell;
      // The sample number is split over two bytes and the period fills the 12 bits between. A cell
      // 11 AC 2C 20 gives sample 0x10 | 0x02 = 18, period 0x1AC = 428 and effect C with parameter
      // 20.
      const unsigned sample = (b[at] & 0xF0) | (b[at + 2] >> 4);
      const unsigned period = ((b[at] & 0x0F) << 8) | b[at + 1];
      EXPECT_LE(b[at] >> 4, 1) << "pattern " << p << " cell " << cell;
      // Period 0 means the cell starts no note, and sample 0 below that it names no sample;
      // neither is an error.
      if (period) {
        EXPECT_TRUE(periods.count(period)) << "period " << period << " in pattern " << p;
      }
      if (sample) {
        EXPECT_GT(lengths[sample], 0u) << "empty sample " << sample << " in pattern " << p;
      }
    }
  }
  return l;
}

class TuneFileTest : public ::testing::TestWithParam<tunes::TuneFile> {};

TEST_P(TuneFileTest, IsAProTrackerModuleOfTheIssuesSize) {
  const Bytes b = ReadFile(TunePath(GetParam().fileName));
  ASSERT_FALSE(b.empty()) << GetParam().fileName;
  const Layout l = CheckStructure(b);
  EXPECT_GE(b.size(), 60000u);
  EXPECT_LE(b.size(), 160000u);
  EXPECT_GT(l.sampleBytes, b.size() / 2) << "mostly sample data";
  if (std::string(GetParam().fileName) == "intro.mod") {
    EXPECT_EQ(l.songLength, 4);
  }
}

TEST_P(TuneFileTest, LibxmpLoadsItAsProTracker) {
  xmp_context ctx = xmp_create_context();
  ASSERT_EQ(xmp_load_module(ctx, TunePath(GetParam().fileName).c_str()), 0);
  xmp_module_info info;
  xmp_get_module_info(ctx, &info);
  // Copied while the module is loaded, since info.mod points into data that xmp_release_module
  // frees.
  const std::string type = info.mod->type;
  EXPECT_NE(type.find("M.K."), std::string::npos) << type;
  EXPECT_NE(type.find("Protracker"), std::string::npos) << type;
  EXPECT_EQ(info.mod->chn, 4);
  EXPECT_EQ(info.mod->ins, 31);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
}

TEST_P(TuneFileTest, GeneratorRunsAgainToTheSameBytes) {
  // Comparing inside EXPECT_TRUE keeps the module bytes out of the failure message. The test holds
  // only while build() is deterministic, so any randomness in a tune needs a fixed seed.
  EXPECT_TRUE(ReadFile(TunePath(GetParam().fileName)) == tunes::WriteModule(GetParam().build()));
}

INSTANTIATE_TEST_SUITE_P(Tunes, TuneFileTest, ::testing::ValuesIn(tunes::kTuneFiles),
                         [](const auto& info) {
                           // GoogleTest allows no dots in test names, so the extension is cut:
                           // intro.mod becomes intro.
                           std::string n = info.param.fileName;
                           return n.substr(0, n.find('.'));
                         });

// The intro waits for song position 2: two 64-row patterns at speed 6 and
// 125 BPM put it at 15.36 s. Positions 0 and 1 hold different patterns and
// change neither speed nor tempo.
TEST(IntroTune, ReachesPositionTwoAfter15360Milliseconds) {
  const Bytes b = ReadFile(TunePath("intro.mod"));
  ASSERT_GT(b.size(), 1084u + 2048u);
  EXPECT_NE(b[952], b[953]);
  for (int pos = 0; pos < 2; ++pos) {
    for (int cell = 0; cell < 256; ++cell) {
      const size_t at = 1084 + 1024 * b[952 + pos] + 4 * cell;
      const int effect = b[at + 2] & 0x0F;
      // B jumps to a position, D breaks the pattern and F sets speed or tempo; any of them could
      // upset the sum. A tick at 125 BPM lasts 2.5 / 125 = 0.02 s, so 64 rows of 6 ticks take 7.68
      // s and two patterns 15.36 s.
      EXPECT_TRUE(effect != 0xB && effect != 0xD && effect != 0xF)
          << "position " << pos << " row " << cell / 4 << " effect " << effect;
    }
  }

  xmp_context ctx = xmp_create_context();
  ASSERT_EQ(xmp_load_module(ctx, TunePath("intro.mod").c_str()), 0);
  constexpr int kRate = 44100, kFrames = 1024;
  ASSERT_EQ(xmp_start_player(ctx, kRate, 0), 0);
  // Two 16-bit samples per stereo frame; xmp_play_buffer takes the size in bytes, hence size() * 2
  // = 4096 below.
  std::vector<int16_t> buffer(2 * kFrames);
  long frames = 0;
  // Stays -1 if position 2 does not come up within 30 s, which then fails the EXPECT_NEAR.
  double reached = -1;
  while (frames < 30L * kRate) {
    ASSERT_EQ(xmp_play_buffer(ctx, buffer.data(), static_cast<int>(buffer.size() * 2), 0), 0);
    frames += kFrames;
    xmp_frame_info fi;
    xmp_get_frame_info(ctx, &fi);
    if (fi.pos == 2) {
      reached = double(frames) / kRate;
      break;
    }
    ASSERT_LT(fi.pos, 2);
  }
  // The position is looked at only once per buffer, so the measured time can be off by up to 1024
  // / 44100 s, about 23 ms.
  EXPECT_NEAR(reached, 15.36, double(kFrames) / kRate);
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
}

// The menu tunes last two to four minutes a pass and are not silent or clipped.
TEST(MenuTunes, LastTwoToFourMinutes) {
  for (const char* name : {"tune1.mod", "tune2.mod"}) {
    xmp_context ctx = xmp_create_context();
    ASSERT_EQ(xmp_load_module(ctx, TunePath(name).c_str()), 0) << name;
    ASSERT_EQ(xmp_start_player(ctx, 44100, 0), 0);
    xmp_frame_info fi;
    // total_time is in milliseconds and is known once the player has started, so nothing needs to
    // be rendered.
    xmp_get_frame_info(ctx, &fi);
    EXPECT_GE(fi.total_time, 120000) << name;
    EXPECT_LE(fi.total_time, 240000) << name;
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
  }
}

// At the end of a pass tune 1 jumps back to its second position (the
// groove after the intro), tune 2 starts over at its first.
TEST(MenuTunes, LoopBackToWhereTheyContinue) {
  const struct {
    const char* name;
    int loopPosition;
  } cases[] = {{"tune1.mod", 1}, {"tune2.mod", 0}};
  for (const auto& c : cases) {
    xmp_context ctx = xmp_create_context();
    ASSERT_EQ(xmp_load_module(ctx, TunePath(c.name).c_str()), 0) << c.name;
    ASSERT_EQ(xmp_start_player(ctx, 8000, XMP_FORMAT_MONO), 0);
    // 800 mono frames at 8000 Hz are 0.1 s, so the 10 * 300 rounds below cover 300 s, more than
    // the four minutes a pass may last.
    std::vector<int16_t> buffer(800);
    xmp_frame_info fi{};
    int lastPos = 0;
    for (int i = 0; i < 10 * 300 && fi.loop_count == 0; ++i) {
      // Taken before the next buffer is played, so when loop_count rises lastPos still holds the
      // position before the jump while fi.pos already holds its target.
      lastPos = fi.pos;
      ASSERT_EQ(xmp_play_buffer(ctx, buffer.data(), static_cast<int>(buffer.size() * 2), 0), 0);
      xmp_get_frame_info(ctx, &fi);
    }
    EXPECT_EQ(fi.loop_count, 1) << c.name;
    xmp_module_info info;
    xmp_get_module_info(ctx, &info);
    EXPECT_EQ(lastPos, info.mod->len - 1) << c.name << ": the loop follows the last position";
    EXPECT_EQ(fi.pos, c.loopPosition) << c.name;
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
  }
}

// Renders the first `seconds` of a tune and returns peak and RMS (0..1).
void Levels(const char* name, int seconds, double& peak, double& rms) {
  xmp_context ctx = xmp_create_context();
  ASSERT_EQ(xmp_load_module(ctx, TunePath(name).c_str()), 0);
  ASSERT_EQ(xmp_start_player(ctx, 22050, 0), 0);
  std::vector<int16_t> buffer(4096);
  double sum = 0;
  long count = 0;
  peak = 0;
  for (long done = 0; done < 22050L * seconds; done += 2048) {
    ASSERT_EQ(xmp_play_buffer(ctx, buffer.data(), static_cast<int>(buffer.size() * 2), 0), 0);
    for (int16_t v : buffer) {
      // v is promoted to int before abs, so -32768 gives exactly 1.0 instead of overflowing.
      peak = std::max(peak, std::abs(v) / 32768.0);
      sum += (v / 32768.0) * (v / 32768.0);
      ++count;
    }
  }
  rms = std::sqrt(sum / count);
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
}

TEST(MenuTunes, PlayAtASensibleLevel) {
  for (const char* name : {"intro.mod", "tune1.mod", "tune2.mod"}) {
    double peak = 0, rms = 0;
    Levels(name, 30, peak, rms);
    EXPECT_LT(peak, 0.99) << name;
    EXPECT_GT(rms, 0.05) << name;
    EXPECT_LT(rms, 0.35) << name;
  }
}

// The writer refuses what the format cannot hold.
TEST(ModWriter, RefusesBadModules) {
  // A small module the writer accepts; each fault below spoils one thing in a fresh copy, so the
  // exception can be put down to that fault. Sample lengths and loops are in bytes here: 40 + 32 =
  // 72 runs past the 64.
  auto valid = [] {
    tunes::Module m;
    m.title = "t";
    m.orders = {0};
    m.patterns.resize(1);
    m.samples[0].data.assign(64, 1);
    return m;
  };
  EXPECT_NO_THROW(tunes::WriteModule(valid()));
  struct Fault {
    const char* what;
    void (*spoil)(tunes::Module&);
  };
  const Fault faults[] = {
      {"odd sample length", [](tunes::Module& m) { m.samples[0].data.resize(63); }},
      {"loop past the end", [](tunes::Module& m) { m.samples[0].loopStart = 40, m.samples[0].loopLength = 32; }},
      {"one-word loop", [](tunes::Module& m) { m.samples[0].loopLength = 2; }},
      {"volume above 64", [](tunes::Module& m) { m.samples[0].volume = 65; }},
      {"period out of range", [](tunes::Module& m) { m.patterns[0].rows[0][0].period = 100; }},
      {"pattern not in orders", [](tunes::Module& m) { m.patterns.resize(2); }},
      {"order without pattern", [](tunes::Module& m) { m.orders = {0, 1}; }},
      {"no orders", [](tunes::Module& m) { m.orders.clear(); }},
      {"title too long", [](tunes::Module& m) { m.title = std::string(21, 'x'); }},
  };
  for (const Fault& f : faults) {
    tunes::Module m = valid();
    f.spoil(m);
    EXPECT_THROW(tunes::WriteModule(m), std::runtime_error) << f.what;
  }
  // An unused slot is written with repeat length 1, a used one-shot too.
  const Bytes b = tunes::WriteModule(valid());
  // Slot 0 starts at 20 and slot 1 at 50; the 64 bytes of data are written as 32 words.
  EXPECT_EQ(Be16(b, 20 + 22), 32u);
  EXPECT_EQ(Be16(b, 20 + 28), 1u);
  EXPECT_EQ(Be16(b, 50 + 22), 0u);
  EXPECT_EQ(Be16(b, 50 + 28), 1u);
}

// The note line notation: lengths, rests, holds, volumes and effects.
TEST(SongLine, PlacesNotesRestsAndEffects) {
  tunes::Song song("t");
  tunes::Sample s;
  s.data.assign(32, 0);
  const tunes::Instrument ins = song.AddInstrument(s, 60, 12);
  song.AddSection(32);
  // A token without a length takes over the previous one: D#4 lasts 2 rows after C4:2, and C5
  // lasts 1 after _:1. The notes thus start at rows 0, 2 and 8, and Line returns 9, the row after
  // the last token.
  const int end = song.Line(0, 1, ins, "C4:2 D#4@32 r:3 _:1!447 C5", 0, -1);
  EXPECT_EQ(end, 2 + 2 + 3 + 1 + 1);
  EXPECT_EQ(song.At(0, 1).period, 428);
  EXPECT_FALSE(song.At(0, 1).HasEffect());
  EXPECT_EQ(song.At(2, 1).period, 360);
  EXPECT_EQ(song.At(2, 1).effect, tunes::kSetVolume);
  EXPECT_EQ(song.At(2, 1).param, 32);
  // A rest is written as volume 0, since an empty cell would let the note ring on.
  EXPECT_EQ(song.At(4, 1).period, 0);
  EXPECT_EQ(song.At(4, 1).param, 0);
  EXPECT_EQ(song.At(4, 1).effect, tunes::kSetVolume);
  // !447 splits into effect 4 and the hexadecimal parameter 47.
  EXPECT_EQ(song.At(7, 1).effect, tunes::kVibrato);
  EXPECT_EQ(song.At(7, 1).param, 0x47);
  EXPECT_EQ(song.At(8, 1).period, 214);
  // The 32 comes from D#4@32; the rest's volume 0 in between does not replace it.
  EXPECT_EQ(song.At(8, 1).param, 32) << "the volume carries on";

  // The first three are malformed: no such note, no octave, no number as length. C9 and B1 are
  // spelt correctly and are refused for their pitch.
  for (const char* bad : {"H4", "C#", "C4:x", "C9", "B1"}) {
    tunes::Song other("t");
    other.AddInstrument(s, 60, 12);
    other.AddSection();
    EXPECT_THROW(other.Line(0, 0, ins, bad), std::runtime_error) << bad;
  }
}

// A short section ends with a pattern break, the last one with the jump back.
TEST(SongBuild, BreaksShortSectionsAndJumpsBack) {
  tunes::Song song("t");
  tunes::Sample s;
  s.data.assign(32, 0);
  const tunes::Instrument ins = song.AddInstrument(s, 60, 12);
  song.AddSection();
  song.AddSection(32);
  song.AddSection();
  song.AddSection();
  // The sections start at rows 0, 64, 96 and 160, so row 64 is the first row of the short one. The
  // other three stay empty, and the last differs from them only by its jump, which leaves three
  // patterns.
  song.Note(64, 0, ins, 60);
  const tunes::Module m = song.Build(1);
  ASSERT_EQ(m.orders.size(), 4u);
  EXPECT_EQ(m.patterns.size(), 3u) << "identical sections share a pattern";
  EXPECT_EQ(m.orders[0], m.orders[2]);
  const tunes::Pattern& shortOne = m.patterns[m.orders[1]];
  EXPECT_EQ(shortOne.rows[31][3].effect, tunes::kPatternBreak);
  const tunes::Pattern& last = m.patterns[m.orders[3]];
  EXPECT_EQ(last.rows[63][3].effect, tunes::kPositionJump);
  EXPECT_EQ(last.rows[63][3].param, 1);
}

}  // namespace
