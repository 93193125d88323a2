#include "tools/builder/builder.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "issue/issue_data.h"
#include "graphics/pcx_format.h"
#include "common/cp437.h"
#include "tools/implode/implode.h"

namespace wz::build {
namespace fs = std::filesystem;

void Diagnostics::Error(const std::string& where, const std::string& rule) {
  errors.push_back(where + ": " + rule);
}

namespace {

constexpr int kPages = kMenuPages;
constexpr int kPerPage = kEntriesPerPage;
constexpr int kTitleWidth = sizeof(MenuEntry::title);
constexpr size_t kItemBufferData = 65005;  // item bytes that fit the ItemBuffer with its end mark

std::string At(const std::string& file, int line) { return file + ":" + std::to_string(line); }
std::string At(const std::string& file, int line, int column) {
  return At(file, line) + ":" + std::to_string(column);
}
std::string Hex(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02Xh", v);
  return buf;
}

std::optional<std::string> ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return s.str();
}

std::optional<std::vector<uint8_t>> ReadBytes(const std::string& path) {
  std::optional<std::string> t = ReadText(path);
  if (!t) return std::nullopt;
  return std::vector<uint8_t>(t->begin(), t->end());
}

uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Maps a UTF-8 file; problems go to diag as file:line:column.
bool MapFile(const std::string& text, const std::string& name, std::vector<uint8_t>& out,
             Diagnostics& diag) {
  std::vector<cp437::Problem> problems;
  out = cp437::MapText(text, problems);
  for (const cp437::Problem& p : problems) diag.Error(At(name, p.line, p.column), p.what);
  return problems.empty();
}

std::vector<std::vector<uint8_t>> SplitLines(const std::vector<uint8_t>& bytes) {
  std::vector<std::vector<uint8_t>> lines(1);
  for (uint8_t b : bytes) {
    if (b == 0x0A) {
      lines.emplace_back();
    } else {
      lines.back().push_back(b);
    }
  }
  if (!bytes.empty() && bytes.back() == 0x0A) lines.pop_back();  // the final line end
  return lines;
}

std::vector<uint8_t> Bytes(const char* cp437) {
  return std::vector<uint8_t>(cp437, cp437 + std::strlen(cp437));
}
std::vector<uint8_t> Repeat(uint8_t b, size_t n) { return std::vector<uint8_t>(n, b); }
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
std::vector<uint8_t> Mapped(const char* utf8) {
  std::vector<cp437::Problem> problems;
  return cp437::MapText(utf8, problems);
}
bool Contains(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}
std::vector<uint8_t> RightTrimmed(std::vector<uint8_t> line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// ---- menu.txt ---------------------------------------------------------------

struct Token {
  bool quoted = false;
  std::string text;
};

// Splits a manifest line into words and "quoted strings" (\" and \\ inside).
bool Tokenize(const std::string& line, std::vector<Token>& tokens, std::string& error) {
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      Token t{true, {}};
      ++i;
      bool closed = false;
      while (i < line.size()) {
        if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
          t.text += line[i + 1];
          i += 2;
        } else if (line[i] == '"') {
          closed = true;
          ++i;
          break;
        } else {
          t.text += line[i++];
        }
      }
      if (!closed) {
        error = "unterminated quoted string";
        return false;
      }
      tokens.push_back(t);
    } else {
      Token t;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '"') t.text += line[i++];
      tokens.push_back(t);
    }
  }
  return true;
}

struct ManifestEntry {
  std::string what;  // heading, article, picture, blank, inert
  std::string name;  // heading name, article path, picture id
  std::string title;
  bool noeof = false;
  int line = 0;
};

struct Manifest {
  bool provisional = false;
  bool haveHeader = false;
  std::string header;
  int headerLine = 0;
  std::vector<std::vector<ManifestEntry>> pages;
};

bool ParseManifest(const std::string& text, Manifest& m, Diagnostics& diag) {
  const std::string file = "menu.txt";
  const size_t before = diag.errors.size();
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    if (!line.empty() && line.back() == '\r') {
      diag.Error(At(file, n), "carriage return (CR): lines end with LF alone");
      line.pop_back();
    }
    std::vector<Token> t;
    std::string error;
    if (!Tokenize(line, t, error)) {
      diag.Error(At(file, n), error);
      continue;
    }
    if (t.empty()) continue;
    if (t[0].quoted) {
      diag.Error(At(file, n), "a statement begins with a keyword, not a quoted string");
      continue;
    }
    const std::string& kw = t[0].text;
    const auto args = [&](size_t quotedCount, bool allowFlag) {
      size_t q = 0;
      for (size_t k = 1; k < t.size(); ++k) {
        if (t[k].quoted) {
          if (k != q + 1) return false;
          ++q;
        } else if (!(allowFlag && k == t.size() - 1 && t[k].text == "noeof")) {
          return false;
        }
      }
      return q == quotedCount;
    };
    if (kw == "provisional") {
      if (!m.pages.empty() || m.haveHeader) {
        diag.Error(At(file, n), "`provisional` belongs at the top, before `header` and the first `page`");
      } else if (!args(0, false)) {
        diag.Error(At(file, n), "`provisional` takes no arguments");
      }
      m.provisional = true;
      continue;
    }
    if (kw == "header") {
      if (!args(1, false)) {
        diag.Error(At(file, n), "usage: header \"TEXT\"");
      } else if (m.haveHeader) {
        diag.Error(At(file, n), "a second `header`");
      } else {
        m.haveHeader = true;
        m.header = t[1].text;
        m.headerLine = n;
      }
      continue;
    }
    if (kw == "page") {
      if (!args(0, false)) diag.Error(At(file, n), "`page` takes no arguments");
      m.pages.emplace_back();
      continue;
    }
    // The entry statements: their quoted arguments (the name first, then the
    // title; an inert entry has only a title), the noeof flag, the usage.
    struct EntryForm {
      const char* keyword;
      size_t quoted;
      bool flag;
      bool named;
      const char* usage;
    };
    static constexpr EntryForm kEntryForms[] = {
        {"heading", 1, false, true, "usage: heading \"NAME\""},
        {"article", 2, true, true, "usage: article \"path.txt\" \"Title\" [noeof]"},
        {"picture", 2, false, true, "usage: picture \"picNN\" \"Title\""},
        {"blank", 0, false, false, "`blank` takes no arguments"},
        {"inert", 1, false, false, "usage: inert \"Title\""},
    };
    const EntryForm* form = nullptr;
    for (const EntryForm& f : kEntryForms) {
      if (kw == f.keyword) form = &f;
    }
    if (!form) {
      diag.Error(At(file, n), "unknown statement `" + kw + "`");
      continue;
    }
    if (!args(form->quoted, form->flag)) {
      diag.Error(At(file, n), form->usage);
      continue;
    }
    ManifestEntry e;
    e.what = kw;
    e.line = n;
    size_t next = 1;
    if (form->named) e.name = t[next++].text;
    if (next <= form->quoted) e.title = t[next].text;
    e.noeof = form->flag && t.size() == form->quoted + 2;
    if (m.pages.empty()) {
      diag.Error(At(file, n), "an entry before the first `page`");
      continue;
    }
    m.pages.back().push_back(e);
  }
  return diag.errors.size() == before;
}

