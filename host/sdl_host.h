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

namespace host {

struct SdlOptions {
  const uint8_t* font = nullptr;  // ROM font, 4096 bytes
  bool traceFrames = false;       // print the time of each presented frame to stderr
  // The notice for a file the program saved (its DOS name), shown in the
  // title and on stderr; empty or no function: none.
  std::string (*saveNotice)(const std::string& dosName) = nullptr;
};

// Runs program() (after reset()) in the SDL window. Returns the program's exit
// code; 2 with a message on stderr when no display can be opened.
int RunSdlHost(void (*program)(), void (*reset)(), const SdlOptions& options);

}  // namespace host
