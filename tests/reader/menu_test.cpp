// The menu screen and the menu loop's commands on the stand-in menu table:
// entry 0 heading, 1 underline, 2 article, 3 picture, 4 inert, 5 an unknown
// kind, the rest blank or filler rows of kind 0.
#include "shell/menu.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "graphics/palette.h"
#include "graphics/text.h"
#include "input/cursor.h"
#include "issue/issue_data.h"
#include "platform/fnv1a.h"
#include "reader_test_support.h"

namespace {

using wztest::At;
using wztest::Linear;

// FNV-1a over the visible screen.
uint64_t ScreenHash() {
  uint64_t h = pc::kFnv1a64Basis;
  for (uint32_t a = 0; a < 307200; ++a) h = pc::Fnv1a64(h, At(a));
  return h;
}

// Does the text cell show glyph g in colour wherever the glyph has a bit?
bool CellShows(uint16_t column, uint16_t row, uint8_t g, uint8_t colour) {
  for (uint32_t r = 0; r < 16; ++r) {
    for (uint32_t c = 0; c < 8; ++c) {
      bool set = Font8x16[g * 16 + r] & (0x80 >> c);
      if (set && At(Linear(column * 8 + c, row * 16 + r)) != colour) return false;
    }
  }
  return true;
}

class MenuTest : public wztest::ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    ShowMenuScreen();
  }
  // A command that must change nothing: no fade, no drawing, same page.
  void ExpectNothing(uint16_t code) {
    uint16_t page = CurrentPage;
    uint64_t hash = ScreenHash();
    uint64_t now = pc::Now();
    MenuCommand(code);
    EXPECT_EQ(CurrentPage, page) << code;
    EXPECT_EQ(ScreenHash(), hash) << code;
    EXPECT_LT(pc::Now() - now, 1'000'000u) << code;  // no fade passed
  }
};

TEST_F(MenuTest, MenuScreenShowsHeaderAndTitlesInTheirCells) {
  EXPECT_TRUE(pc::RefreshOn());
  EXPECT_EQ(std::memcmp(pc::Dac(), MenuPalette, 768), 0);
  EXPECT_EQ(PageHeaderLine[41], '1');
  for (int i = 0; i < 44; ++i) {
    ASSERT_TRUE(CellShows(static_cast<uint16_t>(32 + i), 5, PageHeaderLine[i], TextColour)) << i;
  }
  const MenuPage& page = MenuTable[0];
  for (uint16_t i = 0; i < 36; ++i) {
    uint16_t column = i < 18 ? 4 : 44;
    uint16_t row = i < 18 ? 7 + i : i - 11;
    for (uint16_t k = 0; k < 31; ++k) {
      ASSERT_TRUE(CellShows(column + k, row, page[i].title[k], TitleColour)) << i << " " << k;
    }
  }
}

TEST_F(MenuTest, ArrowsTurnPagesWithinOneToSeven) {
  ExpectNothing(ClickLeftArrow);  // page 1: nothing, no redraw
  for (uint16_t expected = 1; expected <= 6; ++expected) {
    uint64_t now = pc::Now();
    MenuCommand(ClickRightArrow);
    EXPECT_EQ(CurrentPage, expected);
    EXPECT_GT(pc::Now() - now, 600'000'000u);  // two full fades
    EXPECT_TRUE(CellShows(73, 5, static_cast<uint8_t>('1' + expected), TextColour));
  }
  EXPECT_EQ(PageHeaderLine[41], '7');
  EXPECT_TRUE(CellShows(5, 7, MenuTable[6][0].title[1], TitleColour));
  ExpectNothing(ClickRightArrow);  // page 7: nothing, no redraw
  MenuCommand(ClickLeftArrow);
  EXPECT_EQ(CurrentPage, 5);
  while (CurrentPage > 0) MenuCommand(ClickLeftArrow);
  EXPECT_TRUE(CellShows(73, 5, '1', TextColour));
}

