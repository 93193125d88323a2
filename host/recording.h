// Recording a session: every input as it reached the emulated PC, at the
// virtual time of the retrace the program first saw it at, written in the
// headless host's script language (host/headless.h) with the setup the run
// depended on (the issue file's checksum, the hearing delay of the sound
// device at each output rate) and, every few seconds and at the end, the
// frame hash, so that a replay can tell whether it shows what was shown.
//
// A HostSession given a Recorder (HostSession::SetRecorder) reports to it;
// the inputs of one retrace hook are written at the time of the hook's end
// (the program runs only after it), pointer moves coalesced to the last one.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/music_kit.h"

namespace host {

// Exit statuses of ru42-headless --script and ru42 --replay beside those of
// host/quit_report.h.
inline constexpr int kStatusReplayDiffers = 11;   // a recorded frame differs in the replay
inline constexpr int kStatusOtherIssue = 12;      // recorded with another issue file

inline constexpr const char* kOtherIssueMessage = "recorded with another RU#42.EXE";

// How often a recording notes the frame hash, in virtual time.
inline constexpr uint64_t kExpectInterval = 5'000'000'000;

// Stands between the music kit and the host's sink. Recording: passes the
// frames on and notes the hearing delay the host's sink set for their rate.
// Replaying: sets the hearing delay of the rate from the table, as the
// recorded host's device did, and passes the frames on (or drops them).
class HearingSink final : public music_kit::Sink {
 public:
  music_kit::Sink* inner = nullptr;
  bool replay = false;
  std::vector<std::pair<uint32_t, uint64_t>> table;  // (output rate, ns)

  void Frames(uint64_t index, const int16_t* stereo, int count, uint32_t rate) override;
  void Cut(uint64_t index) override;
};

class Recorder {
 public:
  // issueChecksum: IssueChecksum of the issue file the run reads (0: none).
  explicit Recorder(uint64_t issueChecksum) : issue_(issueChecksum) {}

  // From HostSession::Run after the machine's reset: puts the hearing sink
  // in front of the host's sink.
  void Begin();
  // Around the host's work at every retrace.
  void RetraceBegins();
  void RetraceEnds();
  // The run ended (DOS exit or return): the last frame; the sink put back.
  void End();

  // pc::MachineListener's input notifications, passed on by HostSession.
  void KeyPressed(uint8_t scanCode, uint8_t character);
  void KeyboardPortSet(uint8_t code);
  void MouseMoved(int x, int y);
  void MouseButtonsSet(uint16_t buttons);

  // The recording: setup lines, then the events in time order.
  std::string Text() const;
  // The session ended after a window close (not by the program's own exit).
  bool EndedByClose() const { return closed_; }
  HearingSink& Hearing() { return hearing_; }

 private:
  void Flush(uint64_t time);
  void Line(uint64_t time, const std::string& rest);

  uint64_t issue_ = 0;
  HearingSink hearing_;
  std::string events_;
  // Inputs of the current retrace hook, written at its end.
  std::vector<std::string> pending_;
  bool moved_ = false;
  int moveX_ = 0, moveY_ = 0;
  int writtenX_ = -1, writtenY_ = -1;
  uint16_t buttons_ = 0;
  bool closed_ = false;
  bool ended_ = false;
  uint64_t nextExpect_ = kExpectInterval;
};

// FNV-1a 64 of the file's bytes; 0 when it cannot be read.
uint64_t IssueChecksum(const std::string& path);

// "12.345678s": whole microseconds, rounded down (an event written so still
// applies at the retrace it was taken at: retraces are milliseconds apart).
std::string FormatScriptTime(uint64_t ns);
// "0123456789abcdef"
std::string FormatHash(uint64_t hash);

}  // namespace host
