#include "shell/setup.h"

// The setup screen and the tune unpacking come with the text-mode set-up;
// until then music stays off and start-up goes straight on.
void SetupScreen() {}

void UnpackTunes() {}
