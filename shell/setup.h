// The text-mode setup screen and the unpacking of the tunes.
#pragma once
#include <cstdint>

#include "screens/music.h"  // MusicEnabled, which SetupScreen sets

// Text mode 3, the setup text and the music question: I/i sets MusicEnabled
// and runs the music kit's sound set-up on a cleared screen, N/n clears it and
// leaves the text standing; every other key is ignored.
void SetupScreen();
// Text mode 3 and the unpacking message; the three tune files written into
// the current folder and the intro picture loaded into the ItemBuffer, music
// on or off. A failure ends in Quit.
void UnpackTunes();

// "$"-terminated, code page 437: row 12 from column 20 of a fresh screen.
extern const uint8_t UnpackingMessage[];
