// Music on as a new user meets it, in the real SDL2 window on a private X
// server, with SDL's disk audio driver writing what is heard to a file:
// I and the kit's answers, a card key, the intro picture, about 15 s later
// the title picture; the music menu's tune 2, music off, DOS. A second run
// ends the intro with Esc. Every step waits, with a deadline, for what it
// should bring about: a picture in the window, the reader's traced frames,
// the recorded sound, the process's end. Skips without Xvfb and xdotool or
// before the issue file has been built.
//
// Argument: --issue PATH (RU#42.EXE, the reader with the archive appended).
#include <gtest/gtest.h>
// After gtest: Xlib defines macros (None, Bool) that gtest's headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "content/issue_tables.h"
#include "content/item_loader.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/music_kit.h"
#include "shell/startup.h"
#include "tests/support/real_window.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string gIssueFile;

using wz_test::OnPath;
using wz_test::Xdotool;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Checks the condition until it holds (true) or the seconds have passed (false).
template <class Condition>
bool WaitUntil(double seconds, Condition condition) {
  return wz_test::WaitFor(condition, std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
}

// The intro picture item: 6-bit palette and 320x200 pixels, read through
// the item loader from the issue file.
struct IntroPicture {
  std::vector<uint8_t> cel;
  bool Load(const fs::path& dir) {
    pc::MachineConfig config;
    config.directory = dir.string();
    pc::ResetMachine(config);
    ResetProgramState();
    LoadItemToBuffer(FixedItemOffset(kIntroPicture));
    cel.assign(ItemBuffer + 2, ItemBuffer + 2 + LoadedLength);
    return cel.size() == 64800;
  }
  // The colour of pixel (x, y) as the host shows it (6-bit to 8-bit).
  uint32_t Rgb(int x, int y) const {
    const uint8_t* c = &cel[32 + cel[800 + y * 320 + x] * 3];
    auto v = [](uint8_t s) { return static_cast<uint32_t>((s << 2) | (s >> 4)); };
    return v(c[0]) << 16 | v(c[1]) << 8 | v(c[2]);
  }
};

using Frame = wz_test::TracedFrame;

// The 640x480 picture area of the window, one 0xRRGGBB word per pixel.
struct Shot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  bool operator==(const Shot& o) const = default;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // Pixels of a rectangle of the 640x480 picture in the text colour (yellow).
  int Yellow(int px, int py, int pw, int ph) const {
    int n = 0;
    for (int y = py; y < py + ph; ++y) {
      for (int x = px; x < px + pw; ++x) {
        const uint32_t p = At(x * width / 640, y * height / 480);
        n += (p >> 16 & 255) > 204 && (p >> 8 & 255) > 204 && (p & 255) < 77;
      }
    }
    return n;
  }
};

