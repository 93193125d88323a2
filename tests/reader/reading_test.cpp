// Reading and saving with the issue's own data: the longest article's last
// page, the credits, saved items against the issue tool's extract, saves
// that cannot be completed, and one whole-program run in the headless host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/issue_tables.h"
#include "content/item_loader.h"
#include "content/quit.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"
#include "host/headless.h"
#include "input/cursor.h"
#include "input/mouse_setup.h"
#include "issue/issue_data.h"
#include "platform/display_kit.h"
#include "platform/machine.h"
#include "screens/article.h"
#include "screens/credits.h"
#include "screens/menu_screen.h"
#include "screens/save_mode.h"
#include "shell/menu.h"
#include "shell/startup.h"
#include "tools/common/pcx.h"
#include "tests/reader/reader_test_support.h"
#include "tools/issuetool/issuefile.h"

namespace {

using wztest::ExitCodeOf;

namespace fs = std::filesystem;

const fs::path kIssue = fs::path(WZ_ISSUE_DIR) / "RU#42.EXE";

uint64_t MemoryHash() { return wztest::DisplayHash(); }
bool CellShows(uint16_t column, uint16_t row, uint8_t g) { return wztest::CellShows(column, row, g, TextColour); }

// A folder of its own holding a link to the issue file, the current folder
// of the emulated PC, and the issue as the archivists' tool reads it.
class ReadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kIssue)) GTEST_SKIP() << "the issue file has not been built";
    dir_ = Folder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::string error;
    ASSERT_TRUE(wz::issue::OpenIssue(kIssue.string(), issue_, error)) << error;
    Start(pc::MachineConfig{});
  }
  void TearDown() override {
    pc::SetRetraceHook(nullptr, nullptr);
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  static fs::path Folder(const std::string& name) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("wz_reading_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::create_symlink(fs::absolute(kIssue), dir / "RU#42.EXE");
    return dir;
  }
  void Start(pc::MachineConfig config) {
    config.directory = dir_.string();
    pc::ResetMachine(config);
    ResetProgramState();
    display_kit::SetSvgaMode(2);
    MouseSetup();
  }
  // The item as the issue tool extracts it.
  std::vector<uint8_t> Item(int page, int index) const {
    const wz::issue::Decoded d = wz::issue::Decode(issue_, ItemOffsetOf(EntryOf(page, index)));
    EXPECT_EQ(d.result, 0);
    return d.bytes;
  }
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }
  fs::path dir_;
  wz::issue::IssueFile issue_;
};

std::vector<std::string> SplitLines(const std::vector<uint8_t>& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      lines.push_back(line);
      line.clear();
      ++i;  // the LF
    } else {
      line += static_cast<char>(text[i]);
    }
  }
  return lines;
}

TEST_F(ReadingTest, TheLongestArticleShowsItsLastFourLinesOnPage51) {
  const std::vector<uint8_t> text = Item(3, 20);
  const std::vector<std::string> lines = SplitLines(text);
  ASSERT_EQ(lines.size(), 1004u);
  LoadItemToBuffer(ItemOffsetOf(EntryOf(3, 20)));
  BuildPageStarts();
  ASSERT_EQ(ArticleLastPage, 50);
  ArticlePage = 50;
  ClearFramebuffer();
  DrawArticlePage();
  const uint64_t drawn = MemoryHash();
  ClearFramebuffer();
  for (size_t i = 0; i < 4; ++i) {
    DrawText(reinterpret_cast<const uint8_t*>(lines[1000 + i].c_str()), 4, static_cast<uint16_t>(5 + i), TextColour);
  }
  EXPECT_EQ(drawn, MemoryHash());
  // The right arrow gets there from page 50 and goes no further.
  ArticlePage = 49;
  EXPECT_TRUE(ArticleCommand(ClickRightArrow));
  EXPECT_EQ(ArticlePage, 50);
  EXPECT_TRUE(ArticleCommand(ClickRightArrow));
  EXPECT_EQ(ArticlePage, 50);
}

