// The host core: what the machine tells its host about the files a program
// writes and its sound device, the run skeleton's outcome, the clock's
// anchor, and the SDL input translator's keys, buttons and pointer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host_session.h"
#include "host/sdl_input.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/music_kit.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const uint8_t* Name(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

// A session that records what it was told, in order.
struct Recorder final : host::HostSession {
  std::vector<std::string> events;
  int retraces = 0;
  void OnRetrace() override { ++retraces; }
  void OnBeforeExit(int code) override { events.push_back("exit " + std::to_string(code)); }
  void OnFileSaved(const std::string& name) override { events.push_back("saved " + name); }
  void OnWritingChanged() override { events.push_back(Writing() ? "lamp on" : "lamp off"); }
  void SoundDeviceReady() override { events.push_back("sound"); }
};

void Write(const char* name) {
  const dos::Result h = dos::CreateFile(Name(name), 0x20);
  if (h.carry) return;
  dos::WriteFile(h.value, Name("bytes"), 5);
  dos::CloseFile(h.value);
}

void NextRetrace() { pc::AdvanceTime(pc::FramePeriod()); }

// A.TXT saved; read back (nothing to tell); B.TXT written and deleted before
// a retrace (not saved); the sound device set up; C.TXT written just before
// the exit.
void FilesProgram() {
  Write("A.TXT");
  NextRetrace();
  const dos::Result read = dos::OpenFile(Name("A.TXT"), 0);
  if (!read.carry) dos::CloseFile(read.value);
  Write("B.TXT");
  dos::DeleteFile(Name("B.TXT"));
  NextRetrace();
  music_kit::MusicKitInitDevice();
  Write("C.TXT");
  dos::Exit(3);
}

// D.TXT written, and the program returns before any retrace.
void ReturningProgram() { Write("D.TXT"); }

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("wz-session-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    config_.directory = dir_.string();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
  pc::MachineConfig config_;
};

TEST_F(SessionTest, TellsTheFilesSavedTheLampAndTheSoundDevice) {
  Recorder r;
  const host::HostSession::Outcome outcome = r.Run(config_, nullptr, &FilesProgram, nullptr);
  EXPECT_TRUE(outcome.exited);
  EXPECT_FALSE(outcome.returned);
  EXPECT_EQ(outcome.code, 3);
  const std::vector<std::string> expected = {"lamp on", "lamp off", "saved A.TXT", "lamp on",     "lamp off",
                                             "sound",   "lamp on",  "lamp off",    "saved C.TXT", "exit 3"};
  EXPECT_EQ(r.events, expected);
  EXPECT_TRUE(fs::exists(dir_ / "A.TXT"));
  EXPECT_FALSE(fs::exists(dir_ / "B.TXT"));
  // The hooks and the listener are gone with the run.
  const int retraces = r.retraces;
  EXPECT_GE(retraces, 2);
  NextRetrace();
  Write("E.TXT");
  EXPECT_EQ(r.retraces, retraces);
  EXPECT_EQ(r.events.size(), expected.size());
}

TEST_F(SessionTest, ASaveJustBeforeTheProgramReturnsIsToldAtTheEnd) {
  Recorder r;
  const host::HostSession::Outcome outcome = r.Run(config_, nullptr, &ReturningProgram, nullptr);
  EXPECT_TRUE(outcome.returned);
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(r.events, (std::vector<std::string>{"lamp on", "lamp off", "saved D.TXT"}));
}

TEST_F(SessionTest, RealTimeFollowsTheAnchorAndCatchesUpOnlyWhenFarBehind) {
  pc::ResetMachine(config_);
  Recorder r;
  const auto t = host::HostSession::Clock::now();
  r.Anchor(t);
  EXPECT_EQ(r.Target(), t);
  pc::AdvanceTime(5'000'000);
  EXPECT_EQ(r.Target(), t + 5ms);
  EXPECT_EQ(r.RealTimeOf(pc::Now() - 5'000'000), t);
  EXPECT_FALSE(r.CatchUp(t + 5ms + host::HostSession::kCatchUpLimit));
  EXPECT_EQ(r.AnchorReal(), t);
  EXPECT_TRUE(r.CatchUp(t + 200ms));
  EXPECT_EQ(r.Target(), t + 200ms);
  EXPECT_EQ(r.AnchorVirtual(), pc::Now());
}

// ---- the SDL input translator ----

SDL_Event KeyEvent(Uint32 type, SDL_Scancode code, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.key = SDL_KeyboardEvent{type, 0, 0, 0, 0, 0, 0, SDL_Keysym{code, sym, mod, 0}};
  return e;
}

SDL_Event ButtonEvent(Uint32 type, Uint8 button, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.type = type;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  return e;
}