// Levels of the recorded sound (16-bit stereo, RMS over 10 ms windows),
// read on as the file grows. Seconds are the file's: the disk driver writes
// what is being heard, so the file's length is the sound's "now".
struct Recording {
  static constexpr int kRate = 44100, kWindow = kRate / 100;
  fs::path file;
  std::vector<double> rms;  // one per 10 ms
  std::vector<int16_t> partial;
  uintmax_t read = 0;
  void Update() {
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    in.seekg(static_cast<std::streamoff>(read));
    std::vector<char> b((std::istreambuf_iterator<char>(in)), {});
    const size_t whole = b.size() / 2 * 2;
    if (whole == 0) return;
    read += whole;
    const size_t before = partial.size();
    partial.resize(before + whole / 2);
    std::memcpy(partial.data() + before, b.data(), whole);
    size_t used = 0;
    for (; used + 2 * kWindow <= partial.size(); used += 2 * kWindow) {
      double sum = 0;
      for (size_t i = used; i < used + 2 * kWindow; ++i) sum += static_cast<double>(partial[i]) * partial[i];
      rms.push_back(std::sqrt(sum / (2 * kWindow)));
    }
    partial.erase(partial.begin(), partial.begin() + static_cast<std::ptrdiff_t>(used));
  }
  double Seconds() const { return static_cast<double>(rms.size()) / 100; }
  // Mean level over [from, to) seconds of the file.
  double Level(double from, double to) const {
    const size_t a = static_cast<size_t>(std::max(0.0, from) * 100 + 0.5);
    const size_t b = std::min(rms.size(), static_cast<size_t>(std::max(0.0, to) * 100 + 0.5));
    if (a >= b) return 0;
    double sum = 0;
    for (size_t i = a; i < b; ++i) sum += rms[i];
    return sum / static_cast<double>(b - a);
  }
  double FirstSound() const {
    for (size_t i = 0; i < rms.size(); ++i) {
      if (rms[i] > 0) return static_cast<double>(i) / 100;
    }
    return -1;
  }
  double LastSound() const {
    for (size_t i = rms.size(); i-- > 0;) {
      if (rms[i] > 0) return static_cast<double>(i + 1) / 100;
    }
    return -1;
  }
  // The quietest 50 ms from `from` on, to the end of the recording: its start.
  double Quietest(double from, double to) const {
    double best = -1, lowest = 1e9;
    for (double t = from; t + 0.05 <= std::min(to, Seconds()); t += 0.01) {
      const double l = Level(t, t + 0.05);
      if (l < lowest) lowest = l, best = t;
    }
    return best;
  }
  // A fade: from `from` on, a 50 ms stretch below a quarter of the level of
  // the two seconds before `from`, with the half second before it already
  // well below that level (a cut or a gap has full sound before it), then
  // at least `after` seconds recorded behind it. Its start, or -1.
  double FadeAfter(double from, double after) const {
    const double level = Level(from - 2, from);
    for (double t = std::max(0.0, from); t + 0.05 + after <= Seconds(); t += 0.01) {
      if (Level(t, t + 0.05) < 0.25 * level && Level(t - 0.5, t) < 0.6 * level) return t;
    }
    return -1;
  }
};

// The reader from a copy of the issue file in a folder of its own, audio
// through SDL's disk driver into audio.raw there, its frames traced.
struct Reader {
  wz_test::PrivateX server;
  Display* x = nullptr;
  fs::path dir;
  wz_test::ReaderWindow reader;
  std::string id;
  Window window = 0;
  Recording rec;

