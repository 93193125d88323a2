/*
 * Turns SDL keyboard and mouse events into calls on the emulated PC. Handle sorts each event and
 * changes the PC's state at once, except that a button release may wait in a mask until the next
 * BeginPass. BeginPass therefore has to run before the events of a pass are handed over. Pointer
 * positions are scaled through the rectangle the caller gives, which PictureRect can work out.
 */
#include "host/sdl_input.h"

#include <algorithm>

#include "host/sdl_keys.h"
#include "platform/machine.h"

namespace host {

namespace {

constexpr int kLogicalWidth = 640;
constexpr int kLogicalHeight = 480;

// Ctrl, the Shifts, Alt and the lock keys: the keyboard BIOS stores nothing
// for them, port 60h sees them.
bool IsModifier(uint8_t scan) {
  return scan == 0x1D || scan == 0x2A || scan == 0x36 || scan == 0x38 || scan == 0x3A || scan == 0x45 || scan == 0x46;
}

uint16_t ButtonBit(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
  }
}

}  // namespace

bool IsAltEnter(const SDL_Keysym& key) {
  return (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT);
}

// The cross products compare the aspect with 4:3 without rounding. A 1000x480 surface gives 3000 >
// 1920, so the picture is 640 wide with 180 left free on each side.
SDL_Rect PictureRect(int width, int height) {
  SDL_Rect r{0, 0, width, height};
  if (width * 3 > height * 4) {
    r.w = height * 4 / 3;
    r.x = (width - r.w) / 2;
  } else {
    r.h = width * 3 / 4;
    r.y = (height - r.h) / 2;
  }
  // Rounding down can reach zero: a 1x1 surface gives a height of 3 / 4 = 0.
  if (r.w < 1) r.w = 1;
  if (r.h < 1) r.h = 1;
  return r;
}

void SdlInput::BeginPass() {
  if (releaseLater_) {
    buttons_ &= static_cast<uint16_t>(~releaseLater_);
    releaseLater_ = 0;
    pc::SetMouseButtons(buttons_);
  }
  pressedNow_ = 0;
}

void SdlInput::PointerAt(int x, int y, const SDL_Rect& picture) {
  if (picture.w <= 0 || picture.h <= 0) return;
  // A pointer on the bars is held at the nearest picture edge. The highest position sent is 639 *
  // 2 = 1278 across and 479 * 2 = 958 down.
  const int px = std::clamp((x - picture.x) * kLogicalWidth / picture.w, 0, kLogicalWidth - 1);
  const int py = std::clamp((y - picture.y) * kLogicalHeight / picture.h, 0, kLogicalHeight - 1);
  pc::SetMousePosition(px * 2, py * 2);
}

InputKind SdlInput::Handle(const SDL_Event& e, const SDL_Rect& picture) {
  switch (e.type) {
    case SDL_KEYDOWN: {
      const uint8_t scan = ScanCode(e.key.keysym.scancode);
      if (scan == 0) return InputKind::kKey;
      if (IsModifier(scan)) {
        pc::SetKeyboardPort(scan);
        return InputKind::kModifier;
      }
      pc::PressKey(scan, Character(e.key.keysym));
      return InputKind::kKey;
    }
    case SDL_KEYUP: {
      const uint8_t scan = ScanCode(e.key.keysym.scancode);
      // A release is the key's own code with the top bit set: 0x1E going down, 0x9E coming up.
      if (scan) pc::SetKeyboardPort(static_cast<uint8_t>(scan | 0x80));
      return InputKind::kKeyUp;
    }
    case SDL_MOUSEMOTION: PointerAt(e.motion.x, e.motion.y, picture); return InputKind::kPointer;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // The press lands where the hand is, even without a motion before it.
      PointerAt(e.button.x, e.button.y, picture);
      const uint16_t bit = ButtonBit(e.button.button);
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      if (down) {
        ++presses_;
        buttons_ |= bit;
        pressedNow_ |= bit;
        // A second press in the same pass cancels the held release, or the next BeginPass would
        // let go of a button that is still down.
        releaseLater_ &= static_cast<uint16_t>(~bit);
      } else if (pressedNow_ & bit) {
        // A click quicker than a retrace: the program, which looks at the
        // buttons, sees it down for one retrace.
        releaseLater_ |= bit;
      } else {
        buttons_ &= static_cast<uint16_t>(~bit);
      }
      pc::SetMouseButtons(buttons_);
      return down ? InputKind::kPress : InputKind::kRelease;
    }
    default: return InputKind::kNone;
  }
}

}  // namespace host
