/*
 * Starts programs as child processes on an X display, drives their windows through xdotool, and
 * judges what happened from the text they write. Process sends a program's output to a log;
 * ReaderWindow counts the frame lines in that log before and after each input, so the log is the
 * only channel back from the reader. Waits go through WaitFor, and the window waits also look at
 * Running() so that a program that ended cuts them short. FindWindow has to fill id before keys or
 * pointer moves are sent. xdotool inherits this process's DISPLAY, which must name the display the
 * program runs on.
 */
#include "tests/support/real_window.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace wz_test {

namespace fs = std::filesystem;

bool OnPath(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// A command that cannot be started gives an empty string, the same as one that prints nothing.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    size_t got = 0;
    while ((got = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Returns -1 when the pipe cannot be opened (*out is then left alone) or when a signal ended the
// shell. A command the shell cannot find gives the shell's own 127.
int Shell(const std::string& command, std::string* out) {
  std::string text;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[512];
  size_t got = 0;
  while ((got = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, got);
  const int status = pclose(p);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Xdotool(const std::string& args) {
  if (std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) != 0) {
    // A search that finds nothing fails; the caller's wait shows what did not happen.
  }
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The condition is tested before the clock, so it runs at least once even with a limit of zero.
// The deadline is looked at only between calls: a slow condition can overrun it.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Blocks until the server has written its display number or closed the pipe; "99" and a newline
// become ":99". A failed fork leaves pid at -1, skips the read and ends in the false return.
bool PrivateX::Start(const char* screen) {
  Stop();
  int fds[2];
  if (pipe(fds) != 0) return false;
  const std::string fd = std::to_string(fds[1]);
  pid = fork();
  if (pid == 0) {
    // The write end stays open across exec, because the server is given its number as -displayfd.
    close(fds[0]);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // With this copy left open, the read below would never see the end of the pipe if the server
  // died early.
  close(fds[1]);
  // The server writes the number and the newline in two writes, and ends
  // with a fatal error when the pipe is closed between them: read the line.
  std::string number;
  char c = 0;
  while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  close(fds[0]);
  // Digits without the newline mean the server ended while writing, so the number is not used.
  if (number.empty() || c != '\n') {
    Stop();
    return false;
  }
  display = ":" + number;
  return true;
}

void PrivateX::Stop() {
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  // Makes a second Stop(), such as the destructor's, do nothing.
  pid = -1;
}

// Lines that do not yield all three values are skipped. The mode is read as hexadecimal: "0101"
// becomes 0x101, which is 257.
std::vector<TracedFrame> TracedFrames(const fs::path& log) {
  std::vector<TracedFrame> frames;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    TracedFrame f;
    unsigned long n = 0;
    if (std::sscanf(line.c_str(), "frame %lu mode %x at %lf ms", &n, &f.mode, &f.ms) == 3) frames.push_back(f);
  }
  return frames;
}

// Here the mode is compared as text between spaces, so leading zeros count: "101" does not match
// "0101". A missing log gives 0.
int FramesIn(const fs::path& log, const char* mode) {
  std::ifstream in(log);
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("frame ", 0) != 0) continue;
    if (!mode || line.find(std::string(" mode ") + mode + " ") != std::string::npos) ++count;
  }
  return count;
}

// args[0] must be a path, since posix_spawn does not search PATH. The file actions run in order in
// the child, with the change of folder first, so a relative program path or log path is resolved
// from dir.
bool Process::Start(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& dir,
                    const fs::path& logFile) {
  log = logFile;
  std::vector<char*> argv, envp;
  // The arrays only borrow the strings of args and env, which outlive the spawn call.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  int fds[2] = {-1, -1};
  // Close-on-exec keeps the original pipe ends out of the child; the copy that dup2 makes on
  // descriptor 1 stays open.
  if (log.empty() && pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  if (log.empty()) {
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  // Comes after descriptor 1 is set, so both streams share one open file and its write position.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // The signals as a shell started from a terminal gives them, whatever this
  // process ignores or blocks (SIGINT and SIGTERM end the reader as a close).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  exitCode = -1;
  started = Clock::now();
  if (posix_spawn(&pid, args[0].c_str(), &actions, &attributes, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (log.empty()) {
    // Once the child's copies are closed too, ReadUntil sees the end of the pipe.
    close(fds[1]);
    outFd = fds[0];
  }
  return pid > 0;
}

// Reads one byte at a time so that nothing after the matching line is consumed and the next call
// starts on the line that follows. The end of the pipe gives false, even after a last line without
// a newline. Without a pipe it returns false at once.
bool Process::ReadUntil(const std::string& text, std::string& line, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  std::string buffer;
  char ch = 0;
  while (outFd >= 0 && Clock::now() < end) {
    pollfd p{outFd, POLLIN, 0};
    // The short poll lets the loop look at the deadline while the program is silent.
    if (poll(&p, 1, 50) <= 0) continue;
    if (read(outFd, &ch, 1) != 1) return false;
    if (ch != '\n') {
      buffer.push_back(ch);
      continue;
    }
    if (buffer.find(text) != std::string::npos) {
      line = buffer;
      return true;
    }
    buffer.clear();
  }
  return false;
}

int Process::Stop() {
  if (Running()) kill(pid, SIGTERM);
  return Wait(std::chrono::seconds(5));
}

// Also collects the ended child and records its exit code, which can be done only once; pid then
// becomes -1 so that no later signal goes to a reused number. A child ended by SIGTERM (15) gives
// 128 + 15 = 143.
bool Process::Running() {
  if (pid <= 0) return false;
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) != pid) return true;
  pid = -1;
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return false;
}

int Process::Wait(std::chrono::milliseconds limit) {
  if (pid <= 0) return exitCode;
  if (WaitFor([&] { return !Running(); }, limit)) return exitCode;
  // SIGKILL cannot be caught or ignored, so the blocking waitpid that follows comes back.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
  return exitCode = -1;
}

Process::~Process() {
  if (Running()) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (outFd >= 0) close(outFd);
}

// PATH, HOME and the rest are not passed on. A sanitizer variable that is unset here is left out,
// not passed as empty.
std::vector<std::string> BaseEnvironment(const std::string& display) {
  std::vector<std::string> env = {"DISPLAY=" + display};
  for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
  }
  return env;
}

std::vector<std::string> CurrentEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  return env;
}

// Frames() needs a named logFile, because with an empty one the output goes to the pipe. When no
// window is found the program keeps running until Stop() or the destructor.
bool ReaderWindow::Start(const std::vector<std::string>& args, std::vector<std::string> env, const fs::path& dir,
                         const fs::path& logFile) {
  env.push_back("RU42_TRACE_FRAMES=1");
  return process.Start(args, env, dir, logFile) && FindWindow(std::chrono::seconds(30));
}

// The title is a regular expression placed in single quotes, so it must not contain one. The wait
// also ends when the program does; id is then still empty and the result false.
bool ReaderWindow::FindWindow(std::chrono::milliseconds limit, const char* title) {
  id.clear();
  WaitFor(
      [&] {
        id = Output(std::string("xdotool search --onlyvisible --name '") + title + "' 2>/dev/null | head -n 1");
        return !id.empty() || !process.Running();
      },
      limit);
  return !id.empty();
}

// Each press gets 5 s within a total of 40 s, so about eight presses. Frames are counted over the
// whole log: a mode that was already shown earlier is satisfied after the first press.
bool ReaderWindow::KeyUntilMode(const char* key, const char* mode) {
  return WaitFor(
      [&] {
        Xdotool("windowfocus --sync " + id + " key " + key);
        return WaitFor([&] { return Frames(mode) > 0 || !process.Running(); }, std::chrono::seconds(5)) &&
               process.Running();
      },
      std::chrono::seconds(40));
}

void ReaderWindow::Type(const std::string& keys) { Xdotool("windowfocus --sync " + id + " key --delay 50 " + keys); }

bool ReaderWindow::WaitForStillPicture() {
  // No real count is -1, so the first pass starts the half second afresh, and even a still picture
  // takes that long to confirm.
  int frames = -1;
  auto since = Clock::now();
  return WaitFor(
             [&] {
               const int now = Frames();
               if (now != frames) {
                 frames = now;
                 since = Clock::now();
               }
               return Clock::now() - since >= std::chrono::milliseconds(500) || !process.Running();
             },
             std::chrono::seconds(30)) &&
         process.Running();
}

bool ReaderWindow::ClickUntilFrame() {
  return WaitFor(
      [&] {
        // Counted before the click, so a frame drawn in quick reply is not missed. Any new frame
        // counts, which is why PassStartUp waits for a still picture first.
        const int frames = Frames();
        Click();
        return WaitFor([&] { return Frames() > frames || !process.Running(); }, std::chrono::seconds(5)) &&
               process.Running();
      },
      std::chrono::seconds(40));
}

bool ReaderWindow::PassStartUp() {
  return WaitFor([&] { return Frames() > 0; }, std::chrono::seconds(30)) && KeyUntilMode("n", "0012") &&
         KeyUntilMode("1", "0101") && WaitForStillPicture() && ClickUntilFrame() && WaitForStillPicture();
}

// When no geometry is found, width and height keep the caller's values; PictureArea relies on this
// for its 640x480 default.
bool ReaderWindow::Size(int& width, int& height) const {
  const std::string geometry = Output("xdotool getwindowgeometry " + id + " 2>/dev/null");
  const size_t at = geometry.find("Geometry: ");
  return at != std::string::npos && std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &width, &height) == 2;
}

// Compares the window's shape with 4:3 in whole numbers. For 1280x720, 3840 > 2880, so the height
// limits: the picture is 960x720 at left 160, top 0.
void ReaderWindow::PictureArea(int& left, int& top, int& width, int& height) const {
  int w = 640, h = 480;
  Size(w, h);
  width = w * 3 > h * 4 ? h * 4 / 3 : w;
  height = w * 3 > h * 4 ? h : w * 3 / 4;
  left = (w - width) / 2;
  top = (h - height) / 2;
}

void ReaderWindow::PointTo(int px, int py) {
  int left = 0, top = 0, w = 640, h = 480;
  PictureArea(left, top, w, h);
  // w / 1280 and h / 960 are half a scaled pixel. In a 1280x960 window, pixel (100, 50) maps to
  // (200 + 1, 100 + 1).
  Xdotool("mousemove --sync --window " + id + " " + std::to_string(left + px * w / 640 + w / 1280) + " " +
          std::to_string(top + py * h / 480 + h / 960));
}

bool ReaderWindow::MoveTo(int px, int py) {
  PointTo(px, py);
  return WaitForStillPicture();
}

void ReaderWindow::Click() { Xdotool("mousedown 1 sleep 0.15 mouseup 1"); }

void ReaderWindow::ClickAt(int px, int py) {
  MoveTo(px, py);
  Click();
}

// The folder should be new for a silent server: bind fails when the socket's path already exists,
// and the destructor closes the socket but leaves its file.
NoSound::NoSound(const fs::path& dir, bool silentServer) : folder(dir) {
  std::error_code ec;
  fs::create_directories(folder / "runtime", ec);
  std::ofstream(folder / "alsa.conf") << "\n";
  ok_ = !ec;
  if (!silentServer || !ok_) return;
  fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (folder / "runtime" / "native").string();
  // Strictly less, to leave room for the terminating zero.
  ok_ = fd >= 0 && path.size() < sizeof address.sun_path;
  if (!ok_) return;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  // The kernel completes connections into the listen queue without an accept, so a client connects
  // and then gets no answer.
  ok_ = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 16) == 0;
}

NoSound::~NoSound() {
  if (fd >= 0) close(fd);
}

std::vector<std::string> NoSound::Environment() const {
  const std::string runtime = (folder / "runtime").string();
  std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + runtime, "PIPEWIRE_RUNTIME_DIR=" + runtime,
                                  "ALSA_CONFIG_PATH=" + (folder / "alsa.conf").string(), "JACK_NO_START_SERVER=1"};
  if (fd >= 0) env.push_back("PULSE_SERVER=unix:" + runtime + "/native");
  return env;
}

