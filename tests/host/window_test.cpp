// ru42 in a real window on a private X server: the window appears at 4:3,
// takes a key, and closing it ends the reader with exit code 0. Without a
// display ru42 says how to get one and fails cleanly.
//
// Arguments: --ru42 PATH (the plain host executable) --issue PATH (RU#42.EXE,
// the reader with the archive appended). Tests fail when Xvfb, xdotool or
// the files are missing.
#include <gtest/gtest.h>
// After gtest: Xlib defines macros (None, Bool) that gtest's headers use as names.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <atomic>
#include <string>
#include <vector>

#include "tests/support/real_window.h"

namespace {

using namespace wz_test;

std::string gRu42, gIssueFile;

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
  ReaderWindow reader;
  Window window = 0;
  const char* screen = "1280x1024x24";
  std::function<void()> beforeReader;  // run once the display is open

  // False (with the reason in failure) when something on the way fails.
  bool Start(const std::vector<std::string>& extraEnv, std::string& failure) {
    if (!server.Start(screen)) return failure = "no X server", false;
    setenv("DISPLAY", server.display.c_str(), 1);
    x = XOpenDisplay(server.display.c_str());
    if (!x) return failure = "cannot open the display", false;
    if (beforeReader) beforeReader();
    dir = std::filesystem::temp_directory_path() / ("wz-window-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(gIssueFile, dir / "RU#42.EXE", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(dir / "RU#42.EXE", std::filesystem::perms::owner_all);
    std::vector<std::string> env = BaseEnvironment(server.display);
    env.push_back("HOME=" + dir.string());
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    if (!reader.Start({(dir / "RU#42.EXE").string()}, env, dir, dir / "stderr.txt")) {
      return failure = "no window\n" + reader.Log(), false;
    }
    window = static_cast<Window>(std::stoul(reader.id));
    return true;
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
  std::string Log() { return reader.Log(); }
  ~RunningReader() {
    if (reader.Running()) reader.process.Wait(std::chrono::milliseconds(0));
    if (x) XCloseDisplay(x);
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

bool CanRunWindowTests(std::string& why) {
  if (!OnPath("Xvfb") || !OnPath("xdotool")) return why = "Xvfb and xdotool are needed (./test.sh installs them)", false;
  if (gIssueFile.empty() || !std::filesystem::exists(gIssueFile)) return why = "no issue file built", false;
  return true;
}

// What every window test starts with: the tools there, then the reader started.
::testing::AssertionResult Started(RunningReader& r, const std::vector<std::string>& env = {"SDL_AUDIODRIVER=dummy"}) {
  std::string why;
  if (!CanRunWindowTests(why) || !r.Start(env, why)) return ::testing::AssertionFailure() << why;
  return ::testing::AssertionSuccess();
}

// A window close, and the reader's end with exit code 0.
void CloseExpectingExitCodeZero(RunningReader& r) {
  SendWindowClose(r.x, r.window);
  EXPECT_EQ(r.reader.process.Wait(std::chrono::seconds(15)), 0) << r.Log();
}

// Alt+Enter fills the screen (the private server has no window manager, so
// this is the borderless fallback) and a second Alt+Enter brings the window
// back at its size; the picture keeps its bars in both.
TEST(RealWindowTest, AltEnterTogglesFullscreenAndBack) {
  RunningReader r;
  ASSERT_TRUE(Started(r));
  int w = 0, h = 0;
  r.Size(w, h);
  Screen* screen = DefaultScreenOfDisplay(r.x);
  Xdotool("windowfocus --sync " + r.reader.id + " key alt+Return");
  EXPECT_TRUE(r.WaitForSize(WidthOfScreen(screen), HeightOfScreen(screen)));
  Xdotool("windowfocus --sync " + r.reader.id + " key alt+Return");
  EXPECT_TRUE(r.WaitForSize(w, h));
  CloseExpectingExitCodeZero(r);
}

// A sound driver that finds no device ends on SDL's silent one: the reader
// runs and closes as usual.
TEST(RealWindowTest, NoAudioDeviceGivesTheSilentDriver) {
  std::string why;
  ASSERT_TRUE(CanRunWindowTests(why)) << why;
  RunningReader r;
  // An empty ALSA configuration knows no device, whatever cards the machine has.
  std::filesystem::path empty = std::filesystem::temp_directory_path() / ("wz-alsa-" + std::to_string(getpid()));
  std::ofstream(empty).put('\n');
  ASSERT_TRUE(r.Start({"SDL_AUDIODRIVER=alsa", "ALSA_CONFIG_PATH=" + empty.string(), "RU42_TRACE_FRAMES=1"}, why))
      << why;
  ASSERT_TRUE(r.reader.PassStartUp()) << r.Log();
  EXPECT_TRUE(r.reader.Running()) << "the reader ended on its own";
  CloseExpectingExitCodeZero(r);
  EXPECT_NE(r.Log().find("audio dummy"), std::string::npos) << r.Log();
  std::filesystem::remove(empty);
}

// A click on the menu's right arrow at its place on the screen turns the
// page at every window size: the default one, a wide one with bars left and
// right, a tall one with bars above and below. The clicks come with no delay
// between press and release.
TEST(RealWindowTest, ClickOnTheRightArrowTurnsThePageAtEveryWindowSize) {
  RunningReader r;
  ASSERT_TRUE(Started(r));
  ASSERT_TRUE(r.reader.PassStartUp()) << r.Log();
  struct Size { int width, height; } sizes[] = {{0, 0}, {1100, 500}, {700, 900}};
  for (const Size& s : sizes) {
    if (s.width) {
      int frames = r.reader.Frames();
      Xdotool("windowsize --sync " + r.reader.id + " " + std::to_string(s.width) + " " + std::to_string(s.height));
      ASSERT_TRUE(r.WaitForSize(s.width, s.height)) << s.width << "x" << s.height;
      // The picture drawn again at the new size.
      ASSERT_TRUE(WaitFor([&] { return r.reader.Frames() > frames; }, std::chrono::seconds(15)));
      ASSERT_TRUE(r.reader.WaitForStillPicture());
    }
    // Titles of the left column, away from the pointer.
    std::vector<unsigned long> before = r.Picture(40, 80, 240, 160);
    int sx = 0, sy = 0;
    r.ScreenPoint(101, 453, sx, sy);  // the middle of the right arrow
    Xdotool("mousemove --sync " + std::to_string(sx) + " " + std::to_string(sy));
    ASSERT_TRUE(r.reader.WaitForStillPicture());  // the pointer drawn at its new place
    Xdotool("click --delay 0 1");
    ASSERT_FALSE(before.empty());
    // Fade out, new page, fade in.
    EXPECT_TRUE(WaitFor([&] { return r.Picture(40, 80, 240, 160) != before; }, std::chrono::seconds(30)))
        << "the page did not turn at " << s.width << "x" << s.height;
    ASSERT_TRUE(r.reader.WaitForStillPicture());
  }
  CloseExpectingExitCodeZero(r);
}

// The window's title as the window manager reads it (UTF-8).
std::string WindowTitle(Display* x, Window w) {
  Atom name = XInternAtom(x, "_NET_WM_NAME", False), utf8 = XInternAtom(x, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(x, w, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success && data) {
    title.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data) XFree(data);
  return title;
}

// Saving the first article from the menu (floppy disk, its title): while
// the file is written the disk lamp shows in the window's top right corner,
// and once it is closed the window title names the file and the article, as
// stderr does.
TEST(RealWindowTest, ASaveLightsTheLampAndTheTitleNamesTheFileAndItsArticle) {
  RunningReader r;
  ASSERT_TRUE(Started(r));
  ASSERT_TRUE(r.reader.PassStartUp()) << r.Log();
  EXPECT_EQ(WindowTitle(r.x, r.window), "RU#42");
  ASSERT_TRUE(r.reader.MoveTo(300, 450) && r.reader.ClickUntilFrame()) << "no disk pointer after the floppy disk";
  Xdotool("mousemove 0 0");
  ASSERT_TRUE(r.reader.WaitForStillPicture());
  // The lamp's place, and its colour there before the save.
  int w = 0, h = 0;
  r.Size(w, h);
  const int size = std::max(6, h / 80);
  auto lampPixel = [&] {
    XImage* image = XGetImage(r.x, r.window, w - 2 * size + size / 2, size + size / 2, 1, 1, AllPlanes, ZPixmap);
    unsigned long pixel = image ? XGetPixel(image, 0, 0) : 0;
    if (image) XDestroyImage(image);
    return pixel;
  };
  const unsigned long dark = lampPixel();
  r.reader.ClickAt(60, 152);
  bool lit = false;
  EXPECT_TRUE(WaitFor(
      [&] {
        if (lampPixel() != dark) lit = true;
        return WindowTitle(r.x, r.window) == "RU#42 - Saved WZ42TEXT.002: Beköszöntő";
      },
      std::chrono::seconds(15)))
      << "title: " << WindowTitle(r.x, r.window) << "\n" << r.Log();
  EXPECT_TRUE(lit) << "the lamp never showed";
  EXPECT_TRUE(std::filesystem::exists(r.dir / "WZ42TEXT.002"));
  EXPECT_NE(r.Log().find("ru42: Saved WZ42TEXT.002: Beköszöntő\n"), std::string::npos) << r.Log();
  // The lamp goes out again.
  EXPECT_TRUE(WaitFor([&] { return lampPixel() == dark; }, std::chrono::seconds(5)));
  CloseExpectingExitCodeZero(r);
}

// A stand-in for a window manager, on a connection of its own: it tells the
// work area (the screen less its panels), says it supports frame extents,
// and answers every request for them with a frame of its size. It frames
// nothing: the window's place is where the reader put it.
struct FrameTeller {
  Display* x = nullptr;
  std::thread thread;
  std::atomic<bool> stop{false};
  long frame[4] = {0, 0, 0, 0};  // left, right, top, bottom

  bool Start(const std::string& display, const long workArea[4], const long extents[4]) {
    std::copy(extents, extents + 4, frame);
    x = XOpenDisplay(display.c_str());
    if (!x) return false;
    const Window root = DefaultRootWindow(x);
    const Window check = XCreateSimpleWindow(x, root, 0, 0, 1, 1, 0, 0, 0);
    XChangeProperty(x, root, XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    XChangeProperty(x, check, XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    const Atom supported[] = {XInternAtom(x, "_NET_REQUEST_FRAME_EXTENTS", False),
                              XInternAtom(x, "_NET_FRAME_EXTENTS", False), XInternAtom(x, "_NET_WORKAREA", False)};
    XChangeProperty(x, root, XInternAtom(x, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(supported), 3);
    XChangeProperty(x, root, XInternAtom(x, "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(workArea), 4);
    XSelectInput(x, root, SubstructureNotifyMask);
    XSync(x, False);
    thread = std::thread([this] {
      const Atom request = XInternAtom(x, "_NET_REQUEST_FRAME_EXTENTS", False);
      const Atom extentsAtom = XInternAtom(x, "_NET_FRAME_EXTENTS", False);
      while (!stop) {
        while (XPending(x)) {
          XEvent e;
          XNextEvent(x, &e);
          if (e.type == ClientMessage && e.xclient.message_type == request) {
            XChangeProperty(x, e.xclient.window, extentsAtom, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(frame), 4);
            XFlush(x);
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    return true;
  }
  ~FrameTeller() {
    stop = true;
    if (thread.joinable()) thread.join();
    if (x) XCloseDisplay(x);
  }
};

// The first window, with the frame the window manager gives it, lies inside
// the usable area of the screen, and is the largest multiple of 640x480
// that does: a screen of 1280x1024 takes 640x480 (1280x960 and its frame
// are wider), a 1920x1080 one with a panel above takes 1280x960 below it.
TEST(RealWindowTest, TheFirstWindowAndItsFrameFitTheUsableArea) {
  struct Case {
    const char* screen;
    long workArea[4];  // x, y, width, height
    long frame[4];     // left, right, top, bottom
    int width, height;
  } cases[] = {
      {"1280x1024x24", {0, 0, 1280, 1024}, {4, 4, 24, 4}, 640, 480},
      {"1920x1080x24", {0, 32, 1920, 1048}, {4, 4, 24, 4}, 1280, 960},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    RunningReader r;
    r.screen = c.screen;
    FrameTeller wm;
    bool told = false;
    r.beforeReader = [&] { told = wm.Start(r.server.display, c.workArea, c.frame); };
    ASSERT_TRUE(Started(r));
    ASSERT_TRUE(told);
    int w = 0, h = 0, left = 0, top = 0;
    r.Size(w, h);
    Window child = 0;
    XTranslateCoordinates(r.x, r.window, DefaultRootWindow(r.x), 0, 0, &left, &top, &child);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_GE(left - c.frame[0], c.workArea[0]);
    EXPECT_GE(top - c.frame[2], c.workArea[1]);
    EXPECT_LE(left + w + c.frame[1], c.workArea[0] + c.workArea[2]);
    EXPECT_LE(top + h + c.frame[3], c.workArea[1] + c.workArea[3]);
    CloseExpectingExitCodeZero(r);
  }
}

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// From the moment the window has gone from the screen to the end of the
// process, in milliseconds (-1 when either did not happen within 30 s);
// code is the exit code.
double MsFromWindowGoneToExit(RunningReader& r, int& code) {
  XErrorHandler before = XSetErrorHandler(&IgnoreXErrors);
  Clock::time_point gone{}, ended{};
  const auto until = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < until && (gone == Clock::time_point{} || ended == Clock::time_point{})) {
    XWindowAttributes a{};
    if (gone == Clock::time_point{} && (!XGetWindowAttributes(r.x, r.window, &a) || a.map_state != IsViewable))
      gone = Clock::now();
    if (ended == Clock::time_point{} && !r.reader.process.Running()) {
      ended = Clock::now();
      if (gone == Clock::time_point{}) gone = ended;  // the window went with the process
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  XSync(r.x, False);
  XSetErrorHandler(before);
  code = r.reader.process.exitCode;
  if (ended == Clock::time_point{}) return -1;
  return std::chrono::duration<double, std::milli>(ended - gone).count();
}

void ExpectTheEndWithinThreeTenthsOfASecond(RunningReader& r) {
  int code = -1;
  const double ms = MsFromWindowGoneToExit(r, code);
  EXPECT_GE(ms, 0) << r.Log();
  EXPECT_LE(ms, 300);
  EXPECT_EQ(code, 0);
}

// However the reader ends, the process is gone within 0.3 s after its
// window: by the DOS button of the menu, by a window close while the intro
// tune plays (its fade is heard while the window still stands), and by one
// while the sound's opening still waits for a server that never answers.
TEST(RealWindowTest, TheProcessEndsWithinThreeTenthsOfASecondAfterItsWindow) {
  {
    SCOPED_TRACE("the DOS button");
    RunningReader r;
    ASSERT_TRUE(Started(r));
    ASSERT_TRUE(r.reader.PassStartUp()) << r.Log();
    r.reader.ClickAt(370, 450);
    ExpectTheEndWithinThreeTenthsOfASecond(r);
  }
  {
    SCOPED_TRACE("a window close while the intro tune plays");
    RunningReader r;
    ASSERT_TRUE(Started(r));
    r.reader.Type("i 6 2 2 c 1");
    ASSERT_TRUE(WaitFor([&] { return r.reader.Frames("0013") > 0; }, std::chrono::seconds(20))) << r.Log();
    ASSERT_TRUE(r.reader.WaitForStillPicture());
    SendWindowClose(r.x, r.window);
    ExpectTheEndWithinThreeTenthsOfASecond(r);
  }
  {
    SCOPED_TRACE("a window close while the sound's opening waits for a silent server");
    RunningReader r;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("wz-nosound-" + std::to_string(getpid()));
    NoSound sound(folder, true);
    ASSERT_TRUE(sound.ok());
    ASSERT_TRUE(Started(r, sound.Environment()));
    ASSERT_TRUE(WaitFor([&] { return r.reader.Frames() > 0; }, std::chrono::seconds(20))) << r.Log();
    const auto closed = Clock::now();
    SendWindowClose(r.x, r.window);
    ExpectTheEndWithinThreeTenthsOfASecond(r);
    // Nothing to play out: the window goes at once too.
    EXPECT_LT(Clock::now() - closed, std::chrono::seconds(2));
    EXPECT_EQ(r.Log().find("audio "), std::string::npos) << "the opening was over before the close: " << r.Log();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
}

TEST(RealWindowTest, OpensAt4To3TakesAKeyAndClosesWithExitCodeZero) {
  std::string why;
  ASSERT_TRUE(CanRunWindowTests(why)) << why;
  PrivateX server;
  ASSERT_TRUE(server.Start());
  Display* x = XOpenDisplay(server.display.c_str());
  ASSERT_NE(x, nullptr);

  // The reader opens its files in the current folder: a copy runs there.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("wz-window-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(gIssueFile, dir / "RU#42.EXE", std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(dir / "RU#42.EXE", std::filesystem::perms::owner_all);
  std::vector<std::string> env = BaseEnvironment(server.display);
  env.insert(env.end(), {"SDL_AUDIODRIVER=dummy", "HOME=" + dir.string()});
  ReaderWindow reader;
  ASSERT_TRUE(reader.Start({(dir / "RU#42.EXE").string()}, env, dir, dir / "stderr.txt")) << "no window";
  Window w = static_cast<Window>(std::stoul(reader.id));
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(x, w, &attributes));
  EXPECT_EQ(attributes.width * 3, attributes.height * 4);
  EXPECT_EQ(attributes.width % 640, 0);

  // The key taken: the card dialogue follows the music question.
  Xdotool("windowfocus --sync " + reader.id + " key n");
  EXPECT_TRUE(WaitFor([&] { return reader.Frames("0012") > 0; }, std::chrono::seconds(30)));
  EXPECT_TRUE(reader.Running()) << "the reader ended on its own";
  SendWindowClose(x, w);
  EXPECT_EQ(reader.process.Wait(std::chrono::seconds(15)), 0);
  XCloseDisplay(x);
  std::filesystem::remove_all(dir);
}

TEST(RealWindowTest, WithoutADisplayItSaysSoAndFails) {
  ASSERT_TRUE(!gRu42.empty() && std::filesystem::exists(gRu42)) << "no ru42 built";
  // SDL's X11 driver failing to start, and SDL left to choose (it falls back
  // to an invisible driver, which ru42 refuses unless asked for).
  ASSERT_TRUE(!gIssueFile.empty() && std::filesystem::exists(gIssueFile)) << "no issue file built";
  std::vector<std::vector<std::string>> environments = {{"SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=x11"}};
  if (!std::filesystem::exists("/dev/dri")) environments.push_back({"SDL_AUDIODRIVER=dummy"});
  // In a folder with the issue file, so that only the display is missing.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("wz-nodisplay-dir-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(gIssueFile, dir / "RU#42.EXE", std::filesystem::copy_options::overwrite_existing);
  for (const std::vector<std::string>& env : environments) {
    std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("wz-nodisplay-" + std::to_string(getpid()));
    Process p;
    ASSERT_TRUE(p.Start({gRu42}, env, dir, out));
    int code = p.Wait(std::chrono::seconds(15));
    std::string text = p.Log();
    EXPECT_EQ(code, 2) << env.back() << ": " << text;
    EXPECT_NE(text.find("xvfb-run ./run.sh"), std::string::npos) << text;
    // The plain message comes first, with nothing of SDL's probing before it.
    EXPECT_EQ(text.rfind("ru42: no display available", 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "one line: " << text;
    std::filesystem::remove(out);
  }
  std::filesystem::remove_all(dir);
}

// Started where the folder holds no issue file, ru42 says so, naming the
// folder and the file, before it opens any window (the display given here
// does not exist, so any attempt would fail differently), and fails.
TEST(RealWindowTest, WithoutTheIssueFileItSaysSoBeforeAnyWindow) {
  ASSERT_TRUE(!gRu42.empty() && std::filesystem::exists(gRu42)) << "no ru42 built";
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("wz-noissue-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  Process p;
  ASSERT_TRUE(p.Start({gRu42}, {"DISPLAY=:9999", "SDL_AUDIODRIVER=dummy"}, dir, dir / "out.txt"));
  EXPECT_EQ(p.Wait(std::chrono::seconds(15)), 3);
  std::string text = p.Log();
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
