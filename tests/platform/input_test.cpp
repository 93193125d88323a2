// Keyboard BIOS and port 60h, the mouse driver, and closing the program.
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/vga.h"
#include "host/headless.h"
#include "tests/platform/machine_fixture.h"

namespace {

using InputTest = MachineTest;

TEST_F(InputTest, KeyBufferHoldsFifteenKeysAndPortSixtyConsumesNothing) {
  for (int i = 0; i < 17; ++i) pc::PressKey(static_cast<uint8_t>(0x10 + i), static_cast<uint8_t>('a' + i));
  EXPECT_EQ(pc::KeyBufferCount(), 15);
  EXPECT_EQ(keyboard::ReadDataPort(), 0x20);  // the last make code, even of a dropped key
  EXPECT_EQ(keyboard::ReadDataPort(), 0x20);
  pc::SetKeyboardPort(0x81);
  EXPECT_EQ(keyboard::ReadDataPort(), 0x81);
  EXPECT_EQ(pc::KeyBufferCount(), 15);
  for (int i = 0; i < 15; ++i) {
    keyboard::Key k = keyboard::WaitKey();
    EXPECT_EQ(k.scanCode, 0x10 + i);
    EXPECT_EQ(k.character, 'a' + i);
  }
  EXPECT_EQ(pc::KeyBufferCount(), 0);
}

TEST_F(InputTest, WaitKeySleepsInVirtualTimeUntilAKeyArrives) {
  static int retraces = 0;
  retraces = 0;
  pc::SetRetraceHook([](void*) {
    if (++retraces == 30) pc::PressKey(0x1C, 0x0D);
  }, nullptr);
  keyboard::Key k = keyboard::WaitKey();
  EXPECT_EQ(k.character, 0x0D);
  EXPECT_EQ(retraces, 30);
  EXPECT_EQ(pc::Now(), 30 * pc::FramePeriod());
}

TEST_F(InputTest, MouseResetRangesAndClamping) {
  vga::SetMode(0x12);
  EXPECT_EQ(mouse::Reset(), 0xFFFF);
  pc::MouseInfo m = pc::MouseState();
  EXPECT_EQ(m.x, 320);
  EXPECT_EQ(m.y, 240);
  EXPECT_EQ(m.hiddenCounter, -1);
  mouse::Show();
  mouse::Show();
  EXPECT_EQ(pc::MouseState().hiddenCounter, 0);
  mouse::Hide();
  mouse::Hide();
  EXPECT_EQ(pc::MouseState().hiddenCounter, -2);
  // Swapped range, and the position moves inside.
  mouse::SetPosition(600, 400);
  mouse::SetHorizontalRange(100, 10);
  mouse::SetVerticalRange(0, 50);
  m = pc::MouseState();
  EXPECT_EQ(m.minX, 10);
  EXPECT_EQ(m.maxX, 100);
  EXPECT_EQ(m.x, 100);
  EXPECT_EQ(m.y, 50);
  mouse::SetPosition(0, 0);
  mouse::State s = mouse::GetState();
  EXPECT_EQ(s.x, 10);
  EXPECT_EQ(s.y, 0);
  // Host input is clamped the same way.
  pc::SetMousePosition(5000, 5000);
  pc::SetMouseButtons(5);
  s = mouse::GetState();
  EXPECT_EQ(s.x, 100);
  EXPECT_EQ(s.y, 50);
  EXPECT_EQ(s.buttons, 5);
  // The reader's ranges in the SVGA mode: two units per pixel.
  vga::SetMode(0x03);
  mouse::Reset();
  EXPECT_EQ(pc::MouseState().maxX, 639);
  EXPECT_EQ(pc::MouseState().maxY, 199);
}

TEST_F(InputTest, WithoutADriverEveryCallDoesNothing) {
  Reset({.mouseDriver = false});
  EXPECT_EQ(mouse::Reset(), 0);
  mouse::Show();
  mouse::Hide();
  mouse::SetHorizontalRange(0, 1247);
  pc::SetMouseButtons(1);
  mouse::State s = mouse::GetState();
  EXPECT_EQ(s.buttons, 0);
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.y, 0);
}

