#include "shell/menu.h"

#include "content/issue_tables.h"
#include "graphics/framebuffer.h"
#include "graphics/palette.h"
#include "graphics/pcx.h"
#include "graphics/text.h"
#include "input/cursor.h"
#include "issue/issue_data.h"
#include "shell/startup.h"

uint16_t CurrentPage = 0;
uint16_t SavedPointerX = 0;
uint16_t SavedPointerY = 0;

namespace {

constexpr uint16_t kLastPage = kMenuPages - 1;
constexpr uint16_t kEntriesPerColumn = 18;

// A title as a NUL-terminated string: its 31 characters and the NUL behind.
const uint8_t* TitleOf(const MenuEntry& entry) { return reinterpret_cast<const uint8_t*>(&entry); }

void MenuTitleClick(uint16_t index) {
  if (index >= kEntriesPerPage) return;
  const MenuEntry& entry = EntryOf(CurrentPage, index);
  switch (KindOf(entry)) {
    case kItemArticle:
      // With the article reader: LoadItemToBuffer(ItemOffsetOf(entry)), then
      // ArticleReader(), which comes back with the menu screen rebuilt.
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

void ShowMenuScreen() {
  TargetMenuPalette();
  FadeOut();
  ScreenOff();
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
  PageHeaderLine[kPageDigitIndex] = static_cast<uint8_t>('1' + CurrentPage);
  DrawText(PageHeaderLine, 32, 5, TextColour);
}

void DrawMenuEntries() {
  const MenuPage& page = MenuTable[CurrentPage];
  for (uint16_t i = 0; i < kEntriesPerColumn; ++i) DrawText(TitleOf(page[i]), 4, 7 + i, TitleColour);
  for (uint16_t i = kEntriesPerColumn; i < kEntriesPerPage; ++i) {
    DrawText(TitleOf(page[i]), 44, i - 11, TitleColour);
  }
}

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
    case ClickDisk:  // with the save mode: SaveMode(), which returns with the menu shown
      break;
    case ClickDos:
      Quit();
    case ClickCredits:  // with the credits: CreditsScreen(), then ShowMenuScreen()
      break;
    default:
      break;
  }
}

void MenuLoop() {
  for (;;) MenuCommand(WaitClick());
}

void ResetMenuState() {
  CurrentPage = 0;
  SavedPointerX = 0;
  SavedPointerY = 0;
  PageHeaderLine[kPageDigitIndex] = '1';
}
