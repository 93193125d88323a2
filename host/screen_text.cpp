#include "host/screen_text.h"

#include <algorithm>
#include <array>
#include <map>

#include "platform/machine.h"
#include "common/cp437.h"

namespace host {

namespace {

using Mask = std::array<uint8_t, 16>;

// Glyph masks of the font, blank and full cells left out. Where two glyphs
// look the same the printable one wins (text is drawn from printable bytes).
std::map<Mask, uint8_t> GlyphTable(const uint8_t* font) {
  std::map<Mask, uint8_t> table;
  auto add = [&](int g) {
    Mask m;
    std::copy(font + g * 16, font + g * 16 + 16, m.begin());
    bool empty = std::all_of(m.begin(), m.end(), [](uint8_t b) { return b == 0; });
    bool full = std::all_of(m.begin(), m.end(), [](uint8_t b) { return b == 0xFF; });
    if (!empty && !full) table.emplace(m, static_cast<uint8_t>(g));
  };
  for (int g = 0x20; g < 0x100; ++g) add(g);
  for (int g = 1; g < 0x20; ++g) add(g);
  return table;
}

// Minimum width of a gap of blank columns that splits lines into columns,
// and the lines a split needs (with text on both sides in two of them).
constexpr int kGutter = 9;
constexpr int kSplitRows = 5;

struct Layout {
  const ScreenCells& cells;
  std::vector<std::string> lines;

  bool Blank(int row, int c0, int c1) const {
    for (int c = c0; c < c1; ++c)
      if (cells.At(c, row) != 0x20) return false;
    return true;
  }

  // Shrinks the region to the rows and columns holding text; false when none do.
  bool Trim(int& r0, int& r1, int& c0, int& c1) const {
    int top = r1, bottom = r0 - 1, left = c1, right = c0 - 1;
    for (int r = r0; r < r1; ++r)
      for (int c = c0; c < c1; ++c)
        if (cells.At(c, r) != 0x20) {
          top = std::min(top, r);
          bottom = std::max(bottom, r);
          left = std::min(left, c);
          right = std::max(right, c);
        }
    if (bottom < top) return false;
    r0 = top, r1 = bottom + 1, c0 = left, c1 = right + 1;
    return true;
  }

  // The widest gap of blank columns through rows r0..r1 that has text on both
  // sides; false when there is none wide enough.
  bool Split(int r0, int r1, int c0, int c1, int& gapStart, int& gapEnd) const {
    if (!Trim(r0, r1, c0, c1) || r1 - r0 < kSplitRows) return false;
    int best = 0;
    for (int c = c0; c < c1;) {
      bool blank = true;
      for (int r = r0; r < r1 && blank; ++r) blank = cells.At(c, r) == 0x20;
      if (!blank) {
        ++c;
        continue;
      }
      int end = c;
      while (end < c1) {
        bool b = true;
        for (int r = r0; r < r1 && b; ++r) b = cells.At(end, r) == 0x20;
        if (!b) break;
        ++end;
      }
      if (end - c >= kGutter && end - c > best) {
        int leftRows = 0, rightRows = 0;
        for (int r = r0; r < r1; ++r) {
          leftRows += !Blank(r, c0, c);
          rightRows += !Blank(r, end, c1);
        }
        // Lists side by side start together, on the first line.
        bool lists = !Blank(r0, c0, c) && !Blank(r0, end, c1);
        if (leftRows >= 2 && rightRows >= 2 && lists) {
          best = end - c;
          gapStart = c;
          gapEnd = end;
        }
      }
      c = end;
    }
    return best > 0;
  }

  void Line(int row, int c0, int c1) {
    std::string s;
    for (int c = c0; c < c1; ++c) s.push_back(static_cast<char>(cells.At(c, row)));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    lines.push_back(s);
  }

  bool BlankColumns(int r0, int r1, int gapStart, int gapEnd) const {
    for (int r = r0; r < r1; ++r)
      if (!Blank(r, gapStart, gapEnd)) return false;
    return true;
  }

