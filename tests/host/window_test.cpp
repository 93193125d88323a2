// ru42 in a real window on a private X server: the window appears at 4:3,
// takes a key, and closing it ends the reader with exit code 0. Without a
// display ru42 says how to get one and fails cleanly.
//
// Arguments: --ru42 PATH (the plain host executable) --issue PATH (RU#42.EXE,
// the reader with the archive appended). Tests skip when Xvfb, xdotool or
// the files are missing.
#include <gtest/gtest.h>
// After gtest: Xlib defines macros (None, Bool) that gtest's headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::string gRu42, gIssueFile;

bool OnPath(const char* tool) {
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::string Capture(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// Polls a condition until it holds or the deadline passes; true when it held.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The frames a reader started with RU42_TRACE_FRAMES=1 has presented, from
// its log: all of them, or those in one mode ("0101").
int FramesIn(const std::filesystem::path& log, const char* mode = nullptr) {
  std::ifstream in(log);
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("frame ", 0) != 0) continue;
    if (!mode || line.find(std::string(" mode ") + mode + " ") != std::string::npos) ++count;
  }
  return count;
}

std::string WindowOf(const char* name) {
  std::string id = Capture(std::string("xdotool search --onlyvisible --name '") + name + "' 2>/dev/null | head -n 1");
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id;
}

// Waits for a child with a deadline; kills it when the deadline passes.
int WaitExit(pid_t pid, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int outFd = -1) {
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (outFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, outFd, 2);
  }
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// A private X server; the display name comes back through a pipe.
struct PrivateX {
  pid_t pid = -1;
  std::string display;
  bool Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::string fd = std::to_string(fds[1]);
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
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
  Display* Open() { return XOpenDisplay(display.c_str()); }
  ~PrivateX() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

void SendWindowClose(Display* x, Window w) {
  Atom protocols = XInternAtom(x, "WM_PROTOCOLS", False);
  Atom del = XInternAtom(x, "WM_DELETE_WINDOW", False);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = protocols;
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(del);
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(x, w, False, NoEventMask, &e);
  XFlush(x);
}

// The reader started from a copy of the issue file in a folder of its own,
// on a private X server, with its window found.
struct RunningReader {
  PrivateX server;
  Display* x = nullptr;
  std::filesystem::path dir;
  std::filesystem::path log;
  pid_t pid = -1;
  std::string id;
  Window window = 0;

