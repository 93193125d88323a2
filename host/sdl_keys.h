// The PC keyboard behind an SDL2 host's keys (the window and the web page):
// scan codes (set 1) and the characters the keyboard BIOS stores with them.
#pragma once
#include <SDL.h>

#include <cstdint>

namespace host {

// PC keyboard scan codes (set 1) of the host keys.
inline uint8_t ScanCode(SDL_Scancode s) {
  // The table goes by key position, not by the host's layout. Some keys share a code: the keypad 7
  // and Home both give 0x47, and only Character tells them apart. Both Enter keys, both Ctrl keys
  // and both Alt keys are merged in the same way.
  static const struct { SDL_Scancode sdl; uint8_t pc; } kTable[] = {
      {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04},
      {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08},
      {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
      {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
      {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_R, 0x13},
      {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17},
      {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
      {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_KP_ENTER, 0x1C},
      {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_RCTRL, 0x1D}, {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F},
      {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21}, {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23},
      {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27},
      {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A},
      {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E},
      {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32},
      {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
      {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},
      {SDL_SCANCODE_RALT, 0x38}, {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_CAPSLOCK, 0x3A},
      {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E},
      {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42},
      {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
      {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_HOME, 0x47}, {SDL_SCANCODE_UP, 0x48},
      {SDL_SCANCODE_PAGEUP, 0x49}, {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_LEFT, 0x4B},
      {SDL_SCANCODE_RIGHT, 0x4D}, {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_END, 0x4F},
      {SDL_SCANCODE_DOWN, 0x50}, {SDL_SCANCODE_PAGEDOWN, 0x51}, {SDL_SCANCODE_INSERT, 0x52},
      {SDL_SCANCODE_DELETE, 0x53}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
      {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49},
      {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D},
      {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51},
      {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_KP_DIVIDE, 0x35},
  };
  for (const auto& e : kTable) {
    if (e.sdl == s) return e.pc;
  }
  // No table entry uses 0, so it can stand for a key the PC keyboard lacks. SdlInput::Handle sends
  // nothing to the PC for it.
  return 0;
}

// The character the keyboard BIOS stores with the key (US layout for the
// shifted symbols), 0 for keys without one.
inline uint8_t Character(const SDL_Keysym& key) {
  // The order of the tests below decides which modifier wins: the fixed control keys first, then
  // Alt, then Ctrl, and Shift and Caps Lock last.
  bool shift = (key.mod & KMOD_SHIFT) != 0;
  bool caps = (key.mod & KMOD_CAPS) != 0;
  bool ctrl = (key.mod & KMOD_CTRL) != 0;
  bool alt = (key.mod & KMOD_ALT) != 0;
  SDL_Keycode sym = key.sym;
  // These keys keep their character whatever modifier is held, so they must be settled before the
  // Alt and Ctrl tests, which would turn them into 0.
  switch (sym) {
    case SDLK_ESCAPE: return 0x1B;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 0x0D;
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_TAB: return 0x09;
    default: break;
  }
  // With Alt held the key is known by its scan code alone: Alt+A is stored as scan code 0x1E with
  // character 0.
  if (alt) return 0;
  if (sym >= 'a' && sym <= 'z') {
    // Ctrl with a letter gives its place in the alphabet: Ctrl+A is 1, Ctrl+Z is 26.
    if (ctrl) return static_cast<uint8_t>(sym - 'a' + 1);
    // Shift and Caps Lock cancel each other: either one alone gives a capital, both together a
    // small letter.
    bool upper = shift != caps;
    return static_cast<uint8_t>(upper ? sym - 'a' + 'A' : sym);
  }
  if (ctrl) return 0;
  // In this range an SDL keycode is the ASCII character itself. Caps Lock plays no part here, as
  // the letters have already returned.
  if (sym >= 0x20 && sym < 0x7F) {
    if (!shift) return static_cast<uint8_t>(sym);
    // The two strings are matched by position, so they must keep the same length and order: '2' is
    // at index 1, and so is '@'.
    static const char kPlain[] = "1234567890-=[]\\;',./`";
    static const char kShifted[] = "!@#$%^&*()_+{}|:\"<>?~";
    for (int i = 0; kPlain[i]; ++i) {
      if (kPlain[i] == sym) return static_cast<uint8_t>(kShifted[i]);
    }
    // A key without a partner in the strings keeps its character, as Shift+Space does.
    return static_cast<uint8_t>(sym);
  }
  switch (sym) {
    case SDLK_KP_0: case SDLK_KP_1: case SDLK_KP_2: case SDLK_KP_3: case SDLK_KP_4:
    case SDLK_KP_5: case SDLK_KP_6: case SDLK_KP_7: case SDLK_KP_8: case SDLK_KP_9:
      // SDL numbers the keypad keys 1 to 9 in a row and puts 0 after the 9, so 0 needs its own
      // case. For the keypad 7 the sum is '0' + 6 + 1 = '7'.
      if (key.mod & KMOD_NUM) return static_cast<uint8_t>('0' + (sym == SDLK_KP_0 ? 0 : sym - SDLK_KP_1 + 1));
      // With Num Lock off the keypad digits act as the cursor keys: 0 goes with the scan code they
      // share with those.
      return 0;
    default: return 0;
  }
}

}  // namespace host
