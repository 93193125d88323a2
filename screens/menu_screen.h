// The menu screen and the screen-building operations that the other screens
// share: the background picture with the page header and the 36 titles of
// the current page, always drawn behind a fade.
#pragma once
#include <cstdint>

#include "input/cursor.h"
#include "platform/program_state.h"

struct MenuScreenState {
  uint16_t CurrentPage = 0;  // 0..6, shown as 1..7
};
extern ProgramState<MenuScreenState> MenuScreenGlobals;
inline auto& CurrentPage = MenuScreenGlobals.CurrentPage;

inline constexpr int kPageDigitIndex = 41;
inline constexpr uint16_t kLastPage = 6;

// The whole menu screen of CurrentPage behind a fade.
void ShowMenuScreen();
// With the screen dark and refresh off: draws the menu screen of CurrentPage,
// turns refresh on and fades in to the menu's colours.
void DrawMenuAndFadeIn();
// The background picture alone behind a fade; the caller draws its text.
void ShowBackground();
// Patches the page digit and draws the header at column 32, row 5.
void DrawPageHeader();
// The 36 titles of CurrentPage.
void DrawMenuEntries();
// The arrow buttons of the menu: one page back (-1) or on (+1) with the
// whole menu screen shown again; nothing on the first or the last page.
void TurnMenuPage(int direction);
// A click on the left or the right arrow turns the page as TurnMenuPage
// does; false, with nothing done, for any other click.
bool TurnMenuPageByArrow(ClickCode code);
