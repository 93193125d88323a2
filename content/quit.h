// The reader's one way out, reachable from every layer: a failed file, item,
// decompression or module load ends the program here, and so does the DOS
// button. The shell registers its quit routine (pointer hidden, fade to
// black, tune stopped, text mode 3, exit code 0) at start-up.
//
// A layer that ends the program because something failed says what failed
// first, in the QuitFailure record (QuitFailed does both). The emulated PC
// ends the same way either way; the hosts read the record afterwards, name
// the failure and give the process an exit status of its own for each kind.
#pragma once
#include <cstdint>

#include "platform/program_state.h"

using QuitHandler = void (*)();

// The routine Quit runs; it must not return.
void SetQuitHandler(QuitHandler handler);

// Runs the registered quit routine. Without one the program ends at once
// with exit code 0.
[[noreturn]] void Quit();

// What made the program end, when it was a failure.
enum QuitCause : uint8_t {
  kQuitNoFailure = 0,    // the DOS button, a window close: the user's way out
  kQuitIssueOpen = 1,    // the issue file cannot be opened (DOS error)
  kQuitIssueRead = 2,    // a read from the issue file failed (DOS error)
  kQuitExplode = 3,      // an item does not decompress (explode's result)
  kQuitItemTooLong = 4,  // an item does not fit into the ItemBuffer
  kQuitCreate = 5,       // an output file cannot be created (DOS error)
  kQuitWrite = 6,        // an output file cannot be written to its end (DOS error; 0: the disk is full)
  kQuitTuneLoad = 7,     // a tune cannot be loaded (the music kit's DOS error)
  kQuitNoMouse = 8,      // no mouse driver answered
};

struct QuitFailureRecord {
  uint8_t cause = kQuitNoFailure;
  uint8_t fileName[13] = {};  // the file concerned, NUL-terminated; empty for none
  uint8_t hasItem = 0;        // 1: itemOffset names the item being accessed
  uint32_t itemOffset = 0;    // its ItemOffset
  uint16_t code = 0;          // the DOS error code or explode's result
  uint32_t bytesDone = 0;     // kQuitWrite: bytes of the file written before it failed
};
struct QuitState {
  QuitFailureRecord QuitFailure;
};
extern ProgramState<QuitState> QuitGlobals;
inline auto& QuitFailure = QuitGlobals.QuitFailure;

// Records the failure (the first one of a run only: a failure met on the
// way out does not replace the one that started it), then Quit.
[[noreturn]] void QuitFailed(QuitCause cause, const uint8_t* fileName, uint16_t code);
// The same for a failure while an item is accessed.
[[noreturn]] void QuitItemFailed(QuitCause cause, uint32_t itemOffset, const uint8_t* fileName, uint16_t code);