TEST_F(ReadingTest, CreditsShowTheirLinesUntilAnyClick) {
  // Any left click ends the screen, the DOS button's too; the menu loop then
  // rebuilds the menu screen.
  ShowMenuScreen();
  const uint64_t menu = MemoryHash();
  const int spots[][2] = {{370, 450}, {500, 450}, {100, 200}, {600, 20}, {5, 475}};
  for (const auto& spot : spots) {
    SCOPED_TRACE(spot[0]);
    pc::SetMousePosition(2 * spot[0], 2 * spot[1]);
    pc::SetMouseButtons(1);
    struct Hook {
      static void Run(void*) {
        if (pc::Now() > 600'000'000'000) throw std::runtime_error("the credits did not end");
      }
    };
    pc::SetRetraceHook(&Hook::Run, nullptr);
    EXPECT_EQ(ExitCodeOf([] { MenuCommand(ClickCredits); }), -1);
    pc::SetRetraceHook(nullptr, nullptr);
    pc::SetMouseButtons(0);
    EXPECT_EQ(MemoryHash(), menu);
  }
  // The lines themselves, framed at column 8 from row 5, over the background
  // alone; the pointer, drawn at the click, stands below them.
  pc::SetMousePosition(2 * 370, 2 * 450);
  pc::SetMouseButtons(1);
  CreditsScreen();
  int cells = 0;
  for (uint16_t i = 0; i < 20; ++i) {
    for (uint16_t k = 0; k < 60; ++k) {
      ASSERT_TRUE(CellShows(8 + k, 5 + i, CreditsLines[i][k])) << i << " " << k;
      cells += CreditsLines[i][k] != ' ';
    }
  }
  EXPECT_GT(cells, 400);
  EXPECT_FALSE(CellShows(73, 5, '1'));  // no page header
}

TEST_F(ReadingTest, SavedItemsAreTheItemsByteForByte) {
  ShowMenuScreen();
  const uint64_t screen = MemoryHash();
  struct Case {
    uint16_t page, index;
    const char* name;
  };
  const Case cases[] = {
      {2, 5, "WZ42TEXT.077"},   // an article
      {2, 2, "WZ42G074.PCX"},   // a picture
      {0, 26, "WZ42TEXT.026"},  // the empty article: a file of 0 bytes
      {6, 29, "WZ42G245.PCX"},  // a picture of over 100 KB
  };
  std::set<std::string> expected = {"RU#42.EXE"};
  for (int round = 0; round < 2; ++round) {  // saving again replaces each file with the same bytes
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      CurrentPage = c.page;
      const uint64_t now = pc::Now();
      EXPECT_TRUE(SaveModeCommand(static_cast<ClickCode>(c.index * 256)));
      EXPECT_EQ(SaveFileNumber, c.page * 36 + c.index);
      EXPECT_EQ(wz::ReadFileBytes((dir_ / c.name).string()), std::optional(Item(c.page, c.index)));
      EXPECT_LT(pc::Now() - now, 500'000'000u);  // no fade
      expected.insert(c.name);
    }
  }
  EXPECT_EQ(Files(), expected);
  EXPECT_EQ(MemoryHash(), screen);  // nothing drawn while the files were written
  EXPECT_TRUE(pc::OpenHandles().empty());
  const auto picture = wz::DecodePcx(*wz::ReadFileBytes((dir_ / "WZ42G074.PCX").string()));
  ASSERT_TRUE(picture.has_value());
  EXPECT_GT(picture->width, 0);
}

TEST_F(ReadingTest, ASaveThatCannotBeCompletedEndsThroughQuitAndLeavesNoFile) {
  struct Case {
    const char* what;
    pc::MachineConfig config;
    uint16_t page, index;
  };
  pc::MachineConfig readOnly;
  readOnly.readOnlyDirectory = true;
  pc::MachineConfig full;
  full.diskFreeBytes = 5000;  // the first 4,096-byte chunk fits, the next does not
  const Case cases[] = {
      {"read-only folder, an article", readOnly, 2, 5},
      {"full disk, an article", full, 2, 5},
      {"full disk, a picture", full, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.config);
    ShowMenuScreen();
    CurrentPage = c.page;
    EXPECT_EQ(ExitCodeOf([&] { SaveModeCommand(static_cast<ClickCode>(c.index * 256)); }), 0);
    EXPECT_EQ(pc::CurrentMode(), pc::Mode::kText3);
    EXPECT_EQ(Files(), std::set<std::string>{"RU#42.EXE"});
  }
}

