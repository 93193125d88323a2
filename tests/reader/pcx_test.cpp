#include "graphics/pcx.h"

#include <cstring>

#include "content/item_loader.h"
#include "input/cursor.h"
#include "issue/issue_data.h"
#include "reader_test_support.h"
#include "tools/common/pcx.h"

namespace {

using wztest::At;

class PcxTest : public wztest::ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    wztest::FillDisplay(0, 7 * 65536, 0xEE);
    ResetPcxStream();
  }
  // Feeds the item through ScreenSink in chunks of the given sizes, as the
  // explode would (the caller includes the final, possibly empty chunk).
  static void Feed(std::vector<uint8_t> item, const std::vector<uint16_t>& chunks) {
    size_t at = 0;
    for (uint16_t size : chunks) {
      uint16_t count = size;
      ScreenSink(item.data() + at, count);
      at += size;
    }
    ASSERT_EQ(at, item.size());
  }
  static std::vector<uint8_t> Header(uint16_t rows) {
    std::vector<uint8_t> h(128, 0);
    h[0] = 0x0A;
    h[14] = static_cast<uint8_t>(rows);
    h[15] = static_cast<uint8_t>(rows >> 8);
    return h;
  }
};

TEST_F(PcxTest, RunLengthCodes) {
  struct Case {
    std::vector<uint8_t> data;
    std::vector<uint8_t> pixels;
  } cases[] = {
      {{0xC0, 0x11}, {0x11}},                       // count 0 counts as 1
      {{0xC1, 0x22}, {0x22}},
      {{0xBF}, {0xBF}},                             // one top bit only: literal
      {{0x7F, 0x00, 0x80}, {0x7F, 0x00, 0x80}},
      {{0xC3, 0xC0, 0x05}, {0xC0, 0xC0, 0xC0, 0x05}},  // a run's value may look like a code
  };
  for (const Case& c : cases) {
    SetUp();
    std::vector<uint8_t> item = Header(480);
    item.insert(item.end(), c.data.begin(), c.data.end());
    Feed(item, {static_cast<uint16_t>(item.size()), 0});
    for (size_t i = 0; i < c.pixels.size(); ++i) ASSERT_EQ(At(i), c.pixels[i]) << i;
    EXPECT_EQ(At(c.pixels.size()), 0xEE);
  }
  SetUp();
  std::vector<uint8_t> item = Header(480);
  item.insert(item.end(), {0xFF, 0x33});
  Feed(item, {static_cast<uint16_t>(item.size()), 0});
  for (uint32_t i = 0; i < 63; ++i) ASSERT_EQ(At(i), 0x33);
  EXPECT_EQ(At(63), 0xEE);
}

