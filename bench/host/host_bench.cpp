// Host benchmarks, run by hand under a virtual display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" <build>/bench/host/host_bench
// They start the SDL host as a separate process and read its CPU time from
// /proc. Counters:
//   cpu_percent    CPU of one core used while the program waits for input
//                  (goal < 0.5: the host sleeps until input arrives)
//   pair_ms        wall time of one FadeOut + FadeIn pair (goal 600-1000)
//   first_frame_ms process start to the first frame of the card dialogue
//                  (goal < 150)
// The "Demo" variants run wz-hostdemo (the same host and platform with a
// small program); the "Reader" variants run the built RU#42.EXE.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Child {
  pid_t pid = -1;
  int outFd = -1;  // stdout and stderr of the child
  Clock::time_point started;
};

Child Spawn(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
            bool trace) {
  Child c;
  int fds[2];
  if (pipe(fds) != 0) return c;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.emplace_back("SDL_AUDIODRIVER=dummy");
  if (trace) env.emplace_back("RU42_TRACE_FRAMES=1");
  std::vector<char*> argv{const_cast<char*>(exe.c_str())}, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  c.started = Clock::now();
  c.pid = fork();
  if (c.pid == 0) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    execve(exe.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(fds[1]);
  c.outFd = fds[0];
  return c;
}

void Stop(Child& c) {
  if (c.pid > 0) {
    kill(c.pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 300 && waitpid(c.pid, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (waitpid(c.pid, &status, WNOHANG) == 0) {
      kill(c.pid, SIGKILL);
      waitpid(c.pid, &status, 0);
    }
  }
  if (c.outFd >= 0) close(c.outFd);
  c = Child{};
}

// CPU time of a process, all its threads, in seconds: the scheduler's
// nanosecond counts where the kernel has them, else utime + stime in ticks.
double CpuSeconds(pid_t pid) {
  std::string task = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  double total = 0;
  bool any = false;
  for (const auto& entry : std::filesystem::directory_iterator(task, ec)) {
    std::ifstream in(entry.path() / "schedstat");
    unsigned long long ns = 0;
    if (in >> ns) {
      total += static_cast<double>(ns) / 1e9;
      any = true;
    }
  }
  if (any) return total;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  size_t paren = text.rfind(')');
  if (paren == std::string::npos) return 0;
  std::istringstream fields(text.substr(paren + 2));
  std::string f;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14 || i == 15) ticks += std::stol(f);
  }
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Reads the child's output until a line contains the text or the time runs out.
bool ReadUntil(Child& c, const std::string& text, std::string& line, std::chrono::seconds limit) {
  auto end = Clock::now() + limit;
  std::string buffer;
  char ch = 0;
  while (Clock::now() < end) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(c.outFd, &set);
    timeval tv{0, 50'000};
    if (select(c.outFd + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
    if (read(c.outFd, &ch, 1) != 1) return false;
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

bool HaveDisplay(benchmark::State& state) {
  if (std::getenv("DISPLAY")) return true;
  state.SkipWithError("no DISPLAY: run under xvfb-run");
  return false;
}

// A copy of the issue file in a fresh folder (the reader writes its tunes there).
std::string IssueFolder(benchmark::State& state) {
  std::string issueFile = std::string(WZ_ISSUE_DIR) + "/RU#42.EXE";
  if (!std::filesystem::exists(issueFile)) {
    state.SkipWithError("RU#42.EXE not built");
    return {};
  }
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("wz-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(issueFile, dir / "RU#42.EXE", std::filesystem::copy_options::overwrite_existing);
  return dir.string();
}

void Key(const char* keys) {
  std::string cmd = std::string("xdotool search --onlyvisible --name '^RU#42$' windowfocus key ") + keys +
                    " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "xdotool failed\n");
}

// A click at a pixel of the 640x480 picture, which sits in the window at 4:3.
void Click(int px, int py) {
  std::string geometry;
  if (FILE* p = popen("xdotool search --onlyvisible --name '^RU#42$' getwindowgeometry 2>/dev/null", "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) geometry += buf;
    pclose(p);
  }
  int w = 640, h = 480;
  size_t at = geometry.find("Geometry: ");
  if (at != std::string::npos) std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &w, &h);
  int picW = w * 3 > h * 4 ? h * 4 / 3 : w, picH = w * 3 > h * 4 ? h : w * 3 / 4;
  int x = (w - picW) / 2 + px * picW / 640 + picW / 1280, y = (h - picH) / 2 + py * picH / 480 + picH / 960;
  std::string cmd = "xdotool search --onlyvisible --name '^RU#42$' mousemove --window %1 " + std::to_string(x) +
                    " " + std::to_string(y) + " sleep 0.2 click 1 >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "xdotool failed\n");
}

void MeasureCpu(benchmark::State& state, Child& c, double settleSeconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(settleSeconds));
  double before = CpuSeconds(c.pid);
  auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(6));
  double used = CpuSeconds(c.pid) - before;
  double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  state.counters["cpu_percent"] = 100.0 * used / wall;
}

void BM_DemoCardDialogueCpu(benchmark::State& state) {
  if (!HaveDisplay(state)) return;
  for (auto _ : state) {
    Child c = Spawn(WZ_HOSTDEMO, {"card"}, "", false);
    MeasureCpu(state, c, 1.0);
    Stop(c);
  }
}

void BM_DemoIdle640Cpu(benchmark::State& state) {
  if (!HaveDisplay(state)) return;
  for (auto _ : state) {
    Child c = Spawn(WZ_HOSTDEMO, {"idle"}, "", false);
    MeasureCpu(state, c, 1.0);
    Stop(c);
  }
}

void BM_DemoFadePairWallTime(benchmark::State& state) {
  if (!HaveDisplay(state)) return;
  for (auto _ : state) {
    Child c = Spawn(WZ_HOSTDEMO, {"fade"}, "", false);
    double total = 0;
    int n = 0;
    std::string line;
    for (int i = 0; i < 3 && ReadUntil(c, "pair ", line, std::chrono::seconds(10)); ++i) {
      if (i == 0) continue;  // the first pair includes the window's start
      total += std::atof(line.c_str() + line.find("pair ") + 5);
      ++n;
    }
    state.counters["pair_ms"] = n ? total / n : -1;
    Stop(c);
  }
}

void FirstCardFrame(benchmark::State& state, const std::string& exe, const std::vector<std::string>& args,
                    const std::string& cwd) {
  for (auto _ : state) {
    Child c = Spawn(exe, args, cwd, true);
    std::string line;
    bool seen = ReadUntil(c, "mode 0012", line, std::chrono::seconds(20));
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - c.started).count();
    state.counters["first_frame_ms"] = seen ? ms : -1;
    Stop(c);
  }
}

void BM_DemoStartToCardFrame(benchmark::State& state) {
  if (!HaveDisplay(state)) return;
  FirstCardFrame(state, WZ_HOSTDEMO, {"card"}, "");
}

// The reader: its text-mode start-up first (the music question is answered
// with "n" when it is asked), then the card dialogue.
void BM_ReaderStartToCardFrame(benchmark::State& state) {
  if (!HaveDisplay(state)) return;
  std::string dir = IssueFolder(state);
  if (dir.empty()) return;
  for (auto _ : state) {
    Child c = Spawn(dir + "/RU#42.EXE", {}, dir, true);
    std::string line;
    bool seen = ReadUntil(c, "mode 0012", line, std::chrono::seconds(2));
    if (!seen) {
      Key("n");
      seen = ReadUntil(c, "mode 0012", line, std::chrono::seconds(20));
    }
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - c.started).count();
    state.counters["first_frame_ms"] = seen ? ms : -1;
    Stop(c);
  }
  std::filesystem::remove_all(dir);
}

void BM_ReaderCardDialogueCpu(benchmark::State& state) {
  if (!HaveDisplay(state)) return;
  std::string dir = IssueFolder(state);
  if (dir.empty()) return;
  for (auto _ : state) {
    Child c = Spawn(dir + "/RU#42.EXE", {}, dir, false);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Key("n");  // the music question, when there is one; ignored by the card dialogue
    MeasureCpu(state, c, 2.0);
    Stop(c);
  }
  std::filesystem::remove_all(dir);
}

void BM_ReaderIdle640Cpu(benchmark::State& state) {
  if (!HaveDisplay(state)) return;
  std::string dir = IssueFolder(state);
  if (dir.empty()) return;
  for (auto _ : state) {
    Child c = Spawn(dir + "/RU#42.EXE", {}, dir, false);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Key("n");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Key("a");  // a card: the first 640x480x256 screen (the title picture)
    MeasureCpu(state, c, 4.0);
    Stop(c);
  }
  std::filesystem::remove_all(dir);
}

// The reader past its start-up (no music, card 1, the title picture) at the menu.
Child ReaderAtMenu(const std::string& dir) {
  Child c = Spawn(dir + "/RU#42.EXE", {}, dir, false);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  Key("n");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  Key("1");
  std::this_thread::sleep_for(std::chrono::seconds(3));
  Click(320, 240);  // leaves the title picture, where the reader shows it first
  std::this_thread::sleep_for(std::chrono::seconds(2));
  return c;
}

// The menu, page 1.
void BM_ReaderMenuCpu(benchmark::State& state) {
  if (!HaveDisplay(state)) return;
  std::string dir = IssueFolder(state);
  if (dir.empty()) return;
  for (auto _ : state) {
    Child c = ReaderAtMenu(dir);
    MeasureCpu(state, c, 1.0);
    Stop(c);
  }
  std::filesystem::remove_all(dir);
}

// An article page: the first article of menu page 1 (entry 2, text row 9).
void BM_ReaderArticlePageCpu(benchmark::State& state) {
  if (!HaveDisplay(state)) return;
  std::string dir = IssueFolder(state);
  if (dir.empty()) return;
  for (auto _ : state) {
    Child c = ReaderAtMenu(dir);
    Click(40, 152);
    MeasureCpu(state, c, 3.0);
    Stop(c);
  }
  std::filesystem::remove_all(dir);
}

// A picture: the first picture, entry 2 of menu page 3.
void BM_ReaderPictureCpu(benchmark::State& state) {
  if (!HaveDisplay(state)) return;
  std::string dir = IssueFolder(state);
  if (dir.empty()) return;
  for (auto _ : state) {
    Child c = ReaderAtMenu(dir);
    for (int i = 0; i < 2; ++i) {
      Click(101, 453);  // the right arrow
      std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    Click(40, 152);
    MeasureCpu(state, c, 4.0);
    Stop(c);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_DemoCardDialogueCpu)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemoIdle640Cpu)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemoFadePairWallTime)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemoStartToCardFrame)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderStartToCardFrame)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderCardDialogueCpu)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderIdle640Cpu)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderMenuCpu)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderArticlePageCpu)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderPictureCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
