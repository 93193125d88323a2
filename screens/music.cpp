#include "screens/music.h"

#include "content/quit.h"
#include "graphics/palette.h"
#include "platform/dos.h"
#include "platform/music_kit.h"

ProgramState<MusicState> MusicGlobals;

void PlayTune(const uint8_t* fileName) {
  if (MusicEnabled == 0) return;
  music_kit::MusicKitInitDevice();
  uint16_t dosError = 0;
  if (!music_kit::MusicKitLoad(fileName, &dosError)) Quit();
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