// Maps a title and pads it to 31 characters.
bool MakeTitle(const std::string& utf8, const std::string& where, std::array<uint8_t, 31>& out,
               Diagnostics& diag) {
  std::vector<cp437::Problem> problems;
  const std::vector<uint8_t> b = cp437::MapText(utf8, problems);
  for (const cp437::Problem& p : problems) diag.Error(where + ", character " + std::to_string(p.column), p.what);
  if (!problems.empty()) return false;
  if (b.size() > kTitleWidth) {
    diag.Error(where, "title of " + std::to_string(b.size()) + " characters; at most 31 fit the field");
    return false;
  }
  for (uint8_t c : b) {
    if (c < 0x20 || c == 0xFF) {
      diag.Error(where, "title holds the byte " + Hex(c) + " (control bytes and FFh are not allowed)");
      return false;
    }
  }
  out.fill(' ');
  std::copy(b.begin(), b.end(), out.begin());
  return true;
}

// ---- articles ----------------------------------------------------------------

bool ReadArticle(const Options& o, const ManifestEntry& e, Content& c, Diagnostics& diag,
                 std::vector<uint8_t>& out) {
  const std::string name = "articles/" + e.name;
  const std::string path = o.contentDir + "/" + name;
  c.inputs.push_back(path);
  if (e.name.empty() || e.name.find("..") != std::string::npos || e.name[0] == '/') {
    diag.Error(At("menu.txt", e.line), "article path must be relative, inside articles/");
    return false;
  }
  std::optional<std::string> text = ReadText(path);
  if (!text) {
    diag.Error(At("menu.txt", e.line), "cannot read the article " + name);
    return false;
  }
  std::vector<uint8_t> bytes;
  if (!MapFile(*text, name, bytes, diag)) return false;
  const size_t before = diag.errors.size();
  Statistics& s = c.stats;
  if (bytes.empty()) {
    if (!e.noeof) {
      diag.Error(At("menu.txt", e.line),
                 "the empty article " + name + " needs the flag noeof (it has no closing 1Ah)");
      return false;
    }
    ++s.empty;
    out.clear();
    return true;
  }
  if (bytes.back() != 0x0A) {
    const int lastLine = static_cast<int>(std::count(bytes.begin(), bytes.end(), 0x0A)) + 1;
    diag.Error(At(name, lastLine), "the last line has no line end (LF)");
    return false;
  }
  const std::vector<std::vector<uint8_t>> lines = SplitLines(bytes);
  int tabs = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::vector<uint8_t>& l = lines[i];
    const int ln = static_cast<int>(i) + 1;
    if (l.size() > 72) {
      diag.Error(At(name, ln), "line of " + std::to_string(l.size()) + " characters; at most 72");
    }
    for (size_t k = 0; k < l.size(); ++k) {
      const uint8_t b = l[k];
      const int col = static_cast<int>(k) + 1;
      if (b == 0x00 || b == 0xFF) {
        diag.Error(At(name, ln, col), "the byte " + Hex(b) + " never occurs in an article");
      } else if (b == 0x09) {
        ++tabs;
      } else if (b == 0x07) {
        if (k + 2 != l.size() || l[k + 1] != '-') {
          diag.Error(At(name, ln, col), "07h (U+2407) stands only directly before a \"-\" ending the line");
        }
        ++s.bells;
      } else if (b < 0x20) {
        diag.Error(At(name, ln, col), "control byte " + Hex(b) + "; only 09h and 07h may occur");
      }
    }
  }
  const int lineCount = static_cast<int>(lines.size());
  const bool doubleEnd = lines.back().empty();
  if (e.noeof && !doubleEnd) {
    diag.Error(At("menu.txt", e.line),
               "noeof article " + name + " must end with an empty line (CR LF CR LF)");
  }
  if (diag.errors.size() != before) return false;
  out.clear();
  for (uint8_t b : bytes) {
    if (b == 0x0A) out.push_back(0x0D);
    out.push_back(b);
  }
  if (e.noeof) {
    ++s.endDoubleCrLf;
  } else {
    out.push_back(0x1A);
    ++s.endEof;
  }
  if (out.size() > kItemBufferData) {
    diag.Error(At("menu.txt", e.line), "article " + name + " has " + std::to_string(out.size()) +
                                           " bytes; at most 65,005 fit the ItemBuffer");
    return false;
  }
  s.tabs += tabs;
  if (tabs) ++s.articlesWithTabs;
  if (lineCount > s.longestLines) {
    s.secondLongestLines = s.longestLines;
    s.longestLines = lineCount;
  } else if (lineCount > s.secondLongestLines) {
    s.secondLongestLines = lineCount;
  }
  s.largestArticle = std::max<int>(s.largestArticle, static_cast<int>(out.size()));
  return true;
}

// ---- pictures, CEL, tunes ---------------------------------------------------

enum class PcxUse { kMenuPicture, kTitle, kBackground };

