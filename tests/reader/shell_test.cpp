// Start-up and shut-down of the whole program on the emulated machine.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "graphics/palette.h"
#include "issue/issue_data.h"
#include "fixture_issue_file.h"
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
  uint8_t lastSvgaBrightest = 0;  // brightest DAC component at the last retrace of the 256-colour mode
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
      w.lastSvgaBrightest = *std::max_element(pc::Dac(), pc::Dac() + 768);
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
  void TearDown() override {
    pc::SetRetraceHook(nullptr, nullptr);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  // Runs the program in a folder whose issue file holds a title picture and
  // the tunes and the intro picture that start-up unpacks.
  int Run(pc::MachineConfig config, const std::string& keys) {
    dir_ = wztest::TestFolder("program");
    wztest::WriteIssueFile(dir_, wztest::FixtureItems{}.List());
    config.directory = dir_.string();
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
  std::filesystem::path dir_;
};

// A click anywhere at retrace 100 (the title picture shows by then), let go
// at retrace 105; by retrace 250 the menu has faded in.
void ClickTheTitlePictureAway(Watch& w) {
  if (w.retraces == 100) pc::SetMouseButtons(1);
  if (w.retraces == 105) pc::SetMouseButtons(0);
}

TEST_F(ProgramTest, NoVgaPrintsTheMessageLastAndExitsWithOne) {
  pc::MachineConfig config;
  config.vgaBios = false;
  EXPECT_EQ(Run(config, "n"), 1);
  EXPECT_TRUE(OutputEndsWith(NoVgaMessage));
  EXPECT_EQ(pc::CurrentMode(), pc::Mode::kText3);
  EXPECT_FALSE(watch.sawSvga);
}

// The text in UTF-8 as code page 437 (only the letters the messages use).
std::vector<uint8_t> Cp437(const std::string& utf8) {
  static const struct {
    const char* letter;
    uint8_t code;
  } accented[] = {{"\u00E1", 0xA0}, {"\u00E9", 0x82}, {"\u00F3", 0xA2}};
  std::vector<uint8_t> out;
  for (size_t i = 0; i < utf8.size();) {
    bool found = false;
    for (const auto& a : accented) {
      size_t n = std::strlen(a.letter);
      if (utf8.compare(i, n, a.letter) == 0) {
        out.push_back(a.code);
        i += n;
        found = true;
        break;
      }
    }
    if (!found) {
      EXPECT_LT(static_cast<uint8_t>(utf8[i]), 0x80) << "letter without a code: " << utf8.substr(i);
      out.push_back(static_cast<uint8_t>(utf8[i++]));
    }
  }
  return out;
}

TEST_F(ProgramTest, StartUpMessagesByteForByte) {
  struct Case {
    bool vga, mouse;
    std::string keys;
    int exitCode;
    std::string text;
  } cases[] = {
      {false, true, "n", 1,
       "\r\nHov\u00E1 rejtetted el a VGA k\u00E1rty\u00E1d? Nem tal\u00E1lom!!!\r\n"
       "Haszn\u00E1ld a karakteres olvas\u00F3t:  ZADIRIDO.EXE\r\n"},
      {true, false, "n1q", 0,
       "\r\nNincs eg\u00E9r! (Lehet, hogy van, de nem tal\u00E1lom!) \r\n"
       "Haszn\u00E1lj MICROSOFT kompatibilis egeret!"},
  };
  for (const Case& c : cases) {
    pc::MachineConfig config;
    config.vgaBios = c.vga;
    config.mouseDriver = c.mouse;
    watch = Watch{};
    EXPECT_EQ(Run(config, c.keys), c.exitCode);
    std::vector<uint8_t> expected = Cp437(c.text);
    const std::vector<uint8_t>& out = pc::DosOutput();
    ASSERT_GE(out.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(out.end() - expected.size(), out.end()), expected) << c.text;
  }
}

TEST_F(ProgramTest, MemoryBlockBehindTheReaderAfterTheShrink) {
  pc::MachineConfig config;
  config.vgaBios = false;  // ends right after the text-mode steps
  Run(config, "n");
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
  } cases[] = {{"n\x1b"}, {"nx?M m\r\x1b"}, {"nZz-\x1b"}};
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
  // The fade to black after the key: its last retrace comes within a few of
  // its 64 passes of black, with nothing printed after the message.
  EXPECT_TRUE(watch.sawSvga);
  EXPECT_LE(watch.lastSvgaBrightest, 4);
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
    ClickTheTitlePictureAway(w);
    if (w.retraces == 300) pc::RequestClose();
  };
  EXPECT_EQ(Run(pc::MachineConfig{}, "nA"), 0);
  EXPECT_TRUE(watch.sawSvga);
  EXPECT_EQ(pc::CurrentMode(), pc::Mode::kText3);
}

