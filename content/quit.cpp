#include "content/quit.h"

#include "content/item_loader.h"
#include "platform/dos.h"

namespace {
// Set once by the shell; not program state, so a state reset keeps it.
QuitHandler gQuitHandler = nullptr;
}  // namespace

void SetQuitHandler(QuitHandler handler) { gQuitHandler = handler; }

void Quit() {
  // A file the item loader has not finished (the program closed while it
  // writes) does not stay behind.
  AbandonOutputFile();
  if (gQuitHandler != nullptr) gQuitHandler();
  dos::Exit(0);
}