// Checks a complete PCX of the issue's kind. damaged: the run-length data does
// not end with the last pixel right before the 0Ch (allowed only for one menu
// picture, which the caller counts).
bool CheckPcx(const std::vector<uint8_t>& b, const std::string& name, PcxUse use, Diagnostics& diag,
              bool& damaged, int& width) {
  const size_t before = diag.errors.size();
  if (b.size() < pcx::kHeaderSize + 1 + 1 + pcx::kPaletteSize) {
    diag.Error(name, "too short for a PCX file (" + std::to_string(b.size()) + " bytes)");
    return false;
  }
  const auto field = [&](const char* what, unsigned got, unsigned want) {
    if (got != want) {
      diag.Error(name, std::string("PCX header: ") + what + " is " + std::to_string(got) + ", must be " +
                           std::to_string(want));
    }
  };
  field("manufacturer (byte 0)", b[pcx::kManufacturer], pcx::kManufacturerValue);
  field("version (byte 1)", b[pcx::kVersion], pcx::kVersionValue);
  field("encoding (byte 2)", b[pcx::kEncoding], pcx::kRunLengthEncoding);
  field("bits per pixel (byte 3)", b[pcx::kBitsPerPixel], pcx::kBitsPerPixelValue);
  field("Xmin", Le16(b, pcx::kXMin), 0);
  field("Ymin", Le16(b, pcx::kYMin), 0);
  const int w = Le16(b, pcx::kXMax) + 1;
  const int h = Le16(b, pcx::kYMax) + 1;
  width = w;
  const bool small = w == 320 && h == 200;
  if (!(w == 640 && h == 480) && !(small && use == PcxUse::kMenuPicture)) {
    diag.Error(name, "picture of " + std::to_string(w) + "x" + std::to_string(h) + "; must be " +
                         (use == PcxUse::kMenuPicture ? "640x480 or 320x200" : "640x480"));
  }
  field("horizontal resolution (HDpi, bytes 12-13, = width)", Le16(b, pcx::kHorizontalResolution),
        static_cast<unsigned>(w));
  field("vertical resolution (VDpi, bytes 14-15, = height)", Le16(b, pcx::kVerticalResolution),
        static_cast<unsigned>(h));
  field("reserved (byte 64)", b[pcx::kReserved], 0);
  field("planes (byte 65)", b[pcx::kPlanes], 1);
  field("bytes per line (bytes 66-67, = width)", Le16(b, pcx::kBytesPerLine), static_cast<unsigned>(w));
  field("palette info (bytes 68-69)", Le16(b, pcx::kPaletteInfo), 0);
  field("screen size (bytes 70-73)", Le32(b, pcx::kScreenSize), 0);
  for (size_t i = pcx::kFiller; i < pcx::kHeaderSize; ++i) {
    if (b[i] != 0) {
      diag.Error(name, "PCX header: filler byte " + std::to_string(i) + " is not 0");
      break;
    }
  }
  if (diag.errors.size() != before) return false;
  const size_t sep = b.size() - 1 - pcx::kPaletteSize;
  const uint64_t total = static_cast<uint64_t>(w) * h;
  // The pixels the data stands for, up to `limit` (stopping once past it);
  // `end` gets where reading stopped, `cut` whether a run code lost its value.
  const auto count = [&](uint64_t limit, size_t& end, bool& cut) {
    uint64_t pixels = 0;
    size_t pos = pcx::kHeaderSize;
    cut = false;
    while (pos < sep && pixels < limit) {
      const uint8_t v = b[pos++];
      if (!pcx::IsRunCode(v)) {
        ++pixels;
      } else if (pos >= sep) {
        cut = true;
      } else {
        ++pos;
        pixels += pcx::RunLength(v);
      }
    }
    end = pos;
    return pixels;
  };
  size_t end = 0;
  bool cut = false;
  const uint64_t pixels = count(total, end, cut);
  damaged = !(pixels == total && !cut && end == sep && b[sep] == pcx::kPaletteMarker);
  if (damaged) {
    if (use != PcxUse::kMenuPicture) {
      diag.Error(name, "the run-length data must end with the last pixel, followed by 0Ch and the 768-byte palette");
      return false;
    }
    diag.Note(name + ": damaged run-length data, " + std::to_string(count(UINT64_MAX, end, cut)) +
              " pixels up to the palette instead of " + std::to_string(total) +
              "; the palette is still the last 768 bytes");
  }
  return true;
}

bool CheckCel(const std::vector<uint8_t>& b, const std::string& name, Diagnostics& diag) {
  const size_t before = diag.errors.size();
  if (b.size() != 64800) {
    diag.Error(name, "an intro CEL has exactly 64,800 bytes, this one " + std::to_string(b.size()));
    return false;
  }
  const auto field = [&](const char* what, unsigned got, unsigned want) {
    if (got != want) {
      diag.Error(name, std::string("CEL header: ") + what + " is " + std::to_string(got) + ", must be " +
                           std::to_string(want));
    }
  };
  field("magic (bytes 0-1)", Le16(b, 0), 0x9119);
  field("width", Le16(b, 2), 320);
  field("height", Le16(b, 4), 200);
  field("x position", Le16(b, 6), 0);
  field("y position", Le16(b, 8), 0);
  field("bits per pixel", b[10], 8);
  field("compression", b[11], 0);
  field("image size", Le32(b, 12), 64000);
  for (size_t i = 16; i < 32; ++i) {
    if (b[i] != 0) {
      diag.Error(name, "CEL header: reserved byte " + std::to_string(i) + " is not 0");
      break;
    }
  }
  for (size_t i = 32; i < 800; ++i) {
    if (b[i] > 63) {
      diag.Error(name, "palette component at byte " + std::to_string(i) + " is " + std::to_string(b[i]) +
                           "; components are 6-bit (0-63)");
      break;
    }
  }
  return diag.errors.size() == before;
}

bool CheckMod(const std::vector<uint8_t>& b, const std::string& name, Diagnostics& diag) {
  if (b.size() < 1084 + 1024 || std::memcmp(b.data() + 1080, "M.K.", 4) != 0) {
    diag.Error(name, "not a 31-instrument module: the signature \"M.K.\" must stand at byte 1080");
    return false;
  }
  return true;
}

// ---- fixed texts ---------------------------------------------------------------

bool ReadLines(const Options& o, Content& c, const std::string& file, size_t want,
               std::vector<std::vector<uint8_t>>& lines, Diagnostics& diag) {
  const std::string path = o.contentDir + "/" + file;
  c.inputs.push_back(path);
  std::optional<std::string> text = ReadText(path);
  if (!text) {
    diag.Error(file, "cannot read the file");
    return false;
  }
  std::vector<uint8_t> bytes;
  if (!MapFile(*text, file, bytes, diag)) return false;
  lines = SplitLines(bytes);
  if (lines.size() != want) {
    diag.Error(file, std::to_string(lines.size()) + " lines; must be exactly " + std::to_string(want));
    return false;
  }
  return true;
}