// A process that is gone gives 0: the folder cannot be listed and the stat text is empty.
double CpuSeconds(pid_t pid) {
  const std::string task = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  double total = 0;
  bool any = false;
  for (const auto& entry : fs::directory_iterator(task, ec)) {
    std::ifstream in(entry.path() / "schedstat");
    unsigned long long ns = 0;
    if (in >> ns) {
      total += static_cast<double>(ns) / 1e9;
      any = true;
    }
  }
  if (any) return total;
  const std::string text = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The program name stands in parentheses and may itself hold spaces or ")", so fields are
  // counted from the last one. The text two characters on is field 3; 14 and 15 are utime and
  // stime.
  const size_t paren = text.rfind(')');
  if (paren == std::string::npos || paren + 2 > text.size()) return 0;
  std::istringstream fields(text.substr(paren + 2));
  std::string f;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14 || i == 15) ticks += std::stol(f);
  }
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

CpuSample SampleCpu(pid_t pid, std::chrono::milliseconds span) {
  const double before = CpuSeconds(pid);
  const auto start = Clock::now();
  std::this_thread::sleep_for(span);
  const double used = CpuSeconds(pid) - before;
  CpuSample s;
  // Uses the measured time, since a sleep can last longer than asked. 0.05 s of CPU over 0.5 s
  // gives 10 percent; several busy threads can exceed 100.
  s.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  s.percent = s.wallSeconds > 0 ? 100.0 * used / s.wallSeconds : 0;
  return s;
}

}  // namespace wz_test
