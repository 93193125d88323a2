// The intro on the emulated machine with the music kit's replay: the picture
// faded in from white, the wait for Esc or the tune's third song position,
// the fade to white and the tune's stop. The intro tune of the small issue
// file has four 64-row positions at speed 6 (7.68 s each).
#include "screens/intro.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "content/item_loader.h"
#include "fixture_issue_file.h"
#include "graphics/palette.h"
#include "issue/issue_data.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/music_kit.h"
#include "reader_test_support.h"
#include "screens/music.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kPositionTwo = 15'360'000'000;  // two 64-row patterns at speed 6, 125 BPM

struct TimedOut {};

// What every retrace of a run shows.
struct Frame {
  uint64_t time = 0;
  pc::Mode mode = pc::Mode::kText3;
  bool refresh = false;
  bool white = false;    // every DAC component 63
  bool picture = false;  // the DAC holds the intro picture's palette
  uint16_t position = 0;
  uint16_t volume = 0;
};

struct Recorder {
  const uint8_t* palette = nullptr;  // 768 bytes
  std::vector<Frame> frames;
  uint64_t limit = 120'000'000'000;
  // Input by retrace: a function of the recorder, run at every retrace.
  void (*input)(Recorder&) = nullptr;
  uint64_t fadeStart = 0;  // first retrace in mode 13h
  int retracesIn13 = 0;
  static void Hook(void* self) {
    Recorder& r = *static_cast<Recorder*>(self);
    Frame f;
    f.time = pc::Now();
    f.mode = pc::CurrentMode();
    f.refresh = pc::RefreshOn();
    const uint8_t* dac = pc::Dac();
    f.white = std::all_of(dac, dac + 768, [](uint8_t v) { return v == 63; });
    f.picture = r.palette && std::memcmp(dac, r.palette, 768) == 0;
    f.position = music_kit::MusicKitNextPosition;
    f.volume = music_kit::MusicKitVolume;
    r.frames.push_back(f);
    if (f.mode == pc::Mode::kVga13 && r.retracesIn13++ == 0) r.fadeStart = f.time;
    if (r.input) r.input(r);
    if (f.time > r.limit) throw TimedOut{};
  }
};

class IntroTest : public wztest::UnpackedTest {
 protected:
  void SetUp() override {
    UnpackedTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(MusicEnabled, 1);
    recorder_.palette = items_.introPicture.data() + 32;
    pc::SetRetraceHook(&Recorder::Hook, &recorder_);
  }
  // The frames from the first one at or after t.
  size_t FrameAt(uint64_t t) const {
    size_t i = 0;
    while (i < recorder_.frames.size() && recorder_.frames[i].time < t) ++i;
    return i;
  }
  bool PictureInDisplayMemory() const {
    return std::memcmp(pc::DisplayMemory(), items_.introPicture.data() + 800, 64000) == 0;
  }
  Recorder recorder_;
};

TEST_F(IntroTest, MusicOffHasNoIntro) {
  MusicEnabled = 0;
  const uint64_t start = pc::Now();
  const size_t printed = pc::DosOutput().size();
  IntroSequence();
  EXPECT_LT(pc::Now() - start, 1'000'000u);
  for (const Frame& f : recorder_.frames) EXPECT_NE(f.mode, pc::Mode::kVga13);
  EXPECT_EQ(pc::CurrentMode(), pc::Mode::kText3);
  EXPECT_EQ(music_kit::MusicKitVolume, 0);  // no tune started
  EXPECT_EQ(music_kit::MusicKitNextPosition, 0);
  EXPECT_TRUE(wztest::SameChain(wztest::ChainBehindTheReader(), afterShrink_));
  EXPECT_EQ(pc::DosOutput().size(), printed);
}

