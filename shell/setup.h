// The text-mode setup screen and the unpacking of the tunes.
#pragma once
#include <cstdint>

// 1 = music on, 0 = off; set once by SetupScreen.
extern uint16_t MusicEnabled;

void SetupScreen();
void UnpackTunes();

void ResetSetupState();
