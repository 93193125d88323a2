// Microsoft-compatible mouse driver (INT 33h). Positions are driver units.
// Without a driver every call does nothing and returns zeros.
#pragma once
#include <cstdint>

namespace mouse {

// Function 0: AX = FFFFh when a driver is installed, 0 when not.
uint16_t Reset();
void Show();  // function 1
void Hide();  // function 2

struct State {
  uint16_t buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
  uint16_t x = 0;
  uint16_t y = 0;
};
State GetState();                            // function 3
void SetPosition(uint16_t x, uint16_t y);    // function 4
void SetHorizontalRange(uint16_t min, uint16_t max);  // function 7
void SetVerticalRange(uint16_t min, uint16_t max);    // function 8

}  // namespace mouse
