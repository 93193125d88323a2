#include "shell/startup.h"

#include "content/item_loader.h"
#include "graphics/framebuffer.h"
#include "graphics/palette.h"
#include "graphics/pcx.h"
#include "input/cursor.h"
#include "issue/issue_data.h"
#include "platform/display_kit.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/vga.h"
#include "screens/music.h"
#include "shell/menu.h"
#include "shell/setup.h"

uint16_t NextMcbSegment = 0;
uint8_t SavedMcbHeader[5] = {};

// Code page 437: A0h a-acute, A2h o-acute, 82h e-acute.
const uint8_t NoVgaMessage[] =
    "\r\nHov\xA0 rejtetted el a VGA k\xA0rty\xA0"
    "d? Nem tal\xA0lom!!!\r\n"
    "Haszn\xA0ld a karakteres olvas\xA2t:  ZADIRIDO.EXE\r\n$";
const uint8_t NoMouseMessage[] =
    "\r\nNincs eg\x82r! (Lehet, hogy van, de nem tal\xA0lom!) \r\n"
    "Haszn\xA0lj MICROSOFT kompatibilis egeret!$";

namespace {

// 1 once MouseSetup has found a driver: Quit hides the driver's pointer
// only then, so that it is safe at every moment of start-up.
uint16_t MouseDriverReady = 0;

// 1 from the start of Quit: a window close that arrives while Quit is already
// fading out lets that Quit finish instead of starting the fade again.
uint16_t QuitRunning = 0;

void QuitOnClose() {
  if (QuitRunning == 0) Quit();
}

// Start-up steps 1 and 2: give back the memory the reader does not need and
// keep the header of the free block that this leaves behind it.
void ShrinkProgramMemory() {
  uint16_t psp = dos::PspSegment();
  dos::ResizeMemory(psp, ProgramParagraphs);
  NextMcbSegment = static_cast<uint16_t>(psp + dos::PeekWord(static_cast<uint16_t>(psp - 1), 3));
  for (uint16_t i = 0; i < 5; ++i) SavedMcbHeader[i] = dos::PeekByte(NextMcbSegment, i);
}

}  // namespace

void ProgramMain() {
  pc::SetCloseHandler(QuitOnClose);
  ShrinkProgramMemory();
  SetupScreen();
  UnpackTunes();
  CheckVga();
  display_kit::SelectSvgaCard();
  // Step 7, the intro (music on only), joins here together with its screen.
  display_kit::SetSvgaMode(2);
  MouseSetup();
  PlayTune(Tune1FileName);
  ShowTitlePicture();
  MenuLoop();
}

void Quit() {
  QuitRunning = 1;
  if (MouseDriverReady == 1) mouse::Hide();
  TargetMenuPalette();
  FadeOut();
  StopTune();
  vga::SetMode(0x03);
  dos::Exit(0);
}

void CheckVga() {
  if (vga::ReadDisplayCombination().al == 0x1A) return;
  dos::PrintString(NoVgaMessage);
  dos::Exit(1);
}

void MouseSetup() {
  if (mouse::Reset() == 0) {
    dos::PrintString(NoMouseMessage);
    keyboard::WaitKey();
    Quit();
  }
  MouseDriverReady = 1;
  mouse::Show();
  mouse::SetHorizontalRange(0, 1247);
  mouse::SetVerticalRange(0, 944);
}

void ResetProgramState() {
  NextMcbSegment = 0;
  for (uint8_t& b : SavedMcbHeader) b = 0;
  MouseDriverReady = 0;
  QuitRunning = 0;
  ResetFramebufferState();
  ResetPaletteState();
  ResetPcxState();
  ResetCursorState();
  ResetMenuState();
  ResetSetupState();
  ResetItemLoaderState();
}