TEST_F(ProgramTest, DosButtonQuits) {
  watch.step = [](Watch& w) {
    ClickTheTitlePictureAway(w);
    if (w.retraces == 250) pc::SetMousePosition(2 * 370, 2 * 450);
    if (w.retraces == 260) pc::SetMouseButtons(1);
  };
  EXPECT_EQ(Run(pc::MachineConfig{}, "nb"), 0);
  EXPECT_EQ(pc::CurrentMode(), pc::Mode::kText3);
  EXPECT_EQ(CurrentPage, 0);
  // The menu faded out before text mode: a fade's last retrace comes within
  // a few of its 64 passes of black.
  EXPECT_LE(watch.lastSvgaBrightest, 4);
  EXPECT_EQ(pc::MouseState().hiddenCounter, -1);  // the driver's pointer hidden again
}

TEST_F(ProgramTest, WindowClosedWhileQuitFadesOut) {
  // The close arrives in the middle of the DOS button's fade: the fade goes
  // on to black and never starts again from the menu colours.
  static std::vector<uint8_t> brightest;
  brightest.clear();
  watch.step = [](Watch& w) {
    ClickTheTitlePictureAway(w);
    if (w.retraces == 250) pc::SetMousePosition(2 * 370, 2 * 450);
    if (w.retraces == 260) pc::SetMouseButtons(1);
    if (w.retraces == 268) pc::RequestClose();
    if (w.retraces > 260 && pc::CurrentMode() == pc::Mode::kSvga101) brightest.push_back(w.lastSvgaBrightest);
  };
  EXPECT_EQ(Run(pc::MachineConfig{}, "nb"), 0);
  EXPECT_EQ(pc::CurrentMode(), pc::Mode::kText3);
  ASSERT_GT(brightest.size(), 10u);
  EXPECT_GT(brightest.front(), 40);
  for (size_t i = 1; i < brightest.size(); ++i) EXPECT_LE(brightest[i], brightest[i - 1]) << i;
  EXPECT_LE(brightest.back(), 4);
}

// The names rewritten in place come back as the issue has them: the page
// digit and the two file-name templates of the save mode.
TEST_F(ProgramTest, ResetPutsTheRewrittenNamesBack) {
  const std::string header(reinterpret_cast<const char*>(PageHeaderLine));
  const std::string text(reinterpret_cast<const char*>(TextFileTemplate));
  const std::string picture(reinterpret_cast<const char*>(PictureFileTemplate));
  PageHeaderLine[kPageDigitIndex] = '5';
  std::memcpy(TextFileTemplate + 9, "017", 3);
  std::memcpy(PictureFileTemplate + 5, "041", 3);
  ResetProgramState();
  EXPECT_EQ(reinterpret_cast<const char*>(PageHeaderLine), header);
  EXPECT_EQ(reinterpret_cast<const char*>(TextFileTemplate), text);
  EXPECT_EQ(reinterpret_cast<const char*>(PictureFileTemplate), picture);
  EXPECT_EQ(PageHeaderLine[kPageDigitIndex], '1');
  EXPECT_EQ(text, "WZ42TEXT.000");
  EXPECT_EQ(picture, "WZ42G000.PCX");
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
