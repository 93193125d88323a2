// Shared set-up for the reader's tests: a freshly reset machine in the
// 640x480x256 mode with the mouse driver set up, and helpers to look at
// display memory.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/framebuffer.h"
#include "platform/display_kit.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "shell/startup.h"
#include "tests/support/reader_machine.h"

namespace wztest {

inline const uint8_t* Memory() { return pc::DisplayMemory(); }
inline uint8_t At(uint32_t linear) { return pc::DisplayMemory()[linear]; }
inline uint32_t Linear(uint32_t x, uint32_t y) { return y * 640 + x; }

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