// Lines of exactly 60 characters in the double-line frame.
bool CheckFramed(const std::string& file, const std::vector<std::vector<uint8_t>>& lines,
                 std::vector<std::array<uint8_t, 60>>& out, Diagnostics& diag) {
  const size_t before = diag.errors.size();
  const std::vector<uint8_t> top = Cat({{0xC9}, Repeat(0xCD, 58), {0xBB}});
  const std::vector<uint8_t> bottom = Cat({{0xC8}, Repeat(0xCD, 58), {0xBC}});
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::vector<uint8_t>& l = lines[i];
    const int ln = static_cast<int>(i) + 1;
    if (l.size() != 60) {
      diag.Error(At(file, ln), std::to_string(l.size()) + " characters; every line has exactly 60");
      continue;
    }
    for (uint8_t b : l) {
      if (b < 0x20 || b == 0xFF) {
        diag.Error(At(file, ln), "the byte " + Hex(b) + " in a line (control bytes and FFh are not allowed)");
        break;
      }
    }
    if (i == 0 && l != top) diag.Error(At(file, ln), "the top edge is ╔, 58 x ═, ╗");
    if (i + 1 == lines.size() && l != bottom) diag.Error(At(file, ln), "the bottom edge is ╚, 58 x ═, ╝");
    if (i > 0 && i + 1 < lines.size() && (l.front() != 0xBA || l.back() != 0xBA)) {
      diag.Error(At(file, ln), "the line must begin and end with ║");
    }
  }
  if (diag.errors.size() != before) return false;
  out.clear();
  for (const auto& l : lines) {
    std::array<uint8_t, 60> a;
    std::copy(l.begin(), l.end(), a.begin());
    out.push_back(a);
  }
  return true;
}

bool ReadSetup(const Options& o, Content& c, Diagnostics& diag) {
  const std::string file = "setup.txt";
  std::vector<std::vector<uint8_t>> lines;
  if (!ReadLines(o, c, file, 25, lines, diag)) return false;
  const size_t before = diag.errors.size();
  const auto rule = [&](int row, bool ok, const std::string& what) {
    if (!ok) diag.Error(At(file, row + 1), "row " + std::to_string(row) + ": " + what);
  };
  const std::vector<uint8_t> indent = Repeat(' ', 14);
  rule(0, RightTrimmed(lines[0]) == Cat({indent, {0xDA}, Repeat(0xC4, 49), {0xBF}}),
       "the banner's top border: 14 spaces, ┌, 49 x ─, ┐");
  rule(1, RightTrimmed(lines[1]) == Cat({indent, {0xB3}, Repeat(' ', 16), Bytes("WOBRIX ZINE #42"), Repeat(' ', 18), {0xB3}}),
       "the banner: 14 spaces, │, 16 spaces, \"WOBRIX ZINE #42\", 18 spaces, │");
  rule(2, RightTrimmed(lines[2]) == Cat({indent, {0xB3}, Repeat(' ', 21), Bytes("SETUP"), Repeat(' ', 23), {0xB3}}),
       "the banner: 14 spaces, │, 21 spaces, \"SETUP\", 23 spaces, │");
  rule(3, RightTrimmed(lines[3]) == Cat({indent, {0xC0}, Repeat(0xC4, 49), {0xD9}}),
       "the banner's bottom border: 14 spaces, └, 49 x ─, ┘");
  for (int row : {4, 6, 22}) rule(row, RightTrimmed(lines[row]).empty(), "must be empty");
  rule(5, RightTrimmed(lines[5]) == Bytes("FIGYELEM!"), "must be \"FIGYELEM!\" at column 0");
  int bullets = 0;
  for (int row = 7; row <= 21; ++row) {
    const std::vector<uint8_t>& l = lines[row];
    rule(row, l.size() <= 78, "notice lines have at most 78 characters, this one " + std::to_string(l.size()));
    const bool bullet = l.size() >= 3 && l[0] == ' ' && l[1] == 0xFE && l[2] == ' ';
    if (bullet) {
      ++bullets;
      const std::vector<uint8_t>& next = lines[row + 1];
      const bool nextBullet = next.size() >= 2 && next[0] == ' ' && next[1] == 0xFE;
      if (row < 21 && !RightTrimmed(next).empty() && !nextBullet) {
        rule(row + 1, next.size() > 3 && next[0] == ' ' && next[1] == ' ' && next[2] == ' ' && next[3] != ' ',
             "a step's continuation line is indented by three spaces");
      }
    }
  }
  if (bullets != 4) diag.Error(file, "the notice has " + std::to_string(bullets) + " steps (\" ■ \"); must be 4");
  const std::vector<uint8_t>& sig = lines[23];
  rule(23, sig.size() > 50 && RightTrimmed(std::vector<uint8_t>(sig.begin(), sig.begin() + 50)).empty() && sig[50] != ' ',
       "the signature starts at column 50");
  rule(24, lines[24] == Mapped("Akarsz zenét? (I/N)"), "must be \"Akarsz zenét? (I/N)\"");
  std::vector<uint8_t> all;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::vector<uint8_t>& l = lines[i];
    rule(static_cast<int>(i), l.size() <= 79, "longer than 79 characters; it would wrap on the 80-column screen");
    for (uint8_t b : l) {
      if (b < 0x20 || b == '$' || b == 0xFF) {
        rule(static_cast<int>(i), false, "the byte " + Hex(b) + " (control bytes, \"$\" and FFh are not allowed)");
        break;
      }
    }
    all.insert(all.end(), l.begin(), l.end());
    all.push_back(' ');
  }
  if (!Contains(all, Bytes("\"WZ42TEXT.000\""))) diag.Error(file, "the notice must name \"WZ42TEXT.000\" (in quotes)");
  if (!Contains(all, Bytes("\"WZ42G000.PCX\""))) diag.Error(file, "the notice must name \"WZ42G000.PCX\" (in quotes)");
  if (diag.errors.size() != before) return false;
  c.setupText.clear();
  for (size_t i = 0; i < lines.size(); ++i) {
    c.setupText.insert(c.setupText.end(), lines[i].begin(), lines[i].end());
    c.setupText.push_back(0x0D);
    if (i + 1 < lines.size()) c.setupText.push_back(0x0A);
  }
  c.setupText.push_back('$');
  return true;
}

