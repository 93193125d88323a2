// The headless host bound to the reader: ProgramMain with the issue's font,
// and the failure the reader recorded turned into the run's status.
#include <filesystem>

#include "host/headless.h"
#include "host/quit_report.h"
#include "host/recording.h"
#include "issue/issue_data.h"
#include "shell/startup.h"

namespace host {

namespace {
void StartReader() { ProgramMain(); }
}  // namespace

RunResult RunHeadless(const HeadlessOptions& options) {
  if (options.setup.hasIssue &&
      IssueChecksum(options.machine.directory + "/" + IssueFileNameText()) != options.setup.issueChecksum) {
    // A replay on another issue file could only diverge.
    RunResult refused;
    refused.status = kStatusOtherIssue;
    refused.failure = kOtherIssueMessage;
    return refused;
  }
  HeadlessOptions withFont = options;
  if (!withFont.font) withFont.font = Font8x16;
  RunResult r = RunHeadlessProgram(withFont, &StartReader, &ResetProgramState);
  if (!r.timedOut) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(options.machine.directory, ec);
    const QuitReport report = ReportQuit(r.exitCode, ec ? options.machine.directory : folder.lexically_normal().string());
    r.status = report.status;
    r.failure = report.message;
  }
  if (!r.mismatch.empty()) r.status = kStatusReplayDiffers;
  return r;
}

}  // namespace host
