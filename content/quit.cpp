#include "content/quit.h"

#include "platform/dos.h"

namespace {
// Set once by the shell; not program state, so a state reset keeps it.
QuitHandler gQuitHandler = nullptr;
}  // namespace

void SetQuitHandler(QuitHandler handler) { gQuitHandler = handler; }

void Quit() {
  if (gQuitHandler != nullptr) gQuitHandler();
  dos::Exit(0);
}
