// A table of broken sources: each must be refused with a message naming the
// file, the line or entry, and the rule.
#include <gtest/gtest.h>

#include <functional>

#include "tests/builder/fixture.h"

namespace {

using wz::test::ReadAll;
using wz::test::Workspace;
using wz::test::WriteAll;
namespace fs = std::filesystem;

// Replaces the first occurrence of from in the file by to.
void Edit(const fs::path& file, const std::string& from, const std::string& to) {
  // The whole file is held as one string and searched by bytes, so from may span several lines.
  // Only the first match changes, which matters for texts such as "blank" that a menu can hold
  // many times.
  std::string s = ReadAll(file);
  const size_t at = s.find(from);
  // A text that isn't there must fail loudly, or the case would go on with an unbroken file.
  // ASSERT_NE returns from Edit alone: the file is not written, and the caller carries on.
  ASSERT_NE(at, std::string::npos) << from;
  // The new text may be longer or shorter than the old, so everything behind it moves. Edits at
  // fixed byte offsets use PokeByte, which keeps the size.
  s.replace(at, from.size(), to);
  WriteAll(file, s);
}
// Overwrites one byte in place, counted from 0. The index is not checked, so at must lie inside
// the file.
void PokeByte(const fs::path& file, size_t at, uint8_t value) {
  std::string s = ReadAll(file);
  s[at] = static_cast<char>(value);
  WriteAll(file, s);
}
// Splits the first run of two or more pixels in a PCX file's data into a
// shorter run and a run code C0h, which stands for one pixel: the same picture.
void SplitOffC0Run(const fs::path& file) {
  std::string s = ReadAll(file);
  // The first 128 bytes are the PCX header, where a byte of C0h or more would be no run code. The
  // bound i + 1 keeps the value byte behind a code inside the string.
  for (size_t i = 128; i + 1 < s.size(); ++i) {
    const uint8_t code = static_cast<uint8_t>(s[i]);
    // Below C0h a byte is a pixel by itself, with no value byte to step over.
    if (code < 0xC0) continue;
    // The low six bits are the run length. It takes at least two pixels to leave one for the
    // shortened run, so that the only C0h code added is the one behind it.
    if ((code & 0x3F) >= 2) {
      // Five pixels of 07h, stored as C5h 07h, become C4h 07h C0h 07h: four pixels and one more.
      // The shortest run, C2h, becomes C1h and is still a run code.
      s[i] = static_cast<char>(code - 1);
      // The new pair goes in behind the old value byte and repeats that value. The file grows by
      // two bytes.
      s.insert(i + 2, {static_cast<char>(0xC0), s[i + 1]});
      WriteAll(file, s);
      return;
    }
    // Together with the loop's own step this passes over the value byte, which may itself be C0h
    // or more and would then be taken for a code.
    ++i;
  }
  // Reached only when no run was split; the file is then unchanged and the test using it would
  // prove nothing.
  ADD_FAILURE() << file << " has no run of two pixels";
}

// The untouched workspace is the baseline: because it passes, a refusal in the table below comes
// from that case's edit.
TEST(BuilderValidation, TheProvisionalSetPasses) {
  Workspace w;
  wz::build::Content c;
  wz::build::Diagnostics d;
  EXPECT_TRUE(wz::build::ReadContent(w.options(), c, d));
  // Each message becomes a failure of its own, so a broken fixture shows its reasons and not just
  // a false result.
  for (const std::string& e : d.errors) ADD_FAILURE() << e;
  EXPECT_TRUE(c.provisional);
  // 7 pages of 36 entries each make 252 rows.
  EXPECT_EQ(c.rows.size(), 252u);
  // The damaged one is pic07.pcx: copying it over pic01.pcx in the table below raises the count to
  // 2.
  EXPECT_EQ(c.stats.damagedPictures, 1);
}

// A run code C0h counts one pixel, as in the reader's decoder.
TEST(BuilderValidation, ARunCodeC0hIsOnePixel) {
  Workspace w;
  // The title picture suits this because its data must end exactly with the last pixel. A decoder
  // that took C0h as no pixels would come out one short.
  SplitOffC0Run(w.assets() / "title.pcx");
  wz::build::Content c;
  wz::build::Diagnostics d;
  EXPECT_TRUE(wz::build::ReadContent(w.options(), c, d));
  for (const std::string& e : d.errors) ADD_FAILURE() << e;
}

TEST(BuilderValidation, BrokenSourcesAreRefusedWithFileLineAndRule) {
  struct Case {
    const char* name;
    // Changes the workspace's files on disk, not the object, and must run before ReadContent.
    std::function<void(const Workspace&)> breakIt;
    // Matched as a part of any one error, so it may leave out the file name or the end of the
    // message.
    const char* message;
  };
  // The table's functions hold menu and art by reference, so both must outlive the loop that calls
  // them.
  const auto menu = [](const Workspace& w) { return w.content() / "menu.txt"; };
  const auto art = [](const Workspace& w, const char* n) { return w.content() / "articles" / n; };
  // Lengths count characters, not UTF-8 bytes: "Kis szótár, nagyon hosszú címmel" is 32 characters
  // but 36 bytes. Entries count from 0, lines and characters from 1. An edit should break just the
  // rule it is about: a heading takes two entries, itself and its underline row, so the case
  // without a heading puts in two blanks and the page keeps its 36.
  const Case cases[] = {
      {"six pages", [&](const Workspace& w) { Edit(menu(w), "page\nheading \"VÉGE\"", "heading \"VÉGE\""); },
       "menu.txt: 6 pages; the menu has exactly 7"},
      {"a page of 35 entries", [&](const Workspace& w) { Edit(menu(w), "blank\n\npage\nheading \"TIPPEK\"", "\npage\nheading \"TIPPEK\""); },
       "page 2 has 35 entries"},
      {"heading at entry 17",
       [&](const Workspace& w) { Edit(menu(w), "blank\nblank\nblank\nheading \"MÉG KÉPEK\"", "heading \"MÉG KÉPEK\"\nblank\nblank\nblank"); },
       "(page 2, entry 17): a heading and its underline row would straddle the columns"},
      {"page without a heading", [&](const Workspace& w) { Edit(menu(w), "heading \"SZÓTÁR\"", "blank\nblank"); },
       "(page 4, entry 0): every page begins with a heading"},
      {"title of 32 characters",
       [&](const Workspace& w) { Edit(menu(w), "\"Kis szótár\"", "\"Kis szótár, nagyon hosszú címmel\""); },
       "menu.txt:155 (page 4, entry 2): title of 32 characters; at most 31"},
      {"title with a leading space", [&](const Workspace& w) { Edit(menu(w), "\"Kis szótár\"", "\" Kis szótár\""); },
       "title begins at the first character"},
      {"heading of 30 characters",
       [&](const Workspace& w) { Edit(menu(w), "\"SZÓTÁR\"", "\"SZÓTÁR ÉS MÉG SOK MINDEN EGYÉB\""); },
       "heading name of 30 characters"},
      {"unmappable title", [&](const Workspace& w) { Edit(menu(w), "\"Kis szótár\"", "\"Kis szótár €\""); },
       "(page 4, entry 2), character 12: '€' (U+20AC) has no code page 437 character"},
      {"page header", [&](const Workspace& w) { Edit(menu(w), "page 1/7", "page 1/8"); },
       "menu.txt:5: the page header ends with the digit \"1\" at character 41 and \"/7\""},
      {"page header length", [&](const Workspace& w) { Edit(menu(w), "#42 ", "#42"); }, "menu.txt:5: the page header has 43"},
      {"unknown statement", [&](const Workspace& w) { Edit(menu(w), "blank", "blanc"); }, "menu.txt:11: unknown statement `blanc`"},
      {"article used twice", [&](const Workspace& w) { Edit(menu(w), "\"tippek.txt\"", "\"szotar.txt\""); },
       "the article szotar.txt is already in the menu"},
      {"missing article", [&](const Workspace& w) { fs::remove(art(w, "tippek.txt")); }, "cannot read the article articles/tippek.txt"},
      {"CR in an article", [&](const Workspace& w) { Edit(art(w, "hirek.txt"), "RÖVIDEN\n", "RÖVIDEN\r\n"); },
       "articles/hirek.txt:1:14: carriage return"},
      {"line of 73 characters", [&](const Workspace& w) { Edit(art(w, "tippek.txt"), "Ha túl lassan", std::string(60, 'x') + " Ha túl lassan"); },
       "articles/tippek.txt:4: line of 92 characters; at most 72"},
      {"FFh in an article", [&](const Workspace& w) { Edit(art(w, "tippek.txt"), "Ha túl lassan", "Ha\u00A0túl lassan"); },
       "articles/tippek.txt:4:3: the byte FFh never occurs"},
      {"bell not before a final hyphen", [&](const Workspace& w) { Edit(art(w, "tippek.txt"), "lassan,", "lassan\u2407,"); },
       "articles/tippek.txt:4:14: 07h (U+2407) stands only directly before"},
      {"other control byte", [&](const Workspace& w) { Edit(art(w, "tippek.txt"), "lassan,", "lassan\u263A,"); },
       "articles/tippek.txt:4:14: control byte 01h"},
      {"unmappable character in an article", [&](const Workspace& w) { Edit(art(w, "tippek.txt"), "Ha túl lassan", "Ha túl „lassan"); },
       "articles/tippek.txt:4:8: '„' (U+201E) has no code page 437 character"},
      {"noeof without the closing empty line", [&](const Workspace& w) { Edit(menu(w), "\"Tippek és trükkök\"", "\"Tippek és trükkök\" noeof"); },
       "noeof article articles/tippek.txt must end with an empty line"},
      {"empty article without noeof", [&](const Workspace& w) { Edit(menu(w), "\"Üres cikk\" noeof", "\"Üres cikk\""); },
       "the empty article articles/ures.txt needs the flag noeof"},
      {"last line without LF", [&](const Workspace& w) { Edit(art(w, "tippek.txt"), "vissza.\n", "vissza."); },
       "articles/tippek.txt:4: the last line has no line end"},
      {"setup question", [&](const Workspace& w) { Edit(w.content() / "setup.txt", "Akarsz zenét?", "Akarsz zenét"); },
       "setup.txt:25: row 24: must be \"Akarsz zenét? (I/N)\""},
      {"setup banner", [&](const Workspace& w) { Edit(w.content() / "setup.txt", "WOBRIX ZINE #42 ", " WOBRIX ZINE #42"); },
       "setup.txt:2: row 1: the banner"},
      {"setup dollar", [&](const Workspace& w) { Edit(w.content() / "setup.txt", "nyilat.", "nyilat$"); },
       "setup.txt:17: row 16: the byte 24h"},
      {"setup file name", [&](const Workspace& w) { Edit(w.content() / "setup.txt", "WZ42G000.PCX", "WZ42G000.BMP"); },
       "setup.txt: the notice must name \"WZ42G000.PCX\""},
      {"setup step indent", [&](const Workspace& w) { Edit(w.content() / "setup.txt", "   található.", "  található."); },
       "setup.txt:13: row 12: a step's continuation line is indented by three spaces"},
      {"setup lines", [&](const Workspace& w) { Edit(w.content() / "setup.txt", "\n\n\n", "\n\n"); }, "setup.txt: 24 lines; must be exactly 25"},
      {"credits width", [&](const Workspace& w) { Edit(w.content() / "credits.txt", "Pixelpók ", "Pixelpók"); },
       "credits.txt:9: 59 characters; every line has exactly 60"},
      {"credits frame", [&](const Workspace& w) { Edit(w.content() / "credits.txt", "╚", "╔"); }, "credits.txt:20: the bottom edge"},
      {"music menu caption", [&](const Workspace& w) { Edit(w.content() / "musicmenu.txt", "ZENE-MENÜ", "ZENE MENÜ"); },
       "musicmenu.txt:4: line 3 carries the caption \"ZENE-MENÜ\""},
      {"music menu inner box", [&](const Workspace& w) { Edit(w.content() / "musicmenu.txt", "┐", "─"); },
       "musicmenu.txt:6: the inner box's top edge"},
      {"picture HDpi", [&](const Workspace& w) { PokeByte(w.assets() / "pictures/pic01.pcx", 12, 0x81); },
       "pictures/pic01.pcx: PCX header: horizontal resolution (HDpi, bytes 12-13, = width) is 641, must be 640"},
      {"picture version", [&](const Workspace& w) { PokeByte(w.assets() / "pictures/pic12.pcx", 1, 3); },
       "pictures/pic12.pcx: PCX header: version (byte 1) is 3, must be 5"},
      {"picture filler", [&](const Workspace& w) { PokeByte(w.assets() / "pictures/pic12.pcx", 100, 1); },
       "pictures/pic12.pcx: PCX header: filler byte 100 is not 0"},
      {"picture size", [&](const Workspace& w) { PokeByte(w.assets() / "pictures/pic39.pcx", 10, 0xC8); },
       "pictures/pic39.pcx: picture of 320x201"},
      {"missing picture", [&](const Workspace& w) { fs::remove(w.assets() / "pictures/pic12.pcx"); },
       "cannot read the picture pictures/pic12.pcx"},
      {"a second damaged picture",
       [&](const Workspace& w) { fs::copy_file(w.assets() / "pictures/pic07.pcx", w.assets() / "pictures/pic01.pcx", fs::copy_options::overwrite_existing); },
       "menu pictures with damaged run-length data: 2, the issue has 1"},
      {"title picture one C0h pixel too long", [&](const Workspace& w) {
         std::string s = ReadAll(w.assets() / "title.pcx");
         // The pair goes in right behind the header, so each later pixel moves on by one and the
         // last is left over. The text has no zero byte, so both bytes are inserted.
         s.insert(128, "\xC0\x01");
         WriteAll(w.assets() / "title.pcx", s);
       }, "title.pcx: the run-length data must end with the last pixel"},
      {"damaged title picture",
       [&](const Workspace& w) { fs::copy_file(w.assets() / "pictures/pic07.pcx", w.assets() / "title.pcx", fs::copy_options::overwrite_existing); },
       "title.pcx: the run-length data must end with the last pixel"},
      {"background palette 253", [&](const Workspace& w) {
         const fs::path p = w.assets() / "background.pcx";
         // The palette is the last 768 bytes, 256 entries of three. Entry 253 starts 759 bytes
         // into it, 9 before the end of the file, and its first component is changed.
         PokeByte(p, fs::file_size(p) - 768 + 253 * 3, 200);
       }, "background.pcx: palette entry 253 (titles) must give 59,59,59"},
      {"background palette 255", [&](const Workspace& w) {
         const fs::path p = w.assets() / "background.pcx";
         // The last byte of the file is the third component of entry 255.
         PokeByte(p, fs::file_size(p) - 1, 0);
       }, "background.pcx: palette entry 255 must be white"},
      {"CEL magic", [&](const Workspace& w) { PokeByte(w.assets() / "intro.cel", 0, 0x18); },
       "intro.cel: CEL header: magic (bytes 0-1) is 37144, must be 37145"},
      {"CEL palette", [&](const Workspace& w) { PokeByte(w.assets() / "intro.cel", 40, 64); },
       "intro.cel: palette component at byte 40 is 64"},
      {"tune signature", [&](const Workspace& w) { PokeByte(w.assets() / "tunes/tune2.mod", 1081, '!'); },
       "tunes/tune2.mod: not a 31-instrument module"},
      {"font size", [&](const Workspace& w) { WriteAll(w.assets() / "font8x16.bin", std::string(4095, '\0')); },
       "font8x16.bin: the font has 4,096 bytes"},
      {"issue counts", [&](const Workspace& w) { Edit(menu(w), "\nprovisional\n", "\n"); },
       "issue: articles: 8, the issue has 102"},
  };
  for (const Case& c : cases) {
    // Puts the case's name on every failure in this round, those raised inside Edit included.
    SCOPED_TRACE(c.name);
    // Each case needs fresh files: several replace the same text, such as "Kis szótár", and would
    // not find it after an earlier edit.
    Workspace w;
    c.breakIt(w);
    wz::build::Content content;
    wz::build::Diagnostics d;
    // Being refused is not enough, since the reason could be another one; the search below checks
    // for the wanted message.
    EXPECT_FALSE(wz::build::ReadContent(w.options(), content, d));
    bool found = false;
    // Other errors may stand beside the wanted one, as a single edit can break more than one rule.
    for (const std::string& e : d.errors) found = found || e.find(c.message) != std::string::npos;
    // The function listing the errors is called on the spot, and only when the expectation fails.
    EXPECT_TRUE(found) << "wanted: " << c.message << "\ngot:\n" << [&] {
      std::string all;
      for (const std::string& e : d.errors) all += "  " + e + "\n";
      return all;
    }();
  }
}

}  // namespace
