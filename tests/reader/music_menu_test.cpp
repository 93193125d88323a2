// The music menu over the music kit's replay: its lines, the three choices
// and the speaker, with music on and off, clicked as a hand clicks them.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fixture_issue_file.h"
#include "graphics/text.h"
#include "input/cursor.h"
#include "issue/issue_data.h"
#include "platform/display_kit.h"
#include "platform/machine.h"
#include "platform/music_kit.h"
#include "reader_test_support.h"
#include "screens/menu_screen.h"
#include "screens/music.h"
#include "shell/menu.h"

namespace {

struct TimedOut {};

// Which module the kit holds in DOS memory, by the size of its block: 0 none.
uint16_t ModuleParagraphs() {
  for (const pc::McbInfo& m : wztest::ChainBehindTheReader()) {
    if (m.owner != 0) return m.size;
  }
  return 0;
}
uint16_t ParagraphsOf(const wztest::Bytes& file) { return static_cast<uint16_t>((file.size() + 15) / 16); }

// Loudest sample the kit hands to the host.
struct LoudestSink : music_kit::Sink {
  int loudest = 0;
  void Frames(uint64_t, const int16_t* stereo, int count, uint32_t) override {
    for (int i = 0; i < 2 * count; ++i) loudest = std::max(loudest, std::abs(static_cast<int>(stereo[i])));
  }
  void Cut(uint64_t) override {}
};

// A click: pressed and released between two polls of the driver, or held
// for some retraces (the release is not awaited: a button still down counts
// as a new click at once).
struct Click {
  uint16_t x, y;
  int held = 0;
};
constexpr Click kMusicOff{100, 11 * 16 + 8};  // left column entry 4
constexpr Click kTune1{100, 12 * 16 + 8};     // entry 5
constexpr Click kTune2{100, 13 * 16 + 8};     // entry 6
constexpr Click kRightOfTune1{400, 12 * 16 + 8};
constexpr Click kDos{370, 450};
constexpr Click kSpeaker{246, 450};
constexpr Click kTune1Held{100, 12 * 16 + 8, 6};  // 0.1 s
constexpr int kRetracesPerClick = 300;  // 5 s at 60 Hz: room for a fade and a start

// At every retrace: the state of the music, and the next click of the list
// (moved to, pressed and released like a hand), one every kRetracesPerClick.
struct Clicker {
  std::vector<Click> clicks;
  struct Seen {
    uint16_t volume, position, module, tunePlaying;
  };
  std::vector<Seen> seen;
  int retrace = 0;
  static void Hook(void* self) {
    Clicker& c = *static_cast<Clicker*>(self);
    c.seen.push_back({music_kit::MusicKitVolume, music_kit::MusicKitNextPosition, ModuleParagraphs(), TunePlaying});
    const int n = c.retrace / kRetracesPerClick, phase = c.retrace % kRetracesPerClick;
    if (n < static_cast<int>(c.clicks.size())) {
      if (phase == 0) pc::SetMousePosition(2 * c.clicks[n].x, 2 * c.clicks[n].y);
      if (phase == 4) pc::SetMouseButtons(1);
      if (phase == 4 + c.clicks[n].held) pc::SetMouseButtons(0);
    }
    ++c.retrace;
    if (pc::Now() > 300'000'000'000) throw TimedOut{};
  }
  // The retraces from click n's press up to the next click.
  std::vector<Seen> After(size_t n) const {
    const size_t from = n * kRetracesPerClick + 4, to = std::min(seen.size(), from + kRetracesPerClick);
    return from < to ? std::vector<Seen>(seen.begin() + from, seen.begin() + to) : std::vector<Seen>{};
  }
  // Retraces of a volume fade: the steps strictly between full and 1.
  static int FadeSteps(const std::vector<Seen>& s) {
    return static_cast<int>(std::count_if(s.begin(), s.end(), [](const Seen& x) { return x.volume > 1 && x.volume < 63; }));
  }
};

class MusicMenuTest : public wztest::UnpackedTest {
 protected:
  void SetUp() override {
    UnpackedTest::SetUp();
    if (HasFatalFailure()) return;
    music_kit::MusicKitSetSink(&sink_);
    // Start-up steps 8 to 10: the menu mode, the mouse, tune 1.
    display_kit::SetSvgaMode(2);
    MouseSetup();
    PlayTune(Tune1FileName);
    pc::AdvanceTime(10'000'000'000);  // tune 1 plays its position 1
  }
  void TearDown() override {
    music_kit::MusicKitSetSink(nullptr);
    UnpackedTest::TearDown();
  }
  // Opens the music menu and clicks through the list; the last click must
  // be the speaker.
  void RunMenu(std::vector<Click> clicks) {
    clicker_.clicks = std::move(clicks);
    pc::SetRetraceHook(&Clicker::Hook, &clicker_);
    MusicMenu();
    pc::SetRetraceHook(nullptr, nullptr);
  }
  Clicker clicker_;
  LoudestSink sink_;
};

class MusicMenuMusicOffTest : public MusicMenuTest {
 protected:
  MusicMenuMusicOffTest() { setupKeys_ = "n"; }
};

TEST_F(MusicMenuTest, ChoicesWithMusicOn) {
  ASSERT_EQ(MusicEnabled, 1);
  ASSERT_EQ(TunePlaying, 1);
  ASSERT_EQ(music_kit::MusicKitNextPosition, 2);
  const uint16_t tune1 = ParagraphsOf(items_.tune1), tune2 = ParagraphsOf(items_.tune2);
  ASSERT_NE(tune1, tune2);
  ASSERT_EQ(ModuleParagraphs(), tune1);
  RunMenu({kTune1, kMusicOff, kMusicOff, kTune2, kDos, kRightOfTune1, kTune2, kMusicOff, kTune1Held, kSpeaker});
  struct Expect {
    const char* what;
    bool fade;
    uint16_t module, tunePlaying, volume;
  } expect[] = {
      {"the playing tune again: a fade, then from its start", true, tune1, 1, 63},
      {"off: a fade, the module freed", true, 0, 0, 1},
      {"off twice: nothing", false, 0, 0, 1},
      {"a tune after off: no fade", false, tune2, 1, 63},
      {"the DOS button: nothing", false, tune2, 1, 63},
      {"right of a choice: nothing", false, tune2, 1, 63},
      {"tune 2 again: a fade, then from its start", true, tune2, 1, 63},
      {"off", true, 0, 0, 1},
      // The button still down once the tune has started chooses it again.
      {"a tune after off with the button held: started, then again after a fade", true, tune1, 1, 63},
  };
  for (size_t n = 0; n < std::size(expect); ++n) {
    SCOPED_TRACE(expect[n].what);
    const std::vector<Clicker::Seen> s = clicker_.After(n);
    ASSERT_GT(s.size(), 100u);
    EXPECT_EQ(Clicker::FadeSteps(s) >= 60, expect[n].fade) << Clicker::FadeSteps(s);
    if (!expect[n].fade) {
      EXPECT_EQ(Clicker::FadeSteps(s), 0);
    }
    const Clicker::Seen& last = s.back();
    EXPECT_EQ(last.module, expect[n].module);
    EXPECT_EQ(last.tunePlaying, expect[n].tunePlaying);
    EXPECT_EQ(last.volume, expect[n].volume);
    // A tune (re)started in this step plays its first position.
    if (expect[n].fade && expect[n].module != 0) {
      EXPECT_EQ(last.position, 1);
    }
  }
  EXPECT_FALSE(wztest::SameChain(wztest::ChainBehindTheReader(), afterShrink_));  // tune 1 still plays
  StopTune();
  EXPECT_TRUE(wztest::SameChain(wztest::ChainBehindTheReader(), afterShrink_));
  EXPECT_GT(sink_.loudest, 1000);
  // The 11 lines at column 8, rows 5 to 15, in the text colour.
  for (uint16_t i = 0; i < 11; ++i) {
    for (uint16_t k = 0; MusicMenuLines[i][k] != 0; ++k) {
      ASSERT_TRUE(wztest::CellShows(8 + k, 5 + i, MusicMenuLines[i][k], TextColour)) << i << " " << k;
    }
  }
}

TEST_F(MusicMenuMusicOffTest, ChoicesWithMusicOffReactAndNothingSounds) {
  ASSERT_EQ(MusicEnabled, 0);
  RunMenu({kTune1, kMusicOff, kMusicOff, kTune2, kDos, kSpeaker});
  const uint16_t tunePlaying[] = {1, 0, 0, 1, 1};
  for (size_t n = 0; n < std::size(tunePlaying); ++n) {
    const std::vector<Clicker::Seen> s = clicker_.After(n);
    ASSERT_GT(s.size(), 100u);
    EXPECT_EQ(s.back().tunePlaying, tunePlaying[n]) << n;
    for (const Clicker::Seen& x : s) {
      EXPECT_EQ(x.volume, 0) << n;
      EXPECT_EQ(x.module, 0) << n;
      EXPECT_EQ(x.position, 0) << n;
    }
  }
  EXPECT_EQ(sink_.loudest, 0);
  EXPECT_TRUE(wztest::SameChain(wztest::ChainBehindTheReader(), afterShrink_));
  EXPECT_TRUE(wztest::CellShows(8, 11, MusicMenuLines[6][0], TextColour));
}

TEST_F(MusicMenuTest, SpeakerButtonOfTheMenuOpensItAndTheMenuComesBack) {
  ShowMenuScreen();
  clicker_.clicks = {kSpeaker};
  pc::SetRetraceHook(&Clicker::Hook, &clicker_);
  MenuCommand(ClickSpeaker);
  pc::SetRetraceHook(nullptr, nullptr);
  // The menu again: the header with page 1 over the background.
  EXPECT_TRUE(wztest::CellShows(73, 5, '1', TextColour));
  EXPECT_FALSE(wztest::CellShows(8, 11, MusicMenuLines[6][0], TextColour));
  EXPECT_EQ(std::memcmp(pc::Dac(), MenuPalette, 768), 0);
  EXPECT_EQ(ModuleParagraphs(), ParagraphsOf(items_.tune1));  // tune 1 plays on
}

}  // namespace
