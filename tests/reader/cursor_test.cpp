/*
 * Checks how screen positions map to click codes and how the 16 x 16 pointer is drawn, saved and
 * put back. The pointer tests start from display memory filled with a known pattern, so a pixel of
 * the box must equal either the image or the pattern under it. Moves go through the emulated mouse
 * and then UpdateMouseCursor, which restores the old box before it saves and draws the new one.
 */
#include "input/cursor.h"

#include "issue/issue_data.h"
#include "reader_test_support.h"

namespace {

using wztest::At;
using wztest::Linear;
using wztest::PatternAt;

class CursorTest : public wztest::ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    wztest::FillPattern();
  }
  static void MoveTo(uint16_t x, uint16_t y) {
    // The mouse counts two units per pixel on both axes, so 60, 880 puts the pointer at 30, 440.
    pc::SetMousePosition(2 * x, 2 * y);
    UpdateMouseCursor();
  }
  // The box at (x, y) shows image over the screen as it was (pattern).
  static void ExpectDrawn(uint16_t x, uint16_t y, const uint8_t* image) {
    for (uint32_t r = 0; r < 16; ++r) {
      for (uint32_t c = 0; c < 16; ++c) {
        uint32_t a = Linear(x + c, y + r);
        // Image value 0 is transparent and must leave the pattern visible.
        uint8_t pixel = image[r * 16 + c];
        ASSERT_EQ(At(a), pixel != 0 ? pixel : PatternAt(a)) << x << "," << y << " pixel " << c << "," << r;
      }
    }
  }
  static void ExpectPattern(uint16_t x, uint16_t y) {
    for (uint32_t r = 0; r < 16; ++r) {
      for (uint32_t c = 0; c < 16; ++c) {
        uint32_t a = Linear(x + c, y + r);
        ASSERT_EQ(At(a), PatternAt(a)) << x << "," << y << " pixel " << c << "," << r;
      }
    }
  }
};

TEST(HotZoneTest, EveryBoundOnBothSides) {
  struct Case {
    uint16_t x, y;
    ClickCode code;
  } cases[] = {
      // bottom bar, each button's first and last column and its neighbours
      {24, 432, 1}, {56, 468, 1}, {23, 450, 255}, {57, 450, 255},
      {84, 450, 2}, {116, 450, 2}, {83, 450, 255}, {117, 450, 255},
      {144, 450, 3}, {176, 450, 3}, {143, 450, 255}, {177, 450, 255},
      {228, 450, 4}, {264, 450, 4}, {227, 450, 255}, {265, 450, 255},
      {284, 450, 5}, {316, 450, 5}, {283, 450, 255}, {317, 450, 255},
      {336, 450, 6}, {416, 450, 6}, {335, 450, 255}, {417, 450, 255},
      {440, 450, 7}, {620, 450, 7}, {439, 450, 255}, {621, 450, 255},
      {100, 431, 255},                       // title area, text row 26
      {30, 469, 255}, {500, 472, 255},       // below the bar
      // title columns
      {32, 112, 0}, {31, 112, 255}, {287, 112, 0}, {288, 200, 255},
      {359, 200, 255}, {360, 112, 18 * 256}, {607, 399, 35 * 256}, {608, 200, 255},
      {100, 111, 255}, {100, 112, 0}, {100, 399, 17 * 256}, {100, 400, 255},
      {400, 111, 255}, {400, 112, 18 * 256}, {400, 399, 35 * 256}, {400, 400, 255},
      {100, 128, 1 * 256}, {500, 383, 34 * 256}, {0, 0, 255}, {623, 472, 255},
  };
  // Titles are 16 pixel rows high from y 112, and the right column starts at entry 18. For 500,
  // 383 the row is (383 - 112) / 16 = 16, so the code is (16 + 18) * 256 = 34 * 256; 255 means
  // that no zone was hit.
  for (const Case& c : cases) EXPECT_EQ(HotZoneCode(c.x, c.y), c.code) << c.x << "," << c.y;
}

TEST(HotZoneTest, TableMatchesTheButtons) {
  for (int i = 2; i < kHotZones; ++i) {
    const HotZoneRect& z = HotZone[i];
    EXPECT_EQ(z.code, i - 1);
    for (uint16_t y : {z.yFirst, z.yLast}) {
      EXPECT_EQ(HotZoneCode(z.xFirst, y), z.code);
      EXPECT_EQ(HotZoneCode(z.xLast, y), z.code);
    }
  }
}

TEST_F(CursorTest, WaitClickReturnsTheCodeWhileTheButtonIsDown) {
  pc::SetMousePosition(2 * 30, 2 * 440);
  pc::SetMouseButtons(2);  // right button: ignored
  struct Hook {
    int retraces = 0;
    static void Run(void* self) {
      // The left button goes down only at the fifth retrace, so WaitClick has to keep polling
      // until then.
      if (++static_cast<Hook*>(self)->retraces == 5) pc::SetMouseButtons(1);
    }
  } hook;
  pc::SetRetraceHook(&Hook::Run, &hook);
  EXPECT_EQ(WaitClick(), ClickLeftArrow);
  EXPECT_GE(hook.retraces, 5);
  // Held down: every further call returns at once.
  uint64_t now = pc::Now();
  EXPECT_EQ(WaitClick(), ClickLeftArrow);
  EXPECT_EQ(WaitClick(), ClickLeftArrow);
  EXPECT_LT(pc::Now() - now, 100'000'000u);  // a poll or two, no wait for the release
  EXPECT_EQ(PointerX, 30);
  EXPECT_EQ(PointerY, 440);
}

