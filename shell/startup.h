// The reader's entry, its start-up order and its one way out.
#pragma once
#include <cstdint>

// Size of the reader's DOS memory block after the shrink, from the PSP:
// 256-byte PSP + 229,028-byte load image + 1,132 bytes.
inline constexpr uint16_t ProgramParagraphs = 0x3841;

// Segment of the MCB directly behind the reader's block after the shrink.
extern uint16_t NextMcbSegment;
// Bytes 0-4 of that MCB as they were after the shrink.
extern uint8_t SavedMcbHeader[5];

// Start-up steps 1 to 12; ends only through dos::Exit.
[[noreturn]] void ProgramMain();

// Hides the pointer, fades to black, stops the tune, text mode 3, exit 0.
[[noreturn]] void Quit();

// Returns only when a VGA BIOS answers; else the message and exit code 1.
void CheckVga();

// Resets the mouse driver and sets its ranges; without a driver the
// message, one key, then Quit.
void MouseSetup();

// Every reader global to its start value; hosts call it before each run.
void ResetProgramState();

// The two messages, "$"-terminated, code page 437.
extern const uint8_t NoVgaMessage[];
extern const uint8_t NoMouseMessage[];
