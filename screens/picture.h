// The picture viewer: one picture item of the issue full-screen, in its own
// colours, until a click; then the menu screen of CurrentPage comes back.
#pragma once
#include <cstdint>

// Shows the picture item at itemOffset and returns after a click, with the
// 640x480x256 mode set, the mouse driver set up afresh (its pointer where
// the driver's reset puts it), the menu screen of CurrentPage faded in and
// TargetPalette equal to MenuPalette. A failure to read or unpack the item
// ends the program through Quit.
void PictureViewer(uint32_t itemOffset);

// The picture item at itemOffset drawn into display memory and its palette
// loaded into the DAC, whether the screen is on or off; a failure to read or
// unpack the item ends the program through Quit.
void BuildPicture(uint32_t itemOffset);

// The kit's mode-set selector for the way back: 640x480x256, as at start-up.
inline constexpr uint16_t kViewerModeSelector = 0;
