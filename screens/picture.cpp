#include "screens/picture.h"

#include "content/item_loader.h"
#include "graphics/framebuffer.h"
#include "graphics/palette.h"
#include "graphics/pcx.h"
#include "input/cursor.h"
#include "input/mouse_setup.h"
#include "platform/display_kit.h"
#include "screens/menu_screen.h"

void BuildPicture(uint32_t itemOffset) {
  ResetPcxStream();
  ClearFramebuffer();
  // Every chunk is drawn as it leaves the decompressor; a 320x200 picture
  // switches to mode 13h at its first chunk, a 350-row one sets its flag.
  OpenItem(itemOffset);
  ExplodeItem(ScreenSink);
  LoadTailPalette();
  ClearBelowPicture();
}

void PictureViewer(uint32_t itemOffset) {
  // The menu (or, at start-up, whatever the new mode shows) fades to black;
  // the picture is built with the screen off.
  TargetMenuPalette();
  FadeOut();
  ScreenOff();
  // The picture's own colours go in while the screen is still off: no fade.
  BuildPicture(itemOffset);
  ScreenOn();

  // The pointer's first drawing over the picture puts nothing back. Any
  // click anywhere ends the view, whatever its code.
  SaveUnderStale = 1;
  WaitClick();

  // Fade out from the colours on the DAC, then back to the 640x480 mode
  // (also after a 640x480 picture) and the menu screen.
  ReadDacPalette();
  FadeOut();
  display_kit::SetSvgaMode(kViewerModeSelector);
  PictureInMode13h = 0;
  ScreenOff();  // the mode set turned refresh back on
  MouseSetup();
  DrawMenuAndFadeIn();
}
