#include "input/cursor.h"

#include <algorithm>

#include "graphics/framebuffer.h"
#include "graphics/palette.h"
#include "issue/issue_data.h"
#include "platform/mouse.h"
#include "platform/vga.h"

ProgramState<CursorState> CursorGlobals;

const HotZoneRect HotZone[kHotZones] = {
    {0, 32, 287, 112, 399},               // left title column, entries 0..17
    {0, 360, 607, 112, 399},              // right title column, entries 18..35
    {ClickLeftArrow, 24, 56, 432, 468},
    {ClickRightArrow, 84, 116, 432, 468},
    {ClickUpArrow, 144, 176, 432, 468},
    {ClickSpeaker, 228, 264, 432, 468},
    {ClickDisk, 284, 316, 432, 468},
    {ClickDos, 336, 416, 432, 468},
    {ClickCredits, 440, 620, 432, 468},
};

namespace {

constexpr int kFirstButtonZone = 2;
constexpr uint16_t kBarTop = 432;
constexpr uint16_t kBarBottom = 468;

// The 16x16 box at (x, y), walked row by row, 16 bytes a row; the next bank
// is selected as soon as the window offset wraps, after a byte or a row step.
struct BoxWalk {
  WritePosition p;
  uint8_t* window;

  BoxWalk(uint16_t x, uint16_t y) : p(PositionOf(x, y)) {
    SelectBank(static_cast<uint8_t>(p.bank));
    window = vga::Window();
  }
  uint8_t& Here() { return window[p.offset]; }
  void Follow(uint16_t bank) {
    if (static_cast<uint8_t>(bank) != CurrentBank) {
      SelectBank(static_cast<uint8_t>(bank));
      window = vga::Window();
    }
  }
  void NextByte() {
    uint16_t bank = p.bank;
    StepByte(p);
    if (p.bank != bank) Follow(p.bank);
  }
  void NextRow() {
    uint16_t bank = p.bank;
    StepRow(p, kCursorRowStep);
    if (p.bank != bank) Follow(p.bank);
  }
};

void SaveBankedBox(uint16_t x, uint16_t y) {
  BoxWalk walk(x, y);
  uint8_t* out = CursorSaveUnder;
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      *out++ = walk.Here();
      walk.NextByte();
    }
    walk.NextRow();
  }
}

void RestoreBankedBox(uint16_t x, uint16_t y) {
  BoxWalk walk(x, y);
  const uint8_t* in = CursorSaveUnder;
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      walk.Here() = *in++;
      walk.NextByte();
    }
    walk.NextRow();
  }
}

void DrawBankedBox(uint16_t x, uint16_t y, const uint8_t* image) {
  BoxWalk walk(x, y);
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      uint8_t pixel = *image++;
      if (pixel != 0) walk.Here() = pixel;
      walk.NextByte();
    }
    walk.NextRow();
  }
}

// The pointer over a 320x200 picture in mode 13h. The driver's units still
// span the 640x480 screen, and the 320x200 picture fills that same screen,
// so the pointer's 640x480 position scales to the picture's pixel the user
// points at: x halved, y times 200/480. The image is drawn at that mode's
// pixel size, 16x16 picture pixels, cut off at the right and bottom edges:
// the box never leaves the 64,000 bytes of the linear screen, which lie at
// the start of bank 0.
constexpr uint16_t kLinearWidth = 320;
constexpr uint16_t kLinearHeight = 200;

struct LinearBox {
  uint8_t* screen;  // the top-left pixel of the box
  uint16_t columns;
  uint16_t rows;

  LinearBox(uint16_t pointerX, uint16_t pointerY) {
    uint16_t x = pointerX / 2;
    uint16_t y = static_cast<uint16_t>(static_cast<uint32_t>(pointerY) * kLinearHeight / kScreenHeight);
    columns = x < kLinearWidth ? std::min<uint16_t>(16, kLinearWidth - x) : 0;
    rows = y < kLinearHeight ? std::min<uint16_t>(16, kLinearHeight - y) : 0;
    SelectBank(0);
    screen = vga::Window() + (rows != 0 && columns != 0 ? y * kLinearWidth + x : 0);
  }
  uint8_t& At(int r, int c) { return screen[r * kLinearWidth + c]; }
};

void SaveLinearBox(uint16_t x, uint16_t y) {
  LinearBox box(x, y);
  for (int r = 0; r < box.rows; ++r) {
    for (int c = 0; c < box.columns; ++c) CursorSaveUnder[r * 16 + c] = box.At(r, c);
  }
}

void RestoreLinearBox(uint16_t x, uint16_t y) {
  LinearBox box(x, y);
  for (int r = 0; r < box.rows; ++r) {
    for (int c = 0; c < box.columns; ++c) box.At(r, c) = CursorSaveUnder[r * 16 + c];
  }
}

void DrawLinearBox(uint16_t x, uint16_t y, const uint8_t* image) {
  LinearBox box(x, y);
  for (int r = 0; r < box.rows; ++r) {
    for (int c = 0; c < box.columns; ++c) {
      uint8_t pixel = image[r * 16 + c];
      if (pixel != 0) box.At(r, c) = pixel;
    }
  }
}

// The three passes at the pointer position (x, y), on whichever screen the
// display shows.
void SaveBox(uint16_t x, uint16_t y) {
  if (PictureInMode13h == 1) SaveLinearBox(x, y);
  else SaveBankedBox(x, y);
}

void RestoreBox(uint16_t x, uint16_t y) {
  if (PictureInMode13h == 1) RestoreLinearBox(x, y);
  else RestoreBankedBox(x, y);
}

void DrawBox(uint16_t x, uint16_t y, const uint8_t* image) {
  if (PictureInMode13h == 1) DrawLinearBox(x, y, image);
  else DrawBankedBox(x, y, image);
}

}  // namespace

uint16_t UpdateMouseCursor() {
  mouse::State state = mouse::GetState();
  uint16_t x = state.x / 2;
  uint16_t y = state.y / 2;
  if (x == PointerX && y == PointerY) return state.buttons;
  if (SaveUnderStale == 1) {
    SaveUnderStale = 0;
  } else {
    RestoreBox(PointerX, PointerY);
  }
  SaveBox(x, y);
  PointerX = x;
  PointerY = y;
  DrawBox(x, y, CurrentCursorImage);
  return state.buttons;
}

ClickCode HotZoneCode(uint16_t x, uint16_t y) {
  if (y < kBarTop) {
    uint16_t col = x / 8;
    uint16_t row = y / 16;
    if (col < 4 || row < 7 || col >= 76 || row >= 25) return ClickNothing;
    uint16_t c = col - 4;
    uint16_t r = row - 7;
    if (c < 32) return static_cast<ClickCode>(r * 256);
    if (c <= 40) return ClickNothing;
    return static_cast<ClickCode>((r + 18) * 256);
  }
  if (y > kBarBottom) return ClickNothing;
  for (int i = kFirstButtonZone; i < kHotZones; ++i) {
    if (x >= HotZone[i].xFirst && x <= HotZone[i].xLast) return HotZone[i].code;
  }
  return ClickNothing;
}

ClickCode WaitClick() {
  while ((UpdateMouseCursor() & 1) == 0) {
  }
  return HotZoneCode(PointerX, PointerY);
}

void SetCursorImage(const uint8_t* image) {
  CurrentCursorImage = image;
  mouse::SetPosition(static_cast<uint16_t>(2 * PointerX - 1), static_cast<uint16_t>(2 * PointerY));
  UpdateMouseCursor();
  RetracePause();
}
