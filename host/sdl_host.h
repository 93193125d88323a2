// The SDL2 host: one window showing the emulated monitor at 4:3, input from
// the host keyboard and pointer, audio from the music kit, and real time kept
// in step with the emulated PC's virtual clock.
//
// - Window: 4:3 client area, by default the largest integer multiple of
//   640x480 that fits the desktop; resizable with bars keeping the aspect;
//   every mode stretched to 4:3 as a CRT showed it; sharp scaling (only
//   pixels on a source pixel boundary blend);
//   Alt+Enter toggles fullscreen; the system cursor is hidden over it.
// - Input: keys go into the BIOS buffer (scan code and character) and port
//   60h; the pointer over the picture gives driver units of two per 640x480
//   pixel; left, right and middle buttons.
// - Closing the window (or SIGINT/SIGTERM) runs the program's close handler.
// - At every virtual retrace the host handles pending events, presents the
//   picture when it changed and sleeps until real time reaches virtual time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/headless.h"

namespace host {

class Recorder;

// A recorded session (ru42 --replay, --resume) played in the window instead
// of the user's input.
struct SdlReplay {
  std::vector<ScriptEvent> events;
  ScriptSetup setup;
  // false: at real speed, the user's input ignored but Esc (or a window
  // close), which stops watching. true: up to the recorded window close
  // without presenting or sounding, as fast as the machine allows, then live.
  bool resume = false;
  // What came of it: stopped by the user; the first recorded frame that
  // differed (empty: none); for a resume, the virtual time it went live at.
  bool stopped = false;
  std::string mismatch;
  bool wentLive = false;
  uint64_t liveAt = 0, liveHash = 0;
};

struct SdlOptions {
  const uint8_t* font = nullptr;  // ROM font, 4096 bytes
  bool traceFrames = false;       // print the time of each presented frame to stderr
  // The notice for a file the program saved (its DOS name), shown in the
  // title and on stderr; empty or no function: none.
  std::string (*saveNotice)(const std::string& dosName) = nullptr;
  // Every input the PC gets is recorded there (nullptr: none).
  Recorder* recorder = nullptr;
  // A session replayed in the window (nullptr: the user's input).
  SdlReplay* replay = nullptr;
};

// Runs program() (after reset()) in the SDL window. Returns the program's exit
// code; 2 with a message on stderr when no display can be opened.
int RunSdlHost(void (*program)(), void (*reset)(), const SdlOptions& options);

}  // namespace host
