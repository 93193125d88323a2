// The article reader on texts placed in the ItemBuffer as the loader leaves
// them: the page rule, the drawing in place, and the reader's clicks.
#include "screens/article.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/item_loader.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"
#include "issue/issue_data.h"
#include "reader_test_support.h"
#include "screens/menu_screen.h"

namespace {

using wztest::At;
using wztest::Linear;
using Lines = std::vector<std::string>;

// Banks 0 to 4, so that a line wrapping below the screen counts too.
constexpr uint32_t kHashedBytes = 5 * 65536;
uint64_t MemoryHash() { return wztest::DisplayHash(kHashedBytes); }
bool CellShows(uint16_t column, uint16_t row, uint8_t g) { return wztest::CellShows(column, row, g, TextColour); }

// "prefix1\r\n" to "prefixN\r\n" as text, or the bare lines.
Lines Numbered(const std::string& prefix, int first, int last) {
  Lines lines;
  for (int i = first; i <= last; ++i) lines.push_back(prefix + std::to_string(i));
  return lines;
}
std::string Text(const Lines& lines) {
  std::string t;
  for (const std::string& l : lines) t += l + "\r\n";
  return t;
}

class ArticleTest : public wztest::ReaderTest {
 protected:
  // The text as LoadItemToBuffer leaves it: from index 2 with the end mark
  // behind it; behind that, lines of an earlier item that must never show.
  static void Place(const std::string& text) {
    const std::string stale = "STALE LINE\r\n";
    for (uint32_t i = 0; i < kItemBufferSize; ++i) ItemBuffer[i] = static_cast<uint8_t>(stale[i % stale.size()]);
    std::memcpy(ItemBuffer + kItemDataStart, text.data(), text.size());
    ItemBuffer[kItemDataStart + text.size()] = 0xFF;
    LoadedLength = static_cast<uint16_t>(text.size());
  }
  // Page `page` drawn on a cleared screen looks exactly like the lines drawn
  // one to a row from row 5 at column 4.
  static void ExpectPage(uint16_t page, const Lines& lines) {
    ArticlePage = page;
    ClearFramebuffer();
    DrawArticlePage();
    const uint64_t drawn = MemoryHash();
    ClearFramebuffer();
    for (size_t i = 0; i < lines.size(); ++i) {
      DrawText(reinterpret_cast<const uint8_t*>(lines[i].c_str()), 4, static_cast<uint16_t>(5 + i), TextColour);
    }
    EXPECT_EQ(drawn, MemoryHash()) << "page " << page;
  }
  // A click that must change nothing: no fade, no drawing, same page.
  static void ExpectNothing(ClickCode code) {
    wztest::ExpectClickChangesNothing(code, ArticlePage, kHashedBytes,
                                      [](ClickCode c) { EXPECT_TRUE(ArticleCommand(c)) << c; });
  }
};

TEST_F(ArticleTest, PageRuleAndDrawing) {
  const std::string longLine = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!#$%&()*+,-./:;<=>?@[]^_{|}~";
  struct Case {
    const char* what;
    std::string text;
    uint16_t lastPage;
    std::vector<Lines> pages;
  };
  const Case cases[] = {
      {"exactly 20 lines: a second page without lines", Text(Numbered("line ", 1, 20)) + "\x1A", 1,
       {Numbered("line ", 1, 20), {}}},
      {"40 lines: a third page without lines", Text(Numbered("line ", 1, 40)) + "\x1A", 2,
       {Numbered("line ", 1, 20), Numbered("line ", 21, 40), {}}},
      {"the empty article", "", 0, {{}}},
      {"a last line without CR before the 1Ah", "one\r\ntwo\r\nthree\x1A", 0, {{"one", "two"}}},
      {"a last line without CR before the end mark", "one\r\ntwo", 0, {{"one"}}},
      {"no 1Ah: paging and drawing end at the end mark", Text(Numbered("line ", 1, 25)), 1,
       {Numbered("line ", 1, 20), Numbered("line ", 21, 25)}},
      {"bytes after a 1Ah still make pages",
       Text(Numbered("line ", 1, 15)) + "\x1A" + Text(Numbered("tail ", 1, 10)) + "\x1A", 1,
       {Numbered("line ", 1, 15), Numbered("tail ", 6, 10)}},
      {"an FFh inside the text ends it", Text(Numbered("line ", 1, 3)) + "ab\xFF" "cd\r\n" + Text(Numbered("x", 1, 30)),
       0, {Numbered("line ", 1, 3)}},
      {"tab and 07h are glyphs", "\tTab\r\nbell\x07-\r\n\x1A", 0, {{"\tTab", "bell\x07-"}}},
      {"a line over 76 characters wraps and the next overdraws it", longLine + "\r\nnext\r\n\x1A", 0,
       {{longLine, "next"}}},
      {"a 20th CR right before the end mark: the next page stays empty", Text(Numbered("line ", 1, 19)) + "line 20\r",
       1, {Numbered("line ", 1, 20), {}}},
      {"a CR right before the end mark ends the page", "one\r", 0, {{"one"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Place(c.text);
    BuildPageStarts();
    EXPECT_EQ(ArticlePage, 0);
    EXPECT_EQ(ArticleLastPage, c.lastPage);
    EXPECT_EQ(PageStarts[0], kItemDataStart);
    EXPECT_EQ(PageStarts[c.lastPage + 1], 0);
    ASSERT_EQ(c.pages.size(), c.lastPage + 1u);
    for (uint16_t page = 0; page <= c.lastPage; ++page) ExpectPage(page, c.pages[page]);
  }
  // The cells themselves: a tab and a 07h are their glyphs; the long line's
  // 77th character stands at column 0 of the next row, where "next" is
  // drawn from column 4.
  Place("\tx\x07\r\n" + longLine + "\r\nnext\r\n");
  BuildPageStarts();
  ClearFramebuffer();
  DrawArticlePage();
  EXPECT_TRUE(CellShows(4, 5, 0x09));
  EXPECT_TRUE(CellShows(6, 5, 0x07));
  EXPECT_TRUE(CellShows(0, 7, static_cast<uint8_t>(longLine[76])));
  EXPECT_TRUE(CellShows(3, 7, static_cast<uint8_t>(longLine[79])));
  EXPECT_TRUE(CellShows(4, 7, 'n'));
}

TEST_F(ArticleTest, DrawnLineEndsBecomeNulAndAPageShowsTheSameLinesAgain) {
  Place(Text(Numbered("line ", 1, 45)) + "\x1A");
  BuildPageStarts();
  ASSERT_EQ(ArticleLastPage, 2);
  ArticlePage = 1;
  DrawArticlePage();
  // Page 1's line ends are now 00h, its LFs stay, page 0's CRs are untouched.
  const uint16_t end = static_cast<uint16_t>(PageStarts[1] + std::string("line 21").size());
  EXPECT_EQ(ItemBuffer[end], 0x00);
  EXPECT_EQ(ItemBuffer[end + 1], 0x0A);
  EXPECT_EQ(ItemBuffer[PageStarts[0] + 6], 0x0D);
  for (uint16_t page : {0, 1, 2, 1, 0}) {
    ExpectPage(page, page == 2 ? Numbered("line ", 41, 45) : Numbered("line ", page * 20 + 1, page * 20 + 20));
  }
}

TEST_F(ArticleTest, TheLargestTextReachesEveryPage) {
  // 65,005 bytes fill the ItemBuffer: as CRs only, a page starts after every
  // 20th, 3,250 times, and the last entry of the table is used.
  Place(std::string(kItemBufferMaxItem, '\r'));
  ASSERT_EQ(ItemBuffer[kItemBufferSize - 1], 0xFF);
  BuildPageStarts();
  EXPECT_EQ(ArticleLastPage, kPageStartsEntries - 1);
  EXPECT_EQ(PageStarts[kPageStartsEntries - 1], kItemDataStart + 20 * (kPageStartsEntries - 1) + 1);
  ArticlePage = ArticleLastPage;
  DrawArticlePage();
  // As lines of 58 characters and CR LF, 1,016 lines make 51 pages; the
  // last shows its 16 lines.
  Lines all = Numbered(std::string(48, '-') + " line ", 1000, 2015);
  Place(Text(all) + "\x1A");
  BuildPageStarts();
  ASSERT_EQ(ArticleLastPage, 50);
  ExpectPage(50, Lines(all.end() - 16, all.end()));
}

TEST_F(ArticleTest, ArrowsTurnPagesBehindAFullFadeWithinTheArticle) {
  Place(Text(Numbered("line ", 1, 30)) + "\x1A");
  BuildPageStarts();
  ShowBackground();
  DrawArticlePage();
  ExpectNothing(ClickLeftArrow);  // the first page
  uint64_t now = pc::Now();
  EXPECT_TRUE(ArticleCommand(ClickRightArrow));
  EXPECT_EQ(ArticlePage, 1);
  EXPECT_GT(pc::Now() - now, 600'000'000u);  // two full fades
  EXPECT_TRUE(CellShows(4, 5, 'l'));
  EXPECT_TRUE(CellShows(9, 5, '2'));
  EXPECT_TRUE(CellShows(10, 5, '1'));
  ExpectNothing(ClickRightArrow);  // the last page
  for (ClickCode code : {ClickCode{ClickSpeaker}, ClickCode{ClickDisk}, ClickCode{ClickCredits}, ClickCode{ClickNothing},
                         ClickCode{0}, ClickCode{5 * 256},
                         ClickCode{35 * 256}, ClickCode{0x1234}}) {
    ExpectNothing(code);
  }
  now = pc::Now();
  EXPECT_TRUE(ArticleCommand(ClickLeftArrow));
  EXPECT_EQ(ArticlePage, 0);
  EXPECT_GT(pc::Now() - now, 600'000'000u);
  EXPECT_TRUE(CellShows(9, 5, '1'));
}

TEST_F(ArticleTest, TheEmptyArticleIgnoresBothArrows) {
  Place("");
  BuildPageStarts();
  ShowBackground();
  DrawArticlePage();
  ExpectNothing(ClickLeftArrow);
  ExpectNothing(ClickRightArrow);
}

TEST_F(ArticleTest, UpArrowShowsTheMenuPageAgainAndDosQuits) {
  CurrentPage = 3;
  ShowMenuScreen();
  const uint64_t menu = MemoryHash();
  Place(Text(Numbered("line ", 1, 30)));
  BuildPageStarts();
  ShowBackground();
  DrawArticlePage();
  ASSERT_NE(MemoryHash(), menu);
  EXPECT_FALSE(ArticleCommand(ClickUpArrow));
  EXPECT_EQ(CurrentPage, 3);
  EXPECT_EQ(MemoryHash(), menu);
  EXPECT_TRUE(pc::RefreshOn());
  EXPECT_EQ(wztest::ExitCodeOf([] { ArticleCommand(ClickDos); }), 0);
  EXPECT_EQ(pc::CurrentMode(), pc::Mode::kText3);
}

TEST_F(ArticleTest, HeldRightArrowPagesToTheEndThenTheUpArrowReturns) {
  // The button stays down: each WaitClick returns at once, so the pages keep
  // turning, one per redraw, and stop at the last; then the pointer slides
  // to the up arrow and the reader goes back to the menu.
  wztest::HeldButtonPages hook{ArticlePage, 3, 2 * 160, 2 * 450, "the reader did not come back"};
  Place(Text(Numbered("line ", 1, 70)) + "\x1A");
  pc::SetMousePosition(2 * 100, 2 * 450);
  pc::SetMouseButtons(1);
  pc::SetRetraceHook(&wztest::HeldButtonPages::Run, &hook);
  ArticleReader();
  pc::SetRetraceHook(nullptr, nullptr);
  EXPECT_EQ(hook.pages, (std::vector<uint16_t>{0, 1, 2, 3}));
  EXPECT_EQ(ArticlePage, 3);
  EXPECT_TRUE(pc::RefreshOn());
}

}  // namespace
