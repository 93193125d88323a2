// The SVGA display kit: card dialogue, 256-colour mode set and bank select.
#pragma once
#include <cstdint>

namespace display_kit {

// Sets the 640x480 16-colour mode, shows the kit's notes and its card list
// and reads keys without echo: 0-9 and A-L (either case) choose a card, Esc
// sets text mode 3 and ends the program with exit code 0, other keys are
// ignored.
void SelectSvgaCard();

// Sets the 640x480x256 banked mode on the chosen card (selectors 0 and 2);
// bank 0 is mapped afterwards.
void SetSvgaMode(uint16_t selector);

// Maps display memory bytes bank*65536 .. +65535 into the window at A000h.
// Only SelectBank calls it.
void SelectBankHardware(uint8_t bank);

}  // namespace display_kit
