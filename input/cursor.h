// The reader's own mouse pointer on the 640x480x256 screen (and over a
// 320x200 picture in mode 13h) and the mapping of a left click to a ClickCode.
#pragma once
#include <cstdint>

#include "platform/program_state.h"
#include "graphics/framebuffer.h"  // SaveUnderStale
#include "issue/issue_data.h"

struct CursorState {
  uint16_t PointerX = 0;  // column of the drawn pointer's top-left pixel, 0..623
  uint16_t PointerY = 0;  // row, 0..472
  uint8_t CursorSaveUnder[256] = {};  // the 16x16 pixels under the drawn pointer
  const uint8_t* CurrentCursorImage = ArrowCursor;  // ArrowCursor or DiskCursor
};
extern ProgramState<CursorState> CursorGlobals;
inline auto& PointerX = CursorGlobals.PointerX;
inline auto& PointerY = CursorGlobals.PointerY;
inline auto& CursorSaveUnder = CursorGlobals.CursorSaveUnder;
inline auto& CurrentCursorImage = CursorGlobals.CurrentCursorImage;

// 1..7 a bottom-bar button, entry index * 256 a menu title, 255 nothing.
using ClickCode = uint16_t;
enum : ClickCode {
  ClickLeftArrow = 1,
  ClickRightArrow = 2,
  ClickUpArrow = 3,
  ClickSpeaker = 4,
  ClickDisk = 5,
  ClickDos = 6,
  ClickCredits = 7,
  ClickNothing = 255,
};

// One rectangle of the hot-zone table; every bound inclusive. The two title
// zones are judged on text cells (see WaitClick), the rows here give their
// pixel extent.
struct HotZoneRect {
  uint16_t code;  // the button's ClickCode; 0 for the two title columns
  uint16_t xFirst, xLast;
  uint16_t yFirst, yLast;
};
inline constexpr int kHotZones = 9;
extern const HotZoneRect HotZone[kHotZones];  // left titles, right titles, buttons 1..7

// Polls the driver once, redraws the pointer if it moved; returns the
// driver's button state (bit 0 left). PointerX and PointerY always count
// 640x480 pixels; while PictureInMode13h is 1 the pointer is drawn at the
// matching pixel of the 320x200 screen, cut off at its edges.
uint16_t UpdateMouseCursor();
// Tracks the pointer until the left button is down; the code of its position.
ClickCode WaitClick();
// The code of a click at pointer position (x, y).
ClickCode HotZoneCode(uint16_t x, uint16_t y);
// Makes image the pointer's image and shows it at once (one pixel further
// left), then waits 23 retraces.
void SetCursorImage(const uint8_t* image);

