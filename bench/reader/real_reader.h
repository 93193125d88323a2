// The real reader for the CPU benchmarks of this folder: a copy of the built
// issue file (or of RU42_READER) in a folder of its own, started on the
// display the benchmark runs under, and its CPU reported.
#pragma once

#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/real_window.h"

struct RealReaderFolder {
  std::filesystem::path dir;
  bool ok = false;
  RealReaderFolder(benchmark::State& state, const char* prefix) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0) {
      state.SkipWithError("needs an X display: run under xvfb-run");
      return;
    }
    const char* given = std::getenv("RU42_READER");
    const std::filesystem::path reader =
        given ? std::filesystem::path(given) : std::filesystem::path(WZ_READER_ISSUE_DIR) / "RU#42.EXE";
    if (!std::filesystem::exists(reader)) {
      state.SkipWithError("no reader executable (build the issue first)");
      return;
    }
    dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(reader, dir / "RU#42.EXE", std::filesystem::copy_options::overwrite_existing);
    ok = true;
  }
  ~RealReaderFolder() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  bool Start(wz_test::ReaderWindow& r, const std::string& audioDriver) const {
    std::vector<std::string> env = wz_test::BaseEnvironment(std::getenv("DISPLAY"));
    env.push_back("SDL_AUDIODRIVER=" + audioDriver);
    return r.Start({(dir / "RU#42.EXE").string()}, env, dir, dir / "log.txt");
  }
};

// The reader's CPU over the span as the iteration's time and a counter; then
// SIGINT ends it as a window close does, and its exit code is a counter too.
inline void ReportCpu(benchmark::State& state, wz_test::ReaderWindow& r, std::chrono::milliseconds span) {
  const wz_test::CpuSample s = wz_test::SampleCpu(r.process.pid, span);
  state.SetIterationTime(s.wallSeconds);
  state.counters["cpu_percent_of_one_core"] = s.percent;
  kill(r.process.pid, SIGINT);
  state.counters["exit_code"] = r.process.Wait(std::chrono::seconds(10));
}
