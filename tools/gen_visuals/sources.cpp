/*
 * Parses the text sources of the font and of the two mouse pointers into fixed binary arrays, and
 * reads such text from disk. Both parsers first reduce the text to numbered meaningful lines, then
 * walk them with one index: a header line opens an item and an inner loop consumes its rows,
 * leaving the index at the next header. They stop at the first error, reported as name:line:
 * message, and succeed only when the whole set has been defined. After a failure the output may be
 * partly filled.
 */
#include "tools/gen_visuals/sources.h"

#include <cstdio>
#include <map>
#include <vector>

namespace wz {
namespace {

struct Line {
  // Counted from 1 in the unfiltered text, so that errors point at the right source line although
  // comments and blank lines are gone.
  int number;
  std::string text;
};

// Splits into lines (LF or CR LF), dropping comments, blank lines and
// trailing blanks.
std::vector<Line> MeaningfulLines(const std::string& text) {
  std::vector<Line> lines;
  size_t start = 0;
  int number = 0;
  // With <=, text ending in a newline yields one last empty line, which is dropped below; a last
  // line without a newline is still taken.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++number;
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    // A semicolon starts a comment only in the first column. Leading blanks are kept, so an
    // indented header or row is not recognised as one.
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
  if (line.compare(0, word.size(), word) != 0) return false;
  // Rejects longer words: "glyphs 41" does not match "glyph".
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

}  // namespace

ParseResult ParseFontSource(const std::string& text, const std::string& name, FontBits& out) {
  out.fill(0);
  const std::vector<Line> lines = MeaningfulLines(text);
  // Line of each glyph's header; 0 can mean "not seen" because numbering starts at 1.
  std::array<int, 256> seenAt{};
  size_t i = 0;
  while (i < lines.size()) {
    const Line& head = lines[i];
    std::string rest;
    if (!StartsWithWord(head.text, "glyph", rest)) {
      return Fail(name, head.number, "expected 'glyph XX', found '" + head.text + "'");
    }
    const int hi = rest.size() >= 2 ? HexDigit(rest[0]) : -1;
    const int lo = rest.size() >= 2 ? HexDigit(rest[1]) : -1;
    // Anything after the two digits and a blank is ignored, so "glyph 41 A" gives code 4 * 16 + 1
    // = 65.
    if (hi < 0 || lo < 0 || (rest.size() > 2 && rest[2] != ' ' && rest[2] != '\t')) {
      return Fail(name, head.number, "glyph code must be two hexadecimal digits");
    }
    const int code = hi * 16 + lo;
    if (seenAt[code]) {
      return Fail(name, head.number,
                  "glyph " + rest.substr(0, 2) + " already defined at line " + std::to_string(seenAt[code]));
    }
    seenAt[code] = head.number;
    ++i;
    for (int row = 0; row < 16; ++row, ++i) {
      // A header here means the glyph is short of rows. A surplus 17th row instead reaches the
      // outer loop and fails there as a bad header.
      if (i >= lines.size() || lines[i].text.compare(0, 5, "glyph") == 0) {
        const int at = i < lines.size() ? lines[i].number : (lines.empty() ? 1 : lines.back().number);
        return Fail(name, at, "glyph " + rest.substr(0, 2) + " has " + std::to_string(row) + " rows, needs 16");
      }
      const Line& r = lines[i];
      if (r.text.size() != 8) {
        return Fail(name, r.number, "row has " + std::to_string(r.text.size()) + " cells, needs 8");
      }
      uint8_t bits = 0;
      for (int c = 0; c < 8; ++c) {
        const char ch = r.text[c];
        if (ch == '#') {
          // The leftmost cell is the highest bit: "#......#" becomes 0x81.
          bits |= static_cast<uint8_t>(0x80 >> c);
        } else if (ch != '.') {
          return Fail(name, r.number, std::string("cell '") + ch + "' is neither '.' nor '#'");
        }
      }
      out[code * 16 + row] = bits;
    }
  }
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
  size_t i = 0;
  while (i < lines.size()) {
    const Line& head = lines[i];
    std::string which;
    if (!StartsWithWord(head.text, "cursor", which)) {
      return Fail(name, head.number, "expected 'cursor arrow' or 'cursor disk', found '" + head.text + "'");
    }
    if (which != "arrow" && which != "disk") {
      return Fail(name, head.number, "unknown cursor '" + which + "' (arrow or disk)");
    }
    if (seenAt.count(which)) {
      return Fail(name, head.number, "cursor " + which + " already defined at line " + std::to_string(seenAt[which]));
    }
    seenAt[which] = head.number;
    CursorImage& image = which == "arrow" ? out.arrow : out.disk;
    ++i;
    // Colour index for each cell character, -1 where undefined. It starts afresh for each cursor,
    // so the disk cannot use the arrow's keys.
    std::array<int, 256> key;
    key.fill(-1);
    std::string rest;
    // Key lines must precede the rows, since the first other line ends this loop. A repeated
    // character takes its last value.
    for (; i < lines.size() && StartsWithWord(lines[i].text, "key", rest); ++i) {
      const Line& k = lines[i];
      int index = -1;
      // For "key # 15" rest is "# 15": the character, at least one blank, then the number.
      if (rest.size() >= 3 && (rest[1] == ' ' || rest[1] == '\t')) {
        size_t p = 1;
        while (p < rest.size() && (rest[p] == ' ' || rest[p] == '\t')) ++p;
        const std::string digits = rest.substr(p);
        // The limit of three digits keeps std::stoi within range; values such as 999 are turned
        // down by the range check below.
        if (!digits.empty() && digits.size() <= 3 && digits.find_first_not_of("0123456789") == std::string::npos) {
          index = std::stoi(digits);
        }
      }
      if (index < 0 || index > 255) return Fail(name, k.number, "expected 'key C N' with N from 0 to 255");
      // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
      key[static_cast<uint8_t>(rest[0])] = index;
    }
    for (int row = 0; row < 16; ++row, ++i) {
      if (i >= lines.size() || StartsWithWord(lines[i].text, "cursor", rest)) {
        const int at = i < lines.size() ? lines[i].number : lines.back().number;
        return Fail(name, at, "cursor " + which + " has " + std::to_string(row) + " rows, needs 16");
      }
      const Line& r = lines[i];
      if (r.text.size() != 16) {
        return Fail(name, r.number, "row has " + std::to_string(r.text.size()) + " cells, needs 16");
      }
      for (int c = 0; c < 16; ++c) {
        const int v = key[static_cast<uint8_t>(r.text[c])];
        if (v < 0) return Fail(name, r.number, std::string("cell '") + r.text[c] + "' has no key line");
        image[row * 16 + c] = static_cast<uint8_t>(v);
      }
    }
  }
  // The two cursors may come in either order; if both are absent, the arrow is reported.
  for (const char* which : {"arrow", "disk"}) {
    if (!seenAt.count(which)) {
      return Fail(name, lines.empty() ? 1 : lines.back().number, std::string("cursor ") + which + " is missing");
    }
  }
  return {true, ""};
}

bool ReadTextFile(const std::string& path, std::string& text) {
  // Binary mode leaves CR LF as it is; MeaningfulLines strips the CR. If opening fails, text keeps
  // its old content.
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  text.clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  // fread returns 0 at the end of the file and on an error alike, so the stream is asked which it
  // was, before it is closed.
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace wz
