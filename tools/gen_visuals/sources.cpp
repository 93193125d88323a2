/*
 * Turns the text of the font and pointer sources into byte tables and stops at the first fault,
 * naming its line. Both parsers take the same path: the text is reduced to numbered lines, a
 * walker finds the head lines, and a row reader hands the 16 rows of a block to a lambda that
 * fills the output. One index into the lines is shared by reference along this path, so every step
 * must leave it on the first line it has not consumed. Absent blocks are looked for only after the
 * walk. A failed parse can leave the output partly filled.
 */
#include "tools/gen_visuals/sources.h"

#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace wz {
namespace {

struct Line {
  // Counted from 1 over the whole text, dropped lines included, so messages match what an editor
  // shows.
  int number;
  std::string text;
};

// Splits into lines (LF or CR LF), dropping comments, blank lines and
// trailing blanks.
std::vector<Line> MeaningfulLines(const std::string& text) {
  std::vector<Line> lines;
  size_t start = 0;
  int number = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++number;
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    // A ';' opens a comment only in the first column, and leading blanks are kept. Rows lose
    // trailing blanks here, before their width is checked.
    if (!line.empty() && line[0] != ';') lines.push_back({number, line});
    start = end + 1;
  }
  return lines;
}

ParseResult Fail(const std::string& name, int line, const std::string& what) {
  return {false, name + ":" + std::to_string(line) + ": " + what};
}

// "word rest": true when line starts with word followed by a blank or ends.
bool StartsWithWord(const std::string& line, const std::string& word, std::string& rest) {
  // A line shorter than the word fails here too. The next test keeps "glyphs" from passing as
  // "glyph"; rest is written only on success.
  if (line.compare(0, word.size(), word) != 0) return false;
  if (line.size() > word.size() && line[word.size()] != ' ' && line[word.size()] != '\t') return false;
  size_t p = word.size();
  while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
  rest = line.substr(p);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The blocks of a source: each begins with a head line "<word> <rest>", and
// block(head, rest, i) reads what follows it, from i on the line behind the
// head, leaving i behind its last line. Another line where a head belongs
// is refused as not being `expected`.
ParseResult ForEachBlock(const std::string& name, const std::vector<Line>& lines, const std::string& word,
                         const std::string& expected,
                         const std::function<ParseResult(const Line& head, const std::string& rest, size_t& i)>& block) {
  size_t i = 0;
  while (i < lines.size()) {
    const Line& head = lines[i];
    std::string rest;
    if (!StartsWithWord(head.text, word, rest)) {
      return Fail(name, head.number, "expected " + expected + ", found '" + head.text + "'");
    }
    // Stepping over the head first means each pass consumes at least one line, so the loop ends.
    ++i;
    const ParseResult r = block(head, rest, i);
    if (!r.ok) return r;
  }
  return {true, ""};
}

// The 16 rows of the block `what` from lines[i] on, each of `width` cells,
// handed to row(number, line); i ends behind them. The end of the source or
// a head line (isHead) before the 16th row is refused.
ParseResult ReadRows(const std::string& name, const std::vector<Line>& lines, size_t& i, const std::string& what,
                     size_t width, const std::function<bool(const std::string&)>& isHead,
                     const std::function<ParseResult(int row, const Line& line)>& row) {
  for (int r = 0; r < 16; ++r, ++i) {
    // Heads must be caught before the width check: "glyph 41" is itself 8 characters long and
    // would pass as a font row.
    if (i >= lines.size() || isHead(lines[i].text)) {
      // At the end of the source there is no line to blame, so the last meaningful one is named.
      const int at = i < lines.size() ? lines[i].number : (lines.empty() ? 1 : lines.back().number);
      return Fail(name, at, what + " has " + std::to_string(r) + " rows, needs 16");
    }
    const Line& line = lines[i];
    if (line.text.size() != width) {
      return Fail(name, line.number,
                  "row has " + std::to_string(line.text.size()) + " cells, needs " + std::to_string(width));
    }
    const ParseResult result = row(r, line);
    if (!result.ok) return result;
  }
  return {true, ""};
}

}  // namespace

