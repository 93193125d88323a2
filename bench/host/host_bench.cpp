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
//   card_to_intro_ms_max / _mean  the card key reaching the reader to the
//                  first frame of the intro, over five fresh starts with no
//                  sound card, and no sound server or one that never answers
//                  (goal < 500)
// The "Demo" variants run wz-hostdemo (the same host and platform with a
// small program); the "Reader" variants run the built RU#42.EXE.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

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

// The millisecond (since the reader's start) of the first traced line that
// starts with `what` after line `from` of the log, and its line number.
bool TracedMs(const std::string& log, const std::string& what, size_t from, double& ms, size_t& at) {
  std::istringstream in(log);
  size_t n = 0;
  for (std::string line; std::getline(in, line); ++n) {
    if (n < from || line.find(what) == std::string::npos) continue;
    const size_t pos = line.find(" at ");
    if (pos == std::string::npos || std::sscanf(line.c_str() + pos, " at %lf ms", &ms) != 1) continue;
    at = n;
    return true;
  }
  return false;
}

// No sound card (an ALSA configuration that knows no device) and no sound
// server (empty runtime folders; with arg 1 a pulse server that never
// answers), SDL left to probe its sound drivers itself: from the card key of
// the set-up (I, a Sound Blaster Pro at 220h, IRQ 5, 22 kHz, card 1) to the
// first intro frame, on five fresh starts, each from a new copy of the issue.
void BM_ReaderCardKeyToIntroFrame(benchmark::State& state) {
  std::vector<double> figures;
  for (auto _ : state) {
    IssueCopy copy(state, std::filesystem::path(WZ_ISSUE_DIR) / "RU#42.EXE", "wz-bench-intro-", true);
    if (!copy.ok) return;
    const wz_test::NoSound sound(copy.dir, state.range(0) == 1);
    if (!sound.ok()) return state.SkipWithError("no folder or socket for the sound set-up");
    std::vector<std::string> env = wz_test::BaseEnvironment(std::getenv("DISPLAY"));
    env.push_back("HOME=" + copy.dir.string());
    for (const std::string& v : sound.Environment()) env.push_back(v);
    ReaderWindow r;
    if (!r.Start({copy.Program()}, env, copy.dir, copy.dir / "log.txt")) return state.SkipWithError("no window");
    r.Type("i 6 2 2 c");
    if (!wz_test::WaitFor([&] { return r.Frames("0012") > 0; }, std::chrono::seconds(20)) || !r.WaitForStillPicture())
      return state.SkipWithError("no card dialogue");
    const std::string log = r.Log();
    const auto before = static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
    r.Type("1");
    double key = 0, intro = 0;
    size_t keyLine = 0, introLine = 0;
    const bool seen = wz_test::WaitFor(
        [&] {
          const std::string log = r.Log();
          return TracedMs(log, "input key", before, key, keyLine) && TracedMs(log, "mode 0013", keyLine, intro, introLine);
        },
        std::chrono::seconds(30));
    r.process.Stop();
    if (!seen) return state.SkipWithError("no intro frame after the card key");
    figures.push_back(intro - key);
  }
  if (figures.empty()) return;
  double sum = 0;
  for (double f : figures) sum += f;
  state.counters["card_to_intro_ms_max"] = *std::max_element(figures.begin(), figures.end());
  state.counters["card_to_intro_ms_mean"] = sum / static_cast<double>(figures.size());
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
BENCHMARK(BM_ReaderCardKeyToIntroFrame)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderCardDialogueCpu)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderIdle640Cpu)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderMenuCpu)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderArticlePageCpu)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderPictureCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
