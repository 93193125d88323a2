#include "input/mouse_setup.h"

#include "content/quit.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"

ProgramState<MouseSetupState> MouseSetupGlobals;

// Code page 437: A0h a-acute, 82h e-acute.
const uint8_t NoMouseMessage[] =
    "\r\nNincs eg\x82r! (Lehet, hogy van, de nem tal\xA0lom!) \r\n"
    "Haszn\xA0lj MICROSOFT kompatibilis egeret!$";

void MouseSetup() {
  if (mouse::Reset() == 0) {
    dos::PrintString(NoMouseMessage);
    keyboard::WaitKey();
    QuitFailed(kQuitNoMouse, nullptr, 0);
  }
  MouseDriverReady = 1;
  mouse::Show();
  // Driver units are twice the pixels: the pointer's top-left corner moves
  // over columns 0..623 and rows 0..472.
  mouse::SetHorizontalRange(0, 1247);
  mouse::SetVerticalRange(0, 944);
}
