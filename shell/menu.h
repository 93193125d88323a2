// The menu's command loop and the title picture that leads into it.
#pragma once
#include <cstdint>

#include "platform/program_state.h"
#include "screens/menu_screen.h"

struct MenuLoopState {
  // The pointer kept across the picture viewer, whose mouse set-up moves it.
  uint16_t SavedPointerX = 0;
  uint16_t SavedPointerY = 0;
};
extern ProgramState<MenuLoopState> MenuLoopGlobals;
inline auto& SavedPointerX = MenuLoopGlobals.SavedPointerX;
inline auto& SavedPointerY = MenuLoopGlobals.SavedPointerY;

// Start-up's last screen before the menu loop.
void ShowTitlePicture();
// Runs the menu's commands until Quit.
[[noreturn]] void MenuLoop();

// One command of the menu loop for a ClickCode (one pass of the loop body).
void MenuCommand(uint16_t code);