  // False (with the reason in failure) when something on the way fails.
  bool Start(const std::vector<std::string>& extraEnv, std::string& failure) {
    if (!server.Start()) return failure = "no X server", false;
    setenv("DISPLAY", server.display.c_str(), 1);
    x = server.Open();
    if (!x) return failure = "cannot open the display", false;
    dir = std::filesystem::temp_directory_path() / ("wz-window-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(gIssueFile, dir / "RU#42.EXE", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(dir / "RU#42.EXE", std::filesystem::perms::owner_all);
    log = dir / "stderr.txt";
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> env = {"DISPLAY=" + server.display, "HOME=" + dir.string(), "RU42_TRACE_FRAMES=1"};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(dir);
    pid = Spawn({(dir / "RU#42.EXE").string()}, env, fd);
    std::filesystem::current_path(cwd);
    close(fd);
    if (pid <= 0) return failure = "cannot start the reader", false;
    if (!WaitFor([&] { return !(id = WindowOf("^RU#42$")).empty(); }, std::chrono::seconds(30))) {
      return failure = "no window", false;
    }
    window = static_cast<Window>(std::stoul(id));
    return true;
  }
  // A key, pressed again every few seconds until the reader has presented a
  // frame in the mode that follows it.
  bool KeyUntilMode(const char* key, const char* mode) {
    return WaitFor(
        [&] {
          Xdotool("windowfocus --sync " + id + " key " + key);
          return WaitFor([&] { return FramesIn(log, mode) > 0; }, std::chrono::seconds(5));
        },
        std::chrono::seconds(40));
  }
  // Waits until no frame has come for half a second: a fade or redraw has ended.
  bool WaitForStillPicture() {
    int frames = -1;
    auto since = std::chrono::steady_clock::now();
    return WaitFor(
        [&] {
          int now = FramesIn(log);
          if (now != frames) {
            frames = now;
            since = std::chrono::steady_clock::now();
          }
          return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(500);
        },
        std::chrono::seconds(30));
  }
  // A click, made again every few seconds until the reader presents a new
  // frame.
  bool ClickUntilFrame() {
    return WaitFor(
        [&] {
          int frames = FramesIn(log);
          Xdotool("click --delay 0 1");
          return WaitFor([&] { return FramesIn(log) > frames; }, std::chrono::seconds(5));
        },
        std::chrono::seconds(40));
  }
  // "n" answers the music question of the start (and is ignored by the card
  // dialogue), "1" picks a card; the title picture comes, and a click leaves
  // it for the menu, which fades in.
  bool PassStartUp() {
    return WaitFor([&] { return FramesIn(log) > 0; }, std::chrono::seconds(30)) && KeyUntilMode("n", "0012") &&
           KeyUntilMode("1", "0101") && WaitForStillPicture() && ClickUntilFrame() && WaitForStillPicture();
  }
  void Xdotool(const std::string& args) {
    std::system(("xdotool " + args + " >/dev/null 2>&1").c_str());
  }
  void Size(int& width, int& height) {
    XWindowAttributes a{};
    XGetWindowAttributes(x, window, &a);
    width = a.width;
    height = a.height;
  }
  // Waits for the window to reach a size.
  bool WaitForSize(int width, int height) {
    return WaitFor(
        [&] {
          int w = 0, h = 0;
          Size(w, h);
          return w == width && h == height;
        },
        std::chrono::seconds(15));
  }
  // The window's pixels over a rectangle of the 640x480 picture, which sits
  // in the window at 4:3 with bars.
  std::vector<unsigned long> Picture(int px, int py, int pw, int ph) {
    int w = 0, h = 0;
    Size(w, h);
    int picW = w * 3 > h * 4 ? h * 4 / 3 : w, picH = w * 3 > h * 4 ? h : w * 3 / 4;
    int left = (w - picW) / 2, top = (h - picH) / 2;
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(x, window, left + px * picW / 640, top + py * picH / 480, pw * picW / 640,
                              ph * picH / 480, AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int y = 0; y < image->height; ++y)
      for (int xx = 0; xx < image->width; ++xx) pixels.push_back(XGetPixel(image, xx, y));
    XDestroyImage(image);
    return pixels;
  }
  // The screen position of a pixel of the 640x480 picture.
  void ScreenPoint(int px, int py, int& sx, int& sy) {
    int w = 0, h = 0;
    Size(w, h);
    int picW = w * 3 > h * 4 ? h * 4 / 3 : w, picH = w * 3 > h * 4 ? h : w * 3 / 4;
    Window child = 0;
    XTranslateCoordinates(x, window, DefaultRootWindow(x), (w - picW) / 2 + px * picW / 640 + picW / 1280,
                          (h - picH) / 2 + py * picH / 480 + picH / 960, &sx, &sy, &child);
  }
  std::string Log() {
    std::ifstream in(log);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  ~RunningReader() {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (x) XCloseDisplay(x);
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

bool CanRunWindowTests(std::string& why) {
  if (!OnPath("Xvfb") || !OnPath("xdotool")) return why = "Xvfb or xdotool missing", false;
  if (gIssueFile.empty() || !std::filesystem::exists(gIssueFile)) return why = "no issue file built", false;
  return true;
}

// Alt+Enter fills the screen (the private server has no window manager, so
// this is the borderless fallback) and a second Alt+Enter brings the window
// back at its size; the picture keeps its bars in both.
TEST(RealWindowTest, AltEnterTogglesFullscreenAndBack) {
  std::string why;
  if (!CanRunWindowTests(why)) GTEST_SKIP() << why;
  RunningReader r;
  ASSERT_TRUE(r.Start({"SDL_AUDIODRIVER=dummy"}, why)) << why;
  int w = 0, h = 0;
  r.Size(w, h);
  Screen* screen = DefaultScreenOfDisplay(r.x);
  r.Xdotool("windowfocus --sync " + r.id + " key alt+Return");
  EXPECT_TRUE(r.WaitForSize(WidthOfScreen(screen), HeightOfScreen(screen)));
  r.Xdotool("windowfocus --sync " + r.id + " key alt+Return");
  EXPECT_TRUE(r.WaitForSize(w, h));
  SendWindowClose(r.x, r.window);
  EXPECT_EQ(WaitExit(r.pid, std::chrono::seconds(15)), 0) << r.Log();
}

// A sound driver that finds no device ends on SDL's silent one: the reader
// runs and closes as usual.
TEST(RealWindowTest, NoAudioDeviceGivesTheSilentDriver) {
  std::string why;
  if (!CanRunWindowTests(why)) GTEST_SKIP() << why;
  RunningReader r;
  // An empty ALSA configuration knows no device, whatever cards the machine has.
  std::filesystem::path empty = std::filesystem::temp_directory_path() / ("wz-alsa-" + std::to_string(getpid()));
  std::ofstream(empty).put('\n');
  ASSERT_TRUE(r.Start({"SDL_AUDIODRIVER=alsa", "ALSA_CONFIG_PATH=" + empty.string(), "RU42_TRACE_FRAMES=1"}, why))
      << why;
  ASSERT_TRUE(r.PassStartUp()) << r.Log();
  EXPECT_EQ(waitpid(r.pid, nullptr, WNOHANG), 0) << "the reader ended on its own";
  SendWindowClose(r.x, r.window);
  EXPECT_EQ(WaitExit(r.pid, std::chrono::seconds(15)), 0) << r.Log();
  EXPECT_NE(r.Log().find("audio dummy"), std::string::npos) << r.Log();
  std::filesystem::remove(empty);
}

// A click on the menu's right arrow at its place on the screen turns the
// page at every window size: the default one, a wide one with bars left and
// right, a tall one with bars above and below. The clicks come with no delay
// between press and release.
TEST(RealWindowTest, ClickOnTheRightArrowTurnsThePageAtEveryWindowSize) {
  std::string why;
  if (!CanRunWindowTests(why)) GTEST_SKIP() << why;
  RunningReader r;
  ASSERT_TRUE(r.Start({"SDL_AUDIODRIVER=dummy"}, why)) << why;
  ASSERT_TRUE(r.PassStartUp()) << r.Log();
  struct Size { int width, height; } sizes[] = {{0, 0}, {1100, 500}, {700, 900}};
  for (const Size& s : sizes) {
    if (s.width) {
      int frames = FramesIn(r.log);
      r.Xdotool("windowsize --sync " + r.id + " " + std::to_string(s.width) + " " + std::to_string(s.height));
      ASSERT_TRUE(r.WaitForSize(s.width, s.height)) << s.width << "x" << s.height;
      // The picture drawn again at the new size.
      ASSERT_TRUE(WaitFor([&] { return FramesIn(r.log) > frames; }, std::chrono::seconds(15)));
      ASSERT_TRUE(r.WaitForStillPicture());
    }
    // Titles of the left column, away from the pointer.
    std::vector<unsigned long> before = r.Picture(40, 80, 240, 160);
    int sx = 0, sy = 0;
    r.ScreenPoint(101, 453, sx, sy);  // the middle of the right arrow
    r.Xdotool("mousemove --sync " + std::to_string(sx) + " " + std::to_string(sy));
    ASSERT_TRUE(r.WaitForStillPicture());  // the pointer drawn at its new place
    r.Xdotool("click --delay 0 1");
    ASSERT_FALSE(before.empty());
    // Fade out, new page, fade in.
    EXPECT_TRUE(WaitFor([&] { return r.Picture(40, 80, 240, 160) != before; }, std::chrono::seconds(30)))
        << "the page did not turn at " << s.width << "x" << s.height;
    ASSERT_TRUE(r.WaitForStillPicture());
  }
  SendWindowClose(r.x, r.window);
  EXPECT_EQ(WaitExit(r.pid, std::chrono::seconds(15)), 0) << r.Log();
}

TEST(RealWindowTest, OpensAt4To3TakesAKeyAndClosesWithExitCodeZero) {
  if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  if (gIssueFile.empty() || !std::filesystem::exists(gIssueFile)) GTEST_SKIP() << "no issue file built";
  PrivateX server;
  ASSERT_TRUE(server.Start());
  setenv("DISPLAY", server.display.c_str(), 1);
  Display* x = server.Open();
  ASSERT_NE(x, nullptr);

  // The reader opens its files in the current folder: a copy runs there.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("wz-window-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(gIssueFile, dir / "RU#42.EXE", std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(dir / "RU#42.EXE", std::filesystem::perms::owner_all);
  std::string exe = (dir / "RU#42.EXE").string();
  std::string cwd = std::filesystem::current_path().string();
  std::filesystem::current_path(dir);
  std::filesystem::path log = dir / "stderr.txt";
  int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t reader = Spawn({exe}, {"DISPLAY=" + server.display, "SDL_AUDIODRIVER=dummy", "HOME=" + dir.string(),
                               "RU42_TRACE_FRAMES=1"},
                       fd);
  close(fd);
  std::filesystem::current_path(cwd);
  ASSERT_GT(reader, 0);

  std::string id;
  ASSERT_TRUE(WaitFor([&] { return !(id = WindowOf("^RU#42$")).empty(); }, std::chrono::seconds(30))) << "no window";
  Window w = static_cast<Window>(std::stoul(id));
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(x, w, &attributes));
  EXPECT_EQ(attributes.width * 3, attributes.height * 4);
  EXPECT_EQ(attributes.width % 640, 0);

  // The key taken: the card dialogue follows the music question.
  std::system(("xdotool windowfocus --sync " + id + " key n >/dev/null 2>&1").c_str());
  EXPECT_TRUE(WaitFor([&] { return FramesIn(log, "0012") > 0; }, std::chrono::seconds(30)));
  EXPECT_EQ(waitpid(reader, nullptr, WNOHANG), 0) << "the reader ended on its own";
  SendWindowClose(x, w);
  EXPECT_EQ(WaitExit(reader, std::chrono::seconds(15)), 0);
  XCloseDisplay(x);
  std::filesystem::remove_all(dir);
}

TEST(RealWindowTest, WithoutADisplayItSaysSoAndFails) {
  if (gRu42.empty() || !std::filesystem::exists(gRu42)) GTEST_SKIP() << "no ru42 built";
  // SDL's X11 driver failing to start, and SDL left to choose (it falls back
  // to an invisible driver, which ru42 refuses unless asked for).
  if (gIssueFile.empty() || !std::filesystem::exists(gIssueFile)) GTEST_SKIP() << "no issue file built";
  std::vector<std::vector<std::string>> environments = {{"SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=x11"}};
  if (!std::filesystem::exists("/dev/dri")) environments.push_back({"SDL_AUDIODRIVER=dummy"});
  // In a folder with the issue file, so that only the display is missing.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("wz-nodisplay-dir-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(gIssueFile, dir / "RU#42.EXE", std::filesystem::copy_options::overwrite_existing);
  const std::string cwd = std::filesystem::current_path().string();
  for (const std::vector<std::string>& env : environments) {
    std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("wz-nodisplay-" + std::to_string(getpid()));
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::filesystem::current_path(dir);
    pid_t pid = Spawn({gRu42}, env, fd);
    std::filesystem::current_path(cwd);
    close(fd);
    ASSERT_GT(pid, 0);
    int code = WaitExit(pid, std::chrono::seconds(15));
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(code, 2) << env.back() << ": " << text;
    EXPECT_NE(text.find("xvfb-run ./run.sh"), std::string::npos) << text;
    // The plain message comes first, with nothing of SDL's probing before it.
    EXPECT_EQ(text.rfind("ru42: no display available", 0), 0u) << text;
    std::filesystem::remove(out);
  }
  std::filesystem::remove_all(dir);
}

// Started where the folder holds no issue file, ru42 says so, naming the
// folder and the file, before it opens any window (the display given here
// does not exist, so any attempt would fail differently), and fails.
TEST(RealWindowTest, WithoutTheIssueFileItSaysSoBeforeAnyWindow) {
  if (gRu42.empty() || !std::filesystem::exists(gRu42)) GTEST_SKIP() << "no ru42 built";
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("wz-noissue-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path out = dir / "out.txt";
  int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::string cwd = std::filesystem::current_path().string();
  std::filesystem::current_path(dir);
  pid_t pid = Spawn({gRu42}, {"DISPLAY=:9999", "SDL_AUDIODRIVER=dummy"}, fd);
  std::filesystem::current_path(cwd);
  close(fd);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitExit(pid, std::chrono::seconds(15)), 3);
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "ru42: no issue file \"RU#42.EXE\" in \"" + dir.string() +
                      "\"; start ru42 in the folder that holds it (build/issue)\n");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"out.txt"}) << "no file is written";
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i + 1 < argc; ++i) {
    std::string a = argv[i];
    if (a == "--ru42") gRu42 = argv[++i];
    else if (a == "--issue") gIssueFile = argv[++i];
  }
  return RUN_ALL_TESTS();
}
