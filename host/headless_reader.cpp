// The headless host bound to the reader: ProgramMain with the font.
#include "host/headless.h"
#include "issue/issue_data.h"
#include "shell/startup.h"

namespace host {

namespace {
void StartReader() { ProgramMain(); }
}  // namespace

RunResult RunHeadless(const HeadlessOptions& options) {
  HeadlessOptions withFont = options;
  if (!withFont.font) withFont.font = Font8x16;
  return RunHeadlessProgram(withFont, &StartReader, &ResetProgramState);
}

}  // namespace host
