#include "shell/menu.h"

#include "content/issue_tables.h"
#include "content/item_loader.h"
#include "content/quit.h"
#include "input/cursor.h"
#include "issue/issue_data.h"
#include "platform/mouse.h"
#include "screens/article.h"
#include "screens/credits.h"
#include "screens/music.h"
#include "screens/picture.h"
#include "screens/save_mode.h"

ProgramState<MenuLoopState> MenuLoopGlobals;

namespace {

void MenuTitleClick(uint16_t index) {
  if (index >= kEntriesPerPage) return;
  const MenuEntry& entry = EntryOf(CurrentPage, index);
  switch (KindOf(entry)) {
    case kItemArticle:  // the reader comes back with the menu screen rebuilt
      LoadItemToBuffer(ItemOffsetOf(entry));
      ArticleReader();
      break;
    case kItemPicture:
      // The viewer's mouse set-up moves the driver's pointer: it goes back
      // to the title that opened the picture (driver units are two pixels).
      SavedPointerX = PointerX;
      SavedPointerY = PointerY;
      PictureViewer(ItemOffsetOf(entry));
      mouse::SetPosition(static_cast<uint16_t>(2 * SavedPointerX), static_cast<uint16_t>(2 * SavedPointerY));
      break;
    default:  // headings, inert lines and any other kind
      break;
  }
}

}  // namespace

// The viewer brings the menu screen of page 0 in on its way out; the pointer
// stays where the driver's reset put it.
void ShowTitlePicture() { PictureViewer(FixedItemOffset(kTitlePicture)); }

void MenuCommand(uint16_t code) {
  if ((code & 0xFF) == 0) {
    MenuTitleClick(code >> 8);
    return;
  }
  if (TurnMenuPageByArrow(code)) return;
  switch (code) {
    case ClickUpArrow:  // used by the article reader only
      break;
    case ClickSpeaker:
      MusicMenu();
      ShowMenuScreen();
      break;
    case ClickDisk:  // the save mode returns with the menu screen shown
      SaveMode();
      break;
    case ClickDos:
      Quit();
    case ClickCredits:
      CreditsScreen();
      ShowMenuScreen();
      break;
    default:
      break;
  }
}

void MenuLoop() {
  for (;;) MenuCommand(WaitClick());
}