TEST(SdlInputTest, KeysGoToTheBufferAndPortModifiersToThePortOnly) {
  struct Case {
    SDL_Scancode code;
    SDL_Keycode sym;
    Uint16 mod;
    int buffered;  // entries in the BIOS buffer afterwards
    uint8_t port;  // port 60h after the press
    uint8_t scan, character;  // what the BIOS gives back
  } cases[] = {
      {SDL_SCANCODE_A, SDLK_a, KMOD_NONE, 1, 0x1E, 0x1E, 'a'},
      {SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, 1, 0x1E, 0x1E, 'A'},
      {SDL_SCANCODE_2, SDLK_2, KMOD_LSHIFT, 1, 0x03, 0x03, '@'},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, 1, 0x01, 0x01, 0x1B},
      {SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, 1, 0x3B, 0x3B, 0},
      {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_NONE, 0, 0x2A, 0, 0},
      {SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_NONE, 0, 0x1D, 0, 0},
      {SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_NONE, 0, 0x3A, 0, 0},
  };
  const SDL_Rect picture{0, 0, 640, 480};
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.code));
    pc::ResetMachine({});
    host::SdlInput input;
    EXPECT_EQ(input.Handle(KeyEvent(SDL_KEYDOWN, c.code, c.sym, c.mod), picture),
              c.buffered ? host::InputKind::kKey : host::InputKind::kModifier);
    EXPECT_EQ(pc::KeyBufferCount(), c.buffered);
    EXPECT_EQ(pc::KeyboardPort(), c.port);
    if (c.buffered) {
      const keyboard::Key k = keyboard::WaitKey();
      EXPECT_EQ(k.scanCode, c.scan);
      EXPECT_EQ(k.character, c.character);
    }
    EXPECT_EQ(input.Handle(KeyEvent(SDL_KEYUP, c.code, c.sym, c.mod), picture), host::InputKind::kKeyUp);
    EXPECT_EQ(pc::KeyboardPort(), c.port | 0x80);
  }
  EXPECT_TRUE(host::IsAltEnter(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT).key.keysym));
  EXPECT_FALSE(host::IsAltEnter(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN).key.keysym));
}

TEST(SdlInputTest, ThePointerMapsThePictureInsideItsBarsToDriverUnits) {
  // A 1000x600 window: the 4:3 picture is 800x600 with bars of 100 pixels.
  const SDL_Rect picture = host::PictureRect(1000, 600);
  EXPECT_EQ(picture.x, 100);
  EXPECT_EQ(picture.y, 0);
  EXPECT_EQ(picture.w, 800);
  EXPECT_EQ(picture.h, 600);
  const SDL_Rect tall = host::PictureRect(640, 800);
  EXPECT_EQ(tall.y, 160);
  EXPECT_EQ(tall.h, 480);
  struct Case {
    int x, y;            // window
    int driverX, driverY;  // two units a pixel of 640x480
  } cases[] = {
      {100, 0, 0, 0},          // the picture's corner
      {500, 300, 640, 480},    // its middle
      {899, 599, 1278, 958},   // its last pixel
      {50, 300, 0, 480},       // on the left bar: the edge
      {990, 700, 1278, 958},   // beyond the window's corner
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    pc::ResetMachine({});
    mouse::Reset();
    mouse::SetHorizontalRange(0, 1279);
    mouse::SetVerticalRange(0, 959);
    host::SdlInput input;
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = c.x;
    motion.motion.y = c.y;
    EXPECT_EQ(input.Handle(motion, picture), host::InputKind::kPointer);
    const pc::MouseInfo m = pc::MouseState();
    EXPECT_EQ(m.x, c.driverX);
    EXPECT_EQ(m.y, c.driverY);
  }
}

TEST(SdlInputTest, AClickWithinOnePassStaysDownForOneRetrace) {
  pc::ResetMachine({});
  mouse::Reset();
  host::SdlInput input;
  const SDL_Rect picture{0, 0, 640, 480};
  input.BeginPass();
  EXPECT_EQ(input.Handle(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 10), picture),
            host::InputKind::kPress);
  EXPECT_EQ(input.Handle(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 10, 10), picture),
            host::InputKind::kRelease);
  EXPECT_EQ(pc::MouseState().buttons, 2);  // still down for the program to see
  input.BeginPass();
  EXPECT_EQ(pc::MouseState().buttons, 0);
  // Press and release in two passes: released at once.
  input.Handle(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10), picture);
  input.Handle(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 10, 10), picture);
  EXPECT_EQ(pc::MouseState().buttons, 5);
  input.BeginPass();
  input.Handle(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 10), picture);
  EXPECT_EQ(pc::MouseState().buttons, 4);
  EXPECT_EQ(input.Presses(), 3u);
}

}  // namespace