TEST_F(IntroTest, PictureFromWhiteThenWhiteAgainWhileTheTuneFadesOut) {
  IntroSequence();
  const std::vector<Frame>& frames = recorder_.frames;
  ASSERT_FALSE(frames.empty());
  // The first retrace in mode 13h already shows white: the picture went
  // into display memory with the screen off and every colour white.
  size_t first = 0;
  while (first < frames.size() && frames[first].mode != pc::Mode::kVga13) ++first;
  ASSERT_LT(first, frames.size());
  EXPECT_TRUE(frames[first].refresh);
  EXPECT_TRUE(frames[first].white);
  // 64 retrace-paced steps to the picture's own palette.
  size_t shown = first;
  while (shown < frames.size() && !frames[shown].picture) ++shown;
  ASSERT_LT(shown, frames.size());
  EXPECT_GE(shown - first, 62u);
  EXPECT_LE(shown - first, 65u);
  // The picture stays until song position 2 has begun.
  size_t third = shown;
  while (third < frames.size() && frames[third].position != 3) {
    EXPECT_TRUE(frames[third].picture) << third;
    ++third;
  }
  ASSERT_LT(third, frames.size());
  // Then 64 steps to white, the tune still at full volume.
  size_t white = third;
  while (white < frames.size() && !frames[white].white) {
    EXPECT_EQ(frames[white].volume, 63) << white;
    ++white;
  }
  ASSERT_LT(white, frames.size());
  EXPECT_GE(white - third, 62u);
  EXPECT_LE(white - third, 66u);
  // Then the tune's 63-step fade on the white screen.
  size_t fade = 0;
  for (size_t i = white; i < frames.size(); ++i) {
    EXPECT_TRUE(frames[i].white) << i;
    EXPECT_EQ(frames[i].mode, pc::Mode::kVga13) << i;
    fade += frames[i].volume < 63;
  }
  EXPECT_GE(fade, 62u);
  EXPECT_LE(fade, 63u);
  // It returns in mode 13h, all white, the tune stopped and freed.
  EXPECT_EQ(pc::CurrentMode(), pc::Mode::kVga13);
  EXPECT_TRUE(PictureInDisplayMemory());
  EXPECT_TRUE(std::all_of(WorkPalette, WorkPalette + 768, [](uint8_t v) { return v == 63; }));
  EXPECT_EQ(std::memcmp(IntroPalette, items_.introPicture.data() + 32, 768), 0);
  EXPECT_EQ(music_kit::MusicKitVolume, 1);
  EXPECT_TRUE(wztest::SameChain(wztest::ChainBehindTheReader(), afterShrink_));
  EXPECT_TRUE(pc::OpenHandles().empty());
}

