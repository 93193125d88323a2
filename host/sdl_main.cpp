// ru42: the reader in an SDL2 window. It opens its files in the current
// folder, and refuses to start where that folder holds no issue file. A
// failure that ended the reader is named on stderr and gives the exit status
// of host/quit_report.h. RU42_TRACE_FRAMES=1 prints the audio driver and the time of every
// presented frame to stderr (for the start-up benchmark and the window tests).
//
// --record FILE writes the session into FILE when it ends (host/recording.h;
// FILE may be given more than once); --replay FILE shows a recorded session
// at real speed (Esc stops watching; status 11 when a recorded frame differs);
// --resume FILE replays a session that ended by a window close without
// showing it and goes on live where it was closed, and starts afresh for any
// other (ended by DOS, unreadable, missing, from another issue file).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "host/quit_report.h"
#include "host/recording.h"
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

namespace {

int Usage(const std::string& message) {
  std::fprintf(stderr, "ru42: %s\nUsage: ru42 [--record FILE]... [--replay FILE | --resume FILE]\n", message.c_str());
  return 2;
}

bool WriteText(const std::string& path, const std::string& text, std::string& error) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  return wz::WriteFileAtomic(path, std::span<const uint8_t>(bytes, text.size()), &error);
}

bool HasClose(const std::vector<host::ScriptEvent>& events) {
  for (const host::ScriptEvent& e : events)
    if (e.kind == host::ScriptEvent::Kind::kClose) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> recordTo;
  std::string replayFile, resumeFile;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a != "--record" && a != "--replay" && a != "--resume") return Usage("unknown argument " + a);
    if (i + 1 >= argc) return Usage(a + " needs a file");
    const std::string file = argv[++i];
    if (a == "--record") recordTo.push_back(file);
    else if (!replayFile.empty() || !resumeFile.empty()) return Usage("one --replay or --resume only");
    else (a == "--replay" ? replayFile : resumeFile) = file;
  }
  // Without its issue file the reader could only end at once: say so before
  // any window opens.
  if (!host::FolderHoldsIssueFile(".")) {
    std::fprintf(stderr, "ru42: no issue file %s in %s; start ru42 in the folder that holds it (build/issue)\n",
                 host::Quoted(host::IssueFileNameText()).c_str(), host::Quoted(CurrentFolder()).c_str());
    return host::kStatusIssueOpen;
  }
  const uint64_t issue = host::IssueChecksum(host::IssueFileNameText());
  host::SdlReplay replay;
  bool replaying = false;
  if (!replayFile.empty()) {
    std::string error;
    if (!host::ReadScriptFile(replayFile, replay.events, replay.setup, error)) return Usage(error);
    if (replay.setup.hasIssue && replay.setup.issueChecksum != issue) {
      std::fprintf(stderr, "ru42: %s: %s\n", replayFile.c_str(), host::kOtherIssueMessage);
      return host::kStatusOtherIssue;
    }
    replaying = true;
  } else if (!resumeFile.empty()) {
    std::string error;
    if (!std::filesystem::exists(resumeFile)) {
      // Nothing to resume (no session yet): a fresh start.
    } else if (!host::ReadScriptFile(resumeFile, replay.events, replay.setup, error)) {
      std::fprintf(stderr, "ru42: %s: %s; starting afresh\n", resumeFile.c_str(), error.c_str());
      replay = {};
    } else if (replay.setup.hasIssue && replay.setup.issueChecksum != issue) {
      std::fprintf(stderr, "ru42: %s: %s; starting afresh\n", resumeFile.c_str(), host::kOtherIssueMessage);
    } else if (!HasClose(replay.events)) {
      std::fprintf(stderr, "ru42: the last session ended by DOS; starting afresh\n");
    } else {
      replay.resume = true;
      replaying = true;
    }
  }
  // A recording that cannot be written is said at once, not after the session.
  host::Recorder recorder(issue);
  for (const std::string& file : recordTo) {
    std::string error;
    if (!WriteText(file, recorder.Text(), error)) return Usage("cannot write the recording " + file + ": " + error);
  }
  host::SdlOptions options;
  options.font = Font8x16;
  options.traceFrames = std::getenv("RU42_TRACE_FRAMES") != nullptr;
  if (!recordTo.empty()) options.recorder = &recorder;
  if (replaying) options.replay = &replay;
  options.saveNotice = &host::SaveNotice;
  const int code = host::RunSdlHost(&StartReader, &ResetProgramState, options);
  for (const std::string& file : recordTo) {
    std::string error;
    if (!WriteText(file, recorder.Text(), error))
      std::fprintf(stderr, "ru42: cannot write the recording %s: %s\n", file.c_str(), error.c_str());
  }
  const host::QuitReport report = host::ReportQuit(code, CurrentFolder());
  if (!report.message.empty()) std::fprintf(stderr, "ru42: %s\n", report.message.c_str());
  if (replaying && !replay.resume) {
    if (replay.stopped) {
      std::fprintf(stderr, "ru42: stopped watching\n");
    } else if (!replay.mismatch.empty()) {
      std::fprintf(stderr, "ru42: replay differs: %s\n", replay.mismatch.c_str());
      if (report.status == 0) return host::kStatusReplayDiffers;
    } else {
      std::fprintf(stderr, "ru42: replay matched\n");
    }
  }
  return report.status;
}