  // Lines r0..r1 of columns c0..c1 in bands between blank lines. A band with
  // a gap of its own through three or more lines is read as columns, left
  // first, together with the bands around it that leave that gap blank
  // (a column may end early or hold blank lines); every other band is read
  // line by line with the margin c0.
  void Emit(int r0, int r1, int c0, int c1, int margin = -1) {
    int left = c0;
    if (!Trim(r0, r1, c0, c1)) return;
    if (margin >= 0) c0 = std::max(left, std::min(c0, margin));
    std::vector<std::pair<int, int>> bands;
    for (int r = r0; r < r1;) {
      if (Blank(r, c0, c1)) {
        ++r;
        continue;
      }
      int end = r;
      while (end < r1 && !Blank(end, c0, c1)) ++end;
      bands.emplace_back(r, end);
      r = end;
    }
    int previousEnd = -1;
    for (size_t i = 0; i < bands.size();) {
      size_t last = i;
      int gapStart = 0, gapEnd = 0;
      bool columns = false;
      for (size_t k = i; k < bands.size() && !columns; ++k) {
        int g0 = 0, g1 = 0;
        if (!Split(bands[k].first, bands[k].second, c0, c1, g0, g1)) continue;
        bool fits = true;
        for (size_t j = i; j < k && fits; ++j) fits = BlankColumns(bands[j].first, bands[j].second, g0, g1);
        if (!fits) continue;
        columns = true;
        gapStart = g0;
        gapEnd = g1;
        last = k;
        while (last + 1 < bands.size() && BlankColumns(bands[last + 1].first, bands[last + 1].second, g0, g1)) ++last;
      }
      if (previousEnd >= 0)
        for (int r = previousEnd; r < bands[i].first; ++r) lines.emplace_back();
      if (columns) {
        Emit(bands[i].first, bands[last].second, c0, gapStart);
        Emit(bands[i].first, bands[last].second, gapEnd, c1);
      } else {
        for (int r = bands[i].first; r < bands[i].second; ++r) Line(r, c0, c1);
      }
      previousEnd = bands[last].second;
      i = last + 1;
    }
  }
};

// A byte on the screen as UTF-8: the builder's mapping reversed, with the
// glyphs of the two line-end bytes as the symbols they show.
std::string Utf8Of(uint8_t b) {
  if (b == 0x0A) return "\u25D9";
  if (b == 0x0D) return "\u266A";
  return wz::cp437::ToUtf8(b);
}

}  // namespace

int TextMarginOf(pc::Mode mode) { return mode == pc::Mode::kSvga101 ? 4 : -1; }

std::vector<uint8_t> TextColoursOf(pc::Mode mode) {
  if (mode == pc::Mode::kSvga101) return {253, 254};
  return {};
}

ScreenCells ReadCells(const std::vector<uint8_t>& indices, int width, int height, const uint8_t* font,
                      const std::vector<uint8_t>& textColours) {
  ScreenCells cells;
  int cellWidth = 0;
  if (width == 720 && height == 400) cellWidth = 9;
  else if (width == 640 && height == 480) cellWidth = 8;
  if (!cellWidth || !font || indices.size() < static_cast<size_t>(width) * height) return cells;
  cells.columns = width / cellWidth;
  cells.rows = height / 16;
  cells.bytes.assign(static_cast<size_t>(cells.columns) * cells.rows, 0x20);
  static const uint8_t* tableFont = nullptr;
  static std::map<Mask, uint8_t> table, upper;  // upper: rows 0-13 only, rows 14-15 cleared
  if (tableFont != font) {
    table = GlyphTable(font);
    upper.clear();
    for (const auto& [mask, glyph] : table) {
      Mask m = mask;
      m[14] = m[15] = 0;
      if (std::any_of(m.begin(), m.end(), [](uint8_t x) { return x != 0; })) {
        auto [it, added] = upper.emplace(m, glyph);
        if (!added && (it->second < 0x20) > (glyph < 0x20)) it->second = glyph;  // printable first
        else if (!added && (it->second < 0x20) == (glyph < 0x20) && glyph < it->second) it->second = glyph;
      }
    }
    tableFont = font;
  }
  uint8_t fullGlyph = 0;
  for (int g = 0xFF; g > 0; --g)
    if (std::all_of(font + g * 16, font + g * 16 + 16, [](uint8_t b) { return b == 0xFF; })) fullGlyph = static_cast<uint8_t>(g);
  std::array<int, 256> seen{};
  std::vector<uint8_t> colours;
  for (int row = 0; row < cells.rows; ++row) {
    for (int col = 0; col < cells.columns; ++col) {
      const uint8_t* origin = indices.data() + static_cast<size_t>(row) * 16 * width + col * cellWidth;
      colours.clear();
      seen.fill(0);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
          uint8_t c = origin[y * width + x];
          if (seen[c]++ == 0) colours.push_back(c);
        }
      if (colours.size() < 2) {
        // A cell all in a text colour is the full block (a bar of a chart);
        // where any colour may be text, a plain cell is background.
        if (fullGlyph && !textColours.empty() &&
            std::find(textColours.begin(), textColours.end(), colours[0]) != textColours.end())
          cells.bytes[static_cast<size_t>(row) * cells.columns + col] = fullGlyph;
        continue;
      }
      int bestPixels = 129;
      for (uint8_t colour : colours) {
        if (!textColours.empty() && std::find(textColours.begin(), textColours.end(), colour) == textColours.end())
          continue;
        if (seen[colour] >= bestPixels) continue;
        Mask m{};
        for (int y = 0; y < 16; ++y) {
          uint8_t bits = 0;
          for (int x = 0; x < 8; ++x)
            if (origin[y * width + x] == colour) bits |= static_cast<uint8_t>(0x80 >> x);
          m[y] = bits;
        }
        uint8_t glyph = 0;
        if (auto it = table.find(m); it != table.end()) {
          glyph = it->second;
        } else if (cellWidth == 9 && m[14] == 0xFF && m[15] == 0xFF) {
          // The text-mode cursor covers the two bottom rows of its cell.
          m[14] = m[15] = 0;
          if (auto u = upper.find(m); u != upper.end()) glyph = u->second;
        }
        if (glyph == 0) continue;
        bestPixels = seen[colour];
        cells.bytes[static_cast<size_t>(row) * cells.columns + col] = glyph;
      }
    }
  }
  return cells;
}

std::string CellsToUtf8(const ScreenCells& cells) {
  if (cells.columns == 0) return {};
  Layout layout{cells, {}};
  layout.Emit(0, cells.rows, 0, cells.columns, cells.margin);
  std::string out;
  for (const std::string& line : layout.lines) {
    for (char ch : line) out += Utf8Of(static_cast<uint8_t>(ch));
    out += '\n';
  }
  return out;
}

std::string ScreenText(const uint8_t* font) {
  if (!pc::RefreshOn()) return {};
  std::vector<uint8_t> indices;
  int width = 0, height = 0;
  pc::RenderIndexed(indices, width, height);
  ScreenCells cells = ReadCells(indices, width, height, font, TextColoursOf(pc::CurrentMode()));
  cells.margin = TextMarginOf(pc::CurrentMode());
  return CellsToUtf8(cells);
}

}  // namespace host