TEST_F(InputTest, APressReleasedBeforeThePollIsReportedOnce) {
  mouse::Reset();
  pc::SetMouseButtons(1);  // down and up within one pass of the host's events
  pc::SetMouseButtons(0);
  EXPECT_EQ(mouse::GetState().buttons, 1);
  EXPECT_EQ(mouse::GetState().buttons, 0);
  pc::SetMouseButtons(1);  // held: down at every poll
  EXPECT_EQ(mouse::GetState().buttons, 1);
  EXPECT_EQ(mouse::GetState().buttons, 1);
}

TEST_F(InputTest, IdenticalPollsSkipToTheNextRetrace) {
  mouse::Reset();
  mouse::GetState();
  vga::OutByte(0x3C0, 0);  // another call between two polls: no skip
  mouse::GetState();
  EXPECT_LT(pc::Now(), 100'000u);
  mouse::GetState();  // nothing new: the clock moves on to the retrace
  EXPECT_EQ(pc::Now(), pc::FramePeriod());
  keyboard::ReadDataPort();
  keyboard::ReadDataPort();
  EXPECT_EQ(pc::Now(), 2 * pc::FramePeriod());
}

// Close requests reach the program at its next service call, once.
int gCloseCalls = 0;
void CountingQuit() {
  ++gCloseCalls;
  vga::SetMode(0x03);
  dos::Exit(0);
}

TEST_F(InputTest, CloseRunsTheHandlerOnceAtTheNextServiceCall) {
  struct Case { const char* name; void (*program)(); } cases[] = {
      {"key wait", [] { for (;;) keyboard::WaitKey(); }},
      {"retrace wait", [] { for (;;) vga::InByte(vga::kInputStatus1); }},
      {"mouse poll", [] { for (;;) mouse::GetState(); }},
      {"palette writes", [] { for (;;) vga::OutByte(vga::kDacData, 0); }},
  };
  for (const Case& c : cases) {
    gCloseCalls = 0;
    host::HeadlessOptions options;
    options.machine.directory = dir_;
    std::string error;
    ASSERT_TRUE(host::ParseScript("at 1s close\nat 1.5s close\n", options.events, &error)) << error;
    host::RunResult r = host::RunHeadlessProgram(options, c.program, [] { pc::SetCloseHandler(CountingQuit); });
    EXPECT_TRUE(r.exited) << c.name;
    EXPECT_EQ(r.exitCode, 0) << c.name;
    EXPECT_EQ(gCloseCalls, 1) << c.name;
    EXPECT_TRUE(r.closedByHost) << c.name;
    EXPECT_GE(r.endTime, 1'000'000'000u) << c.name;
    EXPECT_LT(r.endTime, 1'100'000'000u) << c.name;
  }
  // Without a handler the close ends the program with code 0.
  host::HeadlessOptions options;
  options.machine.directory = dir_;
  options.settleTime = 0;
  host::RunResult r = host::RunHeadlessProgram(options, [] { for (;;) keyboard::WaitKey(); }, nullptr);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0);
}

}  // namespace

namespace {

std::vector<uint64_t> gTicks;

TEST_F(InputTest, TimerInterruptTicksInVirtualTimeBesideTheRetraces) {
  gTicks.clear();
  pc::SetTimerInterrupt([] { gTicks.push_back(pc::Now()); }, 20'000'000);  // 50 Hz
  pc::AdvanceTime(1'000'000'000);
  ASSERT_EQ(gTicks.size(), 50u);
  for (size_t i = 0; i < gTicks.size(); ++i) EXPECT_EQ(gTicks[i], (i + 1) * 20'000'000u);
  // A key wait lets the timer run on; stopping it ends the ticks.
  static int retraces;
  retraces = 0;
  pc::SetRetraceHook([](void*) {
    if (++retraces == 14) pc::PressKey(0x1C, 0x0D);
  }, nullptr);
  keyboard::WaitKey();
  EXPECT_EQ(gTicks.size(), pc::Now() / 20'000'000u);
  pc::SetTimerInterrupt(nullptr, 0);
  size_t count = gTicks.size();
  pc::AdvanceTime(1'000'000'000);
  EXPECT_EQ(gTicks.size(), count);
}

}  // namespace