  bool Start(const char* name, std::string& failure) {
    if (!server.Start("1024x768x24")) return failure = "no X server", false;
    x = XOpenDisplay(server.display.c_str());
    if (!x) return failure = "cannot open the display " + server.display, false;
    dir = fs::temp_directory_path() / ("wz-sound-window-" + std::string(name) + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(gIssueFile, dir / "RU#42.EXE");
    fs::permissions(dir / "RU#42.EXE", fs::perms::owner_all);
    rec.file = dir / "audio.raw";
    std::vector<std::string> env = wz_test::BaseEnvironment(server.display);
    env.insert(env.end(), {"HOME=" + dir.string(), "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + rec.file.string()});
    setenv("DISPLAY", server.display.c_str(), 1);
    if (!reader.Start({(dir / "RU#42.EXE").string()}, env, dir, dir / "stderr.txt"))
      return failure = "no window\n" + Log(), false;
    id = reader.id;
    window = static_cast<Window>(std::stoul(id));
    // The setup screen is up.
    if (!WaitUntil(30, [&] { return !Frames().empty() || !Running(); }) || !Running())
      return failure = "no frame presented\n" + Log(), false;
    return true;
  }
  // Keystrokes; the reader keeps them in the keyboard buffer until asked.
  void Type(const std::string& keys) { reader.Type(keys); }
  Shot Grab() {
    Shot s;
    int left, top, w, h;
    reader.PictureArea(left, top, w, h);
    XImage* image = XGetImage(x, window, left, top, w, h, AllPlanes, ZPixmap);
    if (!image) return s;
    s.width = w;
    s.height = h;
    s.pixels.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
      for (int xx = 0; xx < w; ++xx) s.pixels[static_cast<size_t>(y) * w + xx] = XGetPixel(image, xx, y) & 0xFFFFFF;
    }
    XDestroyImage(image);
    return s;
  }
  // A click as a hand makes it at a pixel of the 640x480 picture.
  void Click(int px, int py) {
    reader.PointTo(px, py);
    reader.Click();
  }
  // Clicks until the condition holds within `seconds` of the click, at most
  // three times: a press that comes and goes while the reader is busy (a
  // fade) is not seen, as on a PC.
  template <class Condition>
  bool ClickUntil(int px, int py, double seconds, Condition condition) {
    for (int i = 0; i < 3; ++i) {
      Click(px, py);
      if (WaitUntil(seconds, [&] { return condition() || !Running(); }) && Running()) return true;
      if (!Running()) return condition();
    }
    return false;
  }
  // The same picture in two grabs in a row, and it passes the check.
  template <class Check>
  bool Settled(Check check) {
    Shot a = Grab();
    if (a.pixels.empty() || !check(a)) return false;
    return reader.WaitForStillPicture() && Grab() == a;
  }
  bool MenuShown() {
    return Settled([](const Shot& s) { return s.Yellow(584, 80, 40, 16) > 10; });
  }
  bool MusicMenuShown() {
    return Settled([](const Shot& s) { return s.Yellow(264, 128, 72, 16) > 10 && s.Yellow(584, 80, 40, 16) == 0; });
  }
  // Share of the 320x200 picture's pixels that the window shows in the
  // intro picture's colours (sampled at each source pixel's centre, where
  // no neighbour blends in), and share of white pixels.
  void Compare(const IntroPicture& intro, double& same, double& white) {
    same = white = 0;
    const Shot s = Grab();
    if (s.pixels.empty()) return;
    int n = 0, match = 0, whites = 0;
    for (int y = 0; y < 200; y += 2) {
      for (int xx = 0; xx < 320; xx += 2) {
        const uint32_t p = s.At((2 * xx + 1) * s.width / 640, (2 * y + 1) * s.height / 400);
        match += p == intro.Rgb(xx, y);
        whites += p == 0xFFFFFF;
        ++n;
      }
    }
    same = static_cast<double>(match) / n;
    white = static_cast<double>(whites) / n;
  }
  // The whole intro picture in its own colours: the fade from white is over.
  bool IntroShown(const IntroPicture& intro) {
    double same = 0, white = 0;
    Compare(intro, same, white);
    return same > 0.999;
  }
  bool Running() { return reader.Running(); }
  int WaitExit(double seconds) { return reader.process.Wait(std::chrono::milliseconds(static_cast<long>(seconds * 1000))); }
  std::string Log() { return reader.Log(); }
  std::vector<Frame> Frames() { return wz_test::TracedFrames(reader.process.log); }
  ~Reader() {
    if (Running()) WaitExit(0);
    if (x) XCloseDisplay(x);
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

bool CanRun(std::string& why) {
  if (!OnPath("Xvfb") || !OnPath("xdotool")) return why = "Xvfb or xdotool missing", false;
  if (gIssueFile.empty() || !fs::exists(gIssueFile)) return why = "no issue file built", false;
  return true;
}

// I, a Sound Blaster Pro at 220h, IRQ 5, 44,100 Hz; then card "a", whose key
// starts the intro; returns once the intro picture stands in its own
// colours (the fade from white is over).
bool PassStartUpToTheIntroPicture(Reader& r, const IntroPicture& intro) {
  r.Type("i 6 2 1 c a");
  return WaitUntil(60, [&] { return r.IntroShown(intro) || !r.Running(); }) && r.Running();
}

// Each test starts the reader on a folder of its own and passes the start-up
// to the intro picture standing in its own colours.
class SoundWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!CanRun(why)) GTEST_SKIP() << why;
  }
  ::testing::AssertionResult StartAtTheIntroPicture(const char* name) {
    std::string why;
    if (!r.Start(name, why)) return ::testing::AssertionFailure() << why;
    if (!intro.Load(r.dir)) return ::testing::AssertionFailure() << "the intro picture cannot be read";
    if (!PassStartUpToTheIntroPicture(r, intro)) {
      return ::testing::AssertionFailure() << "the intro picture is not shown\n" << r.Log();
    }
    return ::testing::AssertionSuccess();
  }
  Reader r;
  IntroPicture intro;
};

// Waits (up to limit seconds) until the intro's screen has gone all white
// and then shows something else: the seconds waited for each, or -1.
struct IntroEnd {
  double white = -1, next = -1;
};
IntroEnd WaitForTheNextScreen(Reader& r, const IntroPicture& intro, double limit) {
  const Clock::time_point start = Clock::now();
  IntroEnd end;
  WaitUntil(limit, [&] {
    double same = 0, white = 0;
    r.Compare(intro, same, white);
    if (end.white < 0 && white > 0.99) end.white = Since(start);
    if (end.white >= 0 && same < 0.5 && white < 0.5) end.next = Since(start);
    return end.next >= 0 || !r.Running();
  });
  return end;
}

// Mode 13h frames of the trace: the intro's.
std::vector<Frame> IntroFrames(const std::vector<Frame>& frames) {
  std::vector<Frame> intro;
  for (const Frame& f : frames) {
    if (f.mode == 0x13) intro.push_back(f);
  }
  return intro;
}

TEST_F(SoundWindow, ANewUserHearsTheIntroTuneOneThenTuneTwoAfterAFadeThenSilence) {
  ASSERT_TRUE(StartAtTheIntroPicture("tunes"));
  const IntroEnd end = WaitForTheNextScreen(r, intro, 60.0);
  ASSERT_GT(end.white, 0) << "the intro picture never faded to white";
  ASSERT_GT(end.next, 0) << "no title picture after the intro";
  // The trace: the intro's frames in mode 13h, the first 640x480 frame after
  // them. The host keeps real time at or behind the emulated PC's, so the
  // spans are at least the tune's: position 2 begins 15.36 s after its start,
  // the fade to white takes 64 retraces, the tune's fade 63 more.
  const std::vector<Frame> frames = r.Frames();
  const std::vector<Frame> introFrames = IntroFrames(frames);
  ASSERT_FALSE(introFrames.empty());
  double titleMs = -1;
  for (const Frame& f : frames) {
    if (f.mode == 0x101 && f.ms > introFrames.back().ms) {
      titleMs = f.ms;
      break;
    }
  }
  ASSERT_GT(titleMs, 0) << "no 640x480 frame after the intro";
  const double whiteAfter = (introFrames.back().ms - introFrames.front().ms) / 1000;
  const double titleAfter = (titleMs - introFrames.front().ms) / 1000;
  std::printf("%zu intro frames; all white %.2f s and the title picture %.2f s after the intro's first frame\n",
              introFrames.size(), whiteAfter, titleAfter);
  // Both fades step by step: 64 palettes each, less the steps that change
  // nothing.
  EXPECT_GT(introFrames.size(), 100u);
  EXPECT_GT(whiteAfter, 15.5);
  EXPECT_GT(titleAfter, 16.5);
  EXPECT_LT(titleAfter, 30.0);

  // The menu phase: tune 1 from its start. Three seconds of it recorded,
  // then the menu, the music menu, tune 2.
  r.rec.Update();
  const double titleMark = r.rec.Seconds();
  ASSERT_TRUE(r.ClickUntil(320, 240, 10, [&] { return r.MenuShown(); })) << "no menu after a click on the title picture";
  ASSERT_TRUE(r.ClickUntil(246, 450, 10, [&] { return r.MusicMenuShown(); })) << "no music menu after the speaker";
  ASSERT_TRUE(WaitUntil(30, [&] { return r.rec.Update(), r.rec.Seconds() > titleMark + 3; })) << "no sound recorded";
  const double tune2Mark = r.rec.Seconds();
  // Tune 2: tune 1 fades out, then tune 2 plays; two seconds of it.
  double fade = -1;
  EXPECT_TRUE(r.ClickUntil(100, 216, 10, [&] {
    r.rec.Update();
    fade = r.rec.FadeAfter(tune2Mark, 2.5);
    return fade >= 0;
  })) << "no fade after the click on tune 2";
  const double offMark = r.rec.Seconds();
  // Music off: a fade, then silence for a second.
  EXPECT_TRUE(r.ClickUntil(100, 184, 10, [&] {
    r.rec.Update();
    return r.rec.LastSound() > offMark && r.rec.Seconds() > r.rec.LastSound() + 1.0;
  })) << "the sound did not end after music off";
  EXPECT_TRUE(r.ClickUntil(246, 450, 10, [&] { return r.MenuShown(); })) << "no menu after the speaker";
  EXPECT_TRUE(r.ClickUntil(370, 450, 20, [&] { return !r.Running(); })) << "the DOS button did not end the reader";
  EXPECT_EQ(r.WaitExit(20.0), 0) << r.Log();
  EXPECT_NE(r.Log().find("audio disk"), std::string::npos) << r.Log();

  // The recording: the intro tune from its first sound, tune 1 up to the
  // click on tune 2, its fade to near silence, tune 2 up to music off, then
  // a fade and silence to the end.
  Recording& rec = r.rec;
  rec.Update();
  const double start = rec.FirstSound();
  ASSERT_GE(start, 0);
  ASSERT_LT(start, titleMark);
  EXPECT_GT(rec.Level(start, start + 1), 300);
  EXPECT_GT(rec.Level(titleMark + 0.5, tune2Mark), 1000);
  ASSERT_GE(fade, 0);
  const double quietest = rec.Quietest(tune2Mark, fade + 1.0);
  EXPECT_LT(rec.Level(quietest, quietest + 0.05), 0.25 * rec.Level(tune2Mark - 2, tune2Mark));
  EXPECT_LT(fade, tune2Mark + 3.0) << "the fade came long after the click";
  EXPECT_GT(rec.Level(fade + 0.5, offMark), 1000);
  EXPECT_GT(rec.LastSound(), offMark);
  EXPECT_LT(rec.LastSound(), offMark + 3.0);
  std::printf(
      "recorded %.1f s: the intro tune from %.2f s, the title at %.2f s, tune 2 clicked at %.2f s, fade at %.2f s, "
      "music off clicked at %.2f s, silent after %.2f s\n",
      rec.Seconds(), start, titleMark, tune2Mark, fade, offMark, rec.LastSound());
}

TEST_F(SoundWindow, EscDuringTheIntroPictureEndsTheIntroAtOnce) {
  ASSERT_TRUE(StartAtTheIntroPicture("esc"));
  // Esc held down as a hand holds it until the screen answers.
  Xdotool("windowfocus --sync " + r.id + " keydown Escape");
  const IntroEnd end = WaitForTheNextScreen(r, intro, 20.0);
  Xdotool("keyup Escape");
  ASSERT_GT(end.white, 0) << "the intro did not fade to white after Esc";
  ASSERT_GT(end.next, 0) << "no title picture after Esc";
  std::printf("all white %.1f s and the title picture %.1f s after the Esc key went down\n", end.white, end.next);
  // Without Esc the picture would stay some 13 s more.
  EXPECT_LT(end.white, 3.0);
  EXPECT_LT(end.next, 6.0);
  kill(r.reader.process.pid, SIGTERM);  // as closing the window
  EXPECT_EQ(r.WaitExit(20.0), 0) << r.Log();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--issue") gIssueFile = argv[i + 1];
  }
  return RUN_ALL_TESTS();
}
