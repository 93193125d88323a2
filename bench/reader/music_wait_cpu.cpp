// CPU used by the real reader (SDL2 window) while the intro picture waits
// for the intro tune's third song position (the menu waiting with tune 1 is
// bench/host/music_bench's BM_ReaderMenuWithTuneCpu). The replay runs in the
// reader's own process and is counted. Needs an X display (run it under
// xvfb-run) and xdotool; the reader is the built issue file, or the path in
// the environment variable RU42_READER. SDL_AUDIODRIVER is passed on (the
// silent "dummy" driver when unset).
#include <benchmark/benchmark.h>
#include <signal.h>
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

namespace {

// utime + stime of a process, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = all.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(all.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Starts the reader, answers I with a Sound Blaster Pro at 220h, IRQ 5,
// 44,100 Hz and card "a" (the intro tune starts), waits wait more seconds
// and measures the CPU over the next measure seconds.
void MeasureWhileWaiting(benchmark::State& state, double wait, double measure) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == 0) {
    state.SkipWithError("needs an X display: run under xvfb-run");
    return;
  }
  const char* given = std::getenv("RU42_READER");
  std::filesystem::path reader =
      given ? std::filesystem::path(given) : std::filesystem::path(WZ_READER_ISSUE_DIR) / "RU#42.EXE";
  if (!std::filesystem::exists(reader)) {
    state.SkipWithError("no reader executable (build the issue first)");
    return;
  }
  std::filesystem::path folder = std::filesystem::temp_directory_path() / ("wz-music-cpu-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(reader, folder / "RU#42.EXE", std::filesystem::copy_options::overwrite_existing);
  for (auto _ : state) {
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(folder.c_str()) != 0) _exit(127);
      setenv("SDL_AUDIODRIVER", "dummy", 0);
      execl("./RU#42.EXE", "RU#42.EXE", static_cast<char*>(nullptr));
      _exit(127);
    }
    Sleep(1.5);
    std::system(
        "xdotool search --sync --onlyvisible --name 'RU#42' windowfocus >/dev/null 2>&1; "
        "for k in i 6 2 1 c a; do xdotool key $k; sleep 0.3; done");
    Sleep(wait);
    long before = CpuTicks(pid);
    auto start = std::chrono::steady_clock::now();
    Sleep(measure);
    long after = CpuTicks(pid);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    state.counters["cpu_percent_of_one_core"] =
        100.0 * static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
    kill(pid, SIGINT);  // ends the reader as a window close does
    int status = 0;
    waitpid(pid, &status, 0);
    state.counters["exit_code"] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::filesystem::remove_all(folder);
}

// From 2.5 s to 12.5 s after the card key: the picture has faded in and the
// wait lasts until 15.36 s.
void BM_IntroPictureWaitsForTheTune(benchmark::State& state) { MeasureWhileWaiting(state, 2.5, 10.0); }
BENCHMARK(BM_IntroPictureWaitsForTheTune)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
