// The article reader: the text in the ItemBuffer shown in pages of 20 lines
// on the menu background, paged with the arrow buttons.
#pragma once
#include <cstdint>

#include "content/item_loader.h"
#include "platform/program_state.h"
#include "input/cursor.h"

inline constexpr uint16_t kArticleLines = 20;      // lines a page
inline constexpr uint16_t kArticleColumn = 4;      // text column of every line
inline constexpr uint16_t kArticleFirstRow = 5;    // text row of a page's first line

// One entry for every page the largest text the ItemBuffer holds can have: a
// page begins after every 20th CR, and the 65,006 bytes from index 2 to the
// end of the area hold at most 65,006 CRs, so at most 3,250 pages follow the
// first. Every page of every article is reachable and the table never
// overflows.
inline constexpr uint32_t kPageStartsEntries = 1 + (kItemBufferSize - kItemDataStart) / kArticleLines;
static_assert(kPageStartsEntries == 3251);

struct ArticleState {
  // ItemBuffer offset of each page's first byte; 0 beyond the last page.
  uint16_t PageStarts[kPageStartsEntries] = {};
  uint16_t ArticlePage = 0;      // page on screen, from 0
  uint16_t ArticleLastPage = 0;  // the article's last page
};
extern ProgramState<ArticleState> ArticleGlobals;
inline auto& PageStarts = ArticleGlobals.PageStarts;
inline auto& ArticlePage = ArticleGlobals.ArticlePage;
inline auto& ArticleLastPage = ArticleGlobals.ArticleLastPage;

// Page starts and the last page of the text in the ItemBuffer; page 0 shown next.
void BuildPageStarts();
// The lines of page ArticlePage over whatever the screen shows; each drawn
// line end becomes 00h in the ItemBuffer.
void DrawArticlePage();
// One click on an article page; false when the reader goes back to the menu
// (the menu screen is then shown again).
bool ArticleCommand(ClickCode code);
// Shows the article that LoadItemToBuffer has just placed in the ItemBuffer
// until the up arrow (back to the menu screen) or the DOS button (Quit).
void ArticleReader();
