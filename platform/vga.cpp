// The emulated VGA: BIOS mode sets, the DAC, the retrace status, the display
// memory window, the BIOS teletype and the picture the monitor shows.
#include "platform/vga.h"

#include <algorithm>
#include <cstring>

#include "platform/fnv1a.h"
#include "platform/machine_internal.h"

namespace pc::detail {

namespace {

// The attribute controller's default map of the 16 text and 16-colour
// graphics colours onto DAC entries.
constexpr uint8_t kAttributeMap[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

void SetDacEntry(int index, uint8_t r, uint8_t g, uint8_t b) {
  M.dac[index * 3] = r;
  M.dac[index * 3 + 1] = g;
  M.dac[index * 3 + 2] = b;
}

// The 256-colour BIOS default: 16 EGA colours, 16 greys, 9 hue circles of 24
// (three intensities times three saturations), 8 black.
void LoadDac256() {
  static constexpr uint8_t kEga[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) SetDacEntry(i, kEga[i][0], kEga[i][1], kEga[i][2]);
  static constexpr uint8_t kGrey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) SetDacEntry(16 + i, kGrey[i], kGrey[i], kGrey[i]);
  // Steps from the low to the high value of each circle.
  static constexpr uint8_t kSteps[9][5] = {
      {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  for (int c = 0; c < 9; ++c) {
    const uint8_t* s = kSteps[c];
    uint8_t lo = s[0], hi = s[4];
    int base = 32 + c * 24;
    for (int k = 0; k < 24; ++k) {
      int seg = k / 4, step = k % 4;
      uint8_t r = lo, g = lo, b = lo;
      switch (seg) {
        case 0: r = s[step]; b = hi; break;       // blue to magenta
        case 1: r = hi; b = s[4 - step]; break;   // magenta to red
        case 2: r = hi; g = s[step]; break;       // red to yellow
        case 3: g = hi; r = s[4 - step]; break;   // yellow to green
        case 4: g = hi; b = s[step]; break;       // green to cyan
        case 5: b = hi; g = s[4 - step]; break;   // cyan to blue
      }
      SetDacEntry(base + k, r, g, b);
    }
  }
  for (int i = 248; i < 256; ++i) SetDacEntry(i, 0, 0, 0);
}

// Text mode and the 16-colour mode load the 64 EGA colours (rgbRGB) into
// entries 0-63.
void LoadDacEga() {
  LoadDac256();
  for (int i = 0; i < 64; ++i) {
    auto level = [i](int strong, int weak) {
      return static_cast<uint8_t>(((i >> strong) & 1) * 42 + ((i >> weak) & 1) * 21);
    };
    SetDacEntry(i, level(2, 5), level(1, 4), level(0, 3));
  }
}

int TextColumns() { return M.mode == Mode::kVga13 ? 40 : 80; }
int TextRows() {
  switch (M.mode) {
    case Mode::kText3:
    case Mode::kVga13: return 25;
    default: return 30;
  }
}

// Graphics teletype geometry: pixels per row of the picture and glyph height.
int GraphicsWidth() { return M.mode == Mode::kVga13 ? 320 : 640; }
int GlyphHeight() { return M.mode == Mode::kVga13 ? 8 : 16; }

uint8_t GlyphRow(uint8_t ch, int row) {
  if (!RomFont) return 0;
  return RomFont[ch * 16 + row];
}

void DrawGraphicsGlyph(uint8_t ch, int column, int row, uint8_t colour) {
  int gh = GlyphHeight(), width = GraphicsWidth();
  for (int y = 0; y < gh; ++y) {
    // Mode 13h uses every second row of the 8x16 glyphs as its 8x8 font.
    uint8_t bits = GlyphRow(ch, gh == 8 ? y * 2 : y);
    uint32_t base = static_cast<uint32_t>((row * gh + y) * width + column * 8);
    for (int x = 0; x < 8; ++x) M.display[base + x] = (bits & (0x80 >> x)) ? colour : 0;
  }
}

void ScrollUp() {
  if (M.mode == Mode::kText3) {
    // The new bottom line takes the attribute of the cell at the cursor.
    uint8_t attr = M.text[(M.cursorRow * 80 + M.cursorColumn) * 2 + 1];
    std::memmove(M.text, M.text + 160, 160 * 24);
    for (int c = 0; c < 80; ++c) {
      M.text[(24 * 80 + c) * 2] = ' ';
      M.text[(24 * 80 + c) * 2 + 1] = attr;
    }
    return;
  }
  uint32_t line = static_cast<uint32_t>(GraphicsWidth() * GlyphHeight());
  uint32_t total = line * static_cast<uint32_t>(TextRows());
  std::memmove(M.display.data(), M.display.data() + line, total - line);
  std::memset(M.display.data() + total - line, 0, line);
}

void LineFeed() {
  if (M.cursorRow + 1 >= TextRows()) ScrollUp();
  else ++M.cursorRow;
}

}  // namespace

void LoadDefaultDac(Mode mode) {
  if (mode == Mode::kText3 || mode == Mode::kVga12) LoadDacEga();
  else LoadDac256();
}

void SetVideoMode(Mode mode, bool clear) {
  M.mode = mode;
  M.refreshOn = true;
  M.period = (mode == Mode::kText3 || mode == Mode::kVga13) ? kPeriod70Hz : kPeriod60Hz;
  M.cursorColumn = M.cursorRow = 0;
  M.bank = 0;
  LoadDefaultDac(mode);
  M.dacWriteStep = M.dacReadStep = 0;
  if (!clear) return;
  if (mode == Mode::kText3) {
    for (size_t i = 0; i < sizeof M.text; i += 2) {
      M.text[i] = 0x20;
      M.text[i + 1] = 0x07;
    }
  } else {
    std::memset(M.display.data(), 0, M.display.size());
  }
}

void TeletypeOut(uint8_t ch) {
  switch (ch) {
    case 0x07: ++M.bells; return;
    case 0x08:
      if (M.cursorColumn > 0) --M.cursorColumn;
      return;
    case 0x0D: M.cursorColumn = 0; return;
    case 0x0A: LineFeed(); return;
    default: break;
  }
  if (M.mode == Mode::kText3) {
    M.text[(M.cursorRow * 80 + M.cursorColumn) * 2] = ch;
  } else {
    DrawGraphicsGlyph(ch, M.cursorColumn, M.cursorRow, 7);
  }
  if (++M.cursorColumn >= TextColumns()) {
    M.cursorColumn = 0;
    LineFeed();
  }
}

}  // namespace pc::detail

namespace vga {

using pc::detail::M;
using pc::Mode;

void SetMode(uint8_t mode) {
  pc::detail::Enter(pc::detail::kCostModeSet);
  bool clear = (mode & 0x80) == 0;
  switch (mode & 0x7F) {
    case 0x03: pc::detail::SetVideoMode(Mode::kText3, clear); break;
    case 0x12: pc::detail::SetVideoMode(Mode::kVga12, clear); break;
    case 0x13: pc::detail::SetVideoMode(Mode::kVga13, clear); break;
    default: break;  // modes this BIOS does not offer are ignored
  }
}

uint8_t SetRefresh(bool off) {
  pc::detail::Enter(pc::detail::kCostBiosCall);
  M.refreshOn = !off;
  return 0x12;
}

DisplayCombination ReadDisplayCombination() {
  pc::detail::Enter(pc::detail::kCostBiosCall);
  DisplayCombination dc;
  if (M.config.vgaBios) {
    dc.al = 0x1A;
    dc.activeDisplay = 0x08;  // VGA with analog colour monitor
    dc.alternateDisplay = 0x00;
  }
  return dc;
}

void OutByte(uint16_t port, uint8_t value) {
  switch (port) {
    case kDacWriteIndex:
      pc::detail::Enter(pc::detail::kCostDacPort);
      M.dacWriteIndex = value;
      M.dacWriteStep = 0;
      break;
    case kDacReadIndex:
      pc::detail::Enter(pc::detail::kCostDacPort);
      M.dacReadIndex = value;
      M.dacReadStep = 0;
      break;
    case kDacData:
      pc::detail::Enter(pc::detail::kCostDacPort);
      M.dac[M.dacWriteIndex * 3 + M.dacWriteStep] = value & 0x3F;
      if (++M.dacWriteStep == 3) {
        M.dacWriteStep = 0;
        ++M.dacWriteIndex;  // wraps at 255
      }
      break;
    default:
      pc::detail::Enter(pc::detail::kCostPort);
      break;
  }
}

uint8_t InByte(uint16_t port) {
  using pc::detail::PollKind;
  if (port == kInputStatus1) {
    // Bit 3 during the retrace pulse; bit 0 through the whole vertical
    // blanking around it (horizontal blanking is not modelled).
    constexpr uint64_t kBlankBefore = 250'000, kBlankAfter = 1'250'000;
    auto status = [] {
      uint64_t since = M.now - M.lastRetrace, until = M.nextRetrace - M.now;
      bool retrace = since < pc::kRetracePulse;
      bool blank = since < kBlankAfter || until <= kBlankBefore;
      return static_cast<uint8_t>((retrace ? kVerticalRetrace : 0x00) | (blank ? 0x01 : 0x00));
    };
    uint8_t before = status();
    // The answer changes at the next of these moments.
    uint64_t wake = M.nextRetrace;
    for (uint64_t t : {M.lastRetrace + pc::kRetracePulse, M.lastRetrace + kBlankAfter,
                       M.nextRetrace - kBlankBefore}) {
      if (t > M.now && t < wake) wake = t;
    }
    pc::detail::RepeatPoll(PollKind::kStatus, before, wake);
    uint8_t value = status();
    pc::detail::NotePoll(PollKind::kStatus, value);
    return value;
  }
  if (port == kDacData) {
    pc::detail::Enter(pc::detail::kCostDacPort);
    uint8_t v = M.dac[M.dacReadIndex * 3 + M.dacReadStep];
    if (++M.dacReadStep == 3) {
      M.dacReadStep = 0;
      ++M.dacReadIndex;
    }
    return v;
  }
  pc::detail::Enter(pc::detail::kCostPort);
  if (port == kDacWriteIndex) return M.dacWriteIndex;
  return 0xFF;
}

uint8_t* Window() {
  if (M.mode == Mode::kSvga101 || M.mode == Mode::kVga13) {
    // The kit's bank select moves the window in mode 13h too: a picture's
    // bytes past the first 64 KB land in memory that is never shown. A bank
    // past the 1 MiB of display memory shows a window of its own that no
    // picture ever reads: writes there are lost, never seen.
    uint32_t bank = M.bank < pc::kDisplayMemorySize / 65536u ? M.bank : pc::kDisplayMemorySize / 65536u;
    return M.display.data() + bank * 65536u;
  }
  return M.display.data();
}

}  // namespace vga

namespace pc {

using detail::M;

void FrameSize(int& width, int& height) {
  switch (M.mode) {
    case Mode::kText3: width = 720; height = 400; break;
    case Mode::kVga13: width = 320; height = 200; break;
    default: width = 640; height = 480; break;
  }
}

namespace {

// Text mode blink: cursor and blinking characters change every 16 frames
// (cursor) and 32 frames (characters).
bool CursorPhaseOn() { return (M.frameCount / 16) % 2 == 0; }
bool BlinkPhaseOn() { return (M.frameCount / 32) % 2 == 0; }

void RenderText(uint8_t* out) {
  bool blinkOn = BlinkPhaseOn();
  bool cursorOn = CursorPhaseOn();
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      uint8_t ch = M.text[(row * 80 + col) * 2];
      uint8_t attr = M.text[(row * 80 + col) * 2 + 1];
      uint8_t fg = detail::kAttributeMap[attr & 0x0F];
      uint8_t bg = detail::kAttributeMap[(attr >> 4) & 0x07];
      bool hideFg = (attr & 0x80) && !blinkOn;
      bool lineGraphics = ch >= 0xC0 && ch <= 0xDF;
      bool cursorCell = cursorOn && row == M.cursorRow && col == M.cursorColumn;
      const uint8_t* glyph = detail::RomFont ? detail::RomFont + ch * 16 : nullptr;
      uint8_t* p = out + row * 16 * 720 + col * 9;
      for (int y = 0; y < 16; ++y, p += 720) {
        uint8_t bits = (hideFg || !glyph) ? 0 : glyph[y];
        bool ninth = lineGraphics && (bits & 1);
        if (cursorCell && y >= 14) {
          bits = 0xFF;
          ninth = false;
        }
        for (int x = 0; x < 8; ++x) p[x] = (bits & (0x80 >> x)) ? fg : bg;
        p[8] = ninth ? fg : bg;
      }
    }
  }
}

}  // namespace

void RenderIndexed(std::vector<uint8_t>& indices, int& width, int& height) {
  FrameSize(width, height);
  size_t count = static_cast<size_t>(width) * height;
  indices.resize(count);
  if (!M.refreshOn) {
    std::fill(indices.begin(), indices.end(), 0);
    return;
  }
  switch (M.mode) {
    case Mode::kText3: RenderText(indices.data()); break;
    case Mode::kVga12:
      for (size_t i = 0; i < count; ++i) indices[i] = detail::kAttributeMap[M.display[i] & 0x0F];
      break;
    default: std::memcpy(indices.data(), M.display.data(), count); break;
  }
}

void RenderFrame(std::vector<uint8_t>& rgb, int& width, int& height) {
  static std::vector<uint8_t> indices;  // kept between frames: no allocation per frame
  RenderIndexed(indices, width, height);
  rgb.resize(indices.size() * 3);
  if (!M.refreshOn) {
    std::fill(rgb.begin(), rgb.end(), 0);
    return;
  }
  uint8_t lut[768];
  for (int i = 0; i < 768; ++i) {
    uint8_t v = M.dac[i] & 0x3F;
    lut[i] = static_cast<uint8_t>((v << 2) | (v >> 4));
  }
  const uint8_t* in = indices.data();
  uint8_t* out = rgb.data();
  for (size_t i = 0, n = indices.size(); i < n; ++i, out += 3) {
    const uint8_t* c = lut + in[i] * 3;
    out[0] = c[0];
    out[1] = c[1];
    out[2] = c[2];
  }
}

uint64_t FrameHash() {
  uint16_t mode = static_cast<uint16_t>(M.mode);
  const uint8_t head[3] = {static_cast<uint8_t>(mode), static_cast<uint8_t>(mode >> 8),
                           static_cast<uint8_t>(M.refreshOn ? 1 : 0)};
  std::vector<uint8_t> indices;
  int w = 0, hgt = 0;
  RenderIndexed(indices, w, hgt);
  uint64_t h = Fnv1a64(head, sizeof head);
  h = Fnv1a64(indices.data(), indices.size(), h);
  return Fnv1a64(M.dac, sizeof M.dac, h);
}

bool FrameChanged(FrameSnapshot& snapshot) {
  // What the monitor shows depends on these bytes only.
  std::vector<uint8_t>& s = snapshot.bytes;
  size_t shown = 0;
  const uint8_t* source = nullptr;
  switch (M.mode) {
    case Mode::kText3: shown = 4000; source = M.text; break;
    case Mode::kVga13: shown = 64000; source = M.display.data(); break;
    default: shown = 307200; source = M.display.data(); break;
  }
  uint8_t header[12] = {static_cast<uint8_t>(static_cast<uint16_t>(M.mode)),
                        static_cast<uint8_t>(static_cast<uint16_t>(M.mode) >> 8),
                        static_cast<uint8_t>(M.refreshOn),
                        static_cast<uint8_t>(M.cursorColumn),
                        static_cast<uint8_t>(M.cursorRow),
                        static_cast<uint8_t>(M.mode == Mode::kText3 && CursorPhaseOn()),
                        static_cast<uint8_t>(M.mode == Mode::kText3 && BlinkPhaseOn()),
                        0, 0, 0, 0, 0};
  size_t total = sizeof header + 768 + (M.refreshOn ? shown : 0);
  bool changed = s.size() != total || std::memcmp(s.data(), header, sizeof header) != 0 ||
                 std::memcmp(s.data() + sizeof header, M.dac, 768) != 0 ||
                 (M.refreshOn && std::memcmp(s.data() + sizeof header + 768, source, shown) != 0);
  if (!changed) return false;
  s.resize(total);
  std::memcpy(s.data(), header, sizeof header);
  std::memcpy(s.data() + sizeof header, M.dac, 768);
  if (M.refreshOn) std::memcpy(s.data() + sizeof header + 768, source, shown);
  return true;
}

}  // namespace pc