bool ReadMusicMenu(const Options& o, Content& c, Diagnostics& diag) {
  const std::string file = "musicmenu.txt";
  std::vector<std::vector<uint8_t>> lines;
  if (!ReadLines(o, c, file, 11, lines, diag)) return false;
  if (!CheckFramed(file, lines, c.musicMenuLines, diag)) return false;
  const size_t before = diag.errors.size();
  const auto& L = c.musicMenuLines;
  const auto span = [&](int line, int from, int to, uint8_t b) {
    for (int k = from; k <= to; ++k) {
      if (L[line][k] != b) return false;
    }
    return true;
  };
  if (!(L[5][2] == 0xDA && span(5, 3, 56, 0xC4) && L[5][57] == 0xBF)) {
    diag.Error(At(file, 6), "the inner box's top edge: ┌ at character 2, ─ to 56, ┐ at 57");
  }
  for (int l = 6; l <= 8; ++l) {
    if (L[l][2] != 0xB3 || L[l][57] != 0xB3) diag.Error(At(file, l + 1), "│ at characters 2 and 57 (the inner box)");
  }
  if (!(L[9][2] == 0xC0 && span(9, 3, 56, 0xC4) && L[9][57] == 0xD9)) {
    diag.Error(At(file, 10), "the inner box's bottom edge: └ at character 2, ─ to 56, ┘ at 57");
  }
  const auto has = [&](int line, const char* utf8) {
    return Contains(std::vector<uint8_t>(L[line].begin(), L[line].end()), Mapped(utf8));
  };
  if (!has(3, "ZENE-MENÜ")) diag.Error(At(file, 4), "line 3 carries the caption \"ZENE-MENÜ\"");
  if (!has(6, "■ Zene KI-kapcsolása")) diag.Error(At(file, 7), "line 6 carries \"■ Zene KI-kapcsolása\"");
  return diag.errors.size() == before;
}

// ---- the menu -----------------------------------------------------------------

