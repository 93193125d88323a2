// The reader's one way out, reachable from every layer: a failed file, item,
// decompression or module load ends the program here, and so does the DOS
// button. The shell registers its quit routine (pointer hidden, fade to
// black, tune stopped, text mode 3, exit code 0) at start-up.
#pragma once

using QuitHandler = void (*)();

// The routine Quit runs; it must not return.
void SetQuitHandler(QuitHandler handler);

// Runs the registered quit routine. Without one the program ends at once
// with exit code 0.
[[noreturn]] void Quit();
