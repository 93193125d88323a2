// Music on as a new user meets it, in the real SDL2 window on a private X
// server, with SDL's disk audio driver writing what is heard to a file:
// I and the kit's answers, a card key, the intro picture, about 15 s later
// the title picture; the music menu's tune 2, music off, DOS. A second run
// ends the intro with Esc. Skips without Xvfb and xdotool or before the issue
// file has been built.
//
// Argument: --issue PATH (RU#42.EXE, the reader with the archive appended).
#include <gtest/gtest.h>
// After gtest: Xlib defines macros (None, Bool) that gtest's headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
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
#include <string>
#include <thread>
#include <vector>

#include "content/issue_tables.h"
#include "content/item_loader.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/music_kit.h"
#include "shell/startup.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string gIssueFile;

bool OnPath(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A private X server; the display name comes back through a pipe.
struct PrivateX {
  pid_t pid = -1;
  std::string display;
  bool Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const std::string fd = std::to_string(fds[1]);
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // The server writes the number and the newline in two writes, and ends
    // with a fatal error when the pipe is closed between them: read the line.
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(fds[0]);
    if (number.empty() || c != '\n') return false;
    display = ":" + number;
    return true;
  }
  ~PrivateX() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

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

// The reader from a copy of the issue file in a folder of its own, audio
// through SDL's disk driver into audio.raw there.
struct Reader {
  PrivateX server;
  Display* x = nullptr;
  fs::path dir;
  pid_t pid = -1;
  std::string id;
  Window window = 0;

  bool Start(const char* name, std::string& failure) {
    if (!server.Start()) return failure = "no X server", false;
    x = XOpenDisplay(server.display.c_str());
    if (!x) return failure = "cannot open the display", false;
    dir = fs::temp_directory_path() / ("wz-sound-window-" + std::string(name) + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(gIssueFile, dir / "RU#42.EXE");
    fs::permissions(dir / "RU#42.EXE", fs::perms::owner_all);
    std::vector<std::string> env = {"DISPLAY=" + server.display, "HOME=" + dir.string(), "SDL_AUDIODRIVER=disk",
                                    "SDL_DISKAUDIOFILE=" + (dir / "audio.raw").string(), "RU42_TRACE_FRAMES=1"};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string exe = (dir / "RU#42.EXE").string();
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid <= 0) return failure = "cannot start the reader", false;
    setenv("DISPLAY", server.display.c_str(), 1);
    for (int i = 0; i < 100 && id.empty(); ++i) {
      id = Output("xdotool search --onlyvisible --name '^RU#42$' 2>/dev/null | head -n 1");
      if (id.empty()) Sleep(0.1);
    }
    if (id.empty()) return failure = "no window", false;
    window = static_cast<Window>(std::stoul(id));
    Sleep(0.5);
    return true;
  }
  static std::string Output(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[256];
      while (fgets(buf, sizeof buf, p)) out += buf;
      pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }
  void Xdotool(const std::string& args) { std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()); }
  void Key(const char* key) {
    Xdotool("windowfocus --sync " + id + " keydown " + key);
    Sleep(0.1);
    Xdotool("keyup " + std::string(key));
    Sleep(0.3);
  }
  // The picture area (4:3 with bars) in the window.
  void Area(int& left, int& top, int& w, int& h) {
    XWindowAttributes a{};
    XGetWindowAttributes(x, window, &a);
    w = a.width * 3 > a.height * 4 ? a.height * 4 / 3 : a.width;
    h = a.width * 3 > a.height * 4 ? a.height : a.width * 3 / 4;
    left = (a.width - w) / 2;
    top = (a.height - h) / 2;
  }
  // A click as a hand makes it at a pixel of the 640x480 picture.
  void Click(int px, int py) {
    int left, top, w, h;
    Area(left, top, w, h);
    Xdotool("mousemove --window " + id + " " + std::to_string(left + px * w / 640 + w / 1280) + " " +
            std::to_string(top + py * h / 480 + h / 960));
    Sleep(0.2);
    Xdotool("mousedown 1");
    Sleep(0.15);
    Xdotool("mouseup 1");
  }
  // Share of the 320x200 picture's pixels that the window shows in the
  // intro picture's colours (sampled at each source pixel's centre), and
  // share of white pixels.
  void Compare(const IntroPicture& intro, double& same, double& white) {
    int left, top, w, h;
    Area(left, top, w, h);
    same = white = 0;
    XImage* image = XGetImage(x, window, left, top, w, h, AllPlanes, ZPixmap);
    if (!image) return;
    int n = 0, match = 0, whites = 0;
    for (int y = 0; y < 200; y += 2) {
      for (int xx = 0; xx < 320; xx += 2) {
        const unsigned long p = XGetPixel(image, (2 * xx + 1) * w / 640, (2 * y + 1) * h / 400) & 0xFFFFFF;
        const uint32_t e = intro.Rgb(xx, y);
        bool close = true;
        for (int s = 0; s < 24; s += 8) close = close && std::abs(static_cast<int>((p >> s) & 255) - static_cast<int>((e >> s) & 255)) <= 8;
        match += close;
        whites += p == 0xFFFFFF;
        ++n;
      }
    }
    XDestroyImage(image);
    same = static_cast<double>(match) / n;
    white = static_cast<double>(whites) / n;
  }
  int WaitExit(double seconds) {
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    int status = 0;
    while (Clock::now() < end) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      Sleep(0.05);
    }
    return -1;
  }
  std::string Log() {
    std::ifstream in(dir / "stderr.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  ~Reader() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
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
// starts the intro. Returns the moment of the card key.
Clock::time_point AnswerStartUp(Reader& r) {
  for (const char* key : {"i", "6", "2", "1", "c"}) r.Key(key);
  const Clock::time_point card = Clock::now();
  r.Key("a");
  return card;
}

// Waits (up to limit seconds) until the intro's screen has gone all white
// and then shows something else: the seconds waited for each, or -1.
struct IntroEnd {
  double white = -1, next = -1;
};
IntroEnd WaitForTheNextScreen(Reader& r, const IntroPicture& intro, double limit) {
  const Clock::time_point start = Clock::now();
  IntroEnd end;
  while (Since(start) < limit) {
    double same = 0, white = 0;
    r.Compare(intro, same, white);
    if (end.white < 0 && white > 0.99) end.white = Since(start);
    if (end.white >= 0 && same < 0.5 && white < 0.5) {
      end.next = Since(start);
      break;
    }
    Sleep(0.1);
  }
  return end;
}

// Levels of the recorded sound: 16-bit stereo, RMS over 10 ms windows.
struct Recording {
  int rate = 44100;
  std::vector<double> rms;  // one per 10 ms
  bool Load(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(in)), {});
    const size_t frames = b.size() / 4, window = static_cast<size_t>(rate / 100);
    const int16_t* s = reinterpret_cast<const int16_t*>(b.data());
    for (size_t f = 0; f + window <= frames; f += window) {
      double sum = 0;
      for (size_t i = 2 * f; i < 2 * (f + window); ++i) sum += static_cast<double>(s[i]) * s[i];
      rms.push_back(std::sqrt(sum / static_cast<double>(2 * window)));
    }
    return !rms.empty();
  }
  // Mean level over [from, to) seconds of the file.
  double Level(double from, double to) const {
    size_t a = static_cast<size_t>(std::max(0.0, from) * 100), b = std::min(rms.size(), static_cast<size_t>(to * 100));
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
};

TEST(SoundWindow, ANewUserHearsTheIntroTuneOneThenTuneTwoAfterAFadeThenSilence) {
  std::string why;
  if (!CanRun(why)) GTEST_SKIP() << why;
  Reader r;
  ASSERT_TRUE(r.Start("tunes", why)) << why;
  IntroPicture intro;
  ASSERT_TRUE(intro.Load(r.dir));

  const Clock::time_point card = AnswerStartUp(r);
  Sleep(3.0);  // the fade from white is over
  double same = 0, white = 0;
  r.Compare(intro, same, white);
  EXPECT_GT(same, 0.95) << "the intro picture is not shown";
  const double waitFrom = Since(card);
  const IntroEnd end = WaitForTheNextScreen(r, intro, 30.0);
  ASSERT_GT(end.white, 0) << "the intro picture never faded to white";
  ASSERT_GT(end.next, 0) << "no title picture after the intro";
  const double titleAfter = waitFrom + end.next;
  std::printf("all white %.1f s and the title picture %.1f s after the card key\n", waitFrom + end.white,
              titleAfter);
  // Position 2 begins 15.36 s after the tune's start; the fade to white
  // and the tune's fade take about two seconds more.
  EXPECT_GT(waitFrom + end.white, 15.5);
  EXPECT_GT(titleAfter, 16.5);
  EXPECT_LT(titleAfter, 22.0);

  Sleep(2.0);
  r.Click(320, 240);  // leaves the title picture for the menu
  Sleep(2.5);
  r.Click(246, 450);  // the speaker: the music menu
  Sleep(3.0);
  const double tune2At = Since(card);
  r.Click(100, 216);  // tune 2
  Sleep(5.0);
  const double offAt = Since(card);
  r.Click(100, 184);  // music off
  Sleep(3.0);
  r.Click(246, 450);  // back to the menu
  Sleep(3.0);
  r.Click(370, 450);  // DOS
  EXPECT_EQ(r.WaitExit(20.0), 0) << r.Log();
  EXPECT_NE(r.Log().find("audio disk"), std::string::npos) << r.Log();

  // The file starts when the audio device opens; the intro tune is heard
  // from the card key on, so its first sound anchors the clock.
  Recording rec;
  ASSERT_TRUE(rec.Load(r.dir / "audio.raw"));
  const double start = rec.FirstSound();
  ASSERT_GE(start, 0);
  auto at = [&](double sinceCard) { return start + sinceCard; };
  // Tune 1 after the intro, up to the click on tune 2.
  EXPECT_GT(rec.Level(at(titleAfter + 1), at(tune2At)), 1000);
  // The fade before tune 2: falling to near silence about a second after
  // the click (give or take the click's own delay).
  double lowest = 1e9;
  for (double t = tune2At; t < tune2At + 2.0; t += 0.05) lowest = std::min(lowest, rec.Level(at(t), at(t + 0.05)));
  EXPECT_LT(lowest, 0.25 * rec.Level(at(tune2At - 2), at(tune2At)));
  // Tune 2, up to the click on music off; then a fade and silence to the end.
  EXPECT_GT(rec.Level(at(tune2At + 2), at(offAt)), 1000);
  EXPECT_GT(rec.LastSound(), at(offAt));
  EXPECT_LT(rec.LastSound(), at(offAt + 3.0));
  std::printf("recorded %.1f s, the intro tune from %.2f s, silent after %.2f s (music off clicked at %.2f s)\n",
              static_cast<double>(rec.rms.size()) / 100, start, rec.LastSound(), at(offAt));
}

TEST(SoundWindow, EscDuringTheIntroPictureEndsTheIntroAtOnce) {
  std::string why;
  if (!CanRun(why)) GTEST_SKIP() << why;
  Reader r;
  ASSERT_TRUE(r.Start("esc", why)) << why;
  IntroPicture intro;
  ASSERT_TRUE(intro.Load(r.dir));
  AnswerStartUp(r);
  Sleep(3.0);
  double same = 0, white = 0;
  r.Compare(intro, same, white);
  EXPECT_GT(same, 0.95) << "the intro picture is not shown";
  r.Key("Escape");
  // The fade to white and the tune's fade take about two seconds.
  const IntroEnd end = WaitForTheNextScreen(r, intro, 10.0);
  ASSERT_GT(end.white, 0) << "the intro did not fade to white after Esc";
  ASSERT_GT(end.next, 0) << "no title picture after Esc";
  std::printf("all white %.1f s and the title picture %.1f s after the Esc key was let go\n", end.white, end.next);
  EXPECT_LT(end.white, 2.0);
  EXPECT_LT(end.next, 5.0);
  kill(r.pid, SIGTERM);  // as closing the window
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
