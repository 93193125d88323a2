#include "screens/music.h"

#include "content/quit.h"
#include "graphics/palette.h"
#include "graphics/text.h"
#include "input/cursor.h"
#include "issue/issue_data.h"
#include "platform/dos.h"
#include "platform/music_kit.h"
#include "screens/menu_screen.h"

ProgramState<MusicState> MusicGlobals;

void PlayTune(const uint8_t* fileName) {
  if (MusicEnabled == 0) return;
  music_kit::MusicKitInitDevice();
  uint16_t dosError = 0;
  if (!music_kit::MusicKitLoad(fileName, &dosError)) QuitFailed(kQuitTuneLoad, fileName, dosError);
  music_kit::MusicKitVolume = kFullVolume;
  music_kit::MusicKitStart();
}

void StopTune() {
  if (MusicEnabled == 0) return;
  for (uint16_t volume = kFullVolume; volume >= 1; --volume) {
    music_kit::MusicKitVolume = volume;
    WaitRetrace();
  }
  music_kit::MusicKitStop();
  music_kit::MusicKitFree();
  // The memory behind the reader is one free block again, however the kit's
  // allocations had divided it.
  for (uint16_t i = 0; i < 5; ++i) dos::PokeByte(NextMcbSegment, i, SavedMcbHeader[i]);
}

namespace {

// The left title column's entries on the rows of the three choices.
constexpr ClickCode kClickMusicOff = 4 * 256;
constexpr ClickCode kClickTune1 = 5 * 256;
constexpr ClickCode kClickTune2 = 6 * 256;

void ChooseTune(const uint8_t* fileName) {
  if (TunePlaying == 1) StopTune();
  PlayTune(fileName);
  TunePlaying = 1;
}

}  // namespace

void MusicMenu() {
  ShowBackground();
  for (uint16_t i = 0; i < 11; ++i) {
    DrawText(MusicMenuLines[i], kMusicMenuColumn, static_cast<uint16_t>(kMusicMenuRow + i), TextColour);
  }
  for (;;) {
    switch (WaitClick()) {
      case kClickMusicOff:
        if (TunePlaying == 0) break;
        StopTune();
        TunePlaying = 0;
        break;
      case kClickTune1:
        ChooseTune(Tune1FileName);
        break;
      case kClickTune2:
        ChooseTune(Tune2FileName);
        break;
      case ClickSpeaker:
        return;
      default:  // the DOS button and every other click do nothing here
        break;
    }
  }
}
