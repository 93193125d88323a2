// ru42 for the web: the reader in the page's canvas. Its DOS current folder is
// the page's memory, where the page has put RU#42.EXE before the start.
#include "issue/issue_data.h"
#include "shell/startup.h"
#include "web/web_host.h"

namespace {
void StartReader() { ProgramMain(); }
}  // namespace

int main() {
  host::WebOptions options;
  options.font = Font8x16;
  return host::RunWebHost(&StartReader, &ResetProgramState, options);
}
