// The silent music kit. The replay arrives with the music issue, which
// replaces this file; until then the kit loads modules into DOS memory as the
// real one does, plays nothing and renders silence.
#include "platform/music_kit.h"

#include <cstring>

#include "platform/dos.h"

namespace music_kit {

std::atomic<uint16_t> MusicKitVolume{0};
std::atomic<uint16_t> MusicKitNextPosition{0};

namespace {
uint16_t gModuleSegment = 0;  // DOS block holding the loaded module, 0 = none
}

void MusicKitSetup() {}
void MusicKitInitDevice() {}

bool MusicKitLoad(const uint8_t* fileName, uint16_t* dosError) {
  if (dosError) *dosError = 0;
  dos::Result open = dos::OpenFile(fileName, 0);
  if (open.carry) {
    if (dosError) *dosError = open.value;
    return false;
  }
  uint16_t handle = open.value;
  dos::SeekResult end = dos::MoveFilePointer(handle, 2, 0);
  dos::MoveFilePointer(handle, 0, 0);
  uint32_t paragraphs = (end.position + 15) / 16;
  if (paragraphs > 0xFFFF) paragraphs = 0xFFFF;
  dos::Result block = dos::AllocateMemory(static_cast<uint16_t>(paragraphs));
  if (block.carry) {
    dos::CloseFile(handle);
    if (dosError) *dosError = block.value;
    return false;
  }
  // The module's bytes go into its DOS block.
  uint8_t chunk[4096];
  uint32_t offset = 0;
  for (;;) {
    dos::Result r = dos::ReadFile(handle, chunk, sizeof chunk);
    if (r.carry || r.value == 0) break;
    for (uint16_t i = 0; i < r.value && offset < paragraphs * 16; ++i, ++offset) {
      dos::PokeByte(static_cast<uint16_t>(block.value + (offset >> 4)), offset & 15, chunk[i]);
    }
  }
  dos::CloseFile(handle);
  if (gModuleSegment) dos::FreeMemory(gModuleSegment);
  gModuleSegment = block.value;
  MusicKitNextPosition = 0;
  return true;
}

void MusicKitStart() { MusicKitNextPosition = 0; }
void MusicKitStop() {}

void MusicKitFree() {
  if (gModuleSegment) dos::FreeMemory(gModuleSegment);
  gModuleSegment = 0;
}

void MusicKitRender(int16_t* stereo, int frames, int sampleRate) {
  (void)sampleRate;
  if (stereo && frames > 0) std::memset(stereo, 0, static_cast<size_t>(frames) * 2 * sizeof(int16_t));
}

void MusicKitResetState() {
  gModuleSegment = 0;
  MusicKitVolume = 0;
  MusicKitNextPosition = 0;
}

}  // namespace music_kit
