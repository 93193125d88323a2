// The SDL host's own keys, which never reach the emulated PC:
//   F12        a screenshot of the emulated screen, PNG at its native size
//   Shift+F12  start or stop a WAV recording of what is heard
//   Ctrl+C     the text on the screen to the clipboard, as UTF-8
// Screenshots and recordings go into the current folder; where each went is
// printed on stderr and shown for a few seconds in the window title.
#pragma once
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/wav_writer.h"

namespace host {

class HostKeys {
 public:
  using Clock = std::chrono::steady_clock;

  HostKeys(SDL_Window* window, const uint8_t* font, std::string title);
  ~HostKeys();

  // True when the event is a host key (its press, repeats or release): the
  // event then goes no further.
  bool Handle(const SDL_KeyboardEvent& key);

  // On the host's thread, at every retrace and whenever it wakes: writes
  // the recorded sound out and puts the window title back after a notice.
  void Tick();
  // When Tick next has work to do (Clock::time_point::max() for never).
  Clock::time_point NextDeadline() const;

  // The sound as it is heard, 16-bit stereo frames at rate (any thread).
  void Audio(const int16_t* stereo, int frames, uint32_t rate);

  // A line on stderr, and in the window title for a few seconds (from the
  // next Tick on when the window has not been shown yet).
  void Notice(const std::string& text, bool beforeFirstFrame = false);

  void Screenshot();
  void ToggleRecording();
  void CopyText();

 private:
  SDL_Window* window_;
  const uint8_t* font_;
  std::string title_;
  std::set<SDL_Scancode> swallowed_;  // host keys held down: their releases are ours too
  Clock::time_point titleBackAt_ = Clock::time_point::max();
  std::string titleLater_;  // a notice from before the window was shown

  std::mutex audioMutex_;
  bool recording_ = false;          // guarded by audioMutex_
  std::vector<int16_t> pending_;    // guarded by audioMutex_
  uint32_t pendingRate_ = 0;        // guarded by audioMutex_
  WavFile wav_;
  std::string wavPath_;
  Clock::time_point nextDrain_ = Clock::time_point::max();
};

// A free name in the current folder: stem-YYYYMMDD-HHMMSS.ext, with -2, -3 ...
// when that is taken. Returns the absolute path.
std::string CaptureName(const std::string& stem, const std::string& extension);

}  // namespace host
