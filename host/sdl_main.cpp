// ru42: the reader in an SDL2 window. It opens its files in the current
// folder, and refuses to start where that folder holds no issue file. A
// failure that ended the reader is named on stderr and gives the exit status
// of host/quit_report.h. RU42_TRACE_FRAMES=1 prints the audio driver and the time of every
// presented frame to stderr (for the start-up benchmark and the window tests).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/quit_report.h"
#include "host/save_notice.h"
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

std::string CurrentFolder() {
  std::error_code ec;
  std::filesystem::path here = std::filesystem::current_path(ec);
  return ec ? std::string(".") : here.string();
}

int main() {
  // Without its issue file the reader could only end at once: say so before
  // any window opens.
  if (!host::FolderHoldsIssueFile(".")) {
    std::fprintf(stderr, "ru42: no issue file %s in %s; start ru42 in the folder that holds it (build/issue)\n",
                 host::Quoted(host::IssueFileNameText()).c_str(), host::Quoted(CurrentFolder()).c_str());
    return host::kStatusIssueOpen;
  }
  host::SdlOptions options;
  options.font = Font8x16;
  options.traceFrames = std::getenv("RU42_TRACE_FRAMES") != nullptr;
  options.saveNotice = &host::SaveNotice;
  const int code = host::RunSdlHost(&StartReader, &ResetProgramState, options);
  const host::QuitReport report = host::ReportQuit(code, CurrentFolder());
  if (!report.message.empty()) std::fprintf(stderr, "ru42: %s\n", report.message.c_str());
  return report.status;
}
