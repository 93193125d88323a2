// The credits screen: the 20 credits lines framed on the menu
// background until one click.
#pragma once

// Returns after any click, with the credits still shown; the caller
// rebuilds the menu screen.
void CreditsScreen();