bool BuildMenu(const Options& o, const Manifest& m, Content& c, Diagnostics& diag) {
  const std::string file = "menu.txt";
  const size_t before = diag.errors.size();
  if (!m.haveHeader) {
    diag.Error(file, "no `header` statement");
  } else {
    std::vector<uint8_t> h;
    std::vector<cp437::Problem> problems;
    h = cp437::MapText(m.header, problems);
    for (const auto& p : problems) diag.Error(At(file, m.headerLine), p.what);
    if (problems.empty()) {
      if (h.size() != 44) {
        diag.Error(At(file, m.headerLine), "the page header has " + std::to_string(h.size()) + " characters; must be 44");
      } else if (h[41] != '1' || h[42] != '/' || h[43] != '7') {
        diag.Error(At(file, m.headerLine), "the page header ends with the digit \"1\" at character 41 and \"/7\"");
      } else {
        std::copy(h.begin(), h.end(), c.pageHeader.begin());
      }
    }
  }
  if (m.pages.size() != kPages) {
    diag.Error(file, std::to_string(m.pages.size()) + " pages; the menu has exactly 7");
  }
  std::set<std::string> articleFiles, pictureIds;
  for (size_t p = 0; p < m.pages.size() && p < kPages; ++p) {
    std::vector<MenuRow> rows;
    const auto where = [&](const ManifestEntry& e, size_t index) {
      return At(file, e.line) + " (page " + std::to_string(p) + ", entry " + std::to_string(index) + ")";
    };
    for (const ManifestEntry& e : m.pages[p]) {
      const size_t index = rows.size();
      MenuRow row;
      row.line = e.line;
      row.title.fill(' ');
      if (index == 0 && e.what != "heading") {
        diag.Error(where(e, index), "every page begins with a heading");
      }
      if (e.what == "heading") {
        if (index == 17 || index == 35) {
          diag.Error(where(e, index), "a heading and its underline row would straddle the columns (heading at entry " +
                                          std::to_string(index) + ")");
        }
        std::array<uint8_t, 31> name;
        if (!MakeTitle(e.name, where(e, index), name, diag)) {
          rows.push_back(row);
          rows.push_back(row);
          continue;
        }
        size_t len = 31;
        while (len > 0 && name[len - 1] == ' ') --len;
        if (len == 0 || name[0] == ' ') {
          diag.Error(where(e, index), "a heading needs a name without leading spaces");
        } else if (len + 2 > 31) {
          diag.Error(where(e, index), "heading name of " + std::to_string(len) +
                                          " characters; its underline (name + 2) must fit 31, so at most 29");
        } else {
          row.title[0] = ' ';
          std::copy(name.begin(), name.begin() + len, row.title.begin() + 1);
        }
        rows.push_back(row);
        MenuRow under;
        under.line = e.line;
        under.title.fill(' ');
        std::fill(under.title.begin(), under.title.begin() + std::min<size_t>(len + 2, 31), '=');
        rows.push_back(under);
        ++c.stats.headings;
        ++c.stats.underlines;
        continue;
      }
      if (e.what == "blank") {
        rows.push_back(row);
        ++c.stats.blanks;
        continue;
      }
      if (!MakeTitle(e.title, where(e, index), row.title, diag)) {
        rows.push_back(row);
        continue;
      }
      if (row.title[0] == ' ') {
        diag.Error(where(e, index), "a title begins at the first character of the field (no leading space, not empty)");
      }
      if (e.what == "inert") {
        row.kind = kItemInert;
        ++c.stats.inert;
      } else if (e.what == "article") {
        row.kind = kItemArticle;
        ++c.stats.articles;
        if (!articleFiles.insert(e.name).second) {
          diag.Error(where(e, index), "the article " + e.name + " is already in the menu");
        }
        Item item;
        item.source = "articles/" + e.name;
        item.ascii = true;
        if (ReadArticle(o, e, c, diag, item.bytes)) {
          row.item = static_cast<int>(c.items.size());
          c.items.push_back(std::move(item));
        }
      } else {
        row.kind = kItemPicture;
        ++c.stats.pictures;
        if (!pictureIds.insert(e.name).second) {
          diag.Error(where(e, index), "the picture " + e.name + " is already in the menu");
        }
        bool okName = !e.name.empty();
        for (char ch : e.name) okName = okName && (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-');
        if (!okName) {
          diag.Error(where(e, index), "a picture id is letters, digits, _ and - (the file pictures/ID.pcx)");
          rows.push_back(row);
          continue;
        }
        Item item;
        item.source = "pictures/" + e.name + ".pcx";
        const std::string path = o.pictureDir + "/" + item.source;
        c.inputs.push_back(path);
        std::optional<std::vector<uint8_t>> bytes = ReadBytes(path);
        bool damaged = false;
        int width = 0;
        if (!bytes) {
          diag.Error(where(e, index), "cannot read the picture " + item.source);
        } else if (CheckPcx(*bytes, item.source, PcxUse::kMenuPicture, diag, damaged, width)) {
          c.stats.damagedPictures += damaged;
          (width == 320 ? c.stats.pictures320 : c.stats.pictures640)++;
          item.bytes = std::move(*bytes);
          row.item = static_cast<int>(c.items.size());
          c.items.push_back(std::move(item));
        }
      }
      rows.push_back(row);
    }
    if (rows.size() != kPerPage) {
      diag.Error(At(file, m.pages[p].empty() ? 0 : m.pages[p].front().line),
                 "page " + std::to_string(p) + " has " + std::to_string(rows.size()) +
                     " entries (a heading counts two); every page has exactly 36");
    }
    rows.resize(kPerPage);
    c.rows.insert(c.rows.end(), rows.begin(), rows.end());
  }
  return diag.errors.size() == before;
}

bool ReadAssets(const Options& o, Content& c, Diagnostics& diag) {
  const size_t before = diag.errors.size();
  const auto load = [&](const std::string& dir, const std::string& name) -> std::optional<std::vector<uint8_t>> {
    const std::string path = dir + "/" + name;
    c.inputs.push_back(path);
    std::optional<std::vector<uint8_t>> b = ReadBytes(path);
    if (!b) diag.Error(name, "cannot read the generated asset");
    return b;
  };
  // The reader's own built-in data is not part of the archive (itemsOnly).
  if (auto f = o.itemsOnly ? std::nullopt : load(o.visualDir, "font8x16.bin")) {
    if (f->size() != 4096) diag.Error("font8x16.bin", "the font has 4,096 bytes (256 glyphs of 16 rows)");
    c.font = std::move(*f);
  }
  if (auto f = o.itemsOnly ? std::nullopt : load(o.visualDir, "arrow_cursor.bin")) {
    if (f->size() != 256) diag.Error("arrow_cursor.bin", "a pointer image has 256 bytes (16x16)");
    c.arrowCursor = std::move(*f);
  }
  if (auto f = o.itemsOnly ? std::nullopt : load(o.visualDir, "disk_cursor.bin")) {
    if (f->size() != 256) diag.Error("disk_cursor.bin", "a pointer image has 256 bytes (16x16)");
    c.diskCursor = std::move(*f);
  }
  if (auto f = o.itemsOnly ? std::nullopt : load(o.visualDir, "background.pcx")) {
    bool damaged = false;
    int width = 0;
    if (CheckPcx(*f, "background.pcx", PcxUse::kBackground, diag, damaged, width)) {
      const uint8_t* pal = f->data() + f->size() - 768;
      const auto rgb = [&](int i, int shift) {
        return std::array<int, 3>{pal[i * 3] >> shift, pal[i * 3 + 1] >> shift, pal[i * 3 + 2] >> shift};
      };
      if (rgb(255, 0) != std::array<int, 3>{255, 255, 255}) {
        diag.Error("background.pcx", "palette entry 255 must be white (255,255,255); the reader replaces it");
      }
      if (rgb(253, 2) != std::array<int, 3>{59, 59, 59}) {
        diag.Error("background.pcx", "palette entry 253 (titles) must give 59,59,59 after >> 2");
      }
      if (rgb(254, 2) != std::array<int, 3>{63, 63, 0}) {
        diag.Error("background.pcx", "palette entry 254 (text) must give 63,63,0 after >> 2");
      }
      for (int i = 0; i < 768; ++i) c.menuPalette[i] = pal[i] >> 2;
      c.menuPalette[765] = 0;
      c.menuPalette[766] = 6;
      c.menuPalette[767] = 16;
      c.background = std::move(*f);
    }
  }
  // The fixed items, in their table order.
  Item title{"title.pcx", {}, false};
  if (auto f = load(o.pictureDir, "title.pcx")) {
    bool damaged = false;
    int width = 0;
    if (CheckPcx(*f, "title.pcx", PcxUse::kTitle, diag, damaged, width)) title.bytes = std::move(*f);
  }
  c.items.push_back(std::move(title));
  for (const char* name : {"tunes/intro.mod", "tunes/tune1.mod", "tunes/tune2.mod"}) {
    Item tune{name, {}, false};
    if (auto f = load(o.tuneDir, name)) {
      if (CheckMod(*f, name, diag)) tune.bytes = std::move(*f);
    }
    c.items.push_back(std::move(tune));
  }
  Item cel{"intro.cel", {}, false};
  if (auto f = load(o.visualDir, "intro.cel")) {
    if (CheckCel(*f, "intro.cel", diag)) cel.bytes = std::move(*f);
  }
  c.items.push_back(std::move(cel));
  return diag.errors.size() == before;
}

// What the finished issue counts: a statistic, and the number the issue has.
struct IssueCount {
  const char* what;
  int Statistics::*got;
  int expected;
};
constexpr int kDamagedPictures = 1;
constexpr IssueCount kIssueCounts[] = {
    {"articles", &Statistics::articles, 102},
    {"pictures", &Statistics::pictures, 41},
    {"headings", &Statistics::headings, 17},
    {"underline rows", &Statistics::underlines, 17},
    {"blank rows", &Statistics::blanks, 75},
    {"inert entries", &Statistics::inert, 0},
    {"articles ending CR LF 1Ah", &Statistics::endEof, 99},
    {"articles ending CR LF CR LF without 1Ah", &Statistics::endDoubleCrLf, 2},
    {"empty articles", &Statistics::empty, 1},
    {"tab bytes (09h)", &Statistics::tabs, 48},
    {"articles with tabs", &Statistics::articlesWithTabs, 7},
    {"bell bytes (07h)", &Statistics::bells, 13},
    {"lines of the longest article", &Statistics::longestLines, 1004},
    {"640x480 menu pictures", &Statistics::pictures640, 38},
    {"320x200 menu pictures", &Statistics::pictures320, 3},
    {"menu pictures with damaged run-length data", &Statistics::damagedPictures, kDamagedPictures},
};
constexpr int kSecondLongestLines = 430;

void CheckStatistics(const Content& c, Diagnostics& diag) {
  const Statistics& s = c.stats;
  const auto want = [&](const IssueCount& count) {
    const int got = s.*count.got;
    if (got != count.expected) {
      diag.Error("issue", std::string(count.what) + ": " + std::to_string(got) + ", the issue has " +
                              std::to_string(count.expected));
    }
  };
  // Too many damaged pictures is an error in a provisional issue as well.
  if (s.damagedPictures > kDamagedPictures) want(kIssueCounts[std::size(kIssueCounts) - 1]);
  if (c.provisional) return;
  for (const IssueCount& count : kIssueCounts) {
    want(count);
    if (count.got == &Statistics::longestLines && s.secondLongestLines > kSecondLongestLines) {
      diag.Error("issue", "the second longest article has " + std::to_string(s.secondLongestLines) +
                              " lines; every article but the longest has at most " +
                              std::to_string(kSecondLongestLines));
    }
  }
}

std::string HexBytes(const uint8_t* p, size_t n, const char* indent) {
  std::string out;
  out.reserve(n * 6 + n / 16 * 4);
  char buf[8];
  for (size_t i = 0; i < n; ++i) {
    if (i % 16 == 0) out += indent;
    std::snprintf(buf, sizeof buf, "0x%02X,", p[i]);
    out += buf;
    out += (i % 16 == 15 || i + 1 == n) ? "\n" : " ";
  }
  return out;
}

bool WriteIfChanged(const std::string& path, const std::string& bytes, Diagnostics& diag) {
  if (std::optional<std::string> old = ReadText(path); old && *old == bytes) return true;
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      diag.Error(path, "cannot write the file (disk full or folder not writable?)");
      std::error_code ec;
      fs::remove(tmp, ec);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    diag.Error(path, "cannot replace the file: " + ec.message());
    return false;
  }
  return true;
}

