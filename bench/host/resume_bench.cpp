// How long a long session takes to resume, run by hand under a virtual display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" <build>/bench/host/resume_bench
// A 30-minute session with music on (a Sound Blaster Pro at 44,100 Hz; a
// minute at a time the music menu with tune 1 or 2, an article paged to its
// third page, a menu page turned), closed on an article's third page with
// tune 2 playing, is recorded by the headless host; RU#42.EXE --resume then
// replays it in the window. Counters:
//   resume_ms      process start to the window going on live (goal < 3000)
//   frame_matched  1 when the frame it went live on is the recorded one
//   session_s      the recorded session's length on the PC's clock
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/issue_copy.h"
#include "host/headless.h"
#include "host/recording.h"
#include "tests/support/real_window.h"

namespace {

constexpr int kMinutes = 30;

struct ScriptText {
  std::string text;
  void Line(double seconds, const std::string& what) {
    char at[32];
    std::snprintf(at, sizeof at, "at %.3fs ", seconds);
    text += at + what + "\n";
  }
  void Click(double seconds, int x, int y) {
    Line(seconds, "mouse " + std::to_string(x) + " " + std::to_string(y));
    Line(seconds + 0.05, "down left");
    Line(seconds + 0.2, "up left");
  }
};

// The session, recorded by the headless host into file; its length, or 0.
double RecordSession(const std::filesystem::path& dir, const std::filesystem::path& file) {
  ScriptText s;
  // Music on: device 6, port 220h, IRQ 5, 44,100 Hz; card "a"; the intro.
  const char* keys[][2] = {{"0x17", "'i'"}, {"0x07", "'6'"}, {"0x03", "'2'"},
                           {"0x02", "'1'"}, {"0x2E", "'c'"}, {"0x1E", "'a'"}};
  double t = 0.5;
  for (const auto& k : keys) s.Line(t += 0.2, std::string("key ") + k[0] + " " + k[1]);
  s.Click(25, 600, 20);  // the title picture
  for (int minute = 0; minute < kMinutes; ++minute) {
    const double m = 30.0 + 60.0 * minute;
    s.Click(m, 246, 450);                              // the music menu
    s.Click(m + 4, 100, minute % 2 ? 216 : 200);       // tune 1 or 2
    s.Click(m + 10, 246, 450);                         // the menu
    s.Click(m + 14, 100, 150);                         // an article
    s.Click(m + 18, 100, 450);                         // its second page
    s.Click(m + 22, 100, 450);                         // its third page
    if (minute == kMinutes - 1) break;                 // closed there, tune 2 playing
    s.Click(m + 26, 160, 450);                         // the menu
    s.Click(m + 30, 100, 450);                         // menu page 2
    s.Click(m + 34, 40, 450);                          // menu page 1
  }
  s.Line(60.0 * kMinutes, "close");
  host::HeadlessOptions options;
  std::string error;
  if (!host::ParseScript(s.text, options.events, &error)) {
    std::fprintf(stderr, "script: %s\n", error.c_str());
    return 0;
  }
  options.machine.directory = dir.string();
  options.timeLimit = uint64_t{60'000'000'000} * (kMinutes + 5);
  host::Recorder recorder(host::IssueChecksum((dir / "RU#42.EXE").string()));
  options.recorder = &recorder;
  const host::RunResult r = host::RunHeadless(options);
  if (!r.closedByHost || !recorder.EndedByClose()) {
    std::fprintf(stderr, "the session did not end by a close: %s\n", r.failure.c_str());
    return 0;
  }
  std::ofstream(file, std::ios::binary) << recorder.Text();
  return static_cast<double>(r.endTime) / 1e9;
}

void BM_ResumeThirtyMinutesWithMusic(benchmark::State& state) {
  IssueCopy copy(state, std::filesystem::path(WZ_ISSUE_DIR) / "RU#42.EXE", "wz-resume-bench-", true);
  if (!copy.ok) return;
  const std::filesystem::path file = copy.dir / "session.txt";
  const double length = RecordSession(copy.dir, file);
  if (length <= 0) {
    state.SkipWithError("the session could not be recorded");
    return;
  }
  std::vector<std::string> env = wz_test::CurrentEnvironment();
  env.emplace_back("SDL_AUDIODRIVER=dummy");
  for (auto _ : state) {
    wz_test::Process c;
    c.Start({copy.Program(), "--resume", file.string()}, env, copy.dir, "");
    std::string line;
    const bool live = c.ReadUntil("resumed at", line, std::chrono::seconds(60));
    const double ms = std::chrono::duration<double, std::milli>(wz_test::Clock::now() - c.started).count();
    state.counters["resume_ms"] = live ? ms : -1;
    state.counters["frame_matched"] = live && line.find("differs") == std::string::npos;
    state.counters["session_s"] = length;
    if (live) std::fprintf(stderr, "%s\n", line.c_str());
    c.Stop();
  }
}

}  // namespace

BENCHMARK(BM_ResumeThirtyMinutesWithMusic)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
