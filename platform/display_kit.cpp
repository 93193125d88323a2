// The SVGA display kit: its card dialogue in the 640x480 16-colour mode, the
// 640x480x256 banked mode set and the bank select.
#include "platform/display_kit.h"

#include <cstring>

#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/machine_internal.h"
#include "platform/vga.h"

namespace display_kit {

namespace {

using pc::detail::M;

// The order is the key order: SelectSvgaCard stores the index as chosenCard, 0-9 for the digits
// and 10-21 for A-L.
constexpr const char* kCards[22] = {
    "Tseng Labs ET3000",          "Tseng Labs ET4000",          "Trident TVGA 8800",
    "Trident TVGA 8900",          "Paradise PVGA1A",            "Western Digital WD90C00",
    "Western Digital WD90C11",    "Video Seven V7VGA",          "ATI VGA Wonder (18800)",
    "ATI VGA Wonder+ (28800)",    "Chips & Technologies 82C451", "Chips & Technologies 82C452",
    "Oak Technology OTI-067",     "Genoa GVGA 6000",            "Ahead Systems V5000A",
    "Ahead Systems V5000B",       "Everex Viewpoint",           "Cirrus Logic GD5420",
    "S3 86C911",                  "NCR 77C22E",                 "Realtek RTG3105",
    "VESA VBE 1.2 compatible"};

// DrawDialogue counts on six lines, drawn at rows 3 to 8; more would need its loop count and the
// rows below changed.
constexpr const char* kNotes[] = {
    "The chipset of your display card could not be identified for certain:",
    "several cards answer the same probes, and a wrong guess can hang the",
    "machine. Please choose your card from the list below.",
    "",
    "Every card needs 512 KB of display memory for 640x480 in 256 colours.",
    "If your card is not listed, try the VESA entry with a VESA driver loaded.",
};

// Draws text into the 16-colour picture (one byte per pixel in this model)
// with the BIOS font, at text cell (column, row).
void DrawText(int column, int row, const char* text, uint8_t fg, uint8_t bg) {
  // Text past column 79 is dropped so that a glyph cannot run on into the next pixel line. The row
  // is not checked: callers keep it within 0-29.
  for (; *text && column < 80; ++text, ++column) {
    uint8_t ch = static_cast<uint8_t>(*text);
    for (int y = 0; y < 16; ++y) {
      // A glyph is 16 bytes, one a pixel line, with the top bit leftmost. Without a font the cell
      // is filled with bg alone.
      uint8_t bits = pc::detail::RomFont ? pc::detail::RomFont[ch * 16 + y] : 0;
      uint8_t* p = M.display.data() + (row * 16 + y) * 640 + column * 8;
      for (int x = 0; x < 8; ++x) p[x] = (bits & (0x80 >> x)) ? fg : bg;
    }
  }
}

// Counts in text rows of 16 pixel lines, over the full width of 640 bytes.
void FillRows(int firstRow, int rows, uint8_t colour) {
  std::memset(M.display.data() + firstRow * 16 * 640, colour, static_cast<size_t>(rows) * 16 * 640);
}

void DrawDialogue() {
  // The whole screen comes first, as the bars and the text are painted over it.
  FillRows(0, 30, 1);
  FillRows(0, 2, 3);
  DrawText(26, 0, "TSC SVGA display driver 2.01", 15, 3);
  DrawText(21, 1, "640x480 in 256 colours for DOS programs", 0, 3);
  for (int i = 0; i < 6; ++i) DrawText(4, 3 + i, kNotes[i], 7, 1);
  DrawText(4, 10, "Supported cards:", 14, 1);
  for (int i = 0; i < 22; ++i) {
    // Must agree with CardForKey: entry 9 shows 9, entry 10 shows A and entry 21 shows L.
    char key[4] = {static_cast<char>(i < 10 ? '0' + i : 'A' + (i - 10)), ' ', ' ', 0};
    // Two columns of eleven: entry 13 lands at column 42, row 14.
    int column = i < 11 ? 4 : 42;
    int row = 12 + (i % 11);
    DrawText(column, row, key, 15, 1);
    DrawText(column + 3, row, kCards[i], 7, 1);
  }
  FillRows(27, 2, 3);
  DrawText(6, 27, "Press the key of your card (0-9, A-L).", 0, 3);
  DrawText(6, 28, "Esc returns to DOS.", 0, 3);
}

// Gives the index into kCards, or -1 for a key that chooses nothing; both c and C give 12.
int CardForKey(uint8_t ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'L') return 10 + (ch - 'A');
  if (ch >= 'a' && ch <= 'l') return 10 + (ch - 'a');
  return -1;
}

}  // namespace

void SelectSvgaCard() {
  pc::detail::Enter(pc::detail::kCostModeSet);
  pc::detail::SetVideoMode(pc::Mode::kVga12, true);
  DrawDialogue();
  for (;;) {
    keyboard::Key key = keyboard::WaitKey();
    // Either the character or the make code is enough. Exit throws, so control does not come back
    // to the loop.
    if (key.character == 0x1B || key.scanCode == keyboard::kEscMakeCode) {
      vga::SetMode(0x03);
      dos::Exit(0);
    }
    int card = CardForKey(key.character);
    if (card >= 0) {
      M.chosenCard = card;
      return;
    }
  }
}

void SetSvgaMode(uint16_t selector) {
  (void)selector;  // both selectors of the reader give 640x480x256 on every card
  pc::detail::Enter(pc::detail::kCostModeSet);
  pc::detail::SetVideoMode(pc::Mode::kSvga101, true);
}

void SelectBankHardware(uint8_t bank) {
  pc::detail::Enter(pc::detail::kCostBankSelect);
  // 1 MiB of display memory: banks 0-15; a higher bank maps nothing visible.
  M.bank = bank;
  // Counts calls, not changes: selecting the bank already mapped adds one as well.
  ++M.bankSelects;
}

}  // namespace display_kit
