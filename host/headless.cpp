// The headless host: script parsing, event delivery at virtual retraces,
// screen captures, and the run itself.
#include "host/headless.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "host/host_session.h"
#include "host/recording.h"
#include "host/wav_writer.h"
#include "platform/music_kit.h"
#include "common/png.h"

namespace host {

namespace {

// Reads script text into timed events, applies them to the emulated PC at vertical retraces, and
// gathers captures and replay checks into a RunResult. ParseScript builds the event list,
// ScriptPlayer orders it, and RunHeadlessProgram runs the program inside a ScriptRun, whose
// OnRetrace applies what has come due by pc::Now(). The run ends when the program does, on a
// requested close, or by an exception thrown from the retrace hook at the time limit. Only then is
// the "end" capture taken, because a "last" line is checked against its hash.
constexpr uint64_t kKeyBreakDelay = 50'000'000;

// Quoted characters are numbers already (ParseScript turns them into numbers
// before the words are split).
bool ParseNumber(const std::string& word, long& value) {
  if (word.empty()) return false;
  char* end = nullptr;
  // The base is given outright, so "010" is ten and not octal eight. A bare "0x" is tried as
  // decimal and fails at the x.
  int base = (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) ? 16 : 10;
  value = std::strtol(word.c_str(), &end, base);
  // The whole word must be used up. strtol saturates on overflow, and the callers' range checks
  // then refuse the value.
  return end && *end == 0;
}

bool ParseByte(const std::string& word, uint8_t& out) {
  long v = 0;
  if (!ParseNumber(word, v) || v < 0 || v > 255) return false;
  out = static_cast<uint8_t>(v);
  return true;
}

bool ParseTime(const std::string& word, uint64_t& ns) {
  // "2.5s" splits at index 3 into "2.5" and "s". A word without a unit gives npos, and a sign or a
  // missing number gives 0; both are refused.
  size_t unitAt = word.find_first_not_of("0123456789.");
  if (unitAt == 0 || unitAt == std::string::npos) return false;
  std::string number = word.substr(0, unitAt), unit = word.substr(unitAt);
  char* end = nullptr;
  double v = std::strtod(number.c_str(), &end);
  if (!end || *end != 0 || !(v >= 0)) return false;
  double scale = 0;
  if (unit == "s") scale = 1e9;
  else if (unit == "ns") scale = 1;
  else if (unit == "ms") scale = 1e6;
  else if (unit == "us") scale = 1e3;
  else return false;
  // The limit also keeps the product below 2^53, where a double still holds every whole
  // nanosecond, and within the range of llround.
  if (v * scale > 1e15) return false;  // over eleven days
  ns = static_cast<uint64_t>(std::llround(v * scale));
  return true;
}

bool ParseButton(const std::string& word, uint16_t& button) {
  // The values are separate bits, so that ScriptPlayer can keep several held buttons in one mask.
  if (word == "left") button = 1;
  else if (word == "right") button = 2;
  else if (word == "middle") button = 4;
  else return false;
  return true;
}

bool ParseHash(const std::string& word, uint64_t& hash) {
  std::string digits = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X') ? word.substr(2) : word;
  // strtoull alone would accept a sign or leading blanks and saturate on overflow; this test
  // leaves 1 to 16 hex digits, which fit 64 bits.
  if (digits.empty() || digits.size() > 16 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return false;
  hash = std::strtoull(digits.c_str(), nullptr, 16);
  return true;
}

// A setup line (no time).
bool ParseSetupLine(const std::vector<std::string>& w, ScriptSetup& setup) {
  // The caller must pass at least one word. A repeated "issue" line replaces the earlier one,
  // while "hearing" lines add up.
  if (w[0] == "issue" && w.size() == 2) {
    setup.hasIssue = true;
    return ParseHash(w[1], setup.issueChecksum);
  }
  if (w[0] == "hearing" && w.size() == 3) {
    long rate = 0;
    uint64_t delay = 0;
    if (!ParseNumber(w[1], rate) || rate <= 0 || rate > 1'000'000 || !ParseTime(w[2], delay)) return false;
    setup.hearing.emplace_back(static_cast<uint32_t>(rate), delay);
    return true;
  }
  return false;
}

bool ParseLine(const std::vector<std::string>& w, ScriptEvent& e) {
  // The size test comes first because w[2] is read next. Each verb below also demands its exact
  // argument count, so a stray extra word makes the line unreadable.
  if (w.size() < 3 || w[0] != "at" || !ParseTime(w[1], e.time)) return false;
  const std::string& verb = w[2];
  size_t args = w.size() - 3;
  using K = ScriptEvent::Kind;
  if ((verb == "key" || verb == "press") && args == 2) {
    e.kind = verb == "key" ? K::kKey : K::kPress;
    return ParseByte(w[3], e.scanCode) && ParseByte(w[4], e.character);
  }
  if ((verb == "make" || verb == "break") && args == 1) {
    e.kind = verb == "make" ? K::kMake : K::kBreak;
    return ParseByte(w[3], e.scanCode);
  }
  if (verb == "mouse" && args == 2) {
    e.kind = K::kMouse;
    long x = 0, y = 0;
    if (!ParseNumber(w[3], x) || !ParseNumber(w[4], y)) return false;
    if (x < -10000 || x > 10000 || y < -10000 || y > 10000) return false;
    e.x = static_cast<int>(x);
    e.y = static_cast<int>(y);
    return true;
  }
  if ((verb == "down" || verb == "up") && args == 1) {
    e.kind = verb == "down" ? K::kDown : K::kUp;
    return ParseButton(w[3], e.button);
  }
  if (verb == "capture" && args == 1) {
    e.kind = K::kCapture;
    e.name = w[3];
    // TakeCapture turns the name into captureDir/NAME.png, so a name with a path separator would
    // land in another folder.
    return e.name.find_first_of("/\\") == std::string::npos && e.name != "." && e.name != "..";
  }
  if ((verb == "expect" || verb == "last") && args == 1) {
    e.kind = verb == "expect" ? K::kExpect : K::kLast;
    return ParseHash(w[3], e.hash);
  }
  if (verb == "close" && args == 0) {
    e.kind = K::kClose;
    return true;
  }
  return false;
}

// State of one run, reached from the retrace hook.
struct ScriptRun final : HostSession {
  // Borrowed from the caller, and must outlive the run because every retrace reads it.
  const HeadlessOptions* options = nullptr;
  ScriptPlayer player;
  WavWriter* wav = nullptr;
  RunResult result;

  void OnRetrace() override;
};

// Carries no data: OnRetrace throws it to unwind out of the running program, and
// RunHeadlessProgram catches it to set timedOut.
struct TimeLimitReached {};

void TakeCapture(ScriptRun& run, const std::string& name) {
  Capture c;
  c.name = name;
  c.time = pc::Now();
  c.mode = pc::CurrentMode();
  c.hash = pc::FrameHash();
  // The picture is rendered only when a PNG is wanted; otherwise the size and the hash are enough.
  bool wantPng = run.options->keepPng || !run.options->captureDir.empty();
  if (wantPng) {
    std::vector<uint8_t> rgb;
    pc::RenderFrame(rgb, c.width, c.height);
    std::vector<uint8_t> png = wz::EncodePngRgb(c.width, c.height, rgb);
    if (!run.options->captureDir.empty()) {
      std::string path = run.options->captureDir + "/" + name + ".png";
      if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
        // fclose stands left of the && so that the file is closed even after a short write;
        // buffered data may also fail only here. Just the first error of a run is kept, and the
        // capture is recorded regardless.
        ok = std::fclose(f) == 0 && ok;
        if (!ok && run.result.error.empty()) run.result.error = "cannot write " + path;
      } else if (run.result.error.empty()) {
        run.result.error = "cannot write " + path;
      }
    }
    if (run.options->keepPng) c.png = std::move(png);
  } else {
    pc::FrameSize(c.width, c.height);
  }
  run.result.captures.push_back(std::move(c));
}

// Fits TakeCapture to the plain function pointer of ApplyDue. The context must have been made from
// a ScriptRun pointer, as OnRetrace does.
void CaptureFor(void* run, const std::string& name) { TakeCapture(*static_cast<ScriptRun*>(run), name); }

void ScriptRun::OnRetrace() {
  ScriptRun& run = *this;
  uint64_t now = pc::Now();
  if (run.wav) run.wav->Flush(now);
  run.player.ApplyDue(&CaptureFor, &run);
  if (run.player.closedByScript) run.result.closedByHost = true;
  if (run.options->onRetrace) run.options->onRetrace(run.options->onRetraceContext);
  // Done() also waits for generated break codes, but LastEventTime() counts script lines only.
  // With a final key at 1 s and 2 s of settling, the break comes at 1.05 s and the close at the
  // first retrace from 3 s on. An empty script has last time 0 and closes after settleTime alone.
  if (run.player.Done() && now >= run.player.LastEventTime() + run.options->settleTime &&
      !pc::CloseRequested() && !pc::Closing()) {
    run.result.closedByHost = true;
    pc::RequestClose();
  }
  // Tested last, so events due at this same retrace are still applied and captured.
  if (now >= run.options->timeLimit) throw TimeLimitReached{};
}

}  // namespace

bool ParseScript(const std::string& text, std::vector<ScriptEvent>& events, std::string* error,
                 ScriptSetup* setup) {
  ScriptSetup parsedSetup;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  std::vector<ScriptEvent> parsed;
  while (std::getline(in, line)) {
    ++number;
    // Quoted characters become numbers first, so that ' ' and '#' work.
    std::string clean;
    for (size_t i = 0; i < line.size(); ++i) {
      // 'A' becomes 65 and '#' becomes 35; the i += 2 and the loop's own step pass over all three
      // characters. The unsigned cast keeps bytes from 80h up positive, which ParseByte requires.
      if (line[i] == '\'' && i + 2 < line.size() && line[i + 2] == '\'') {
        clean += std::to_string(static_cast<unsigned char>(line[i + 1]));
        i += 2;
      } else {
        clean.push_back(line[i]);
      }
    }
    size_t hash = clean.find('#');
    if (hash != std::string::npos) clean.resize(hash);
    std::istringstream words(clean);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    ScriptEvent e;
    if (w[0] != "at") {
      if (ParseSetupLine(w, parsedSetup)) continue;
      if (error) *error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
      return false;
    }
    if (!ParseLine(w, e)) {
      if (error) *error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
      return false;
    }
    parsed.push_back(std::move(e));
  }
  // The outputs are assigned only after every line has parsed, so a failure leaves the caller's
  // events and setup as they were.
  events = std::move(parsed);
  if (setup) *setup = std::move(parsedSetup);
  return true;
}

bool ReadScriptFile(const std::string& path, std::vector<ScriptEvent>& events, ScriptSetup& setup,
                    std::string& error) {
  // Binary mode can leave a carriage return at the end of a line; the splitting into words drops
  // it as white space.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  return ParseScript(text.str(), events, &error, &setup);
}

ScriptPlayer::ScriptPlayer(const std::vector<ScriptEvent>& events) : events_(events) {
  // Walks the parameter, not events_, since push_back may move the elements of events_. A key at
  // 1500 ms adds a break at 1550 ms.
  for (const ScriptEvent& e : events) {
    if (e.kind == ScriptEvent::Kind::kKey) {
      ScriptEvent up = e;
      up.kind = ScriptEvent::Kind::kBreak;
      up.time = e.time + kKeyBreakDelay;
      events_.push_back(up);
    }
    if (e.kind == ScriptEvent::Kind::kExpect || e.kind == ScriptEvent::Kind::kLast) ++framesExpected_;
    // A maximum, because script lines need not be in time order.
    lastEventTime_ = std::max(lastEventTime_, e.time);
  }
  // Stability keeps script order among equal times; generated breaks were appended, so they follow
  // script events of the same moment.
  std::stable_sort(events_.begin(), events_.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.time < b.time; });
}