TEST_F(MenuTest, PageTurnDrawsNothingWhileVisible) {
  // At every retrace of a page turn that shows anything (refresh on, DAC
  // not black) the screen holds either the old page or the complete new
  // one: the old one fades out, the new one fades in whole.
  struct Hook {
    std::vector<uint64_t> visible;
    static void Run(void* self) {
      if (!pc::RefreshOn()) return;
      const uint8_t* dac = pc::Dac();
      if (std::all_of(dac, dac + 768, [](uint8_t v) { return v == 0; })) return;
      static_cast<Hook*>(self)->visible.push_back(ScreenHash());
    }
  };
  for (uint16_t code : {uint16_t{ClickRightArrow}, uint16_t{ClickLeftArrow}}) {
    uint64_t before = ScreenHash();
    Hook hook;
    pc::SetRetraceHook(&Hook::Run, &hook);
    MenuCommand(code);
    pc::SetRetraceHook(nullptr, nullptr);
    uint64_t after = ScreenHash();
    ASSERT_NE(before, after);
    size_t oldFrames = 0, newFrames = 0;
    for (uint64_t h : hook.visible) {
      ASSERT_TRUE(h == before || h == after) << code;
      if (h == before) {
        EXPECT_EQ(newFrames, 0u) << code;  // never back to the old page
        ++oldFrames;
      } else {
        ++newFrames;
      }
    }
    EXPECT_GT(oldFrames, 5u) << code;  // the fade out
    EXPECT_GT(newFrames, 5u) << code;  // the fade in
  }
}

TEST_F(MenuTest, ClicksThatDoNothing) {
  const uint16_t codes[] = {
      0 * 256,  // heading
      1 * 256,  // underline row
      4 * 256,  // inert
      5 * 256,  // an unknown kind
      7 * 256,  // blank row
      19 * 256, 35 * 256,
      36 * 256,  // no such entry
      ClickUpArrow, ClickNothing, 8, 0x1234,
  };
  for (uint16_t code : codes) ExpectNothing(code);
}

TEST_F(MenuTest, DosButtonQuits) {
  EXPECT_EQ(wztest::ExitCodeOf([] { MenuCommand(ClickDos); }), 0);
  EXPECT_EQ(pc::CurrentMode(), pc::Mode::kText3);
}

TEST_F(MenuTest, HeldButtonKeepsTurningPagesUpToSeven) {
  struct Hook {
    std::vector<uint16_t> pages;
    int sinceLast = 0;
    static void Run(void* self) {
      Hook& h = *static_cast<Hook*>(self);
      if (h.pages.empty() || h.pages.back() != CurrentPage) h.pages.push_back(CurrentPage);
      // Once on the last page and some time later, slide to the DOS button.
      if (CurrentPage == 6 && ++h.sinceLast == 120) pc::SetMousePosition(2 * 370, 2 * 450);
      // Six page turns take a few seconds; a loop that waits for the release
      // would never get there.
      if (pc::Now() > 60'000'000'000) throw std::runtime_error("the held button stopped turning pages");
    }
  } hook;
  pc::SetMousePosition(2 * 100, 2 * 450);
  pc::SetMouseButtons(1);
  pc::SetRetraceHook(&Hook::Run, &hook);
  EXPECT_EQ(wztest::ExitCodeOf([] { MenuLoop(); }), 0);
  EXPECT_EQ(CurrentPage, 6);
  EXPECT_EQ(hook.pages, (std::vector<uint16_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(MenuTest, BackgroundOnlyHasNoTexts) {
  ShowBackground();
  EXPECT_TRUE(pc::RefreshOn());
  EXPECT_EQ(std::memcmp(pc::Dac(), MenuPalette, 768), 0);
  EXPECT_EQ(std::memcmp(TargetPalette, MenuPalette, 768), 0);
  // A cell of the header shows the background's own pixels.
  EXPECT_FALSE(CellShows(32, 5, 'W', TextColour));
  EXPECT_EQ(SaveUnderStale, 1);
}

}  // namespace
