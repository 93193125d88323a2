// VGA: DAC protocol, retrace timing, display memory window, mode sets,
// refresh control and the frames the monitor shows.
#include <cstring>

#include "platform/display_kit.h"
#include "platform/fnv1a.h"
#include "platform/vga.h"
#include "tests/platform/machine_fixture.h"

namespace {

using VideoTest = MachineTest;

TEST_F(VideoTest, DacWriteAdvancesAfterEveryThirdByteAndKeepsSixBits) {
  vga::OutByte(vga::kDacWriteIndex, 254);
  const uint8_t bytes[] = {0xFF, 0x40, 0x3F, 1, 2, 3, 4, 5, 6};  // entries 254, 255, then 0
  for (uint8_t b : bytes) vga::OutByte(vga::kDacData, b);
  const uint8_t* dac = pc::Dac();
  struct { int entry; uint8_t r, g, b; } expect[] = {{254, 0x3F, 0x00, 0x3F}, {255, 1, 2, 3}, {0, 4, 5, 6}};
  for (auto& e : expect) {
    EXPECT_EQ(dac[e.entry * 3], e.r) << e.entry;
    EXPECT_EQ(dac[e.entry * 3 + 1], e.g) << e.entry;
    EXPECT_EQ(dac[e.entry * 3 + 2], e.b) << e.entry;
  }
  // A new write index restarts at red; the read index is separate.
  vga::OutByte(vga::kDacWriteIndex, 10);
  vga::OutByte(vga::kDacData, 7);
  vga::OutByte(vga::kDacReadIndex, 254);
  vga::OutByte(vga::kDacWriteIndex, 11);
  vga::OutByte(vga::kDacData, 9);
  uint8_t read[6];
  for (uint8_t& r : read) r = vga::InByte(vga::kDacData);
  const uint8_t want[6] = {0x3F, 0x00, 0x3F, 1, 2, 3};
  EXPECT_EQ(std::memcmp(read, want, 6), 0);
  EXPECT_EQ(dac[30], 7);
  EXPECT_EQ(dac[33], 9);
}

// The reader's WaitRetrace: leave a retrace in progress, wait for the next.
void WaitRetrace() {
  while (vga::InByte(vga::kInputStatus1) & vga::kVerticalRetrace) {}
  while (!(vga::InByte(vga::kInputStatus1) & vga::kVerticalRetrace)) {}
}

TEST_F(VideoTest, WaitRetraceEndsExactlyAtTheStartOfTheNextRetrace) {
  struct Case { uint8_t mode; uint64_t period; } cases[] = {{0x03, 14'268'000}, {0x13, 14'268'000}};
  for (const Case& c : cases) {
    vga::SetMode(c.mode);
    EXPECT_EQ(pc::FramePeriod(), c.period);
    WaitRetrace();
    uint64_t first = pc::Now();
    EXPECT_EQ(pc::NextRetraceStart() - first, c.period) << "ends at a retrace start";
    // Called during the retrace pulse it waits for the following one.
    WaitRetrace();
    EXPECT_EQ(pc::Now() - first, c.period);
    pc::AdvanceTime(pc::kRetracePulse / 2);
    EXPECT_TRUE(vga::InByte(vga::kInputStatus1) & vga::kVerticalRetrace);
    WaitRetrace();
    EXPECT_EQ(pc::Now() - first, 2 * c.period);
  }
  display_kit::SetSvgaMode(2);
  EXPECT_EQ(pc::FramePeriod(), 16'683'000u);  // 59.94 Hz
}

// 3DAh over one frame: bit 3 only during the retrace pulse, bit 0 through
// the vertical blanking around it (from 0.25 ms before to 1.25 ms after the
// retrace start).
TEST_F(VideoTest, StatusBitsFollowRetraceAndVerticalBlanking) {
  display_kit::SetSvgaMode(2);
  WaitRetrace();
  const uint64_t start = pc::Now(), period = pc::FramePeriod();
  struct Case { uint64_t offset; uint8_t status; } cases[] = {
      {10'000, 0x09},          {pc::kRetracePulse + 10'000, 0x01}, {1'200'000, 0x01},
      {1'300'000, 0x00},       {period - 300'000, 0x00},           {period - 200'000, 0x01},
      {period + 10'000, 0x09},
  };
  for (const Case& c : cases) {
    pc::AdvanceTime(start + c.offset - pc::Now());
    EXPECT_EQ(vga::InByte(vga::kInputStatus1) & 0x09, c.status) << "at " << c.offset << " ns";
  }
}

TEST_F(VideoTest, FadeSizedDacTrafficTakesAboutFourTenthsOfASecond) {
  uint64_t start = pc::Now();
  for (int pass = 0; pass < 64; ++pass) {
    for (int entry = 0; entry < 256; ++entry) {
      vga::OutByte(vga::kDacWriteIndex, static_cast<uint8_t>(entry));
      for (int c = 0; c < 3; ++c) vga::OutByte(vga::kDacData, static_cast<uint8_t>(pass));
    }
  }
  double seconds = (pc::Now() - start) / 1e9;
  EXPECT_GE(seconds, 0.3);
  EXPECT_LE(seconds, 0.5);
}

TEST_F(VideoTest, WindowShowsTheSelectedBankAndWritesAcrossBoundariesLandLinearly) {
  display_kit::SetSvgaMode(2);
  // The boundary rows: (row, first column in the new bank).
  struct Boundary { int row, column; } boundaries[] = {{102, 256}, {204, 512}, {307, 128}, {409, 384}};
  for (const Boundary& b : boundaries) {
    uint32_t linear = static_cast<uint32_t>(b.row * 640 + b.column);
    ASSERT_EQ(linear % 65536, 0u);
    uint8_t bank = static_cast<uint8_t>(linear >> 16);
    // Two bytes before the boundary through the old bank, two after through the new.
    display_kit::SelectBankHardware(static_cast<uint8_t>(bank - 1));
    vga::Window()[0xFFFE] = 0xA1;
    vga::Window()[0xFFFF] = 0xA2;
    display_kit::SelectBankHardware(bank);
    vga::Window()[0] = 0xA3;
    vga::Window()[1] = 0xA4;
    const uint8_t* mem = pc::DisplayMemory();
    EXPECT_EQ(mem[linear - 2], 0xA1);
    EXPECT_EQ(mem[linear - 1], 0xA2);
    EXPECT_EQ(mem[linear], 0xA3);
    EXPECT_EQ(mem[linear + 1], 0xA4);
    EXPECT_EQ(pc::MappedBank(), bank);
  }
  EXPECT_EQ(pc::BankSelectCount(), 8u);
  // A bank beyond the 1 MiB of display memory takes writes that land nowhere
  // in it: nothing of them can ever be shown (bank 16 would wrap to 0 and
  // bank 17 to 1 on a card that dropped the high bits).
  std::vector<uint8_t> before(pc::DisplayMemory(), pc::DisplayMemory() + pc::kDisplayMemorySize);
  for (uint8_t bank : {16, 17, 255}) {
    display_kit::SelectBankHardware(bank);
    EXPECT_EQ(pc::MappedBank(), bank);
    std::memset(vga::Window(), 0x5A, 65536);
  }
  EXPECT_EQ(std::memcmp(before.data(), pc::DisplayMemory(), pc::kDisplayMemorySize), 0);
}

TEST_F(VideoTest, ModeSetsClearMemoryTurnRefreshOnAndMapBankZero) {
  struct Case { uint8_t mode; pc::Mode expect; int width, height; } cases[] = {
      {0x13, pc::Mode::kVga13, 320, 200}, {0x03, pc::Mode::kText3, 720, 400}, {0x12, pc::Mode::kVga12, 640, 480}};
  for (const Case& c : cases) {
    display_kit::SetSvgaMode(0);
    display_kit::SelectBankHardware(3);
    vga::Window()[5] = 9;
    EXPECT_EQ(vga::SetRefresh(true), 0x12);
    vga::SetMode(c.mode);
    EXPECT_EQ(pc::CurrentMode(), c.expect);
    EXPECT_TRUE(pc::RefreshOn());
    int w = 0, h = 0;
    pc::FrameSize(w, h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    const uint8_t* mem = pc::DisplayMemory();
    if (c.expect != pc::Mode::kText3) {
      EXPECT_EQ(mem[3 * 65536 + 5], 0);
    }
    EXPECT_EQ(vga::Window(), pc::DisplayMemory());
  }
  // Text mode: every cell a space with attribute 07h, cursor home.
  vga::SetMode(0x03);
  for (int r = 0; r < 25; ++r)
    for (int col = 0; col < 80; ++col) {
      ASSERT_EQ(pc::TextChar(col, r), 0x20);
      ASSERT_EQ(pc::TextAttribute(col, r), 0x07);
    }
  EXPECT_EQ(pc::CursorColumn(), 0);
  EXPECT_EQ(pc::CursorRow(), 0);
  // Bit 7 of the mode keeps memory.
  vga::SetMode(0x13);
  vga::Window()[100] = 42;
  vga::SetMode(0x93);
  EXPECT_EQ(vga::Window()[100], 42);
}

TEST_F(VideoTest, Mode13KeepsOffscreenBytesAndShowsOnlyTheFirst64000) {
  vga::SetMode(0x13);
  vga::Window()[64000] = 77;
  vga::Window()[0xFFFF] = 78;
  vga::Window()[63999] = 15;
  std::vector<uint8_t> idx;
  int w = 0, h = 0;
  pc::RenderIndexed(idx, w, h);
  ASSERT_EQ(idx.size(), 64000u);
  EXPECT_EQ(idx[63999], 15);
  EXPECT_EQ(vga::Window()[64000], 77);
  EXPECT_EQ(vga::Window()[0xFFFF], 78);
}

TEST_F(VideoTest, RefreshOffShowsBlackWhileMemoryAndDacStayWritable) {
  display_kit::SetSvgaMode(2);
  vga::OutByte(vga::kDacWriteIndex, 1);
  for (uint8_t v : {63, 63, 63}) vga::OutByte(vga::kDacData, v);
  std::memset(vga::Window(), 1, 65536);
  std::vector<uint8_t> on, off;
  int w = 0, h = 0;
  pc::RenderFrame(on, w, h);
  EXPECT_EQ(on[0], 255);
  uint64_t hashOn = pc::FrameHash();
  vga::SetRefresh(true);
  EXPECT_FALSE(pc::RefreshOn());
  vga::Window()[0] = 2;
  vga::OutByte(vga::kDacWriteIndex, 2);
  vga::OutByte(vga::kDacData, 10);
  pc::RenderFrame(off, w, h);
  EXPECT_EQ(off, std::vector<uint8_t>(640 * 480 * 3, 0));
  EXPECT_NE(pc::FrameHash(), hashOn);
  EXPECT_EQ(pc::DisplayMemory()[0], 2);
  EXPECT_EQ(pc::Dac()[6], 10);
  vga::SetRefresh(false);
  pc::RenderFrame(on, w, h);
  EXPECT_EQ(on[3], 255);  // pixel 1 still colour 1
}

TEST_F(VideoTest, DisplayCombinationAnswersOnlyWithAVgaBios) {
  vga::DisplayCombination dc = vga::ReadDisplayCombination();
  EXPECT_EQ(dc.al, 0x1A);
  EXPECT_EQ(dc.activeDisplay, 0x08);
  Reset({.vgaBios = false});
  EXPECT_NE(vga::ReadDisplayCombination().al, 0x1A);
}

TEST_F(VideoTest, FrameChangedSeesMemoryDacAndModeChangesOnly) {
  pc::FrameSnapshot snap;
  display_kit::SetSvgaMode(2);
  EXPECT_TRUE(pc::FrameChanged(snap));
  EXPECT_FALSE(pc::FrameChanged(snap));
  vga::Window()[1000] = 5;
  EXPECT_TRUE(pc::FrameChanged(snap));
  EXPECT_FALSE(pc::FrameChanged(snap));
  display_kit::SelectBankHardware(5);
  vga::Window()[0] = 5;  // off screen
  EXPECT_FALSE(pc::FrameChanged(snap));
  vga::OutByte(vga::kDacWriteIndex, 0);
  vga::OutByte(vga::kDacData, 1);
  EXPECT_TRUE(pc::FrameChanged(snap));
  vga::SetRefresh(true);
  EXPECT_TRUE(pc::FrameChanged(snap));
}

// FNV-1a 64 against the published test vectors, and the frame hash as that
// hash over mode, refresh flag, indexed picture and DAC.
TEST_F(VideoTest, FrameHashIsFnv1a64OfModeRefreshPictureAndDac) {
  const struct {
    const char* text;
    uint64_t hash;
  } vectors[] = {{"", 0xcbf29ce484222325ull}, {"a", 0xaf63dc4c8601ec8cull}, {"foobar", 0x85944171f73967e8ull}};
  for (const auto& v : vectors) {
    EXPECT_EQ(pc::Fnv1a64(reinterpret_cast<const uint8_t*>(v.text), std::strlen(v.text)), v.hash) << v.text;
  }
  display_kit::SetSvgaMode(2);
  vga::Window()[5] = 9;
  std::vector<uint8_t> bytes = {0x01, 0x01, 1};  // mode 0101h, low byte first; refresh on
  std::vector<uint8_t> indices;
  int w = 0, h = 0;
  pc::RenderIndexed(indices, w, h);
  bytes.insert(bytes.end(), indices.begin(), indices.end());
  bytes.insert(bytes.end(), pc::Dac(), pc::Dac() + 768);
  EXPECT_EQ(pc::FrameHash(), pc::Fnv1a64(bytes.data(), bytes.size()));
}

}  // namespace
