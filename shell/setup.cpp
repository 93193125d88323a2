#include "shell/setup.h"

uint16_t MusicEnabled = 0;

// The setup screen and the tune unpacking come with the text-mode set-up;
// until then music stays off and start-up goes straight on.
void SetupScreen() {}

void UnpackTunes() {}

void ResetSetupState() { MusicEnabled = 0; }
