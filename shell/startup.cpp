#include "shell/startup.h"

#include "content/item_loader.h"
#include "graphics/palette.h"
#include "issue/issue_data.h"
#include "platform/display_kit.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/vga.h"
#include "screens/intro.h"
#include "screens/menu_screen.h"
#include "shell/menu.h"
#include "shell/setup.h"

// Code page 437: A0h a-acute, A2h o-acute.
const uint8_t NoVgaMessage[] =
    "\r\nHov\xA0 rejtetted el a VGA k\xA0rty\xA0"
    "d? Nem tal\xA0lom!!!\r\n"
    "Haszn\xA0ld a karakteres olvas\xA2t:  ZADIRIDO.EXE\r\n$";

namespace {

struct StartupState {
  // 1 from the start of the way out: a window close that arrives while it
  // is already fading out lets it finish instead of starting the fade again.
  uint16_t QuitRunning = 0;
};
ProgramState<StartupState> StartupGlobals;
auto& QuitRunning = StartupGlobals.QuitRunning;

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
  SetQuitHandler(QuitProgram);
  pc::SetCloseHandler(QuitOnClose);
  ShrinkProgramMemory();
  SetupScreen();
  UnpackTunes();
  CheckVga();
  display_kit::SelectSvgaCard();
  IntroSequence();
  display_kit::SetSvgaMode(2);
  MouseSetup();
  PlayTune(Tune1FileName);
  ShowTitlePicture();
  MenuLoop();
}

void QuitProgram() {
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

void ResetProgramState() {
  ResetAllProgramState();
  SetQuitHandler(QuitProgram);
}
