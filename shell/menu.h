// The main menu screen, the screen-building operations that other screens
// share, and the command loop.
#pragma once
#include <cstdint>

extern uint16_t CurrentPage;     // 0..6, shown as 1..7
extern uint16_t SavedPointerX;   // pointer kept across the picture viewer
extern uint16_t SavedPointerY;

inline constexpr int kPageDigitIndex = 41;

// The whole menu screen of CurrentPage behind a fade.
void ShowMenuScreen();
// The background picture alone behind a fade; the caller draws its text.
void ShowBackground();
// Patches the page digit and draws the header at column 32, row 5.
void DrawPageHeader();
// The 36 titles of CurrentPage.
void DrawMenuEntries();
// Start-up's last screen before the menu loop.
void ShowTitlePicture();
// Runs the menu's commands until Quit.
[[noreturn]] void MenuLoop();

// One command of the menu loop for a ClickCode (one pass of the loop body).
void MenuCommand(uint16_t code);

void ResetMenuState();
