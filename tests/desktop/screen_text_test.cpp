// The text on the screen read back from the picture (the SDL host's Ctrl+C):
// the reader's own screens drawn by its own code in the headless host, read
// cell by cell, against the tables they were drawn from.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "content/issue_tables.h"
#include "content/item_loader.h"
#include "graphics/framebuffer.h"
#include "graphics/pcx.h"
#include "graphics/text.h"
#include "host/headless.h"
#include "host/screen_text.h"
#include "issue/issue_data.h"
#include "platform/display_kit.h"
#include "platform/dos.h"
#include "screens/menu_screen.h"
#include "shell/startup.h"
#include "common/cp437.h"

namespace {

std::string gText;  // what the program read
int gPage = 0;

std::string Utf8(const uint8_t* bytes, size_t n) {
  std::string s;
  for (size_t i = 0; i < n && bytes[i]; ++i) s += wz::cp437::ToUtf8(bytes[i]);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Lines with the leading and trailing blank ones dropped and their common
// indentation removed: a block of text as one reads it.
std::vector<std::string> Block(std::vector<std::string> lines) {
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
  size_t margin = std::string::npos;
  for (const std::string& l : lines)
    if (!l.empty()) margin = std::min(margin, l.find_first_not_of(' '));
  for (std::string& l : lines)
    if (!l.empty()) l = l.substr(margin);
  return lines;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

host::RunResult RunProgram(void (*program)()) {
  host::HeadlessOptions options;
  options.font = Font8x16;
  options.settleTime = 600'000'000'000;  // the program ends by itself
  gText.clear();
  return host::RunHeadlessProgram(options, program, &ResetProgramState);
}

void MenuPage() {
  display_kit::SetSvgaMode(0x101);
  CurrentPage = static_cast<uint16_t>(gPage);
  ShowMenuScreen();
  gText = host::ScreenText(Font8x16);
}

// Every menu page: the header, then the left column's titles, then the right
// column's, each title as the issue writes it in UTF-8.
TEST(ScreenTextTest, MenuPagesReadAsHeaderAndBothColumnsOfTitles) {
  for (gPage = 0; gPage < kMenuPages; ++gPage) {
    RunProgram(&MenuPage);
    std::vector<std::string> left, right;
    for (int i = 0; i < 18; ++i) left.push_back(Utf8(MenuTable[gPage][i].title, 31));
    for (int i = 18; i < 36; ++i) right.push_back(Utf8(MenuTable[gPage][i].title, 31));
    std::string header = Utf8(PageHeaderLine, sizeof PageHeaderLine);
    // The header stands at column 32, the left column at 4.
    std::vector<std::string> expected = {std::string(28, ' ') + header, ""};
    for (const auto& l : Block(left)) expected.push_back(l);
    for (const auto& l : Block(right)) expected.push_back(l);
    EXPECT_EQ(gText, Join(expected)) << "page " << gPage + 1;
  }
}

void Credits() {
  display_kit::SetSvgaMode(0x101);
  ShowBackground();
  for (int i = 0; i < 20; ++i) DrawText(CreditsLines[i], 8, static_cast<uint16_t>(5 + i), TextColour);
  gText = host::ScreenText(Font8x16);
}

// The credits: frame and box characters, dots, accents, ő and ű; they stand
// four columns right of the text area's edge.
TEST(ScreenTextTest, CreditsReadAsTheirLines) {
  RunProgram(&Credits);
  std::vector<std::string> lines;
  for (int i = 0; i < 20; ++i) lines.push_back("    " + Utf8(CreditsLines[i], 61));
  EXPECT_EQ(gText, Join(lines));
  EXPECT_NE(gText.find("\u0151"), std::string::npos) << "no ő in the credits";
}

void SetupScreenText() {
  dos::PrintString(SetupText);
  gText = host::ScreenText(Font8x16);
}

// The text-mode setup screen, the cursor blinking behind its question.
TEST(ScreenTextTest, TextModeSetupScreenReadsAsItsText) {
  RunProgram(&SetupScreenText);
  std::vector<std::string> lines(1);
  for (const uint8_t* p = SetupText; *p != '$'; ++p) {
    if (*p == '\r') continue;
    if (*p == '\n') lines.emplace_back();
    else lines.back() += wz::cp437::ToUtf8(*p);
  }
  for (std::string& l : lines)
    while (!l.empty() && l.back() == ' ') l.pop_back();
  EXPECT_EQ(gText, Join(Block(lines)));
  EXPECT_NE(gText.find("Akarsz zen\u00e9t? (I/N)"), std::string::npos);
}

// Cell reading on small pictures: opaque text in any colours, text over a
// picture in a text colour, a stray pixel of that colour that spoils a cell,
// and pictures of the text colours that are no letters.
TEST(ScreenTextTest, CellsMatchOnlyWholeGlyphsOfOneColour) {
  auto draw = [](std::vector<uint8_t>& px, uint8_t ch, int col, int row, uint8_t fg, int bg) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x) {
        uint8_t& p = px[(row * 16 + y) * 640 + col * 8 + x];
        if (Font8x16[ch * 16 + y] & (0x80 >> x)) p = fg;
        else if (bg >= 0) p = static_cast<uint8_t>(bg);
      }
  };
  std::vector<uint8_t> px(640 * 480);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(16 + (i * 7 + i / 640) % 100);  // a busy picture
  const uint8_t word[] = {'F', 0x93, 'z', 0x96, 'r'};  // Főzűr
  for (int i = 0; i < 5; ++i) draw(px, word[i], 10 + i, 3, 254, -1);
  draw(px, 'Q', 20, 3, 254, -1);
  px[(3 * 16 + 15) * 640 + 20 * 8 + 7] = 254;  // a stray pixel in the Q's cell
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) px[(5 * 16 + y) * 640 + 30 * 8 + x] = 253;  // a full block of a text colour...
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 8; ++x) px[(7 * 16 + y) * 640 + 40 * 8 + x] = 253;  // ...and a shape that is no glyph
  draw(px, 'A', 0, 8, 7, 1);  // opaque text in other colours
  draw(px, 'b', 1, 8, 15, 4);
  host::ScreenCells onlyText = host::ReadCells(px, 640, 480, Font8x16, {253, 254});
  EXPECT_EQ(host::CellsToUtf8(onlyText), "F\u0151z\u0171r\n\n                    \u2588\n");
  host::ScreenCells any = host::ReadCells(px, 640, 480, Font8x16);
  EXPECT_EQ(any.At(0, 8), 'A');
  EXPECT_EQ(any.At(1, 8), 'b');
  EXPECT_EQ(any.At(20, 3), ' ');
  EXPECT_EQ(any.At(30, 5), ' ');  // one colour alone is no letter where any colour may be text
  EXPECT_EQ(onlyText.At(40, 7), ' ');
  EXPECT_TRUE(host::ReadCells(px, 320, 200, Font8x16).bytes.empty());
}

