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
using wztest::CellShows;
using wztest::Linear;

class MenuTest : public wztest::ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    ShowMenuScreen();
  }
  // A command that must change nothing: no fade, no drawing, same page.
  static void ExpectNothing(ClickCode code) {
    wztest::ExpectClickChangesNothing(code, CurrentPage, 640 * 480, [](ClickCode c) { MenuCommand(c); });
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
      static_cast<Hook*>(self)->visible.push_back(wztest::DisplayHash());
    }
  };
  for (uint16_t code : {uint16_t{ClickRightArrow}, uint16_t{ClickLeftArrow}}) {
    uint64_t before = wztest::DisplayHash();
    Hook hook;
    pc::SetRetraceHook(&Hook::Run, &hook);
    MenuCommand(code);
    pc::SetRetraceHook(nullptr, nullptr);
    uint64_t after = wztest::DisplayHash();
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
  for (ClickCode code : wztest::kClicksOnNoItem) ExpectNothing(code);
  for (ClickCode code : {ClickCode{19 * 256}, ClickCode{ClickUpArrow}, ClickCode{ClickNothing}, ClickCode{8}, ClickCode{0x1234}}) {
    ExpectNothing(code);
  }
}

TEST_F(MenuTest, DosButtonQuits) {
  EXPECT_EQ(wztest::ExitCodeOf([] { MenuCommand(ClickDos); }), 0);
  EXPECT_EQ(pc::CurrentMode(), pc::Mode::kText3);
}

TEST_F(MenuTest, HeldButtonKeepsTurningPagesUpToSeven) {
  // Once on the last page and some time later, the pointer slides to the
  // DOS button. Six page turns take a few seconds; a loop that waits for the
  // release would never get there.
  wztest::HeldButtonPages hook{CurrentPage, 6, 2 * 370, 2 * 450, "the held button stopped turning pages"};
  pc::SetMousePosition(2 * 100, 2 * 450);
  pc::SetMouseButtons(1);
  pc::SetRetraceHook(&wztest::HeldButtonPages::Run, &hook);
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
