#include "screens/credits.h"

#include "graphics/text.h"
#include "input/cursor.h"
#include "issue/issue_data.h"
#include "screens/menu_screen.h"

namespace {
constexpr uint16_t kCreditsColumn = 8;
constexpr uint16_t kCreditsFirstRow = 5;
}  // namespace

void CreditsScreen() {
  ShowBackground();
  for (uint16_t i = 0; i < 20; ++i) DrawText(CreditsLines[i], kCreditsColumn, kCreditsFirstRow + i, TextColour);
  WaitClick();  // any click ends the screen, the DOS button too
}
