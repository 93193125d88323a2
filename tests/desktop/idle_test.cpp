// What lets the SDL host sleep: the machine tells its retrace hook when the
// program only waits for input, and then moves its clock on by whole frames
// as if their retraces had passed without input.
#include <gtest/gtest.h>

#include <vector>

#include "platform/display_kit.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/vga.h"

namespace {

struct Seen {
  int hooks = 0, waiting = 0;
  uint64_t framesUntilChange = 0;
  uint64_t skip = 0;  // frames the hook skips while the program waits
};
Seen gSeen;

void Hook(void*) {
  ++gSeen.hooks;
  uint64_t frames = 0;
  if (pc::WaitingForInput(frames)) {
    ++gSeen.waiting;
    gSeen.framesUntilChange = frames;
    pc::SkipIdleFrames(gSeen.skip);
  }
}

class IdleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::ResetMachine(pc::MachineConfig{});
    pc::SetRetraceHook(&Hook, nullptr);
    gSeen = {};
  }
  void TearDown() override {
    pc::SetRetraceHook(nullptr, nullptr);
    pc::SetTimerInterrupt(nullptr, 0);
  }
};

// Repeated mouse polls and port 60h polls wait for input; retrace waits on
// 3DAh and polls with a timer interrupt running (a tune) do not.
TEST_F(IdleTest, OnlyRepeatedInputPollsWithoutATimerWaitForInput) {
  mouse::Reset();
  for (int i = 0; i < 20; ++i) mouse::GetState();
  EXPECT_GT(gSeen.waiting, 10);
  EXPECT_GE(gSeen.framesUntilChange, 1u) << "text mode: the next cursor phase";
  EXPECT_LE(gSeen.framesUntilChange, 16u);

  gSeen = {};
  display_kit::SetSvgaMode(0x101);
  for (int i = 0; i < 20; ++i) mouse::GetState();
  EXPECT_GT(gSeen.waiting, 10);
  EXPECT_EQ(gSeen.framesUntilChange, 0u) << "a graphics picture never changes by itself";

  gSeen = {};
  for (int i = 0; i < 20; ++i) keyboard::ReadDataPort();
  EXPECT_GT(gSeen.waiting, 10);

  gSeen = {};
  for (int i = 0; i < 2000; ++i) vga::InByte(0x3DA);
  EXPECT_GT(gSeen.hooks, 5);
  EXPECT_EQ(gSeen.waiting, 0) << "a retrace wait counts retraces: no sleeping through it";

  gSeen = {};
  pc::SetTimerInterrupt([] {}, 20'000'000);
  for (int i = 0; i < 20; ++i) mouse::GetState();
  EXPECT_GT(gSeen.hooks, 5);
  EXPECT_EQ(gSeen.waiting, 0) << "a tune plays";
}

// The key wait of the card dialogue: the host may skip frames, the clock and
// the retraces move on by exactly those frames, and the key pressed at the
// end is read as usual.
TEST_F(IdleTest, SkippedFramesMoveTheClockByWholeFrames) {
  gSeen.skip = 100;
  uint64_t period = pc::FramePeriod();
  pc::SetRetraceHook(
      [](void*) {
        Hook(nullptr);
        if (gSeen.hooks == 3) pc::PressKey(0x1E, 'a');
      },
      nullptr);
  uint64_t start = pc::Now();
  keyboard::Key key = keyboard::WaitKey();
  EXPECT_EQ(key.character, 'a');
  EXPECT_EQ(gSeen.waiting, 3);
  // Three retraces reached, 300 frames skipped in between.
  uint64_t frames = (pc::Now() - start) / period;
  EXPECT_GE(frames, 302u);
  EXPECT_LE(frames, 304u);
  EXPECT_LE(pc::NextRetraceStart() - pc::Now(), period);
  // Outside a wait nothing is skipped.
  uint64_t before = pc::Now();
  pc::SkipIdleFrames(50);
  EXPECT_EQ(pc::Now(), before);
}

// An input handed to the machine from the retrace hook ends the wait at
// once: asked right after it, the machine no longer waits for input, so a
// host never sleeps with that input unseen, and the program sees it.
void (*gGive)() = nullptr;
bool gWaitingAfterInput = false;

void GiveAtThirdWait(void*) {
  uint64_t frames = 0;
  ++gSeen.hooks;
  if (!pc::WaitingForInput(frames) || ++gSeen.waiting != 3) return;
  gGive();
  gWaitingAfterInput = pc::WaitingForInput(frames);
}

TEST_F(IdleTest, InputFromTheRetraceHookEndsTheWaitAtOnce) {
  struct Case {
    const char* name;
    void (*give)();
    bool (*look)();  // the program's look at its input: true when it sees the input
  };
  const Case cases[] = {
      {"a key in a key wait", [] { pc::PressKey(0x1E, 'a'); }, [] { return keyboard::WaitKey().character == 'a'; }},
      {"a press in mouse polls", [] { pc::SetMouseButtons(1); }, [] { return (mouse::GetState().buttons & 1) != 0; }},
      {"a move in mouse polls", [] { pc::SetMousePosition(10, 20); }, [] { return mouse::GetState().x == 10; }},
      {"a port byte in port polls", [] { pc::SetKeyboardPort(0x2A); },
       [] { return keyboard::ReadDataPort() == 0x2A; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::ResetMachine(pc::MachineConfig{});
    mouse::Reset();
    gSeen = {};
    gGive = c.give;
    gWaitingAfterInput = true;
    pc::SetRetraceHook(&GiveAtThirdWait, nullptr);
    int looks = 0;
    while (!c.look() && looks < 1000) ++looks;
    EXPECT_LT(looks, 1000) << "the program never saw the input";
    EXPECT_EQ(gSeen.waiting, 3);
    EXPECT_FALSE(gWaitingAfterInput);
  }
}

}  // namespace