void ScriptPlayer::Expect(uint64_t time, uint64_t recorded, uint64_t replayed) {
  ++framesChecked_;
  // Every comparison is counted, but only the first difference is kept.
  if (recorded == replayed || !mismatch_.empty()) return;
  mismatch_ = "frame at " + FormatScriptTime(time) + ": recorded " + FormatHash(recorded) + ", replayed " +
              FormatHash(replayed);
}

bool ScriptPlayer::ApplyDue(void (*capture)(void* context, const std::string& name), void* context) {
  using K = ScriptEvent::Kind;
  const uint64_t now = pc::Now();
  const size_t first = next_;
  while (next_ < events_.size() && events_[next_].time <= now) {
    const ScriptEvent& e = events_[next_];
    // Returns before next_ moves on, so the close stays the next event and NextTime() keeps giving
    // its time.
    if (e.kind == K::kClose && stopAtClose) {
      reachedClose_ = true;
      return next_ != first;
    }
    ++next_;
    switch (e.kind) {
      case K::kKey:
      case K::kPress: pc::PressKey(e.scanCode, e.character); break;
      case K::kMake: pc::SetKeyboardPort(e.scanCode); break;
      // The break code is the make code with the top bit set: 1Ch gives 9Ch.
      case K::kBreak: pc::SetKeyboardPort(static_cast<uint8_t>(e.scanCode | 0x80)); break;
      case K::kMouse: pc::SetMousePosition(e.x * 2, e.y * 2); break;
      case K::kDown:
        // Left then right gives 1 | 2 = 3; releasing left leaves 2.
        buttons_ |= e.button;
        pc::SetMouseButtons(buttons_);
        break;
      case K::kUp:
        buttons_ &= static_cast<uint16_t>(~e.button);
        pc::SetMouseButtons(buttons_);
        break;
      case K::kCapture:
        if (capture) capture(context, e.name);
        break;
      case K::kExpect: Expect(now, e.hash, pc::FrameHash()); break;
      case K::kLast: break;  // checked at the end of the run (CheckEnd)
      case K::kClose:
        // A close that comes due while the program is already closing is not credited to the
        // script.
        if (!pc::Closing()) closedByScript = true;
        pc::RequestClose();
        break;
    }
  }
  return next_ != first;
}

