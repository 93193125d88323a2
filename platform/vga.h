// VGA BIOS (INT 10h), VGA ports and the display memory window at A000h.
#pragma once
#include <cstdint>

namespace vga {

// INT 10h function 00h: 03h = 80x25 text, 13h = 320x200x256. Clears the
// screen as the BIOS does and turns refresh on.
void SetMode(uint8_t mode);

// INT 10h function 12h, BL = 36h: off = true stops refresh (black screen,
// memory and DAC stay writable). Returns AL (12h when supported).
uint8_t SetRefresh(bool off);

struct DisplayCombination {
  uint8_t al = 0;  // 1Ah when the function is supported (a VGA BIOS answered)
  uint8_t activeDisplay = 0;
  uint8_t alternateDisplay = 0;
};
// INT 10h AX = 1A00h.
DisplayCombination ReadDisplayCombination();

// Port I/O: 3C7h, 3C8h, 3C9h, 3DAh (other ports read FFh and ignore writes).
void OutByte(uint16_t port, uint8_t value);
uint8_t InByte(uint16_t port);

// Port numbers used by the reader.
inline constexpr uint16_t kDacReadIndex = 0x3C7;
inline constexpr uint16_t kDacWriteIndex = 0x3C8;
inline constexpr uint16_t kDacData = 0x3C9;
inline constexpr uint16_t kInputStatus1 = 0x3DA;
inline constexpr uint8_t kVerticalRetrace = 0x08;

// The 64 KB window at A000h as the processor sees it now: in the 640x480x256
// mode the bank that the display kit last selected, in mode 13h the linear
// screen. All 65,536 offsets are valid.
uint8_t* Window();

}  // namespace vga
