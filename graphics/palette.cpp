/*
 * Fades the DAC by moving WorkPalette one step per pass and writing it out; 64 passes cover any
 * distance between 6-bit values. FadeIn and FadeOut load WorkPalette themselves and use
 * TargetPalette, which must be filled beforehand. The white fades carry on from what WorkPalette
 * already holds and are paced by the vertical retrace.
 */
#include "graphics/palette.h"

#include <cstring>

#include "issue/issue_data.h"
#include "platform/vga.h"

ProgramState<PaletteState> PaletteGlobals;

namespace {

// The short pause after each DAC entry of FadeIn and FadeOut: 5 turns of a
// loop the compiler must keep.
void EntryCountdown() {
  volatile uint16_t count = 5;
  while (count != 0) count = count - 1;
}

void WriteWholeWorkPalette() {
  // The DAC moves to the next entry after every third data byte, so one index write serves all
  // 256.
  vga::OutByte(vga::kDacWriteIndex, 0);
  for (int i = 0; i < kPaletteSize; ++i) vga::OutByte(vga::kDacData, WorkPalette[i]);
}

}  // namespace

void FadeIn() {
  std::memset(WorkPalette, 0, sizeof WorkPalette);
  for (int pass = 0; pass < kFadeSteps; ++pass) {
    for (int entry = 0; entry < 256; ++entry) {
      vga::OutByte(vga::kDacWriteIndex, static_cast<uint8_t>(entry));
      for (int c = entry * 3; c < entry * 3 + 3; ++c) {
        if (WorkPalette[c] < TargetPalette[c]) ++WorkPalette[c];
        vga::OutByte(vga::kDacData, WorkPalette[c]);
      }
      EntryCountdown();
    }
  }
}

void FadeOut() {
  std::memcpy(WorkPalette, TargetPalette, sizeof WorkPalette);
  for (int pass = 0; pass < kFadeSteps; ++pass) {
    for (int entry = 0; entry < 256; ++entry) {
      vga::OutByte(vga::kDacWriteIndex, static_cast<uint8_t>(entry));
      for (int c = entry * 3; c < entry * 3 + 3; ++c) {
        if (WorkPalette[c] != 0) --WorkPalette[c];
        vga::OutByte(vga::kDacData, WorkPalette[c]);
      }
      EntryCountdown();
    }
  }
}

void FadeFromWhite() {
  for (int pass = 0; pass < kFadeSteps; ++pass) {
    for (int c = 0; c < kPaletteSize; ++c) {
      // Steps only downward, so WorkPalette must start at or above IntroPalette: 63 reaches 20
      // after 43 passes, then stays.
      if (WorkPalette[c] != IntroPalette[c]) --WorkPalette[c];
    }
    WaitRetrace();
    WriteWholeWorkPalette();
  }
}

void FadeToWhite() {
  for (int pass = 0; pass < kFadeSteps; ++pass) {
    for (int c = 0; c < kPaletteSize; ++c) {
      if (WorkPalette[c] != 63) ++WorkPalette[c];
    }
    WaitRetrace();
    WriteWholeWorkPalette();
  }
}

void ReadDacPalette() {
  vga::OutByte(vga::kDacReadIndex, 0);
  for (int i = 0; i < kPaletteSize; ++i) TargetPalette[i] = vga::InByte(vga::kDacData);
}

void WaitRetrace() {
  // Lets a retrace already under way end first; otherwise back-to-back calls would return within
  // the same one.
  while (vga::InByte(vga::kInputStatus1) & vga::kVerticalRetrace) {
  }
  while (!(vga::InByte(vga::kInputStatus1) & vga::kVerticalRetrace)) {
  }
}

void RetracePause() {
  for (int i = 0; i < kRetracePauseCount; ++i) WaitRetrace();
}

void TargetMenuPalette() { std::memcpy(TargetPalette, MenuPalette, sizeof TargetPalette); }
