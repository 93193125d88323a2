#include "screens/article.h"

#include "content/quit.h"
#include "graphics/text.h"
#include "screens/menu_screen.h"

ProgramState<ArticleState> ArticleGlobals;

namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kEndOfText = 0x1A;
constexpr uint8_t kDrawnLineEnd = 0x00;

// Where the text goes on behind a line end at index end: past the CR and the
// LF that follows it. A CR right before the end mark stops on the end mark
// instead, so that nothing behind it (an earlier item's bytes) is ever taken
// for text.
uint32_t NextLineStart(uint32_t end) {
  const uint32_t next = end + 1;
  if (next < kItemBufferSize && ItemBuffer[next] == kItemEndMark) return next;
  return end + 2;
}

}  // namespace

// The end of the area counts as an end mark: LoadItemToBuffer always leaves
// one inside it, and nothing behind the area is ever read.
void BuildPageStarts() {
  for (uint16_t& entry : PageStarts) entry = 0;
  ArticlePage = 0;
  ArticleLastPage = 0;
  PageStarts[0] = kItemDataStart;
  uint16_t crs = 0;
  uint32_t nextEntry = 1;
  uint16_t pagesFound = 0;
  for (uint32_t i = kItemDataStart; i < kItemBufferSize; ++i) {
    const uint8_t b = ItemBuffer[i];
    if (b == kCr) ++crs;
    if (b == kItemEndMark) {
      ArticleLastPage = pagesFound;
      break;
    }
    if (crs == kArticleLines) {
      // The table has room for every page (see kPageStartsEntries).
      if (nextEntry == kPageStartsEntries) break;
      PageStarts[nextEntry++] = static_cast<uint16_t>(NextLineStart(i));
      ++pagesFound;
      crs = 0;
    }
  }
}

void DrawArticlePage() {
  uint32_t start = PageStarts[ArticlePage];
  uint16_t row = kArticleFirstRow;
  for (uint16_t line = 0; line < kArticleLines; ++line) {
    uint32_t end = start;
    while (end < kItemBufferSize) {
      const uint8_t b = ItemBuffer[end];
      if (b == kCr || b == kDrawnLineEnd || b == kItemEndMark || b == kEndOfText) break;
      ++end;
    }
    if (end >= kItemBufferSize) return;
    const uint8_t b = ItemBuffer[end];
    if (b == kItemEndMark || b == kEndOfText) return;  // an unended last line is not drawn
    ItemBuffer[end] = kDrawnLineEnd;
    DrawText(ItemBuffer + start, kArticleColumn, row, TextColour);
    ++row;
    start = NextLineStart(end);
  }
}

bool ArticleCommand(ClickCode code) {
  switch (code) {
    case ClickDos:
      Quit();
    case ClickLeftArrow:
      if (ArticlePage == 0) break;
      --ArticlePage;
      ShowBackground();
      DrawArticlePage();
      break;
    case ClickRightArrow:
      if (ArticlePage >= ArticleLastPage) break;
      ++ArticlePage;
      ShowBackground();
      DrawArticlePage();
      break;
    case ClickUpArrow:
      ShowMenuScreen();
      return false;
    default:  // speaker, floppy disk, credits, the menu area, nothing
      break;
  }
  return true;
}

void ArticleReader() {
  BuildPageStarts();
  ShowBackground();
  DrawArticlePage();
  while (ArticleCommand(WaitClick())) {
  }
}