TEST_F(CursorTest, BoxAcrossABankBoundaryMidRowSavesDrawsAndRestores) {
  // Each box has a bank's first pixel inside one of its rows. For 250, 95 that pixel is at screen
  // row 102, column 256, which is row 7, column 6 of the box; 250, 87 puts it in the box's last
  // row.
  struct Case {
    uint16_t x, y;
  } cases[] = {{250, 95}, {505, 200}, {120, 300}, {380, 405}, {250, 87}};
  for (const Case& c : cases) {
    SetUp();
    MoveTo(c.x, c.y);
    ExpectDrawn(c.x, c.y, ArrowCursor);
    for (uint32_t r = 0; r < 16; ++r) {
      for (uint32_t col = 0; col < 16; ++col) {
        ASSERT_EQ(CursorSaveUnder[r * 16 + col], PatternAt(Linear(c.x + col, c.y + r)));
      }
    }
    MoveTo(c.x + 5, c.y + 3);  // overlapping move: restore before save
    ExpectDrawn(c.x + 5, c.y + 3, ArrowCursor);
    // Had the overlapping move saved before restoring, CursorSaveUnder would hold arrow pixels of
    // the first box, and this move would paint them back.
    MoveTo(10, 10);
    ExpectPattern(c.x, c.y);
    ExpectPattern(c.x + 5, c.y + 3);
  }
}

TEST_F(CursorTest, LowestRightmostPointerReachesRowFourEightySeven) {
  pc::SetMousePosition(5000, 5000);  // clamped to 1247, 944
  UpdateMouseCursor();
  EXPECT_EQ(PointerX, 623);
  EXPECT_EQ(PointerY, 472);
  // The box covers columns 623 to 638 and rows 472 to 487: its last eight rows lie below the 480
  // visible ones, and column 639 stays untouched.
  ExpectDrawn(623, 472, ArrowCursor);
  EXPECT_EQ(At(Linear(639, 472)), PatternAt(Linear(639, 472)));
  MoveTo(0, 0);
  ExpectPattern(623, 472);
}

TEST_F(CursorTest, StillPointerDrawsNothingAndARepaintIsNotRestored) {
  MoveTo(200, 200);
  wztest::FillDisplay(0, 307200, 0x55);  // a repaint
  SaveUnderStale = 1;
  UpdateMouseCursor();  // not moved: stays invisible
  EXPECT_EQ(At(Linear(200, 200)), 0x55);
  // With SaveUnderStale set, the move skips the restore, which would put old pattern pixels on the
  // repainted screen. It still saves and draws at the new place and leaves the flag cleared.
  MoveTo(300, 300);
  EXPECT_EQ(SaveUnderStale, 0);
  EXPECT_EQ(At(Linear(200, 200)), 0x55);  // the stale save-under was not put back
  EXPECT_EQ(At(Linear(301, 300)), ArrowCursor[1]);
  EXPECT_EQ(CursorSaveUnder[0], 0x55);
}

TEST_F(CursorTest, SetCursorImageNudgesOnePixelLeftAndPauses) {
  MoveTo(100, 150);
  int retraces = 0;
  pc::SetRetraceHook([](void* n) { ++*static_cast<int*>(n); }, &retraces);
  SetCursorImage(DiskCursor);
  pc::SetRetraceHook(nullptr, nullptr);
  EXPECT_EQ(CurrentCursorImage, DiskCursor);
  EXPECT_EQ(PointerX, 99);
  EXPECT_EQ(PointerY, 150);
  EXPECT_EQ(retraces, 23);
  ExpectDrawn(99, 150, DiskCursor);
  // The disk box covers columns 99 to 114 and the new arrow box 98 to 113, so column 114 shows the
  // pattern again only if the old box was restored.
  SetCursorImage(ArrowCursor);
  EXPECT_EQ(PointerX, 98);
  ExpectDrawn(98, 150, ArrowCursor);
  EXPECT_EQ(At(Linear(114, 150)), PatternAt(Linear(114, 150)));  // the disk box's last column
}

TEST_F(CursorTest, SetCursorImageAtTheLeftEdgeWaitsForTheNextMove) {
  MoveTo(0, 40);
  MoveTo(0, 50);
  // At x 0 there is no pixel to the left to nudge to, so nothing is redrawn yet.
  SetCursorImage(DiskCursor);
  EXPECT_EQ(PointerX, 0);
  EXPECT_EQ(pc::MouseState().x, 0);
  ExpectDrawn(0, 50, ArrowCursor);  // unchanged until the mouse moves
  MoveTo(1, 50);
  ExpectDrawn(1, 50, DiskCursor);
}

}  // namespace
