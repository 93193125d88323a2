#include "shell/setup.h"

#include "content/issue_tables.h"
#include "content/item_loader.h"
#include "issue/issue_data.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/music_kit.h"
#include "platform/vga.h"

// Twelve line feeds and a carriage return put it on row 12; 20 spaces centre
// it. Code page 437: A0h a-acute.
const uint8_t UnpackingMessage[] =
    "\n\n\n\n\n\n\n\n\n\n\n\n\r"
    "                    "
    "A zenemodulok kipakol\xA0sa folyamatban...$";

void SetupScreen() {
  vga::SetMode(0x03);
  dos::PrintString(SetupText);
  for (;;) {
    switch (keyboard::WaitKey().character) {
      case 'I':
      case 'i':
        MusicEnabled = 1;
        vga::SetMode(0x03);
        music_kit::MusicKitSetup();
        return;
      case 'N':
      case 'n':
        MusicEnabled = 0;
        return;
      default:
        break;  // no default answer: the next key
    }
  }
}

void UnpackTunes() {
  vga::SetMode(0x03);
  dos::PrintString(UnpackingMessage);
  ExtractItemToFile(FixedItemOffset(kIntroTune), IntroTuneFileName);
  ExtractItemToFile(FixedItemOffset(kTune1), Tune1FileName);
  ExtractItemToFile(FixedItemOffset(kTune2), Tune2FileName);
  LoadItemToBuffer(FixedItemOffset(kIntroPicture));
}