// Lines of one block keep their indentation and the blank lines between
// them; columns are read one after the other only where a gap runs through
// three or more lines.
TEST(ScreenTextTest, LayoutKeepsIndentationAndReadsColumnsInTurn) {
  host::ScreenCells cells;
  cells.columns = 80;
  cells.rows = 30;
  cells.bytes.assign(80 * 30, ' ');
  auto put = [&](int col, int row, const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) cells.bytes[row * 80 + col + i] = static_cast<uint8_t>(s[i]);
  };
  put(4, 2, "Title        with a wide gap");
  put(4, 4, "Left one");
  put(8, 5, "indented");
  put(4, 6, "Left three");
  put(4, 7, "Left 3.5");
  put(4, 8, "Left 3.7");
  put(4, 10, "Left four");
  put(45, 4, "Right one");
  put(45, 5, "Right two");
  put(45, 6, "Right three");
  put(45, 7, "Right 3.5");
  EXPECT_EQ(host::CellsToUtf8(cells),
            "Title        with a wide gap\n\n"
            "Left one\n    indented\nLeft three\nLeft 3.5\nLeft 3.7\n\nLeft four\n"
            "Right one\nRight two\nRight three\nRight 3.5\n");
  // Two lines are no columns (a small table); four blank lines stay four.
  for (int c = 0; c < 80; ++c) cells.bytes[6 * 80 + c] = ' ';
  for (int c = 0; c < 80; ++c) cells.bytes[8 * 80 + c] = ' ';
  for (int c = 0; c < 80; ++c) cells.bytes[7 * 80 + c] = ' ';
  EXPECT_EQ(host::CellsToUtf8(cells),
            "Title        with a wide gap\n\n"
            "Left one                                 Right one\n    indented                             Right two\n\n\n\n\n"
            "Left four\n");
}

// Every page of every article as the article reader lays it out (20 lines
// from column 4, row 5, in the text colour over the background): the copy
// is exactly the page's lines, ő, ű, tabs and all.
struct ArticlePage {
  int page = 0, entry = 0, number = 0;
  std::string read, expected;
};
std::vector<ArticlePage> gArticlePages;

