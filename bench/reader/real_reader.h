// The real reader for the CPU benchmarks of this folder: a copy of the built
// issue file (or of RU42_READER) started on the display the benchmark runs
// under, and its CPU reported.
#pragma once

#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/issue_copy.h"
#include "tests/support/real_window.h"

// The built issue file, or the path in RU42_READER.
inline std::filesystem::path RealReader() {
  const char* given = std::getenv("RU42_READER");
  return given ? std::filesystem::path(given) : std::filesystem::path(WZ_READER_ISSUE_DIR) / "RU#42.EXE";
}

// The reader from its copy, on the display the benchmark runs under.
inline bool StartReader(const IssueCopy& copy, wz_test::ReaderWindow& r, const std::string& audioDriver) {
  std::vector<std::string> env = wz_test::BaseEnvironment(std::getenv("DISPLAY"));
  env.push_back("SDL_AUDIODRIVER=" + audioDriver);
  return r.Start({copy.Program()}, env, copy.dir, copy.dir / "log.txt");
}

// The reader's CPU over the span as the iteration's time and a counter; then
// SIGINT ends it as a window close does, and its exit code is a counter too.
inline void ReportCpu(benchmark::State& state, wz_test::ReaderWindow& r, std::chrono::milliseconds span) {
  const wz_test::CpuSample s = wz_test::SampleCpu(r.process.pid, span);
  state.SetIterationTime(s.wallSeconds);
  state.counters["cpu_percent_of_one_core"] = s.percent;
  kill(r.process.pid, SIGINT);
  state.counters["exit_code"] = r.process.Wait(std::chrono::seconds(10));
}

// The whole benchmark: the reader from a copy, brought by reach to the
// screen to measure, then its CPU over the span.
template <typename Reach>
void MeasureReader(benchmark::State& state, const char* prefix, const std::string& audioDriver, Reach reach,
                   std::chrono::milliseconds span) {
  IssueCopy copy(state, RealReader(), prefix, true);
  if (!copy.ok) return;
  for (auto _ : state) {
    wz_test::ReaderWindow r;
    if (!StartReader(copy, r, audioDriver) || !reach(r)) {
      state.SkipWithError("the reader did not reach the screen to measure");
      break;
    }
    ReportCpu(state, r, span);
  }
}
