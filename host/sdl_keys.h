// The PC keyboard behind an SDL2 host's keys (the window and the web page).
#pragma once
#include <SDL.h>

#include <cstdint>

namespace host {

// The PC keyboard scan code (set 1) of a host key, 0 for keys without one.
uint8_t PcScanCode(SDL_Scancode s);
// The character the keyboard BIOS stores with the key (US layout for the
// shifted symbols), 0 for keys without one.
uint8_t PcCharacter(const SDL_Keysym& key);

}  // namespace host
