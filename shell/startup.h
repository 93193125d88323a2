// The reader's entry, its start-up order and its one way out.
#pragma once
#include <cstdint>

#include "content/quit.h"
#include "input/mouse_setup.h"
#include "screens/music.h"

// Size of the reader's DOS memory block after the shrink, from the PSP:
// 256-byte PSP + 229,028-byte load image + 1,132 bytes.
inline constexpr uint16_t ProgramParagraphs = 0x3841;

// Start-up steps 1 to 12; ends only through dos::Exit.
[[noreturn]] void ProgramMain();

// The way out that Quit runs: hides the pointer, fades to black, stops the
// tune, text mode 3, exit code 0.
[[noreturn]] void QuitProgram();

// Returns only when a VGA BIOS answers; else the message and exit code 1.
void CheckVga();

// Every reader global to its start value, and Quit bound to QuitProgram;
// hosts call it before each run.
void ResetProgramState();

// "$"-terminated, code page 437.
extern const uint8_t NoVgaMessage[];