ParseResult ParseFontSource(const std::string& text, const std::string& name, FontBits& out) {
  out.fill(0);
  const std::vector<Line> lines = MeaningfulLines(text);
  // 0 means not seen yet, which works because line numbers start at 1.
  std::array<int, 256> seenAt{};
  // Looser than StartsWithWord, but no valid row can match, since rows hold only '.' and '#'.
  const auto isHead = [](const std::string& line) { return line.compare(0, 5, "glyph") == 0; };
  const ParseResult blocks =
      ForEachBlock(name, lines, "glyph", "'glyph XX'", [&](const Line& head, const std::string& rest, size_t& i) {
        // The size test comes first so that a short rest yields -1 instead of being read past its
        // end.
        const int hi = rest.size() >= 2 ? HexDigit(rest[0]) : -1;
        const int lo = rest.size() >= 2 ? HexDigit(rest[1]) : -1;
        if (hi < 0 || lo < 0 || (rest.size() > 2 && rest[2] != ' ' && rest[2] != '\t')) {
          return Fail(name, head.number, "glyph code must be two hexadecimal digits");
        }
        // "4A" gives 4 * 16 + 10 = 74, whose rows land in out[1184] to out[1199].
        const int code = hi * 16 + lo;
        if (seenAt[code]) {
          return Fail(name, head.number,
                      "glyph " + rest.substr(0, 2) + " already defined at line " + std::to_string(seenAt[code]));
        }
        seenAt[code] = head.number;
        return ReadRows(name, lines, i, "glyph " + rest.substr(0, 2), 8, isHead, [&](int row, const Line& r) {
          uint8_t bits = 0;
          for (int c = 0; c < 8; ++c) {
            const char ch = r.text[c];
            if (ch == '#') {
              // Column 0 sets 80h and column 7 sets 01h, so "#......#" becomes 81h.
              bits |= static_cast<uint8_t>(0x80 >> c);
            } else if (ch != '.') {
              return Fail(name, r.number, std::string("cell '") + ch + "' is neither '.' nor '#'");
            }
          }
          out[code * 16 + row] = bits;
          // The type is spelled out because a lambda's return type cannot be deduced from a bare
          // braced list.
          return ParseResult{true, ""};
        });
      });
  if (!blocks.ok) return blocks;
  for (int code = 0; code < 256; ++code) {
    if (!seenAt[code]) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", code);
      const int at = lines.empty() ? 1 : lines.back().number;
      return Fail(name, at, std::string("glyph ") + hex + " is missing (256 glyphs needed)");
    }
  }
  return {true, ""};
}

ParseResult ParseCursorSource(const std::string& text, const std::string& name, CursorSet& out) {
  out = CursorSet{};
  const std::vector<Line> lines = MeaningfulLines(text);
  std::map<std::string, int> seenAt;
  // Needs the blank or line end after the word: a row of declared letters may itself begin with
  // "cursor".
  const auto isHead = [](const std::string& line) {
    std::string rest;
    return StartsWithWord(line, "cursor", rest);
  };
  const ParseResult blocks = ForEachBlock(
      name, lines, "cursor", "'cursor arrow' or 'cursor disk'",
      [&](const Line& head, const std::string& which, size_t& i) {
        if (which != "arrow" && which != "disk") {
          return Fail(name, head.number, "unknown cursor '" + which + "' (arrow or disk)");
        }
        // Tested with count because operator[] would add an entry, and the final check takes any
        // entry as proof that the image was there.
        if (seenAt.count(which)) {
          return Fail(name, head.number,
                      "cursor " + which + " already defined at line " + std::to_string(seenAt[which]));
        }
        seenAt[which] = head.number;
        CursorImage& image = which == "arrow" ? out.arrow : out.disk;
        std::array<int, 256> key;
        // Each image starts with no letters declared. The mark is -1 because 0 is a valid palette
        // index.
        key.fill(-1);
        std::string rest;
        // Key lines must directly follow the head; the first other line ends them, and whatever
        // comes next is read as rows.
        for (; i < lines.size() && StartsWithWord(lines[i].text, "key", rest); ++i) {
          const Line& k = lines[i];
          int index = -1;
          if (rest.size() >= 3 && (rest[1] == ' ' || rest[1] == '\t')) {
            size_t p = 1;
            while (p < rest.size() && (rest[p] == ' ' || rest[p] == '\t')) ++p;
            const std::string digits = rest.substr(p);
            // At most three digits keeps stoi from throwing on overflow; 999 gets through here and
            // is refused by the range check below.
            if (!digits.empty() && digits.size() <= 3 && digits.find_first_not_of("0123456789") == std::string::npos) {
              index = std::stoi(digits);
            }
          }
          if (index < 0 || index > 255) return Fail(name, k.number, "expected 'key C N' with N from 0 to 255");
          // The cast matters where char is signed, as a byte from 80h up would give a negative
          // index. A repeated letter takes its last value.
          key[static_cast<uint8_t>(rest[0])] = index;
        }
        return ReadRows(name, lines, i, "cursor " + which, 16, isHead, [&](int row, const Line& r) {
          for (int c = 0; c < 16; ++c) {
            const int v = key[static_cast<uint8_t>(r.text[c])];
            if (v < 0) return Fail(name, r.number, std::string("cell '") + r.text[c] + "' has no key line");
            image[row * 16 + c] = static_cast<uint8_t>(v);
          }
          return ParseResult{true, ""};
        });
      });
  if (!blocks.ok) return blocks;
  for (const char* which : {"arrow", "disk"}) {
    if (!seenAt.count(which)) {
      return Fail(name, lines.empty() ? 1 : lines.back().number, std::string("cursor ") + which + " is missing");
    }
  }
  return {true, ""};
}

bool ReadTextFile(const std::string& path, std::string& text) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  text.clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  // fread returns 0 both at the end and on an error, so only ferror tells them apart, and it must
  // be asked before the file is closed.
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace wz
