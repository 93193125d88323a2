// The text-mode setup screen and the unpacking of the tunes.
#pragma once
#include <cstdint>

#include "screens/music.h"  // MusicEnabled, which SetupScreen sets

void SetupScreen();
void UnpackTunes();