TEST_F(IntroTest, TheWaitEndsAtPositionTwoOrAtEscHeld) {
  // Keys by retrace of mode 13h (the fade from white takes retraces 1 to
  // 64) or by time after the fade.
  struct Case {
    const char* what;
    void (*input)(Recorder&);
    bool endsAtOnce;
    int keysLeft;
  } cases[] = {
      {"no key", nullptr, false, 0},
      {"Esc pressed and released during the fade from white",
       [](Recorder& r) {
         if (r.retracesIn13 == 10) pc::PressKey(0x01, 0x1B);
         if (r.retracesIn13 == 12) pc::SetKeyboardPort(0x81);
       },
       false, 1},
      {"Esc pressed during the fade and held",
       [](Recorder& r) {
         if (r.retracesIn13 == 30) pc::PressKey(0x01, 0x1B);
       },
       true, 1},
      {"other keys during the wait",
       [](Recorder& r) {
         if (r.retracesIn13 == 100) pc::PressKey(0x1E, 'a');
         if (r.retracesIn13 == 104) pc::SetKeyboardPort(0x9E);
         if (r.retracesIn13 == 200) pc::PressKey(0x39, ' ');  // held
         if (r.retracesIn13 == 300) pc::PressKey(0x1C, '\r');
         if (r.retracesIn13 == 310) pc::SetKeyboardPort(0x9C);
       },
       false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh start of the intro's steps for each case.
    recorder_ = Recorder{};
    recorder_.palette = items_.introPicture.data() + 32;
    recorder_.input = c.input;
    pc::SetKeyboardPort(0x00);
    const int keysBefore = pc::KeyBufferCount();
    PlayTune(IntroTuneFileName);
    const uint64_t tuneStart = pc::Now();
    ShowIntroPicture();
    EXPECT_TRUE(PictureInDisplayMemory());
    EXPECT_TRUE(recorder_.frames.back().picture);
    const uint64_t waitStart = pc::Now();
    WaitIntroEnd();
    const uint64_t end = pc::Now();
    if (c.endsAtOnce) {
      EXPECT_LT(end - waitStart, 1'000'000u);
    } else {
      // At the first retrace after the position changed.
      EXPECT_GE(end - tuneStart, kPositionTwo);
      EXPECT_LE(end - tuneStart, kPositionTwo + pc::FramePeriod());
      EXPECT_EQ(music_kit::MusicKitNextPosition, 3);
    }
    // The intro reads the port only: the keystrokes stay in the BIOS buffer.
    EXPECT_EQ(pc::KeyBufferCount() - keysBefore, c.keysLeft);
    StopTune();
    EXPECT_TRUE(wztest::SameChain(wztest::ChainBehindTheReader(), afterShrink_));
  }
}

TEST_F(IntroTest, ATuneThatNeverReachesItsThirdPositionKeepsThePictureUntilEsc) {
  // Fast positions (speed 1: 1.28 s each): two positions that loop, and four
  // with a jump back to the start at the end of position 1.
  struct Case {
    const char* what;
    wztest::Bytes module;
  } cases[] = {{"two positions", wztest::TinyMod(2, 1)}, {"a jump back", wztest::TinyMod(4, 1, 1)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(dir_ / "ZELKBRIG.MOD", std::ios::binary)
        .write(reinterpret_cast<const char*>(c.module.data()), static_cast<std::streamsize>(c.module.size()));
    recorder_ = Recorder{};
    recorder_.palette = items_.introPicture.data() + 32;
    recorder_.input = [](Recorder& r) {
      if (r.fadeStart != 0 && r.frames.back().time >= r.fadeStart + 30'000'000'000) pc::SetKeyboardPort(0x01);
    };
    pc::SetKeyboardPort(0x00);
    IntroSequence();
    uint16_t highest = 0;
    bool startedOver = false;
    uint64_t escAt = 0, whiteAt = 0;
    for (size_t i = 1; i < recorder_.frames.size(); ++i) {
      const Frame& f = recorder_.frames[i];
      if (f.mode != pc::Mode::kVga13) continue;
      if (escAt == 0 && f.time >= recorder_.fadeStart + 30'000'000'000) escAt = f.time;
      if (escAt == 0) {
        highest = std::max(highest, f.position);
        startedOver = startedOver || (recorder_.frames[i - 1].position == 2 && f.position == 1);
        EXPECT_TRUE(f.picture || f.time < recorder_.fadeStart + 2'000'000'000) << i;
      }
      if (whiteAt == 0 && f.white && escAt != 0) whiteAt = f.time;
    }
    EXPECT_EQ(highest, 2);
    EXPECT_TRUE(startedOver);
    ASSERT_NE(escAt, 0u);
    // The fade to white starts at the Esc: 64 retraces later all is white.
    EXPECT_GE(whiteAt, escAt + 60 * pc::FramePeriod());
    EXPECT_LE(whiteAt, escAt + 67 * pc::FramePeriod());
    EXPECT_TRUE(wztest::SameChain(wztest::ChainBehindTheReader(), afterShrink_));
  }
}

TEST_F(IntroTest, AnIntroTuneThatCannotBeLoadedQuitsBeforeTheModeChanges) {
  fs::remove(dir_ / "ZELKBRIG.MOD");
  const size_t printed = pc::DosOutput().size();
  EXPECT_EQ(wztest::ExitCodeOf([] { IntroSequence(); }), 0);
  for (const Frame& f : recorder_.frames) EXPECT_NE(f.mode, pc::Mode::kVga13);
  EXPECT_EQ(pc::CurrentMode(), pc::Mode::kText3);
  EXPECT_EQ(pc::DosOutput().size(), printed);  // no message
  EXPECT_TRUE(wztest::SameChain(wztest::ChainBehindTheReader(), afterShrink_));
}

}  // namespace