std::string AsString(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

}  // namespace

bool ReadContent(const Options& o, Content& c, Diagnostics& diag) {
  c = Content{};
  const std::string manifestPath = o.contentDir + "/menu.txt";
  c.inputs.push_back(manifestPath);
  std::optional<std::string> text = ReadText(manifestPath);
  if (!text) {
    diag.Error("menu.txt", "cannot read the manifest in the content folder");
    return false;
  }
  Manifest m;
  ParseManifest(*text, m, diag);
  c.provisional = o.provisional || m.provisional;
  BuildMenu(o, m, c, diag);
  if (!o.itemsOnly) {
    ReadSetup(o, c, diag);
    std::vector<std::vector<uint8_t>> lines;
    if (ReadLines(o, c, "credits.txt", 20, lines, diag)) CheckFramed("credits.txt", lines, c.creditsLines, diag);
    ReadMusicMenu(o, c, diag);
  }
  ReadAssets(o, c, diag);
  if (diag.ok()) CheckStatistics(c, diag);
  std::sort(c.inputs.begin(), c.inputs.end());
  c.inputs.erase(std::unique(c.inputs.begin(), c.inputs.end()), c.inputs.end());
  return diag.ok();
}

Archive Compress(const Content& c, int threads) {
  Archive a;
  const size_t n = c.items.size();
  std::vector<std::vector<uint8_t>> streams(n);
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i = next++; i < n; i = next++) {
      const Item& it = c.items[i];
      streams[i] = wz::Implode(it.bytes.data(), it.bytes.size(),
                               it.ascii ? wz::LiteralCoding::kAscii : wz::LiteralCoding::kBinary, 6);
    }
  };
  unsigned count = threads > 0 ? static_cast<unsigned>(threads) : std::max(1u, std::thread::hardware_concurrency());
  count = std::min<unsigned>(count, static_cast<unsigned>(std::max<size_t>(n, 1)));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < count; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  for (size_t i = 0; i < n; ++i) {
    a.offsets.push_back(static_cast<uint32_t>(a.bytes.size()));
    a.sizes.push_back(static_cast<uint32_t>(streams[i].size()));
    a.bytes.insert(a.bytes.end(), streams[i].begin(), streams[i].end());
  }
  return a;
}

namespace {

IssueTableBlock Tables(const Content& c, const Archive& a) {
  IssueTableBlock t{};
  const size_t fixedFirst = c.items.size() - kFixedItems;
  // Kind-0 (and inert) rows carry the offset of the next item and size 0.
  uint32_t running = 0;
  for (size_t r = 0; r < c.rows.size() && r < static_cast<size_t>(kMenuEntries); ++r) {
    const MenuRow& row = c.rows[r];
    MenuEntry& e = t.menuTable[r / kEntriesPerPage][r % kEntriesPerPage];
    std::copy(row.title.begin(), row.title.end(), e.title);
    e.terminator = 0x00;
    e.reserved = kEntryReserved;
    e.itemKind = row.kind;
    uint32_t size = 0;
    if (row.item >= 0) {
      running = a.offsets[row.item];
      size = a.sizes[row.item];
    }
    WriteLe32(e.itemOffset, running);
    WriteLe32(e.compressedSize, size);
    running += size;
  }
  for (int f = 0; f < kFixedItems; ++f) WriteLe32(t.fixedItems[f], a.offsets[fixedFirst + f]);
  WriteLe32(t.archiveLength, static_cast<uint32_t>(-static_cast<int64_t>(a.bytes.size())));
  return t;
}

std::string HexList(const uint8_t* bytes, size_t n) {
  std::string s;
  char buf[8];
  for (size_t k = 0; k < n; ++k) {
    std::snprintf(buf, sizeof buf, "0x%02X", bytes[k]);
    s += buf;
    if (k + 1 < n) s += ",";
  }
  return s;
}

}  // namespace

std::vector<uint8_t> TableBlock(const Content& c, const Archive& a) {
  const IssueTableBlock t = Tables(c, a);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&t);
  return std::vector<uint8_t>(p, p + sizeof t);
}

std::string GenerateIssueData(const Content& c, const Archive& a) { return GenerateIssueData(Tables(c, a), c); }

