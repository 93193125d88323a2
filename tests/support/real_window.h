// The real-window harness of the C++ tests and benchmarks: a private X
// server, a program started in a folder of its own with its output in a log
// (the reader with its frames traced), its window found and driven with
// xdotool, waits for a condition with a deadline, and the CPU time of a
// process. No X library is needed: a test that reads pixels opens the
// display itself (PrivateX::display).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace wz_test {

using Clock = std::chrono::steady_clock;

// True when the tool is on the PATH.
bool OnPath(const char* tool);
// Runs a shell command; its standard output, trailing white space removed.
std::string Output(const std::string& command);
// Runs a shell command; its exit status, and its output (stdout and stderr) in *out.
int Shell(const std::string& command, std::string* out = nullptr);
// xdotool with the arguments, its output dropped.
void Xdotool(const std::string& args);
std::string ReadFile(const std::filesystem::path& file);

// Checks the condition every 20 ms until it holds (true) or the time has
// passed (false).
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// A private X server. Xvfb takes a free display number itself and writes it
// (with -displayfd) once it accepts connections.
struct PrivateX {
  pid_t pid = -1;
  std::string display;  // ":N"
  bool Start(const char* screen = "1280x1024x24");
  void Stop();
  ~PrivateX() { Stop(); }
};

// A frame the reader presented, from its trace (RU42_TRACE_FRAMES=1).
struct TracedFrame {
  unsigned mode = 0;
  double ms = 0;  // since the process started
};
std::vector<TracedFrame> TracedFrames(const std::filesystem::path& log);
// How many frames are in the log: all, or those in one mode ("0101").
int FramesIn(const std::filesystem::path& log, const char* mode = nullptr);

// A program started with the given environment (only that), in a folder
// (the current one when empty), its stdout and stderr into a log file, or
// into a pipe (outFd) when no file is named. Killed when it is still
// running at the end.
struct Process {
  pid_t pid = -1;
  int exitCode = -1;
  int outFd = -1;
  Clock::time_point started;
  std::filesystem::path log;
  bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env,
             const std::filesystem::path& dir, const std::filesystem::path& logFile);
  // Reads the pipe until a line holds the text (true, the line in line) or
  // the time has passed.
  bool ReadUntil(const std::string& text, std::string& line, std::chrono::milliseconds limit);
  // SIGTERM, as a window close; after 5 s SIGKILL. The exit code.
  int Stop();
  bool Running();
  // Waits for the end; its exit code (128 + signal when killed by one), or
  // -1 when the time passed first (the process is then killed).
  int Wait(std::chrono::milliseconds limit);
  std::string Log() const { return ReadFile(log); }
  ~Process();
};

// The environment a test passes on: the display, and the sanitizers'
// settings as they reach the test.
std::vector<std::string> BaseEnvironment(const std::string& display);
// This process's own environment.
std::vector<std::string> CurrentEnvironment();

// The reader's window (the title "RU#42"), driven as a user does.
struct ReaderWindow {
  Process process;
  std::string id;  // xdotool's window id

  // The program with frames traced, then its window looked for (30 s).
  bool Start(const std::vector<std::string>& args, std::vector<std::string> env, const std::filesystem::path& dir,
             const std::filesystem::path& logFile);
  bool FindWindow(std::chrono::milliseconds limit, const char* title = "^RU#42$");
  int Frames(const char* mode = nullptr) const { return FramesIn(process.log, mode); }
  // A key, pressed again every few seconds until the reader has presented a
  // frame in the mode that follows it.
  bool KeyUntilMode(const char* key, const char* mode);
  // Keystrokes into the window (the reader keeps them in its keyboard buffer).
  void Type(const std::string& keys);
  // Waits until no frame has come for half a second: a fade or redraw is over.
  bool WaitForStillPicture();
  // A click where the pointer is, made again every few seconds until the
  // reader presents a new frame.
  bool ClickUntilFrame();
  // "n" answers the music question, "1" picks a card; the title picture
  // comes, and a click leaves it for the menu, which fades in.
  bool PassStartUp();
  // The window's size, and where the 640x480 picture sits in it (4:3, with bars).
  bool Size(int& width, int& height) const;
  void PictureArea(int& left, int& top, int& width, int& height) const;
  // The pointer to the middle of a pixel of the 640x480 picture.
  void PointTo(int px, int py);
  // The same, returning once the reader has drawn the pointer there.
  bool MoveTo(int px, int py);
  // A press of the left button as a hand makes it, held for 0.15 s, where
  // the pointer is, or at a pixel of the picture.
  void Click();
  void ClickAt(int px, int py);
  bool Running() { return process.Running(); }
  std::string Log() const { return process.Log(); }
};

// No sound card and no sound server for a program started with
// Environment(): empty runtime folders and an ALSA configuration that knows
// no device, in `folder`. With a silent server, the pulse server named there
// is a unix socket that listens and never accepts: a client waits for its
// own time-out (about 30 s for SDL's pulse driver).
struct NoSound {
  int fd = -1;  // the silent server's socket
  std::filesystem::path folder;
  NoSound(const std::filesystem::path& folder, bool silentServer);
  ~NoSound();
  NoSound(const NoSound&) = delete;
  NoSound& operator=(const NoSound&) = delete;
  bool ok() const { return ok_; }
  std::vector<std::string> Environment() const;

 private:
  bool ok_ = false;
};

// CPU time of a process, all its threads, in seconds: the scheduler's
// nanosecond counts where the kernel has them, else utime + stime in ticks.
double CpuSeconds(pid_t pid);

// The CPU a process used over a span of wall time, as a share of one core.
struct CpuSample {
  double percent = 0;
  double wallSeconds = 0;
};
CpuSample SampleCpu(pid_t pid, std::chrono::milliseconds span);

}  // namespace wz_test
