// Host benchmarks, run by hand under a virtual display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" <build>/bench/host/host_bench
// They start the SDL host as a separate process (the reader driven to each
// screen through the real-window harness) and read its CPU time from /proc.
// Counters:
//   cpu_percent    CPU of one core used while the program waits for input
//                  (goal < 0.5: the host sleeps until input arrives)
//   pair_ms        wall time of one FadeOut + FadeIn pair (goal 600-1000)
//   first_frame_ms process start to the first frame of the card dialogue
//                  (goal < 150)
// The "Demo" variants run wz-hostdemo (the same host and platform with a
// small program); the "Reader" variants run the built RU#42.EXE.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/issue_copy.h"
#include "tests/support/real_window.h"

namespace {

using wz_test::Clock;
using wz_test::Process;
using wz_test::ReaderWindow;

std::vector<std::string> Environment(bool trace) {
  std::vector<std::string> env = wz_test::CurrentEnvironment();
  env.emplace_back("SDL_AUDIODRIVER=dummy");
  if (trace) env.emplace_back("RU42_TRACE_FRAMES=1");
  return env;
}

bool HaveDisplay(benchmark::State& state) {
  if (std::getenv("DISPLAY")) return true;
  state.SkipWithError("no DISPLAY: run under xvfb-run");
  return false;
}

// Waits for the program to settle, then measures its CPU over 6 s.
void MeasureCpu(benchmark::State& state, pid_t pid, double settleSeconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(settleSeconds));
  state.counters["cpu_percent"] = wz_test::SampleCpu(pid, std::chrono::seconds(6)).percent;
}

void DemoCpu(benchmark::State& state, const char* what) {
  if (!HaveDisplay(state)) return;
  for (auto _ : state) {
    Process c;
    c.Start({WZ_HOSTDEMO, what}, Environment(false), "", "");
    MeasureCpu(state, c.pid, 1.0);
    c.Stop();
  }
}

void BM_DemoCardDialogueCpu(benchmark::State& state) { DemoCpu(state, "card"); }
void BM_DemoIdle640Cpu(benchmark::State& state) { DemoCpu(state, "idle"); }

void BM_DemoFadePairWallTime(benchmark::State& state) {
  if (!HaveDisplay(state)) return;
  for (auto _ : state) {
    Process c;
    c.Start({WZ_HOSTDEMO, "fade"}, Environment(false), "", "");
    double total = 0;
    int n = 0;
    std::string line;
    for (int i = 0; i < 3 && c.ReadUntil("pair ", line, std::chrono::seconds(10)); ++i) {
      if (i == 0) continue;  // the first pair includes the window's start
      total += std::atof(line.c_str() + line.find("pair ") + 5);
      ++n;
    }
    state.counters["pair_ms"] = n ? total / n : -1;
    c.Stop();
  }
}

void BM_DemoStartToCardFrame(benchmark::State& state) {
  if (!HaveDisplay(state)) return;
  for (auto _ : state) {
    Process c;
    c.Start({WZ_HOSTDEMO, "card"}, Environment(true), "", "");
    std::string line;
    bool seen = c.ReadUntil("mode 0012", line, std::chrono::seconds(20));
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - c.started).count();
    state.counters["first_frame_ms"] = seen ? ms : -1;
    c.Stop();
  }
}

// The reader: its text-mode start-up first (the music question is answered
// with "n" when it is asked), then the card dialogue.
void BM_ReaderStartToCardFrame(benchmark::State& state) {
  IssueCopy copy(state, std::filesystem::path(WZ_ISSUE_DIR) / "RU#42.EXE", "wz-bench-", true);
  if (!copy.ok) return;
  for (auto _ : state) {
    Process c;
    c.Start({copy.Program()}, Environment(true), copy.dir, "");
    std::string line;
    bool seen = c.ReadUntil("mode 0012", line, std::chrono::seconds(2));
    if (!seen) {
      wz_test::Xdotool("search --onlyvisible --name '^RU#42$' windowfocus key n");
      seen = c.ReadUntil("mode 0012", line, std::chrono::seconds(20));
    }
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - c.started).count();
    state.counters["first_frame_ms"] = seen ? ms : -1;
    c.Stop();
  }
}

// The reader's CPU over 6 s once reach has brought it to the screen measured
// and that screen stands.
void ReaderCpu(benchmark::State& state, const std::function<bool(ReaderWindow&)>& reach) {
  IssueCopy copy(state, std::filesystem::path(WZ_ISSUE_DIR) / "RU#42.EXE", "wz-bench-", true);
  if (!copy.ok) return;
  for (auto _ : state) {
    ReaderWindow r;
    if (!r.Start({copy.Program()}, Environment(false), copy.dir, copy.dir / "log.txt") || !reach(r) ||
        !r.WaitForStillPicture()) {
      state.SkipWithError("the reader did not reach the screen to measure");
      break;
    }
    MeasureCpu(state, r.process.pid, 0.0);
    r.process.Stop();
  }
}

// The card dialogue (after "n" for the music question, when there is one).
void BM_ReaderCardDialogueCpu(benchmark::State& state) {
  ReaderCpu(state, [](ReaderWindow& r) { return r.KeyUntilMode("n", "0012"); });
}

// A card: the first 640x480x256 screen (the title picture).
void BM_ReaderIdle640Cpu(benchmark::State& state) {
  ReaderCpu(state, [](ReaderWindow& r) { return r.KeyUntilMode("n", "0012") && r.KeyUntilMode("a", "0101"); });
}

// The menu, page 1 (no music, card 1, the title picture left by a click).
void BM_ReaderMenuCpu(benchmark::State& state) {
  ReaderCpu(state, [](ReaderWindow& r) { return r.PassStartUp(); });
}

// An article page: the first article of menu page 1 (entry 2, text row 9).
void BM_ReaderArticlePageCpu(benchmark::State& state) {
  ReaderCpu(state, [](ReaderWindow& r) { return r.PassStartUp() && r.MoveTo(40, 152) && r.ClickUntilFrame(); });
}

// A picture: the first picture, entry 2 of menu page 3.
void BM_ReaderPictureCpu(benchmark::State& state) {
  ReaderCpu(state, [](ReaderWindow& r) {
    return r.PassStartUp() && r.MoveTo(101, 453) && r.ClickUntilFrame() && r.WaitForStillPicture() &&
           r.ClickUntilFrame() && r.WaitForStillPicture() && r.MoveTo(40, 152) && r.ClickUntilFrame();
  });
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
