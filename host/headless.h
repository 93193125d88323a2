// The headless host: runs the reader on the emulated PC with a script of
// input events at virtual times, without a window and without real time.
//
// Script text, one event per line ('#' starts a comment, blank lines are
// skipped); times are virtual, counted from the machine's reset, with a unit
// of ns, us, ms or s (fractions allowed: "2.5s"):
//   at 1500ms key 0x1C 0x0D     keystroke: BIOS buffer (scan, character) and
//                               port 60h make code, break code 50 ms later
//   at 2s make 0x01             port 60h only (make code)
//   at 2.1s break 0x01          port 60h only (break code = scan | 80h)
//   at 2s mouse 100 450         pointer at pixel (100, 450) of the 640x480
//                               picture = driver units (200, 900)
//   at 2.1s down left           button down: left, right or middle
//   at 2.2s up left             button up
//   at 3s capture page1         capture the screen under that name
//   at 9s close                 close the window (the shell's Quit runs)
//   at 1500ms press 0x1C 0x0D   keystroke into the BIOS buffer and port 60h
//                               make code, without a break code (a recorded
//                               key, whose release is a "break" line)
//   at 5s expect 0123456789abcdef   the frame at that retrace must have this
//                               pc::FrameHash (16 hex digits)
//   at 63.2s last 0123456789abcdef  the run ends at that time with this frame
// Lines without a time give the setup a recorded run depended on:
//   issue 0x0123456789abcdef    FNV-1a 64 of the issue file RU#42.EXE
//   hearing 44100 46439909ns  the sound at that output rate was heard that
//                               long after its tick (the song position word
//                               changes then; 0 when not given)
// Numbers are decimal or 0x-hex; a character may also be written 'c'.
// Events apply at the first vertical retrace at or after their time, in
// script order. When the script has run out, the host waits settleTime more
// and then closes the program as a window close does; a program still running
// at timeLimit is stopped and reported as timed out. A script with "expect"
// or "last" lines is a replay: the first frame that differs is reported.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/machine.h"

namespace host {

class Recorder;

struct ScriptEvent {
  enum class Kind { kKey, kMake, kBreak, kMouse, kDown, kUp, kCapture, kClose, kPress, kExpect, kLast };
  uint64_t time = 0;  // ns of virtual time
  Kind kind = Kind::kClose;
  uint8_t scanCode = 0;
  uint8_t character = 0;
  int x = 0, y = 0;     // pixels
  uint16_t button = 0;  // 1 left, 2 right, 4 middle
  std::string name;     // capture name
  uint64_t hash = 0;    // expect, last
};

// The setup lines of a script.
struct ScriptSetup {
  bool hasIssue = false;
  uint64_t issueChecksum = 0;
  std::vector<std::pair<uint32_t, uint64_t>> hearing;  // (output rate, ns)
};

// Parses script text; on failure returns false and names the line in error.
bool ParseScript(const std::string& text, std::vector<ScriptEvent>& events, std::string* error,
                 ScriptSetup* setup = nullptr);

// The script's events as a host applies them, at the retraces they are due:
// a "key" gets its break code 50 ms later, an "expect" compares the frame.
class ScriptPlayer {
 public:
  ScriptPlayer() = default;
  explicit ScriptPlayer(const std::vector<ScriptEvent>& events);
  // From the retrace hook: applies every event due at pc::Now(), in order;
  // a capture goes to capture(context, name). With stopAtClose, a "close"
  // is not applied: the player stops before it (ReachedClose()). True when
  // any event was applied.
  bool ApplyDue(void (*capture)(void* context, const std::string& name) = nullptr, void* context = nullptr);
  // The run ended at endTime with frame hash: checks a "last" line.
  void CheckEnd(uint64_t endTime, uint64_t hash);
  bool Done() const { return next_ >= events_.size(); }
  uint64_t NextTime() const { return Done() ? UINT64_MAX : events_[next_].time; }
  uint64_t LastEventTime() const { return lastEventTime_; }
  bool closedByScript = false;  // a "close" was applied
  bool stopAtClose = false;
  bool ReachedClose() const { return reachedClose_; }
  // "frame at 12.345s: recorded HASH, replayed HASH"; empty while all match.
  const std::string& Mismatch() const { return mismatch_; }
  int FramesChecked() const { return framesChecked_; }
  int FramesExpected() const { return framesExpected_; }

 private:
  void Expect(uint64_t time, uint64_t recorded, uint64_t replayed);
  std::vector<ScriptEvent> events_;  // with the generated break codes, by time
  size_t next_ = 0;
  uint64_t lastEventTime_ = 0;
  uint16_t buttons_ = 0;
  bool reachedClose_ = false;
  std::string mismatch_;
  int framesChecked_ = 0, framesExpected_ = 0;
};

// Reads and parses a script file; false with a message when the file cannot
// be read or parsed.
bool ReadScriptFile(const std::string& path, std::vector<ScriptEvent>& events, ScriptSetup& setup,
                    std::string& error);

struct HeadlessOptions {
  std::vector<ScriptEvent> events;
  ScriptSetup setup;  // the hearing delays are applied; the issue is checked by RunHeadless
  pc::MachineConfig machine;
  // ROM font for the emulated BIOS; nullptr = the issue's Font8x16 (RunHeadless)
  // or blank glyphs (RunHeadlessProgram).
  const uint8_t* font = nullptr;
  std::string captureDir;     // PNG files NAME.png go here; empty = none
  bool keepPng = false;       // keep the PNG bytes in the result
  std::string wavPath;        // what the music kit renders, as a WAV file; empty = none
  // Called at every vertical retrace after the script's events of that
  // moment (tests check the machine's state there); may throw.
  void (*onRetrace)(void* context) = nullptr;
  void* onRetraceContext = nullptr;
  uint64_t settleTime = 2'000'000'000;    // after the last event
  uint64_t timeLimit = 600'000'000'000;   // safety stop
  // Records the run as a window session is recorded (nullptr: not).
  Recorder* recorder = nullptr;
};

struct Capture {
  std::string name;  // "end" for the final capture
  uint64_t time = 0;
  pc::Mode mode = pc::Mode::kText3;
  int width = 0, height = 0;
  uint64_t hash = 0;  // pc::FrameHash
  std::vector<uint8_t> png;  // when keepPng
};

struct RunResult {
  bool exited = false;        // ended by DOS function 4Ch
  bool returned = false;      // the program function returned
  bool timedOut = false;      // stopped at timeLimit
  bool closedByHost = false;  // the host closed it (script end or "close")
  int exitCode = -1;
  uint64_t endTime = 0;
  std::vector<uint8_t> dosOutput;
  std::vector<Capture> captures;  // in order, the final "end" capture last
  std::string error;          // a capture that could not be written
  // The process's exit status and, when the reader ended on a failure, its
  // one-line description (host/quit_report.h); RunHeadlessProgram gives the
  // exit code (124 when timed out) and no failure.
  int status = 0;
  std::string failure;
  // A replay ("expect" and "last" lines): the first frame that differs
  // (empty when all matched), and how many recorded frames were compared.
  std::string mismatch;
  int framesChecked = 0, framesExpected = 0;
};

// Runs program() on a freshly reset machine, after reset() (either may be
// nullptr). Same program code as the SDL host.
RunResult RunHeadlessProgram(const HeadlessOptions& options, void (*program)(), void (*reset)());

// Runs the reader: ResetProgramState, then ProgramMain.
RunResult RunHeadless(const HeadlessOptions& options);

// "12.345s"
std::string FormatTime(uint64_t ns);

}  // namespace host
