// ru42: the reader in an SDL2 window. It opens its files in the current
// folder. RU42_TRACE_FRAMES=1 prints the audio driver and the time of every
// presented frame to stderr (for the start-up benchmark and the window tests).
#include <cstdlib>

#include "host/sdl_host.h"
#include "issue/issue_data.h"
#include "shell/startup.h"

namespace {
void StartReader() { ProgramMain(); }
}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds: the system libraries behind SDL keep a few allocations
// until the process ends; only leaks of our own code count.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libX11.so\nleak:libxcb.so\nleak:libasound.so\nleak:libpulse\n";
}
#endif

int main() {
  host::SdlOptions options;
  options.font = Font8x16;
  options.traceFrames = std::getenv("RU42_TRACE_FRAMES") != nullptr;
  return host::RunSdlHost(&StartReader, &ResetProgramState, options);
}
