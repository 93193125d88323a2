// Start-up and shut-down of the whole program on the emulated machine.
#include <cstring>
#include <string>

#include "graphics/palette.h"
#include "issue/issue_data.h"
#include "reader_test_support.h"
#include "shell/menu.h"
#include "shell/startup.h"

namespace {

struct TimedOut {};

// Watches every retrace of a run: the modes seen, black DAC frames, and a
// virtual-time limit after which the run is stopped.
struct Watch {
  uint64_t limit = 60'000'000'000;  // 60 s
  bool sawSvga = false;
  bool sawBlackInSvga = false;
  size_t outputWhenBlack = 0;
  void (*step)(Watch&) = nullptr;
  int retraces = 0;
  static void Hook(void* self) {
    Watch& w = *static_cast<Watch*>(self);
    ++w.retraces;
    if (pc::CurrentMode() == pc::Mode::kSvga101) {
      w.sawSvga = true;
      bool black = true;
      for (int i = 0; i < 768; ++i) black = black && pc::Dac()[i] == 0;
      if (black && !w.sawBlackInSvga) {
        w.sawBlackInSvga = true;
        w.outputWhenBlack = pc::DosOutput().size();
      }
    }
    if (w.step) w.step(w);
    if (pc::Now() > w.limit) throw TimedOut{};
  }
};

class ProgramTest : public ::testing::Test {
 protected:
  void TearDown() override { pc::SetRetraceHook(nullptr, nullptr); }
  int Run(const pc::MachineConfig& config, const std::string& keys) {
    pc::ResetMachine(config);
    ResetProgramState();
    for (char k : keys) pc::PressKey(k == 0x1B ? 0x01 : 0x10, static_cast<uint8_t>(k));
    pc::SetRetraceHook(&Watch::Hook, &watch);
    return wztest::ExitCodeOf([] { ProgramMain(); });
  }
  static bool OutputEndsWith(const uint8_t* message) {
    size_t n = std::strchr(reinterpret_cast<const char*>(message), '$') - reinterpret_cast<const char*>(message);
    const std::vector<uint8_t>& out = pc::DosOutput();
    return out.size() >= n && std::memcmp(out.data() + out.size() - n, message, n) == 0;
  }
  Watch watch;
};

TEST_F(ProgramTest, NoVgaPrintsTheMessageLastAndExitsWithOne) {
  pc::MachineConfig config;
  config.vgaBios = false;
  EXPECT_EQ(Run(config, ""), 1);
  EXPECT_TRUE(OutputEndsWith(NoVgaMessage));
  EXPECT_EQ(pc::CurrentMode(), pc::Mode::kText3);
  EXPECT_FALSE(watch.sawSvga);
}

TEST_F(ProgramTest, MemoryBlockBehindTheReaderAfterTheShrink) {
  pc::MachineConfig config;
  config.vgaBios = false;  // ends right after the text-mode steps
  Run(config, "");
  EXPECT_EQ(NextMcbSegment, pc::kPsp + ProgramParagraphs);
  std::vector<pc::McbInfo> chain = pc::McbChain();
  bool found = false;
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    if (chain[i].segment != pc::kPsp - 1) continue;
    found = true;
    EXPECT_EQ(chain[i].size, ProgramParagraphs);
    EXPECT_EQ(chain[i].type, 'M');
    const pc::McbInfo& next = chain[i + 1];
    EXPECT_EQ(next.segment, NextMcbSegment);
    EXPECT_EQ(next.owner, 0);
    EXPECT_EQ(SavedMcbHeader[0], next.type);
    EXPECT_EQ(SavedMcbHeader[1] | SavedMcbHeader[2] << 8, 0);
    EXPECT_EQ(SavedMcbHeader[3] | SavedMcbHeader[4] << 8, next.size);
    // All the memory up to A000h is one free block behind the reader.
    EXPECT_EQ(next.segment + 1 + next.size, 0xA000);
  }
  EXPECT_TRUE(found);
}

TEST_F(ProgramTest, CardDialogueKeys) {
  // Keys other than 0-9, A-L, a-l are ignored; Esc ends at once in text
  // mode 3 with exit code 0, before any 256-colour screen.
  struct Case {
    std::string keys;
  } cases[] = {{"\x1b"}, {"nx?M m\r\x1b"}, {"Zz-\x1b"}};
  for (const Case& c : cases) {
    Watch fresh;
    watch = fresh;
    EXPECT_EQ(Run(pc::MachineConfig{}, c.keys), 0);
    EXPECT_EQ(pc::CurrentMode(), pc::Mode::kText3);
    EXPECT_FALSE(watch.sawSvga);
    EXPECT_EQ(pc::KeyBufferCount(), 0);
  }
}

TEST_F(ProgramTest, NoMouseDriverMessageKeyFadeAndExit) {
  pc::MachineConfig config;
  config.mouseDriver = false;
  EXPECT_EQ(Run(config, "n1q"), 0);
  EXPECT_TRUE(OutputEndsWith(NoMouseMessage));
  EXPECT_EQ(pc::KeyBufferCount(), 0);
  EXPECT_TRUE(watch.sawBlackInSvga);  // the fade to black after the key
  EXPECT_EQ(watch.outputWhenBlack, pc::DosOutput().size());
  EXPECT_EQ(pc::CurrentMode(), pc::Mode::kText3);
}

TEST_F(ProgramTest, NoMouseDriverWaitsForTheKey) {
  pc::MachineConfig config;
  config.mouseDriver = false;
  watch.limit = 5'000'000'000;
  EXPECT_THROW(Run(config, "n1"), TimedOut);
  EXPECT_TRUE(OutputEndsWith(NoMouseMessage));
  EXPECT_FALSE(watch.sawBlackInSvga);
}

TEST_F(ProgramTest, CloseFromTheMenuQuits) {
  watch.step = [](Watch& w) {
    if (w.retraces == 200) pc::RequestClose();
  };
  EXPECT_EQ(Run(pc::MachineConfig{}, "nA"), 0);
  EXPECT_TRUE(watch.sawSvga);
  EXPECT_EQ(pc::CurrentMode(), pc::Mode::kText3);
}

TEST_F(ProgramTest, DosButtonQuits) {
  watch.step = [](Watch& w) {
    if (w.retraces == 150) pc::SetMousePosition(2 * 370, 2 * 450);
    if (w.retraces == 160) pc::SetMouseButtons(1);
  };
  EXPECT_EQ(Run(pc::MachineConfig{}, "nb"), 0);
  EXPECT_EQ(pc::CurrentMode(), pc::Mode::kText3);
  EXPECT_EQ(CurrentPage, 0);
}

TEST_F(ProgramTest, QuitBeforeTheMouseWasSetUp) {
  pc::MachineConfig config;
  config.mouseDriver = false;
  pc::ResetMachine(config);
  ResetProgramState();
  EXPECT_EQ(wztest::ExitCodeOf([] { Quit(); }), 0);
  EXPECT_EQ(pc::CurrentMode(), pc::Mode::kText3);
  pc::ResetMachine(pc::MachineConfig{});
  ResetProgramState();
  int hidden = pc::MouseState().hiddenCounter;
  EXPECT_EQ(wztest::ExitCodeOf([] { Quit(); }), 0);
  EXPECT_EQ(pc::MouseState().hiddenCounter, hidden);  // the driver was not touched
}

}  // namespace
