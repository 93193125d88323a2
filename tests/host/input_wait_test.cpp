// No input is held back by the window's sleep: the SDL2 host on a private X
// server, with a small program that waits for input as the reader does (key
// waits, then repeated pointer polls) and changes the picture at every key,
// pointer move, press and release it sees. 500 clicks and 200 key presses
// from xdotool, each after an idle pause, with and without a tune playing
// and a Shift+F12 recording; every event the host hands to the machine must
// be followed by a presented frame within two retraces of virtual time (the
// host's traced "input" and "frame" lines).
//
// The idle pauses are drawn from 0-25 s and waited a hundredth of that: after
// two idle retraces the host sleeps in SDL_WaitEvent, and nothing in its
// state changes with the length of that sleep (the virtual clock is moved
// on by the frames slept through when it wakes). The notices in the title
// (a recording started or stopped) wake it for a few seconds, so once per
// run the hand keeps still for 21 s in real time before a click, long after
// the last notice.
//
// Arguments: --tune PATH (a MOD file). Xvfb and xdotool are needed: without
// them the test fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/sdl_host.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/music_kit.h"
#include "platform/vga.h"
#include "tests/support/real_window.h"

namespace {

namespace fs = std::filesystem;
using wz_test::Clock;

std::string gTuneFile;

struct Config {
  const char* name;
  bool tune;
  bool recording;
  int keys;
  int clicks;
};

// ---- the program in the window ----

std::atomic<bool> gTune{false};
uint8_t gShade = 0;

// Every input the program sees changes colour 0, the whole 320x200 picture.
void Show() {
  gShade = static_cast<uint8_t>((gShade + 7) & 63);
  vga::OutByte(0x3C8, 0);
  vga::OutByte(0x3C9, gShade);
  vga::OutByte(0x3C9, static_cast<uint8_t>(63 - gShade));
  vga::OutByte(0x3C9, 0);
}

std::atomic<bool> gTunePlayed{false};

// The real time a program spends between two looks at its input (drawing,
// say): the host meets input that came in the meantime when the next look
// reaches a retrace, and decides whether to sleep right after handing it on.
void Work() {
  const auto end = Clock::now() + std::chrono::milliseconds(3);
  while (Clock::now() < end) {
  }
}

// Port 60h polls with a look at the key buffer until Enter, then pointer
// polls (as the menu's) until Esc, with some work after every look.
void InputProgram() {
  vga::SetMode(0x13);
  mouse::Reset();
  mouse::SetHorizontalRange(0, 1279);  // the whole 640x480 picture, as the menu has it
  mouse::SetVerticalRange(0, 959);
  if (gTune) {
    dos::ResizeMemory(pc::kPsp, 0x1000);  // the rest of memory free for the module, as a program leaves it
    music_kit::MusicKitInitDevice();
    music_kit::MusicKitVolume = 63;
    uint16_t error = 0;
    if (music_kit::MusicKitLoad(reinterpret_cast<const uint8_t*>("TUNE.MOD"), &error)) music_kit::MusicKitStart();
    gTunePlayed = pc::TimerRunning();
  }
  for (;;) {
    Work();
    if (pc::KeyBufferCount() == 0) {
      keyboard::ReadDataPort();
      continue;
    }
    const keyboard::Key k = keyboard::WaitKey();
    Show();
    if (k.scanCode == 0x1C) break;
  }
  mouse::State last = mouse::GetState();
  for (;;) {
    Work();
    const mouse::State s = mouse::GetState();
    if (pc::KeyBufferCount() > 0 && keyboard::WaitKey().scanCode == 0x01) break;
    if (s.buttons != last.buttons || s.x != last.x || s.y != last.y) Show();
    last = s;
  }
  dos::Exit(0);
}

// ---- the hand at the keyboard and the mouse ----

struct Hand {
  std::mt19937 random{42};
  std::string window;
  int sent = 0;

  void Run(const std::string& command) { wz_test::Xdotool(command); }
  void Pause() {
    // 0-25 s of idling, compressed 100:1.
    std::uniform_int_distribution<int> ms(0, 250);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms(random)));
  }
  std::string Sub() {
    // The next event comes a few milliseconds later: while the host is
    // still busy with the one before (presenting its frame) and deciding
    // whether to sleep.
    std::uniform_int_distribution<int> ms(0, 8);
    char text[16];
    std::snprintf(text, sizeof text, "%.3f", ms(random) / 1000.0);
    return text;
  }
  bool FindWindow() {
    if (!wz_test::WaitFor([&] {
          window = wz_test::Output("xdotool search --onlyvisible --name 'RU#42' 2>/dev/null | head -n 1");
          return !window.empty();
        }, std::chrono::seconds(30)))
      return false;
    Run("windowfocus --sync " + window);
    return true;
  }
  void Play(const Config& c) {
    if (!FindWindow()) return;
    if (c.recording) Run("key shift+F12");
    static const char* const kKeys[] = {"a", "b", "x", "space", "1", "F1", "Left", "Down", "Tab", "z"};
    std::uniform_int_distribution<int> pick(0, 9);
    for (int i = 0; i < c.keys; i += 2, sent += 2) {
      Pause();
      Run(std::string("key ") + kKeys[pick(random)] + " sleep " + Sub() + " key " + kKeys[pick(random)]);
    }
    Pause();
    Run("key Return");
    std::uniform_int_distribution<int> x(0, 639), y(0, 479);
    for (int i = 0; i < c.clicks; ++i, ++sent) {
      if (i == c.clicks / 2) std::this_thread::sleep_for(std::chrono::seconds(21));
      else Pause();
      Run("mousemove --window " + window + " " + std::to_string(x(random)) + " " + std::to_string(y(random)) +
          " sleep " + Sub() + " mousedown 1 sleep " + Sub() + " mouseup 1");
    }
    if (c.recording) Run("key shift+F12");
    Pause();
    Run("key Escape");
  }
};

