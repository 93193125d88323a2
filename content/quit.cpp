#include "content/quit.h"

#include <cstddef>

#include "content/item_loader.h"
#include "platform/dos.h"

ProgramState<QuitState> QuitGlobals;

namespace {
// Set once by the shell; not program state, so a state reset keeps it.
QuitHandler gQuitHandler = nullptr;

void Record(QuitCause cause, const uint8_t* fileName, uint16_t code) {
  if (QuitFailure.cause != kQuitNoFailure) return;
  QuitFailure.cause = cause;
  QuitFailure.code = code;
  size_t i = 0;
  for (; fileName != nullptr && i + 1 < sizeof QuitFailure.fileName && fileName[i] != 0; ++i)
    QuitFailure.fileName[i] = fileName[i];
  QuitFailure.fileName[i] = 0;
}
}  // namespace

void SetQuitHandler(QuitHandler handler) { gQuitHandler = handler; }

void Quit() {
  // A file the item loader has not finished (the program closed while it
  // writes) does not stay behind.
  AbandonOutputFile();
  if (gQuitHandler != nullptr) gQuitHandler();
  dos::Exit(0);
}

void QuitFailed(QuitCause cause, const uint8_t* fileName, uint16_t code) {
  Record(cause, fileName, code);
  Quit();
}

void QuitItemFailed(QuitCause cause, uint32_t itemOffset, const uint8_t* fileName, uint16_t code) {
  if (QuitFailure.cause == kQuitNoFailure) {
    QuitFailure.hasItem = 1;
    QuitFailure.itemOffset = itemOffset;
  }
  Record(cause, fileName, code);
  Quit();
}
