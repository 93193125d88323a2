// Starting and stopping the background tune: the only two ways any screen
// touches the music kit's replay.
#pragma once
#include <cstdint>

// Loads the named module and starts it at full volume (nothing when music
// is off); a module that cannot be loaded ends in Quit.
void PlayTune(const uint8_t* fileName);
// Fades the volume out over 63 retraces, stops and frees the module and
// gives the memory behind the reader back as one free block (nothing when
// music is off).
void StopTune();

inline constexpr uint16_t kFullVolume = 63;
