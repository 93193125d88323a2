/*
 * Checks the banked view of display memory: 640 bytes per row, seen through a 64 KB window that
 * SelectBank moves. PositionOf turns a pixel into a bank and a 16-bit offset, and StepByte and
 * StepRow advance that pair. Stepping changes only the numbers, so the writer must call SelectBank
 * whenever the bank part changes, before the next write.
 */
#include "graphics/framebuffer.h"

#include "reader_test_support.h"

namespace {

using wztest::At;
using wztest::Linear;

class FramebufferTest : public wztest::ReaderTest {};

TEST_F(FramebufferTest, SelectBankCallsTheKitOnlyOnAChange) {
  struct Case {
    std::vector<uint8_t> banks;
    uint32_t kitCalls;
  } cases[] = {
      {{0}, 0},           // the mode set mapped bank 0 and CurrentBank starts at 0
      {{1, 1}, 1},
      {{1, 2, 2, 1}, 3},
      {{4, 4, 4, 4, 0}, 2},
  };
  for (const Case& c : cases) {
    Start(pc::MachineConfig{});
    // Read after Start, so the difference counts only the calls made by the loop below; 1, 2, 2, 1
    // gives three, as the repeated 2 is skipped.
    uint32_t before = pc::BankSelectCount();
    for (uint8_t b : c.banks) SelectBank(b);
    EXPECT_EQ(pc::BankSelectCount() - before, c.kitCalls);
    EXPECT_EQ(CurrentBank, c.banks.back());
    EXPECT_EQ(pc::MappedBank(), c.banks.back());
  }
}

TEST_F(FramebufferTest, WritePositionOfAPixel) {
  struct Case {
    uint16_t x, y, bank, offset;
  } cases[] = {
      {0, 0, 0, 0},          {639, 479, 4, 0xAFFF}, {255, 102, 0, 0xFFFF},
      {256, 102, 1, 0},      {512, 204, 2, 0},      {128, 307, 3, 0},
      {384, 409, 4, 0},      {639, 487, 4, 0xC3FF},
  };
  for (const Case& c : cases) {
    // The linear address is y * 640 + x, split at 16 bits: 102 * 640 + 256 = 65536 gives bank 1,
    // offset 0.
    WritePosition p = PositionOf(c.x, c.y);
    EXPECT_EQ(p.bank, c.bank) << c.x << "," << c.y;
    EXPECT_EQ(p.offset, c.offset) << c.x << "," << c.y;
  }
}

// Writes a w x 16 block with the stepping rules (SelectBank at once on every
// wrap) and checks every byte landed at its linear address.
void WriteBlock(uint16_t x, uint16_t y, uint16_t w) {
  WritePosition p = PositionOf(x, y);
  SelectBank(static_cast<uint8_t>(p.bank));
  for (uint16_t r = 0; r < 16; ++r) {
    for (uint16_t c = 0; c < w; ++c) {
      // The values run from 1 to 255 and are never 0, so a byte that was not written can't pass
      // for a written one where memory holds 0.
      vga::Window()[p.offset] = static_cast<uint8_t>(1 + (r * 16 + c) % 255);
      uint16_t bank = p.bank;
      StepByte(p);
      if (p.bank != bank) SelectBank(static_cast<uint8_t>(p.bank));
    }
    uint16_t bank = p.bank;
    // The w byte steps have already moved p just past the block's right edge, so only the
    // remaining 640 - w bytes lead to the next row's first column. This step can cross a bank as
    // well.
    StepRow(p, static_cast<uint16_t>(640 - w));
    if (p.bank != bank) SelectBank(static_cast<uint8_t>(p.bank));
  }
}

TEST_F(FramebufferTest, GlyphAndCursorSizedBlocksCrossEveryBankBoundary) {
  // Each boundary's first column in the new bank, and blocks placed so that
  // the boundary falls inside a row and between two rows.
  struct Boundary {
    uint16_t row, column;
  } boundaries[] = {{102, 256}, {204, 512}, {307, 128}, {409, 384}};
  for (uint16_t w : {uint16_t{8}, uint16_t{16}}) {
    for (const Boundary& b : boundaries) {
      // The three dx values put the boundary column at the block's last column, its middle and its
      // first; with 0 the bank changes between two rows. The dy values put the boundary row at the
      // block's last row, its middle and its first.
      for (int dx : {-w + 1, -w / 2, 0}) {
        for (int dy : {-15, -8, 0}) {
          uint16_t x = static_cast<uint16_t>(b.column + dx);
          uint16_t y = static_cast<uint16_t>(b.row + dy);
          Start(pc::MachineConfig{});
          WriteBlock(x, y, w);
          for (uint32_t r = 0; r < 16; ++r) {
            for (uint32_t c = 0; c < w; ++c) {
              ASSERT_EQ(At(Linear(x + c, y + r)), 1 + (r * 16 + c) % 255)
                  << "block " << w << " at " << x << "," << y << " pixel " << c << "," << r;
            }
          }
        }
      }
    }
  }
}

TEST_F(FramebufferTest, RowStepCarriesIntoTheNextBank) {
  // Offset FE00h + 624 and FF00h + 632 both carry out of 16 bits.
  WritePosition p{0, 0xFE00};
  // FE00h + 624 = 10070h: the carry raises the bank to 1 and 0070h remains as the offset.
  StepRow(p, kCursorRowStep);
  EXPECT_EQ(p.bank, 1);
  EXPECT_EQ(p.offset, 0x0070);
  p = {3, 0xFF00};
  StepRow(p, kGlyphRowStep);
  EXPECT_EQ(p.bank, 4);
  EXPECT_EQ(p.offset, 0x0178);
  p = {2, 0xFFFF};
  StepByte(p);
  EXPECT_EQ(p.bank, 3);
  EXPECT_EQ(p.offset, 0);
}

TEST_F(FramebufferTest, ClearFramebufferZeroesFiveBanksAndEndsOnBankFour) {
  // Fills one bank more than ClearFramebuffer may touch, so that an overrun shows. Five banks are
  // 327680 bytes, beyond the 307200 of the 480 visible rows.
  wztest::FillDisplay(0, 6 * 65536, 0xAB);
  ClearFramebuffer();
  EXPECT_EQ(CurrentBank, 4);
  const uint8_t* m = wztest::Memory();
  uint32_t zeros = 0;
  for (uint32_t a = 0; a < 327680; ++a) zeros += m[a] == 0;
  EXPECT_EQ(zeros, 327680u);
  EXPECT_EQ(m[327680], 0xAB);  // bank 5 untouched
}

TEST_F(FramebufferTest, ScreenOffAndOnSwitchRefresh) {
  ScreenOff();
  EXPECT_FALSE(pc::RefreshOn());
  ScreenOn();
  EXPECT_TRUE(pc::RefreshOn());
}

}  // namespace
