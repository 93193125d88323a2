// Setting up the mouse driver for the 640x480 screen, at start-up and after
// every picture.
#pragma once
#include <cstdint>

#include "platform/program_state.h"

struct MouseSetupState {
  // 1 once MouseSetup has found a driver: only then is there a driver's
  // pointer for the way out to hide, so quitting is safe at every moment.
  uint16_t MouseDriverReady = 0;
};
extern ProgramState<MouseSetupState> MouseSetupGlobals;
inline auto& MouseDriverReady = MouseSetupGlobals.MouseDriverReady;

// Resets the mouse driver and sets its ranges; without a driver the
// message, one key, then Quit.
void MouseSetup();

// "$"-terminated, code page 437.
extern const uint8_t NoMouseMessage[];