void ScriptPlayer::CheckEnd(uint64_t endTime, uint64_t hash) {
  for (const ScriptEvent& e : events_) {
    if (e.kind != ScriptEvent::Kind::kLast) continue;
    // Times are compared in whole microseconds, so 5000400 ns and 5000900 ns count as equal. A
    // differing end time is reported instead of the frame, unless an earlier mismatch is already
    // held.
    if (endTime / 1000 != e.time / 1000 && mismatch_.empty()) {
      ++framesChecked_;
      mismatch_ = "the run ended at " + FormatScriptTime(endTime) + ", recorded at " + FormatScriptTime(e.time);
      continue;
    }
    Expect(e.time, e.hash, hash);
  }
}

std::string FormatTime(uint64_t ns) {
  char text[32];
  // Cuts off rather than rounds: 12345678901 ns gives "12.345s".
  std::snprintf(text, sizeof text, "%llu.%03llus", static_cast<unsigned long long>(ns / 1'000'000'000),
                static_cast<unsigned long long>(ns / 1'000'000 % 1000));
  return text;
}

RunResult RunHeadlessProgram(const HeadlessOptions& options, void (*program)(), void (*reset)()) {
  ScriptRun run;
  run.options = &options;
  run.player = ScriptPlayer(options.events);
  run.SetRecorder(options.recorder);

  WavWriter wav;
  // If the file cannot be opened, run.wav stays null and the run goes on without it, with the
  // error in the result.
  if (!options.wavPath.empty() && wav.Open(options.wavPath, &run.result.error)) run.wav = &wav;
  // The recorded device's hearing delays, when the script gives them.
  HearingSink hearing;
  hearing.replay = true;
  hearing.table = options.setup.hearing;
  hearing.inner = run.wav;
  // The cast gives both branches of the conditional a common type. Without hearing lines the WAV
  // writer, or nullptr, is the sink itself.
  music_kit::MusicKitSetSink(options.setup.hearing.empty() ? static_cast<music_kit::Sink*>(run.wav) : &hearing);
  music_kit::MusicKitSetHearingDelay(0);  // no device between the kit and the file
  try {
    const HostSession::Outcome outcome = run.Run(options.machine, options.font, program, reset);
    run.result.returned = outcome.returned;
    run.result.exited = outcome.exited;
    run.result.exitCode = outcome.code;
  } catch (const TimeLimitReached&) {
    run.result.timedOut = true;
  }
  // 124 replaces the exit code, which keeps its initial -1 when the run was cut off.
  run.result.status = run.result.timedOut ? 124 : run.result.exitCode;
  run.result.endTime = pc::Now();
  // The sinks are locals of this function, so the music kit must let go of them before it returns.
  music_kit::MusicKitSetSink(nullptr);
  if (run.wav) {
    std::string error;
    if (!wav.Finish(run.result.endTime, music_kit::MusicKitCharacter().outputRate, &error) &&
        run.result.error.empty())
      run.result.error = error;
  }
  run.result.dosOutput = pc::DosOutput();
  TakeCapture(run, "end");
  // Relies on the "end" capture just taken being the last in the list.
  run.player.CheckEnd(run.result.endTime, run.result.captures.back().hash);
  run.result.mismatch = run.player.Mismatch();
  run.result.framesChecked = run.player.FramesChecked();
  run.result.framesExpected = run.player.FramesExpected();
  // result is a member of run, not a local of its own, so without the move it would be copied with
  // all its captures.
  return std::move(run.result);
}

}  // namespace host
