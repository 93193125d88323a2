// The reader's machine as the tests and the benchmarks set it up. Header
// only: its user links the reader.
#pragma once

#include "input/mouse_setup.h"
#include "platform/display_kit.h"
#include "platform/machine.h"
#include "shell/startup.h"

namespace wz_test {

// A freshly reset machine and program state in the 640x480x256 mode, the
// mouse driver set up when the machine has one.
inline void StartReaderMachine(const pc::MachineConfig& config) {
  pc::ResetMachine(config);
  ResetProgramState();
  display_kit::SetSvgaMode(2);
  if (config.mouseDriver) MouseSetup();
}

}  // namespace wz_test