void EveryArticlePage() {
  display_kit::SetSvgaMode(0x101);
  for (int page = 0; page < kMenuPages; ++page) {
    for (int entry = 0; entry < kEntriesPerPage; ++entry) {
      if (KindOf(EntryOf(page, entry)) != kItemArticle) continue;
      LoadItemToBuffer(ItemOffsetOf(EntryOf(page, entry)));
      std::vector<std::vector<uint8_t>> lines(1);
      for (uint32_t i = kItemDataStart; i < kItemBufferSize; ++i) {
        uint8_t b = ItemBuffer[i];
        if (b == 0x1A || b == 0xFF) break;
        if (b == 0x0D) {
          lines.emplace_back();
          ++i;  // the LF behind it
        } else {
          lines.back().push_back(b);
        }
      }
      lines.pop_back();  // a last line without CR is never drawn
      for (size_t first = 0, number = 0; first < lines.size(); first += 20, ++number) {
        DecodePcxToScreen();
        std::vector<std::string> expected;
        for (size_t i = first; i < std::min(lines.size(), first + 20); ++i) {
          std::vector<uint8_t> text = lines[i];
          text.push_back(0);
          DrawText(text.data(), 4, static_cast<uint16_t>(5 + i - first), TextColour);
          expected.push_back(Utf8(text.data(), text.size()));
        }
        while (!expected.empty() && expected.back().empty()) expected.pop_back();
        while (!expected.empty() && expected.front().empty()) expected.erase(expected.begin());
        gArticlePages.push_back({page, entry, static_cast<int>(number), host::ScreenText(Font8x16), Join(expected)});
      }
    }
  }
}

TEST(ScreenTextTest, EveryArticlePageReadsAsExactlyItsLines) {
  std::filesystem::path issue = std::filesystem::path(WZ_ISSUE_DIR) / "RU#42.EXE";
  if (!std::filesystem::exists(issue)) GTEST_SKIP() << "the issue file is not built";
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("wz-articletext-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(issue, dir / "RU#42.EXE", std::filesystem::copy_options::overwrite_existing);
  host::HeadlessOptions options;
  options.font = Font8x16;
  options.machine.directory = dir.string();
  options.settleTime = 600'000'000'000;
  gArticlePages.clear();
  host::RunHeadlessProgram(options, &EveryArticlePage, &ResetProgramState);
  std::filesystem::remove_all(dir);
  ASSERT_GT(gArticlePages.size(), 102u);
  int wrong = 0;
  for (const ArticlePage& p : gArticlePages) {
    if (p.read == p.expected) continue;
    if (++wrong <= 3)
      ADD_FAILURE() << "page " << p.page + 1 << " entry " << p.entry << " article page " << p.number + 1 << ":\n"
                    << p.read << "\nexpected:\n" << p.expected;
  }
  EXPECT_EQ(wrong, 0) << "of " << gArticlePages.size() << " article pages";
  bool long1 = false, long2 = false;
  for (const ArticlePage& p : gArticlePages) {
    long1 = long1 || p.read.find("\u0151") != std::string::npos;
    long2 = long2 || p.read.find("\u0171") != std::string::npos;
  }
  EXPECT_TRUE(long1 && long2) << "no page with both ő and ű";
}

// The issue's own pictures (the title picture with its lettering among them),
// shown full-screen in their own colours: none of them reads as letters.
std::vector<std::string> gPictureTexts;
void EveryPicture() {
  display_kit::SetSvgaMode(0x101);
  std::vector<std::filesystem::path> files = {std::filesystem::path(WZ_ASSET_DIR) / "title.pcx"};
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(WZ_ASSET_DIR) / "pictures"))
    files.push_back(e.path());
  for (const std::filesystem::path& path : files) {
    std::vector<uint8_t> file;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      uint8_t buf[65536];
      size_t n = 0;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) file.insert(file.end(), buf, buf + n);
      std::fclose(f);
    }
    DecodePcxFileToScreen(file.data(), static_cast<uint32_t>(file.size()));
    gPictureTexts.push_back(path.filename().string() + ": " + host::ScreenText(Font8x16));
  }
}

TEST(ScreenTextTest, PicturesReadAsNoText) {
  host::HeadlessOptions options;
  options.font = Font8x16;
  options.settleTime = 600'000'000'000;
  gPictureTexts.clear();
  host::RunHeadlessProgram(options, &EveryPicture, &ResetProgramState);
  ASSERT_EQ(gPictureTexts.size(), 42u);
  for (const std::string& t : gPictureTexts) EXPECT_EQ(t.back(), ' ') << t;
}

}  // namespace
