/*
 * Clears the screen through the 64 KB window and switches video refresh, with CurrentBank
 * recording the bank last mapped.
 */
#include "graphics/framebuffer.h"

#include <cstring>

#include "platform/display_kit.h"
#include "platform/vga.h"

ProgramState<FramebufferState> FramebufferGlobals;

void SelectBankChanged(uint8_t bank) {
  CurrentBank = bank;
  display_kit::SelectBankHardware(bank);
}

void ClearFramebuffer() {
  // Four banks hold only 262,144 of the 307,200 visible bytes, so a fifth is needed.
  for (uint8_t bank = 0; bank <= 4; ++bank) {
    SelectBank(bank);
    // 32,768 zero words from window offset 0 upward.
    std::memset(vga::Window(), 0, 65536);
  }
}

void ScreenOff() { vga::SetRefresh(true); }

void ScreenOn() { vga::SetRefresh(false); }
