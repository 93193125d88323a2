// The issue builder: reads the editorial sources and the generated assets,
// checks every rule the reader relies on, compresses the items into the
// archive and writes the issue tables as C++ source.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "issue/issue_data.h"

namespace wz::build {

struct Options {
  std::string contentDir;  // menu.txt, articles/, setup.txt, credits.txt, musicmenu.txt
  std::string visualDir;   // font8x16.bin, arrow_cursor.bin, disk_cursor.bin, background.pcx, intro.cel
  std::string pictureDir;  // title.pcx, pictures/picNN.pcx
  std::string tuneDir;     // tunes/intro.mod, tunes/tune1.mod, tunes/tune2.mod
  bool provisional = false;  // also switched on by a `provisional` line in menu.txt
  // Only what the archive and the tables hold (menu.txt, articles, pictures,
  // the title and intro pictures, the tunes): the texts, font, pointers and
  // background built into the reader are neither read nor checked.
  bool itemsOnly = false;
  int threads = 0;           // compression threads; 0 = one per core
};

// Every message names the file (relative to its folder), the line or entry
// where it applies, and the rule.
struct Diagnostics {
  std::vector<std::string> errors;
  std::vector<std::string> notes;
  void Error(const std::string& where, const std::string& rule);
  void Note(const std::string& text) { notes.push_back(text); }
  bool ok() const { return errors.empty(); }
};

struct MenuRow {
  std::array<uint8_t, 31> title{};  // code page 437, space-padded
  uint8_t kind = 0;
  int item = -1;  // index into Content::items, -1 for rows without an item
  int line = 0;   // line of menu.txt
};

struct Item {
  std::string source;          // relative name, for messages and the listing
  std::vector<uint8_t> bytes;  // decompressed content
  bool ascii = false;          // literal coding: ASCII for articles
};

struct Statistics {
  int articles = 0, pictures = 0, headings = 0, underlines = 0, blanks = 0, inert = 0;
  int endEof = 0, endDoubleCrLf = 0, empty = 0;
  int tabs = 0, articlesWithTabs = 0, bells = 0;
  int longestLines = 0, secondLongestLines = 0;
  int largestArticle = 0;
  int pictures640 = 0, pictures320 = 0, damagedPictures = 0;
};

// Everything the issue is made of, checked.
struct Content {
  bool provisional = false;
  std::array<uint8_t, 44> pageHeader{};
  std::vector<MenuRow> rows;  // 7 x 36, table order
  std::vector<Item> items;    // archive order: menu items, then the five fixed items
  std::vector<uint8_t> setupText;  // with CR LF, CR and '$'
  std::vector<std::array<uint8_t, 60>> creditsLines;
  std::vector<std::array<uint8_t, 60>> musicMenuLines;
  std::vector<uint8_t> background;  // complete PCX
  std::array<uint8_t, 768> menuPalette{};
  std::vector<uint8_t> font;
  std::vector<uint8_t> arrowCursor, diskCursor;
  Statistics stats;
  std::vector<std::string> inputs;  // every file read, for the dependency file
};

// Reads and checks everything; false (with the errors in diag) when any rule
// is broken.
bool ReadContent(const Options& options, Content& content, Diagnostics& diag);

struct Archive {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> offsets;  // per item
  std::vector<uint32_t> sizes;    // compressed size per item
};

// Compresses every item (dictionary 4,096; ASCII coding for articles).
Archive Compress(const Content& content, int threads);

// The issue tables and built-in data as one C++ source defining every name of
// issue/issue_data.h.
std::string GenerateIssueData(const Content& content, const Archive& archive);
// The same from a table block made elsewhere (the reader tests' stand-in
// issue); content's rows and items are not read.
std::string GenerateIssueData(const IssueTableBlock& tables, const Content& content);

// The issue tables block (menu table, fixed items, archive length) as stored.
std::vector<uint8_t> TableBlock(const Content& content, const Archive& archive);

// Writes issue_data.cpp, archive.bin and items/NNN-a.bin | NNN-b.bin into
// outDir (files whose bytes are unchanged are left alone).
bool WriteOutputs(const Content& content, const Archive& archive, const std::string& outDir,
                  Diagnostics& diag);

// out := reader executable + archive, executable bit set.
bool MakeIssueFile(const std::string& reader, const std::string& archive, const std::string& out,
                   Diagnostics& diag);

// Human-readable summary of the statistics.
std::string Summary(const Content& content, const Archive& archive);

}  // namespace wz::build
