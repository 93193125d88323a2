#include "shell/menu.h"

#include "content/issue_tables.h"
#include "content/item_loader.h"
#include "content/quit.h"
#include "input/cursor.h"
#include "issue/issue_data.h"
#include "screens/article.h"
#include "screens/credits.h"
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
      // With the picture viewer: SavedPointerX/Y := PointerX/Y,
      // PictureViewer(ItemOffsetOf(entry)), then the driver's pointer back
      // with mouse::SetPosition(2 * SavedPointerX, 2 * SavedPointerY).
      break;
    default:  // headings, inert lines and any other kind
      break;
  }
}

}  // namespace

// The title picture comes with the picture viewer; until then start-up
// shows the menu screen of page 0 in its place.
void ShowTitlePicture() { ShowMenuScreen(); }

void MenuCommand(uint16_t code) {
  if ((code & 0xFF) == 0) {
    MenuTitleClick(code >> 8);
    return;
  }
  switch (code) {
    case ClickLeftArrow:
      if (CurrentPage > 0) {
        --CurrentPage;
        ShowMenuScreen();
      }
      break;
    case ClickRightArrow:
      if (CurrentPage < kLastPage) {
        ++CurrentPage;
        ShowMenuScreen();
      }
      break;
    case ClickUpArrow:  // used by the article reader only
      break;
    case ClickSpeaker:  // with the music menu: MusicMenu(), then ShowMenuScreen()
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
