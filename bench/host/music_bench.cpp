// The music kit in the SDL host, run by hand under a virtual display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" <build>/bench/host/music_bench
// wz-hostdemo plays tune 1 while its 640x480x256 screen waits in the
// pointer-polling loop the menu uses; SDL's dummy or disk audio driver takes
// the sound. Counters:
//   cpu_percent     CPU of one core while it waits with the tune playing (goal < 3)
//   ahead_mean_ms   rendered sound not yet handed to the device, at each audio
//   ahead_max_ms    callback: mean and most (goal < 100 with the device buffer)
//   device_ms       the device's own buffer (one callback)
//   heard_after_ms  from a tick's time on the virtual clock to its sound leaving
//                   the device buffer: the ring's fixed delay plus device_ms
//   missing_ms      sound that was due but had not been rendered (gaps)
//   resyncs         jumps of the play position after the first
// BM_ReaderMenuWithTuneCpu runs the built RU#42.EXE instead: music on (a
// Sound Blaster Pro at 44,100 Hz), a card, the intro, then the menu waiting
// with tune 1 playing; it reports cpu_percent only, and skips when the reader
// shows no intro (no music question yet).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds(pid_t pid) {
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

// Reads lines of fd until one contains text or the time runs out.
bool ReadUntil(int fd, const std::string& text, std::string& line, std::chrono::seconds limit) {
  auto end = Clock::now() + limit;
  std::string buffer;
  char ch = 0;
  while (Clock::now() < end) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval tv{0, 50'000};
    if (select(fd + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
    if (read(fd, &ch, 1) != 1) return false;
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

double Field(const std::string& line, const std::string& name) {
  size_t at = line.find(" " + name + " ");
  return at == std::string::npos ? -1 : std::atof(line.c_str() + at + name.size() + 2);
}

void MusicIdle(benchmark::State& state, const char* driver, const char* device, const char* rate) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no DISPLAY: run under xvfb-run");
    return;
  }
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("wz-music-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(std::string(WZ_TUNE_DIR) + "/tune1.mod", dir / "RU#42_1.MOD",
                             std::filesystem::copy_options::overwrite_existing);
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      setenv("SDL_AUDIODRIVER", driver, 1);
      setenv("SDL_DISKAUDIOFILE", (dir / "audio.raw").c_str(), 1);
      dup2(fds[1], 1);
      close(fds[0]);
      execl(WZ_HOSTDEMO, WZ_HOSTDEMO, "music", "RU#42_1.MOD", device, rate, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    double before = CpuSeconds(pid);
    auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(6));
    double used = CpuSeconds(pid) - before;
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    state.counters["cpu_percent"] = 100.0 * used / wall;
    kill(pid, SIGTERM);  // as a window close: the demo prints its audio figures
    std::string line;
    if (ReadUntil(fds[0], "audio rate", line, std::chrono::seconds(10))) {
      double r = Field(line, "rate");
      state.counters["device_ms"] = Field(line, "device_frames") * 1000 / r;
      state.counters["heard_after_ms"] = 30 + Field(line, "device_frames") * 1000 / r;
      state.counters["ahead_mean_ms"] = Field(line, "ahead_mean_ms");
      state.counters["ahead_max_ms"] = Field(line, "ahead_max_ms");
      state.counters["missing_ms"] = Field(line, "missing") * 1000 / r;
      state.counters["resyncs"] = Field(line, "resyncs");
      state.counters["rate"] = r;
    } else {
      state.SkipWithError("no audio figures from wz-hostdemo");
    }
    int status = 0;
    for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    close(fds[0]);
  }
  std::filesystem::remove_all(dir);
}

// Reads the child's frame trace until a frame of the mode shows up.
bool SeeMode(int fd, const char* mode, std::chrono::seconds limit) {
  std::string line;
  return ReadUntil(fd, std::string("mode ") + mode, line, limit);
}

void Keys(const char* keys) {
  std::string cmd = std::string("xdotool search --sync --onlyvisible --name '^RU#42$' windowfocus key --delay 150 ") +
                    keys + " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "xdotool failed\n");
}

void BM_ReaderMenuWithTuneCpu(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no DISPLAY: run under xvfb-run");
    return;
  }
  const std::filesystem::path issue = std::filesystem::path(WZ_ISSUE_DIR) / "RU#42.EXE";
  if (!std::filesystem::exists(issue)) {
    state.SkipWithError("RU#42.EXE not built");
    return;
  }
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("wz-music-reader-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(issue, dir / "RU#42.EXE", std::filesystem::copy_options::overwrite_existing);
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      setenv("RU42_TRACE_FRAMES", "1", 1);
      dup2(fds[1], 2);
      close(fds[0]);
      execl("./RU#42.EXE", "RU#42.EXE", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Keys("i 6 2 1 c");  // music on; Sound Blaster Pro, 220h, IRQ 5, 44,100 Hz
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Keys("a");  // a card
    if (!SeeMode(fds[0], "0013", std::chrono::seconds(15))) {
      state.SkipWithError("no intro: this reader asks no music question");
    } else if (!SeeMode(fds[0], "0101", std::chrono::seconds(40))) {
      state.SkipWithError("the menu did not come after the intro");
    } else {
      std::this_thread::sleep_for(std::chrono::seconds(6));  // the title picture, the menu fading in
      double before = CpuSeconds(pid);
      auto t0 = Clock::now();
      std::this_thread::sleep_for(std::chrono::seconds(6));
      double used = CpuSeconds(pid) - before;
      state.counters["cpu_percent"] = 100.0 * used / std::chrono::duration<double>(Clock::now() - t0).count();
    }
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    close(fds[0]);
  }
  std::filesystem::remove_all(dir);
}

void BM_MusicIdleSoundBlasterPro44100Dummy(benchmark::State& s) { MusicIdle(s, "dummy", "6", "44100"); }
void BM_MusicIdleSoundBlasterPro44100Disk(benchmark::State& s) { MusicIdle(s, "disk", "6", "44100"); }
void BM_MusicIdleCovox8000Dummy(benchmark::State& s) { MusicIdle(s, "dummy", "1", "8000"); }
void BM_MusicIdleSpeaker62799Dummy(benchmark::State& s) { MusicIdle(s, "dummy", "4", "62799"); }

}  // namespace

BENCHMARK(BM_MusicIdleSoundBlasterPro44100Dummy)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_MusicIdleSoundBlasterPro44100Disk)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_MusicIdleCovox8000Dummy)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_MusicIdleSpeaker62799Dummy)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ReaderMenuWithTuneCpu)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
