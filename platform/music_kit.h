// The music kit: sound set-up dialogue and MOD replay.
#pragma once
#include <atomic>
#include <cstdint>

namespace music_kit {

// Text-mode sound set-up: device (1-8), for the two Sound Blasters port
// (1-7) and IRQ (1-2), then the replay rate (1-9, C, H).
void MusicKitSetup();
void MusicKitInitDevice();
// Loads a module from a file; false with the DOS error code on failure.
bool MusicKitLoad(const uint8_t* fileName, uint16_t* dosError);
void MusicKitStart();
void MusicKitStop();
void MusicKitFree();

// Master volume 0..63, written by the program, read by the replay.
extern std::atomic<uint16_t> MusicKitVolume;
// n + 1 while song position n plays; written by the replay.
extern std::atomic<uint16_t> MusicKitNextPosition;

// Host side: the audio callback pulls frames of stereo 16-bit samples at the
// given rate (silence while no tune plays); safe to call from the audio
// thread. MusicKitResetState returns the kit to its power-on state (called by
// pc::ResetMachine).
void MusicKitRender(int16_t* stereo, int frames, int sampleRate);
void MusicKitResetState();

}  // namespace music_kit