TEST_F(PcxTest, ChunkBoundaries) {
  // 128-byte header, then codes; the first chunk ends where the case says.
  struct Case {
    const char* what;
    uint16_t firstChunk;
  } cases[] = {
      {"run code last", 128 + 3},  // ... 0xC5 | 0x44 ...
      {"after a run value", 128 + 4},
      {"after a literal", 128 + 2},
      {"header only", 128},
  };
  const std::vector<uint8_t> data = {0x10, 0x11, 0xC5, 0x44, 0x12, 0xC2, 0x55};
  const std::vector<uint8_t> pixels = {0x10, 0x11, 0x44, 0x44, 0x44, 0x44, 0x44, 0x12, 0x55, 0x55};
  for (const Case& c : cases) {
    SetUp();
    std::vector<uint8_t> item = Header(480);
    item.insert(item.end(), data.begin(), data.end());
    Feed(item, {c.firstChunk, static_cast<uint16_t>(item.size() - c.firstChunk), 0});
    for (size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(At(i), pixels[i]) << c.what << " " << i;
    EXPECT_EQ(At(pixels.size()), 0xEE) << c.what;
    EXPECT_EQ(PcxStreamState.resume, expectCode);
  }
}

TEST_F(PcxTest, RunCodeEndingAChunkWaitsForItsValue) {
  std::vector<uint8_t> item = Header(480);
  item.insert(item.end(), {0x01, 0xC3});
  uint16_t count = static_cast<uint16_t>(item.size());
  ScreenSink(item.data(), count);
  EXPECT_EQ(PcxStreamState.resume, expectRunValue);
  EXPECT_EQ(PcxStreamState.runCount, 3);
  EXPECT_EQ(At(1), 0xEE);  // nothing of the run written yet
  uint8_t next[] = {0x66, 0x02};
  count = 2;
  ScreenSink(next, count);
  const uint8_t expect[] = {0x01, 0x66, 0x66, 0x66, 0x02};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(At(i), expect[i]) << i;
  EXPECT_EQ(PcxStreamState.writeOffset, 5);
}

TEST_F(PcxTest, PicturesCrossBanksAndAnEmptyChunkDrawsNothing) {
  // 12 x 4,096 bytes: 128 header bytes and literal 01h.. data, then an empty
  // chunk. Literal bytes keep their count: 49,024 pixels, no bank crossing;
  // a second picture of runs crosses into bank 1.
  std::vector<uint8_t> item = Header(480);
  item.resize(12 * 4096, 0x01);
  std::vector<uint16_t> chunks(12, 4096);
  chunks.push_back(0);
  Feed(item, chunks);
  EXPECT_EQ(PcxStreamState.writeOffset, 12 * 4096 - 128);
  EXPECT_EQ(PcxStreamState.chunkLength, 0);
  EXPECT_EQ(PcxStreamState.previousChunkLength, 4096);
  EXPECT_EQ(At(12 * 4096 - 128), 0xEE);

  SetUp();
  item = Header(480);
  for (int i = 0; i < 2000; ++i) item.insert(item.end(), {0xFF, static_cast<uint8_t>(i)});
  Feed(item, {4096, static_cast<uint16_t>(item.size() - 4096), 0});
  for (uint32_t a = 0; a < 2000u * 63; ++a) ASSERT_EQ(At(a), static_cast<uint8_t>(a / 63)) << a;
  EXPECT_EQ(PcxStreamState.bank, 1);
}

// A damaged or hostile item may decode to more positions than any bank
// number reaches (256 x 64 KB): the write position stays past the display
// memory instead of wrapping round onto the picture.
TEST_F(PcxTest, AStreamPastEveryBankNeverWrapsOntoThePicture) {
  std::vector<uint8_t> first = Header(480);
  first.insert(first.end(), {0x01, 0x02, 0x03});
  first.resize(4096, 0x00);
  Feed(first, {4096});
  // 275 chunks of FFh 11h runs: 35 million positions, far past bank 255.
  std::vector<uint8_t> runs;
  for (int i = 0; i < 2048; ++i) runs.insert(runs.end(), {0xFF, 0x11});
  for (int c = 0; c < 275; ++c) Feed(runs, {4096});
  EXPECT_EQ(PcxStreamState.bank, 255);
  EXPECT_EQ(At(0), 0x01);
  EXPECT_EQ(At(1), 0x02);
  EXPECT_EQ(At(2), 0x03);
  EXPECT_EQ(At(3), 0x00);
}

TEST_F(PcxTest, TailPaletteFromTheLastSevenHundredSixtyEightBytes) {
  struct Case {
    uint32_t itemSize;
    std::vector<uint16_t> chunks;
  } cases[] = {
      {2 * 4096 + 48, {4096, 4096, 48}},    // 720 bytes of the previous chunk + 48
      {4096 + 768, {4096, 768}},            // the last chunk is the palette
      {12 * 4096, {}},                      // ends with an empty chunk
      {900, {900}},                         // a picture in one chunk
      {4096 + 1, {4096, 1}},
  };
  for (Case& c : cases) {
    SetUp();
    if (c.chunks.empty()) {
      c.chunks.assign(12, 4096);
      c.chunks.push_back(0);
    }
    std::vector<uint8_t> item(c.itemSize, 0);
    std::memcpy(item.data(), Header(480).data(), 128);
    for (uint32_t i = 128; i < c.itemSize; ++i) item[i] = static_cast<uint8_t>(i * 13 + 5);
    item[c.itemSize - 769] = 0x77;  // not the 0Ch marker: the palette is taken anyway
    Feed(item, c.chunks);
    LoadTailPalette();
    for (int i = 0; i < 768; ++i) {
      ASSERT_EQ(pc::Dac()[i], item[c.itemSize - 768 + i] >> 2) << c.itemSize << " component " << i;
    }
  }
}

TEST_F(PcxTest, VerticalResolutionChoosesTheMode) {
  struct Case {
    uint16_t rows;
    pc::Mode mode;
    bool refresh;
    uint16_t rows350;
  } cases[] = {
      {200, pc::Mode::kVga13, false, 0},
      {480, pc::Mode::kSvga101, true, 0},
      {350, pc::Mode::kSvga101, true, 350},
  };
  for (const Case& c : cases) {
    SetUp();
    std::vector<uint8_t> item = Header(c.rows);
    item.insert(item.end(), {0xC4, 0x09});
    Feed(item, {static_cast<uint16_t>(item.size()), 0});
    EXPECT_EQ(pc::CurrentMode(), c.mode) << c.rows;
    EXPECT_EQ(pc::RefreshOn(), c.refresh) << c.rows;
    EXPECT_EQ(PcxStreamState.rows350, c.rows350) << c.rows;
    EXPECT_EQ(PcxStreamState.firstChunk, 0);
  }
}

TEST_F(PcxTest, ClearBelowPictureFromRowThreeFortyNine) {
  PcxStreamState.rows350 = 0;
  ClearBelowPicture();
  EXPECT_EQ(At(223360), 0xEE);
  PcxStreamState.rows350 = 350;
  ClearBelowPicture();
  EXPECT_EQ(At(223359), 0xEE);
  for (uint32_t a = 223360; a < 327680; ++a) ASSERT_EQ(At(a), 0) << a;
  EXPECT_EQ(At(327680), 0xEE);
  EXPECT_EQ(CurrentBank, 4);
}

TEST_F(PcxTest, DecodePcxToScreenWritesOneByteBeyondThePicture) {
  SaveUnderStale = 0;
  DecodePcxToScreen();
  EXPECT_EQ(SaveUnderStale, 1);
  std::vector<uint8_t> file(MenuBackground, MenuBackground + MenuBackgroundSize);
  auto picture = wz::DecodePcx(file);
  ASSERT_TRUE(picture.has_value());
  ASSERT_EQ(picture->pixels.size(), 307200u);
  EXPECT_EQ(std::memcmp(wztest::Memory(), picture->pixels.data(), 307200), 0);
  EXPECT_EQ(At(307200), 0x0C);
  EXPECT_EQ(At(307201), 0xEE);
}

TEST_F(PcxTest, DecodeStopsAtTheEndOfShortData) {
  const uint8_t file[130] = {};  // header and two literal zeros
  DecodePcxFileToScreen(file, sizeof file);
  EXPECT_EQ(At(0), 0);
  EXPECT_EQ(At(1), 0);
  EXPECT_EQ(At(2), 0xEE);
}

}  // namespace
