// The notice for a saved item names its file and the item's title from the
// issue's tables, in UTF-8; other files get none.
#include <gtest/gtest.h>

#include "host/save_notice.h"

namespace {

TEST(SaveNoticeTest, NamesTheFileAndTheTitleOfTheItem) {
  struct Case {
    const char* name;
    const char* notice;
  } cases[] = {
      {"WZ42TEXT.002", "Saved WZ42TEXT.002: Beköszöntő"},
      {"wz42text.002", "Saved wz42text.002: Beköszöntő"},
      {"WZ42G236.PCX", "Saved WZ42G236.PCX: Plazma"},
      {"WZ42TEXT.000", ""},  // the heading of the first page
      {"WZ42TEXT.236", ""},  // a picture's place under the article name
      {"WZ42G002.PCX", ""},  // an article's place under the picture name
      {"WZ42TEXT.999", ""},  // beyond the tables
      {"WZ42TEXT.02", ""},
      {"WZ42TEXT.0x2", ""},
      {"RU#42_1.MOD", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::SaveNotice(c.name), c.notice) << c.name;
  }
}

}  // namespace
