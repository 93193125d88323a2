// The issue tables linked into the reader, read back: for the real content
// the menu holds exactly what the issue has; for a provisional set only the
// layout rules are checked.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "issue/issue_data.h"

namespace {

// Looks for the marker line above the first page or header statement; the scan stops there. A menu
// that cannot be read counts as not provisional, so the full counts are then checked.
bool Provisional() {
  if (WZ_PROVISIONAL_BUILD) return true;
  std::ifstream in(std::string(WZ_ISSUE_CONTENT) + "/menu.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line == "provisional") return true;
    if (line.rfind("page", 0) == 0 || line.rfind("header", 0) == 0) return false;
  }
  return false;
}

TEST(LinkedIssueTables, MenuRowsFollowTheRulesAndCounts) {
  int articles = 0, pictures = 0, headings = 0, underlines = 0, blanks = 0, other = 0;
  for (int p = 0; p < kMenuPages; ++p) {
    for (int i = 0; i < kEntriesPerPage; ++i) {
      const MenuEntry& e = MenuTable[p][i];
      // Titles are padded with spaces to 31 bytes, so the length is given and not searched for.
      const std::string title(reinterpret_cast<const char*>(e.title), 31);
      SCOPED_TRACE("page " + std::to_string(p) + " entry " + std::to_string(i) + " \"" + title + "\"");
      EXPECT_EQ(e.terminator, 0x00);
      EXPECT_EQ(e.reserved, 0xFE);
      ASSERT_LE(e.itemKind, 3);
      if (e.itemKind == 1) ++articles;
      if (e.itemKind == 2) ++pictures;
      if (e.itemKind == 3) ++other;
      if (e.itemKind != 0) {
        EXPECT_NE(title[0], ' ');
        continue;
      }
      EXPECT_EQ(ReadLe32(e.compressedSize), 0u);
      if (title == std::string(31, ' ')) {
        ++blanks;
      } else if (title[0] == '=') {
        ++underlines;
        // A page shows two columns of 18 rows. An underline at the top of a column would be cut
        // off from its heading, and for i = 0 the row above would lie outside the page.
        ASSERT_GT(i % 18, 0);
        const std::string above(reinterpret_cast<const char*>(MenuTable[p][i - 1].title), 31);
        // The underline reaches one character past the name. For " HIREK" the last letter is at
        // index 5, which gives 7 equals signs and 24 spaces.
        const size_t name = above.find_last_not_of(' ');
        EXPECT_EQ(title, std::string(name + 2, '=') + std::string(31 - name - 2, ' '));
      } else {
        ++headings;
        EXPECT_EQ(title[0], ' ');
        EXPECT_NE(title[1], ' ');
        // A heading in a column's last row would push its underline into the next column.
        EXPECT_LT(i % 18, 17);
      }
    }
    EXPECT_EQ(MenuTable[p][0].title[0], ' ') << "page " << p << " begins with a heading";
    EXPECT_EQ(MenuTable[p][1].title[0], '=');
  }
  EXPECT_EQ(headings, underlines);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(PageHeaderLine)), "WOBRIX ZINE #42                     page 1/7");
  // Skipping leaves the test here, so the layout rules above hold for both kinds of content. The
  // counts below fill the menu: 102 + 41 + 17 + 17 + 75 = 252 rows, 7 pages of 36.
  if (Provisional()) GTEST_SKIP() << "provisional content: the issue's counts are not checked";
  EXPECT_EQ(articles, 102);
  EXPECT_EQ(pictures, 41);
  EXPECT_EQ(headings, 17);
  EXPECT_EQ(underlines, 17);
  EXPECT_EQ(blanks, 75);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(static_cast<int32_t>(ReadLe32(ArchiveLength)) < 0, true);
}

}  // namespace