std::string GenerateIssueData(const IssueTableBlock& t, const Content& c) {
  std::string s;
  s += "// Generated by the issue builder from the editorial sources. Do not edit.\n";
  s += "#include \"issue/issue_data.h\"\n#include \"platform/program_state.h\"\n\n";
  s += "const IssueTableBlock IssueTables = {\n  {\n";
  for (int p = 0; p < kMenuPages; ++p) {
    s += "    {  // page " + std::to_string(p + 1) + "\n";
    for (const MenuEntry& e : t.menuTable[p]) {
      s += "      {{" + HexList(e.title, sizeof e.title) + "}, " + HexList(&e.terminator, 1) + ", " + HexList(&e.reserved, 1) + ", " +
           std::to_string(e.itemKind) + ", {" +
           HexList(e.itemOffset, sizeof e.itemOffset) + "}, {" + HexList(e.compressedSize, sizeof e.compressedSize) +
           "}},\n";
    }
    s += "    },\n";
  }
  s += "  },\n  {\n";
  for (const auto& f : t.fixedItems) s += "    {" + HexBytes(f, sizeof f, "") + "    },\n";
  s += "  },\n  {\n" + HexBytes(t.archiveLength, sizeof t.archiveLength, "    ") + "  },\n};\n\n";
  const auto text = [&](const char* decl, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> z = bytes;
    z.push_back(0);
    s += std::string(decl) + " = {\n" + HexBytes(z.data(), z.size(), "  ") + "};\n";
  };
  const std::vector<uint8_t> textTemplate = Bytes("WZ42TEXT.000"), pictureTemplate = Bytes("WZ42G000.PCX");
  const std::vector<uint8_t> header(c.pageHeader.begin(), c.pageHeader.end());
  text("const uint8_t IssueFileName[10]", Bytes("RU#42.EXE"));
  text("uint8_t TextFileTemplate[13]", textTemplate);
  text("uint8_t PictureFileTemplate[13]", pictureTemplate);
  text("const uint8_t IntroTuneFileName[13]", Bytes("ZELKBRIG.MOD"));
  text("const uint8_t Tune1FileName[12]", Bytes("RU#42_1.MOD"));
  text("const uint8_t Tune2FileName[12]", Bytes("RU#42_2.MOD"));
  text("uint8_t PageHeaderLine[45]", header);
  // The names rewritten in place keep their first bytes for ResetIssueTemplates.
  s += "\nnamespace {\n";
  text("const uint8_t kTextFileTemplate[13]", textTemplate);
  text("const uint8_t kPictureFileTemplate[13]", pictureTemplate);
  text("const uint8_t kPageHeaderLine[45]", header);
  s += "template <int N>\nvoid Restore(uint8_t (&to)[N], const uint8_t (&from)[N]) {\n"
       "  for (int i = 0; i < N; ++i) to[i] = from[i];\n}\n}  // namespace\n\n"
       "void ResetIssueTemplates() {\n  Restore(TextFileTemplate, kTextFileTemplate);\n"
       "  Restore(PictureFileTemplate, kPictureFileTemplate);\n  Restore(PageHeaderLine, kPageHeaderLine);\n}\n\n"
       "// Put back with the rest of the program state.\n"
       "namespace {\nconst bool kTemplatesRegistered =\n"
       "    (RegisterProgramState([](void*) { ResetIssueTemplates(); }, nullptr), true);\n}  // namespace\n\n";
  const auto lines = [&](const char* decl, const std::vector<std::array<uint8_t, 60>>& ls) {
    s += std::string(decl) + " = {\n";
    for (const auto& l : ls) {
      std::vector<uint8_t> z(l.begin(), l.end());
      z.push_back(0);
      s += "  {\n" + HexBytes(z.data(), z.size(), "    ") + "  },\n";
    }
    s += "};\n";
  };
  lines("const uint8_t CreditsLines[20][61]", c.creditsLines);
  lines("const uint8_t MusicMenuLines[11][61]", c.musicMenuLines);
  s += "\nconst uint8_t MenuBackground[" + std::to_string(c.background.size()) + "] = {\n" +
       HexBytes(c.background.data(), c.background.size(), "  ") + "};\n";
  s += "const uint32_t MenuBackgroundSize = " + std::to_string(c.background.size()) + ";\n\n";
  s += "const uint8_t MenuPalette[768] = {\n" + HexBytes(c.menuPalette.data(), 768, "  ") + "};\n\n";
  s += "const uint8_t Font8x16[4096] = {\n" + HexBytes(c.font.data(), c.font.size(), "  ") + "};\n\n";
  s += "const uint8_t ArrowCursor[256] = {\n" + HexBytes(c.arrowCursor.data(), 256, "  ") + "};\n";
  s += "const uint8_t DiskCursor[256] = {\n" + HexBytes(c.diskCursor.data(), 256, "  ") + "};\n\n";
  s += "const uint8_t SetupText[" + std::to_string(c.setupText.size()) + "] = {\n" +
       HexBytes(c.setupText.data(), c.setupText.size(), "  ") + "};\n";
  return s;
}

bool WriteOutputs(const Content& c, const Archive& a, const std::string& outDir, Diagnostics& diag) {
  std::error_code ec;
  fs::create_directories(outDir + "/items", ec);
  if (ec) {
    diag.Error(outDir, "cannot create the output folder: " + ec.message());
    return false;
  }
  bool ok = WriteIfChanged(outDir + "/issue_data.cpp", GenerateIssueData(c, a), diag);
  ok = WriteIfChanged(outDir + "/archive.bin", AsString(a.bytes), diag) && ok;
  std::set<std::string> keep;
  for (size_t i = 0; i < c.items.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%03zu-%c.bin", i, c.items[i].ascii ? 'a' : 'b');
    keep.insert(name);
    ok = WriteIfChanged(outDir + "/items/" + name, AsString(c.items[i].bytes), diag) && ok;
  }
  for (const auto& entry : fs::directory_iterator(outDir + "/items", ec)) {
    const std::string name = entry.path().filename().string();
    if (!keep.count(name)) fs::remove(entry.path(), ec);
  }
  return ok;
}

bool MakeIssueFile(const std::string& reader, const std::string& archive, const std::string& out,
                   Diagnostics& diag) {
  std::optional<std::string> exe = ReadText(reader);
  if (!exe) {
    diag.Error(reader, "cannot read the reader executable");
    return false;
  }
  std::optional<std::string> arc = ReadText(archive);
  if (!arc) {
    diag.Error(archive, "cannot read the archive");
    return false;
  }
  if (!WriteIfChanged(out, *exe + *arc, diag)) return false;
  if (::chmod(out.c_str(), 0755) != 0) {
    diag.Error(out, "cannot set the executable bit");
    return false;
  }
  return true;
}

std::string Summary(const Content& c, const Archive& a) {
  const Statistics& s = c.stats;
  size_t raw = 0;
  for (const Item& i : c.items) raw += i.bytes.size();
  std::ostringstream o;
  o << (c.provisional ? "provisional issue: " : "issue: ") << s.articles << " articles, " << s.pictures
    << " pictures (" << s.pictures640 << " 640x480, " << s.pictures320 << " 320x200, " << s.damagedPictures
    << " damaged), " << s.headings << " headings, " << s.underlines << " underline rows, " << s.blanks
    << " blank rows, " << s.inert << " inert\n"
    << "articles: " << s.endEof << " end CR LF 1Ah, " << s.endDoubleCrLf << " end CR LF CR LF, " << s.empty
    << " empty; 09h x" << s.tabs << " in " << s.articlesWithTabs << " articles; 07h x" << s.bells
    << "; longest " << s.longestLines << " lines (" << s.largestArticle << " bytes largest), next "
    << s.secondLongestLines << " lines\n"
    << "archive: " << c.items.size() << " items, " << raw << " bytes -> " << a.bytes.size()
    << " bytes; ArchiveLength " << -static_cast<int64_t>(a.bytes.size()) << "\n";
  return o.str();
}

}  // namespace wz::build
