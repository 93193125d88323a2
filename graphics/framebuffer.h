// The banked 640x480x256 framebuffer: pixel (x, y) lies at linear position
// y * 640 + x, seen through the 64 KB window at A000h one bank at a time.
#pragma once
#include <cstdint>

#include "platform/program_state.h"

struct FramebufferState {
  // The bank number last passed on to the display kit. Only SelectBank
  // writes it; a mode set leaves it as it was.
  uint8_t CurrentBank = 0;
  // 1: the screen under the pointer was repainted, so the pointer's next
  // drawing puts nothing back. Whatever repaints the whole screen sets it.
  uint16_t SaveUnderStale = 1;
  // 1 while a 320x200 picture has the display in mode 13h: the screen is
  // then the linear 320x200 one at the start of the window, and the pointer
  // is drawn there. Set by the stream decoder when it switches the mode,
  // cleared by the picture viewer when it sets the 640x480 mode again.
  uint16_t PictureInMode13h = 0;
};
extern ProgramState<FramebufferState> FramebufferGlobals;
inline auto& CurrentBank = FramebufferGlobals.CurrentBank;
inline auto& SaveUnderStale = FramebufferGlobals.SaveUnderStale;
inline auto& PictureInMode13h = FramebufferGlobals.PictureInMode13h;

// Maps bank into the window; calls the kit only when bank differs from
// CurrentBank.
void SelectBankChanged(uint8_t bank);
inline void SelectBank(uint8_t bank) {
  if (bank != CurrentBank) SelectBankChanged(bank);
}

// Banks 0 to 4 (327,680 bytes) to colour 0; leaves CurrentBank at 4.
void ClearFramebuffer();

// Video refresh off (black screen, memory and DAC stay writable) and on.
void ScreenOff();
void ScreenOn();

// A drawing routine's write position: (bank, window offset). Routines carry
// this pair once started and never recompute a 32-bit position.
struct WritePosition {
  uint16_t bank = 0;
  uint16_t offset = 0;
};

inline constexpr uint16_t kScreenWidth = 640;
inline constexpr uint16_t kScreenHeight = 480;

// The write position of pixel (x, y): y * 640 + x as a 32-bit product, split
// into bank (high word) and window offset (low word).
inline WritePosition PositionOf(uint16_t x, uint16_t y) {
  uint32_t linear = static_cast<uint32_t>(y) * kScreenWidth + x;
  return {static_cast<uint16_t>(linear >> 16), static_cast<uint16_t>(linear)};
}

// One byte further along a row: the offset wraps to 0 into the next bank.
inline void StepByte(WritePosition& p) {
  if (++p.offset == 0) ++p.bank;
}

// From the end of a row of a block to the start of the next row: adds
// 640 - width; a carry out of 16 bits moves to the next bank.
inline void StepRow(WritePosition& p, uint16_t rowStep) {
  uint16_t next = static_cast<uint16_t>(p.offset + rowStep);
  if (next < p.offset) ++p.bank;
  p.offset = next;
}

inline constexpr uint16_t kGlyphRowStep = 640 - 8;    // 632
inline constexpr uint16_t kCursorRowStep = 640 - 16;  // 624

