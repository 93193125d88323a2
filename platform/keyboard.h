// Keyboard BIOS (INT 16h) and the keyboard controller's data port 60h.
#pragma once
#include <cstdint>

namespace keyboard {

struct Key {
  uint8_t scanCode = 0;   // AH
  uint8_t character = 0;  // AL
};

// INT 16h function 0: waits for a key and removes it from the BIOS buffer.
Key WaitKey();

// Port 60h: the last make or break code; reading consumes nothing.
uint8_t ReadDataPort();

inline constexpr uint8_t kEscMakeCode = 0x01;

}  // namespace keyboard
