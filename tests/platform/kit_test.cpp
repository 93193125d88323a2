// The display kit's card dialogue and mode set, run as small programs on the
// headless host.
#include "host/headless.h"
#include "platform/display_kit.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/vga.h"
#include "tests/platform/machine_fixture.h"

namespace {

using KitTest = MachineTest;

// Chooses a card, then reports through the exit code that it returned.
void ChooseCardThenExit7() {
  display_kit::SelectSvgaCard();
  // Reached only when SelectSvgaCard returns. Esc ends the program inside that call with code 0,
  // so 7 tells a chosen card from a quit.
  dos::Exit(7);
}

TEST_F(KitTest, CardKeysChooseEscEndsOtherKeysAreIgnored) {
  // In the case with three ignored keys, the Esc at 4s must still find the dialogue waiting: had
  // 'm', Enter or space chosen a card, the code would be 7 instead of 0.
  struct Case { const char* script; int exitCode; pc::Mode endMode; const char* what; } cases[] = {
      {"at 1s key 0x0B '0'", 7, pc::Mode::kVga12, "digit 0"},
      {"at 1s key 0x26 'L'", 7, pc::Mode::kVga12, "upper-case L"},
      {"at 1s key 0x26 'l'", 7, pc::Mode::kVga12, "lower-case l"},
      {"at 1s key 0x1E 'a'", 7, pc::Mode::kVga12, "lower-case a"},
      {"at 1s key 0x01 0x1B", 0, pc::Mode::kText3, "Esc"},
      {"at 1s key 0x32 'm'\nat 2s key 0x1C 0x0D\nat 3s key 0x39 ' '\nat 4s key 0x01 0x1B", 0, pc::Mode::kText3,
       "ignored keys, then Esc"},
      {"at 1s key 0x32 'M'\nat 2s key 0x0A '9'", 7, pc::Mode::kVga12, "ignored key, then 9"},
  };
  for (const Case& c : cases) {
    host::HeadlessOptions options;
    options.machine.directory = dir_;
    std::string error;
    ASSERT_TRUE(host::ParseScript(c.script, options.events, &error)) << error;
    host::RunResult r = host::RunHeadlessProgram(options, ChooseCardThenExit7, nullptr);
    EXPECT_TRUE(r.exited) << c.what;
    // A host close without a handler also exits with code 0, so this check is what ties the Esc
    // cases' 0 to the key itself.
    EXPECT_FALSE(r.closedByHost) << c.what;
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
    EXPECT_EQ(r.captures.back().mode, c.endMode) << c.what;
  }
}

TEST_F(KitTest, SetSvgaModeGivesTheBanked640x480ModeWithBankZero) {
  for (uint16_t selector : {0, 2}) {
    // Leaves a nonzero bank mapped, so the zero found below must come from the mode set.
    display_kit::SelectBankHardware(3);
    display_kit::SetSvgaMode(selector);
    EXPECT_EQ(pc::CurrentMode(), pc::Mode::kSvga101);
    EXPECT_EQ(pc::MappedBank(), 0);
    // Bank 0 puts the window at the start of display memory; bank 3 would put it 3 * 65536 =
    // 196608 bytes in.
    EXPECT_EQ(vga::Window(), pc::DisplayMemory());
    int w = 0, h = 0;
    pc::FrameSize(w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
  }
}

}  // namespace