TEST_F(ReadingTest, AProgramClosedWhileASaveIsWrittenLeavesNoPartOfIt) {
  // The window is closed at the first retrace that passes while the file is
  // open for writing; the close runs Quit, as the shell sets it up.
  pc::SetCloseHandler([] { Quit(); });
  struct Hook {
    static void Run(void*) {
      if (OutputName != nullptr) pc::RequestClose();
    }
  };
  pc::SetRetraceHook(&Hook::Run, nullptr);
  CurrentPage = 6;
  int saves = 0;
  const int code = ExitCodeOf([&] {
    for (; saves < 1000; ++saves) SaveModeCommand(29 * 256);  // a picture of over 100 KB
  });
  pc::SetCloseHandler(nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_LT(saves, 1000);
  EXPECT_EQ(Files(), std::set<std::string>{"RU#42.EXE"});
}

std::vector<host::ScriptEvent> Script(const std::string& text) {
  std::vector<host::ScriptEvent> events;
  std::string error;
  EXPECT_TRUE(host::ParseScript(text, events, &error)) << error;
  return events;
}

// A click on the title picture; the menu, the first article (page 0, entry
// 2) paged forward and back, the up arrow; the credits; the save mode: an
// article on page 0 (entry 3), two pages on, a picture on page 2 (entry 2),
// the floppy disk again; DOS.
const char kReadingScript[] = R"(
at 100ms key 0x31 'n'
at 200ms key 0x1E 'a'
at 1500ms down left
at 1600ms up left
at 4500ms capture menu
at 4600ms mouse 100 150
at 4700ms down left
at 4800ms up left
at 6500ms capture article1
at 6600ms mouse 100 450
at 6700ms down left
at 6800ms up left
at 8500ms capture article2
at 8600ms mouse 40 450
at 8700ms down left
at 8800ms up left
at 10500ms capture article1again
at 10600ms mouse 160 450
at 10700ms down left
at 10800ms up left
at 12500ms capture menuagain
at 12600ms mouse 500 450
at 12700ms down left
at 12800ms up left
at 14500ms capture credits
at 14600ms down left
at 14700ms up left
at 16000ms mouse 300 450
at 16100ms down left
at 16200ms up left
at 17000ms capture savemode
at 17100ms mouse 100 170
at 17200ms down left
at 17300ms up left
at 17500ms mouse 100 450
at 17600ms down left
at 17700ms up left
at 19000ms down left
at 19100ms up left
at 20500ms capture savepage3
at 20600ms mouse 100 146
at 20700ms down left
at 20800ms up left
at 21000ms mouse 300 450
at 21100ms down left
at 21200ms up left
at 22000ms capture aftersave
at 22500ms mouse 370 450
at 22600ms down left
at 22700ms up left
)";

TEST_F(ReadingTest, WholeProgramReadsAnArticleShowsTheCreditsAndSavesTwoItems) {
  host::RunResult runs[2];
  fs::path folders[2];
  for (int i = 0; i < 2; ++i) {
    folders[i] = Folder(std::string("run") + std::to_string(i));
    host::HeadlessOptions options;
    options.events = Script(kReadingScript);
    options.machine.directory = folders[i].string();
    runs[i] = host::RunHeadless(options);
  }
  const host::RunResult& run = runs[0];
  EXPECT_TRUE(run.exited);
  EXPECT_FALSE(run.closedByHost);
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.captures.size(), 10u);  // nine and the end
  ASSERT_EQ(runs[1].captures.size(), run.captures.size());
  for (size_t i = 0; i < run.captures.size(); ++i) {
    EXPECT_EQ(run.captures[i].hash, runs[1].captures[i].hash) << run.captures[i].name;
  }
  auto hash = [&](const char* name) {
    for (const host::Capture& c : run.captures) {
      if (c.name == name) return c.hash;
    }
    ADD_FAILURE() << "no capture " << name;
    return uint64_t{0};
  };
  EXPECT_NE(hash("article1"), hash("menu"));
  EXPECT_NE(hash("article2"), hash("article1"));
  EXPECT_EQ(hash("article1again"), hash("article1"));
  EXPECT_NE(hash("credits"), hash("menuagain"));
  EXPECT_NE(hash("savepage3"), hash("savemode"));
  EXPECT_EQ(run.captures.back().mode, pc::Mode::kText3);
  for (const fs::path& folder : folders) {
    std::set<std::string> saved;
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("WZ42", 0) == 0) saved.insert(name);
    }
    EXPECT_EQ(saved, (std::set<std::string>{"WZ42TEXT.003", "WZ42G074.PCX"}));
    EXPECT_EQ(wz::ReadFileBytes((folder / "WZ42TEXT.003").string()), std::optional(Item(0, 3)));
    EXPECT_EQ(wz::ReadFileBytes((folder / "WZ42G074.PCX").string()), std::optional(Item(2, 2)));
    fs::remove_all(folder);
  }
}

}  // namespace
