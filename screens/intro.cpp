#include "screens/intro.h"

#include <cstring>

#include "content/item_loader.h"
#include "graphics/framebuffer.h"
#include "graphics/palette.h"
#include "issue/issue_data.h"
#include "platform/keyboard.h"
#include "platform/music_kit.h"
#include "platform/vga.h"
#include "screens/music.h"

void IntroSequence() {
  if (MusicEnabled == 0) return;
  PlayTune(IntroTuneFileName);
  ShowIntroPicture();
  WaitIntroEnd();
  FadeToWhite();
  StopTune();
}

void ShowIntroPicture() {
  vga::SetMode(0x13);
  std::memset(WorkPalette, 63, kPaletteSize);
  std::memcpy(IntroPalette, ItemBuffer + kIntroPaletteOffset, kPaletteSize);
  ScreenOff();
  vga::OutByte(vga::kDacWriteIndex, 0);
  for (int i = 0; i < kPaletteSize; ++i) vga::OutByte(vga::kDacData, 63);
  std::memcpy(vga::Window(), ItemBuffer + kIntroPixelsOffset, kIntroPixels);
  ScreenOn();
  FadeFromWhite();
}

void WaitIntroEnd() {
  // A tune the kit plays as silence (a file that is no module) never moves
  // its song position, and the wait would last until Esc with nothing to
  // say why: the intro then ends at once, as its Esc would end it (a mend of
  // the original's wait, which knew only its own tune).
  if (!music_kit::MusicKitPlaysModule()) return;
  // Both are read afresh on every pass: the port by the keyboard controller,
  // the position word by the replay in the timer interrupt. Reading the port
  // consumes no keystroke; the keys stay in the BIOS buffer.
  for (;;) {
    if (keyboard::ReadDataPort() == keyboard::kEscMakeCode) return;
    if (music_kit::MusicKitNextPosition == kIntroEndPosition) return;
  }
}
