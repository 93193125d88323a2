/*
 * Builds the menu and the bare background from the same steps: fade out, refresh off, decode the
 * picture, refresh on, fade in. The menu's header and titles are drawn before refresh returns, so
 * they come up with the fade, while text added after ShowBackground lands on a lit screen.
 * CurrentPage selects both table page and header digit, so it must change before the redraw.
 */
#include "screens/menu_screen.h"

#include "content/issue_tables.h"
#include "graphics/framebuffer.h"
#include "graphics/palette.h"
#include "graphics/pcx.h"
#include "graphics/text.h"
#include "issue/issue_data.h"

ProgramState<MenuScreenState> MenuScreenGlobals;

namespace {

constexpr uint16_t kEntriesPerColumn = 18;
static_assert(kLastPage == kMenuPages - 1);

// A title as a NUL-terminated string: its 31 characters and the NUL behind.
const uint8_t* TitleOf(const MenuEntry& entry) { return entry.title; }

}  // namespace

void ShowMenuScreen() {
  TargetMenuPalette();
  FadeOut();
  ScreenOff();
  DrawMenuAndFadeIn();
}

void DrawMenuAndFadeIn() {
  DecodePcxToScreen();
  DrawPageHeader();
  DrawMenuEntries();
  ScreenOn();
  TargetMenuPalette();
  FadeIn();
}

void ShowBackground() {
  TargetMenuPalette();
  FadeOut();
  ScreenOff();
  DecodePcxToScreen();
  TargetMenuPalette();
  ScreenOn();
  FadeIn();
}

void DrawPageHeader() {
  // Patched in place as one character: page 6 gives '7'.
  PageHeaderLine[kPageDigitIndex] = static_cast<uint8_t>('1' + CurrentPage);
  DrawText(PageHeaderLine, 32, 5, TextColour);
}

void DrawMenuEntries() {
  const MenuPage& page = MenuTable[CurrentPage];
  for (uint16_t i = 0; i < kEntriesPerColumn; ++i) DrawText(TitleOf(page[i]), 4, 7 + i, TitleColour);
  for (uint16_t i = kEntriesPerColumn; i < kEntriesPerPage; ++i) {
    // Entry 18 lands on row 7 and entry 35 on row 24, level with the left column.
    DrawText(TitleOf(page[i]), 44, i - 11, TitleColour);
  }
}

void TurnMenuPage(int direction) {
  if (direction < 0 && CurrentPage > 0) {
    --CurrentPage;
  } else if (direction > 0 && CurrentPage < kLastPage) {
    ++CurrentPage;
  } else {
    return;
  }
  ShowMenuScreen();
}

// True even on the first or last page, where nothing is redrawn.
bool TurnMenuPageByArrow(ClickCode code) {
  if (code != ClickLeftArrow && code != ClickRightArrow) return false;
  TurnMenuPage(code == ClickLeftArrow ? -1 : +1);
  return true;
}
