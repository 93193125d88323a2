// Shared set-up for the reader's tests: a freshly reset machine in the
// 640x480x256 mode with the mouse driver set up, and helpers to look at
// display memory.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "graphics/framebuffer.h"
#include "input/cursor.h"
#include "issue/issue_data.h"
#include "platform/fnv1a.h"
#include "platform/display_kit.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "shell/startup.h"
#include "tests/support/reader_machine.h"

namespace wztest {

inline const uint8_t* Memory() { return pc::DisplayMemory(); }
inline uint8_t At(uint32_t linear) { return pc::DisplayMemory()[linear]; }
inline uint32_t Linear(uint32_t x, uint32_t y) { return y * 640 + x; }

// FNV-1a over the first `bytes` of display memory; the visible 640x480
// screen by default.
inline uint64_t DisplayHash(uint32_t bytes = 640 * 480) { return pc::Fnv1a64(Memory(), bytes); }

// Does the text cell show glyph g in colour wherever the glyph has a bit?
inline bool CellShows(uint16_t column, uint16_t row, uint8_t g, uint8_t colour) {
  for (uint32_t r = 0; r < 16; ++r) {
    for (uint32_t c = 0; c < 8; ++c) {
      const bool set = Font8x16[g * 16 + r] & (0x80 >> c);
      if (set && At(Linear(column * 8 + c, row * 16 + r)) != colour) return false;
    }
  }
  return true;
}

// Clicks on the title columns of the stand-in menu table that name no item
// to open or save: entry 0 heading, 1 underline, 4 inert, 5 an unknown kind,
// 7 a blank row, 35 a filler row, 36 no entry at all.
inline constexpr ClickCode kClicksOnNoItem[] = {0 * 256, 1 * 256, 4 * 256, 5 * 256, 7 * 256, 35 * 256, 36 * 256};

// Runs command(code), a click that must change nothing: the same page, the
// same display memory (its first hashBytes), and no fade's worth of time.
template <typename Command>
void ExpectClickChangesNothing(ClickCode code, const uint16_t& page, uint32_t hashBytes, Command&& command) {
  const uint16_t pageBefore = page;
  const uint64_t hash = DisplayHash(hashBytes);
  const uint64_t now = pc::Now();
  command(code);
  EXPECT_EQ(page, pageBefore) << code;
  EXPECT_EQ(DisplayHash(hashBytes), hash) << code;
  EXPECT_LT(pc::Now() - now, 1'000'000u) << code;  // no fade passed
}

// A retrace hook for a held button that keeps turning pages: records every
// page `page` shows and, `settle` retraces after it reaches `last`, slides
// the pointer to (x, y) in driver coordinates. After 60 s of emulated time it
// throws `stuck`.
struct HeldButtonPages {
  HeldButtonPages(const uint16_t& page, uint16_t last, int x, int y, const char* stuck)
      : page(page), last(last), x(x), y(y), stuck(stuck) {}
  const uint16_t& page;
  uint16_t last;
  int x, y;
  const char* stuck;
  static constexpr int kSettle = 120;
  std::vector<uint16_t> pages;
  int sinceLast = 0;
  static void Run(void* self) {
    HeldButtonPages& h = *static_cast<HeldButtonPages*>(self);
    if (h.pages.empty() || h.pages.back() != h.page) h.pages.push_back(h.page);
    if (h.page == h.last && ++h.sinceLast == kSettle) pc::SetMousePosition(h.x, h.y);
    if (pc::Now() > 60'000'000'000) throw std::runtime_error(h.stuck);
  }
};

// Writes value over display memory [first, first + count) through the window.
inline void FillDisplay(uint32_t first, uint32_t count, uint8_t value) {
  while (count != 0) {
    SelectBank(static_cast<uint8_t>(first >> 16));
    uint32_t offset = first & 0xFFFF;
    uint32_t n = std::min<uint32_t>(count, 65536 - offset);
    std::memset(vga::Window() + offset, value, n);
    first += n;
    count -= n;
  }
}

// A recognisable pattern over the first five banks: byte a holds (a * 7 + a / 640) & 0xFF.
inline uint8_t PatternAt(uint32_t a) { return static_cast<uint8_t>(a * 7 + a / 640); }
inline void FillPattern() {
  for (uint32_t bank = 0; bank < 8; ++bank) {
    SelectBank(static_cast<uint8_t>(bank));
    uint8_t* w = vga::Window();
    for (uint32_t o = 0; o < 65536; ++o) w[o] = PatternAt(bank * 65536 + o);
  }
}

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(pc::MachineConfig{}); }
  void TearDown() override {
    pc::SetRetraceHook(nullptr, nullptr);
    pc::SetBeforeExitHook(nullptr, nullptr);
  }
  void Start(const pc::MachineConfig& config) { wz_test::StartReaderMachine(config); }
};

// Runs f and returns the exit code it ends with (-1 if it returns).
template <typename F>
int ExitCodeOf(F&& f) {
  try {
    f();
  } catch (const pc::ProgramExit& e) {
    return e.code;
  }
  return -1;
}

}  // namespace wztest
