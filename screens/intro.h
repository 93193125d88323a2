// The intro: with music on, the intro picture fades in from white over its
// tune and stays until Esc or the tune's third song position, then fades to
// white while the tune fades out.
#pragma once
#include <cstdint>

// Runs the whole intro; returns at once when music is off.
void IntroSequence();
// Mode 13h, the picture from the ItemBuffer on a white screen, then the fade
// from white to the picture's own palette.
void ShowIntroPicture();
// Returns when port 60h holds the Esc make code or the tune has begun its
// third song position; at once when the kit plays the tune as silence.
void WaitIntroEnd();

// Where the intro picture's palette and pixels lie in the ItemBuffer: behind
// the buffer's two leading bytes and the picture's 32-byte header.
inline constexpr uint32_t kIntroPaletteOffset = 2 + 32;
inline constexpr uint32_t kIntroPixelsOffset = 2 + 32 + 768;
inline constexpr uint32_t kIntroPixels = 320 * 200;
// MusicKitNextPosition while song position 2 plays.
inline constexpr uint16_t kIntroEndPosition = 3;
