// The SDL2 events of a window or a web page as the emulated PC gets them:
// keys into the BIOS buffer and port 60h (the modifiers into port 60h only),
// the pointer over the picture in driver units of two per 640x480 pixel, and
// the left, right and middle buttons. Used by the SDL2 host and the web host.
#pragma once
#include <SDL.h>

#include <cstdint>

namespace host {

// What an event was to the PC.
enum class InputKind { kNone, kKey, kModifier, kKeyUp, kPointer, kPress, kRelease };

class SdlInput {
 public:
  // At the start of each pass over the host's events (each retrace):
  // releases held back from the pass before reach the PC now.
  void BeginPass();
  // Hands one keyboard or pointer event to the PC; other events are left
  // alone (kNone). picture is the 640x480 picture's rectangle in the
  // coordinates of the event.
  InputKind Handle(const SDL_Event& e, const SDL_Rect& picture);
  // The pointer at (x, y) of the event's coordinates.
  void PointerAt(int x, int y, const SDL_Rect& picture);
  // Button presses so far.
  uint32_t Presses() const { return presses_; }

 private:
  uint16_t buttons_ = 0;
  uint16_t pressedNow_ = 0;    // buttons that went down in this pass
  uint16_t releaseLater_ = 0;  // their releases, held back one pass
  uint32_t presses_ = 0;
};

// Alt+Enter: the host's (fullscreen), never the PC's.
bool IsAltEnter(const SDL_Keysym& key);

// The 4:3 picture area inside a width x height surface, centred with bars.
SDL_Rect PictureRect(int width, int height);

}  // namespace host