struct Traced {
  std::string kind;
  double virtualMs = 0;
  size_t line = 0;  // its place in the trace
};

// The input lines and the frame lines of the host's trace.
void ReadTrace(const std::string& text, std::vector<std::string>& lines, std::vector<Traced>& inputs,
               std::vector<double>& frames) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
    char kind[16] = {};
    double real = 0, virt = 0;
    unsigned long n = 0;
    unsigned mode = 0;
    if (std::sscanf(line.c_str(), "input %15s at %lf ms virtual %lf ms", kind, &real, &virt) == 3) {
      inputs.push_back({kind, virt, lines.size() - 1});
    } else if (std::sscanf(line.c_str(), "frame %lu mode %x at %lf ms virtual %lf ms", &n, &mode, &real, &virt) == 4) {
      frames.push_back(virt);
    }
  }
}

class InputWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(wz_test::OnPath("Xvfb") && wz_test::OnPath("xdotool"))
        << "Xvfb and xdotool are needed (./test.sh installs them)";
    ASSERT_TRUE(fs::exists(gTuneFile)) << "no tune file " << gTuneFile;
    dir_ = fs::temp_directory_path() / ("wz-input-wait-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    fs::copy_file(gTuneFile, dir_ / "TUNE.MOD", fs::copy_options::overwrite_existing);
    old_ = fs::current_path();
    fs::current_path(dir_);
    ASSERT_TRUE(display_.Start("1024x768x24")) << "Xvfb did not start";
    setenv("DISPLAY", display_.display.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    if (!old_.empty()) fs::current_path(old_, ec);
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  wz_test::PrivateX display_;
  fs::path dir_, old_;
};

TEST_F(InputWaitTest, EveryKeyAndClickTakesEffectWithinTwoRetraces) {
  // 500 clicks and 200 keys in all.
  const Config configs[] = {{"no tune, no recording", false, false, 50, 125},
                            {"a tune", true, false, 50, 125},
                            {"a recording", false, true, 50, 125},
                            {"a tune and a recording", true, true, 50, 125}};
  for (const Config& c : configs) {
    SCOPED_TRACE(c.name);
    gTune = c.tune;
    gTunePlayed = false;
    Hand hand;
    std::thread player([&] { hand.Play(c); });
    host::SdlOptions options;
    options.traceFrames = true;
    testing::internal::CaptureStderr();
    const int code = host::RunSdlHost(&InputProgram, nullptr, options);
    const std::string trace = testing::internal::GetCapturedStderr();
    player.join();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(gTunePlayed, c.tune) << "the tune did not play";
    ASSERT_EQ(hand.sent, c.keys + c.clicks) << "the window did not appear";

    std::vector<std::string> lines;
    std::vector<Traced> inputs;
    std::vector<double> frames;
    ReadTrace(trace, lines, inputs, frames);
    // A 70 Hz retrace period, and a little for the printed rounding.
    const double twoRetraces = 2 * 14.268 + 0.01;
    // The last key is Esc, which ends the program.
    auto esc = std::find_if(inputs.rbegin(), inputs.rend(), [](const Traced& t) { return t.kind == "key"; });
    ASSERT_NE(esc, inputs.rend());
    inputs.erase(std::prev(esc.base()), inputs.end());
    int keys = 0, presses = 0, late = 0;
    std::string lateOnes;
    for (const Traced& t : inputs) {
      // What the program shows: keys until Return, then the pointer and the
      // buttons (port 60h alone, releases and Shift, shows nothing).
      const bool keyPhase = keys <= c.keys;
      const bool shown = keyPhase ? t.kind == "key" : t.kind == "pointer" || t.kind == "press" || t.kind == "release";
      keys += t.kind == "key";
      presses += t.kind == "press";
      if (!shown) continue;
      // The frame the input changed: presented at a later retrace (a frame
      // of the same retrace was drawn before the program saw it).
      auto f = std::upper_bound(frames.begin(), frames.end(), t.virtualMs + 0.0005);
      if (f == frames.end() || *f > t.virtualMs + twoRetraces) {
        if (late++ < 5) {
          lateOnes += "\n  " + t.kind + " at " + std::to_string(t.virtualMs) + " ms, next frame " +
                      (f == frames.end() ? std::string("none") : std::to_string(*f) + " ms") + "; the trace:";
          for (size_t i = t.line > 2 ? t.line - 2 : 0; i < std::min(lines.size(), t.line + 6); ++i)
            lateOnes += "\n    " + lines[i];
        }
      }
    }
    EXPECT_GE(keys, c.keys + 1);  // and Return
    EXPECT_EQ(presses, c.clicks);
    EXPECT_EQ(late, 0) << late << " of " << inputs.size() << " inputs without a frame within two retraces:"
                       << lateOnes;
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--tune") gTuneFile = argv[i + 1];
  }
  return RUN_ALL_TESTS();
}
