// State of the emulated PC shared by the service implementations. Not for
// reader code: the reader sees the machine only through the service headers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace pc::detail {

// Modelled costs in nanoseconds.
inline constexpr uint64_t kCostDacPort = 6'000;
inline constexpr uint64_t kCostPort = 1'000;
inline constexpr uint64_t kCostBiosCall = 10'000;
inline constexpr uint64_t kCostModeSet = 2'000'000;
inline constexpr uint64_t kCostDriverCall = 5'000;
inline constexpr uint64_t kCostBankSelect = 2'000;
inline constexpr uint64_t kCostDosCall = 20'000;
inline constexpr uint64_t kCostDosFile = 50'000;
inline constexpr uint64_t kCostPrintByte = 20'000;

inline constexpr uint64_t kPeriod70Hz = 14'268'000;  // 70.09 Hz
inline constexpr uint64_t kPeriod60Hz = 16'683'000;  // 59.94 Hz

inline constexpr int kKeyBufferSize = 15;
inline constexpr int kMaxHandles = 20;  // handles 0-4 are the standard devices
inline constexpr uint32_t kConventionalSize = 0xA0000;

enum class PollKind : uint8_t { kNone, kStatus, kKeyPort, kMouse };

struct OpenFile {
  bool open = false;
  int fd = -1;
  uint8_t access = 0;  // 0 read, 1 write, 2 both
  uint32_t position = 0;
  std::string name;
};

struct Machine {
  MachineConfig config;

  // clock
  uint64_t now = 0;
  uint64_t period = kPeriod70Hz;
  uint64_t nextRetrace = kPeriod70Hz;
  uint64_t lastRetrace = 0;
  uint64_t frameCount = 0;
  PollKind lastPoll = PollKind::kNone;
  uint32_t lastPollValue = 0;
  bool inputWait = false;  // inside the clock skip of an input wait

  // system timer
  void (*timerHandler)() = nullptr;
  uint64_t timerPeriod = 0;
  uint64_t nextTimer = 0;

  // close
  void (*closeHandler)() = nullptr;
  bool closeRequested = false;
  bool closing = false;

  // video
  Mode mode = Mode::kText3;
  bool refreshOn = true;
  std::vector<uint8_t> display;  // 1 MiB, then 64 KB behind the window of a bank past the end
  uint8_t text[0x8000] = {};     // B800h text memory, cells of (char, attribute)
  uint8_t bank = 0;
  uint32_t bankSelects = 0;
  uint8_t dac[768] = {};
  uint8_t dacWriteIndex = 0, dacWriteStep = 0;
  uint8_t dacReadIndex = 0, dacReadStep = 0;
  int cursorColumn = 0, cursorRow = 0;
  uint32_t bells = 0;

  // DOS
  std::vector<uint8_t> dosOutput;
  int dosColumn = 0;
  std::vector<uint8_t> memory;  // conventional memory, 640 KB
  OpenFile files[kMaxHandles];
  int64_t diskUsed = 0;  // bytes added since reset; truncating files gives space back

  // keyboard
  uint8_t keyScan[kKeyBufferSize] = {}, keyChar[kKeyBufferSize] = {};
  int keyHead = 0, keyCount = 0;
  uint8_t keyPort = 0;

  // mouse
  int mouseX = 0, mouseY = 0;
  uint16_t mouseButtons = 0;
  // Buttons pressed since the last position call: a press is reported once
  // even when it was released again before the program polled.
  uint16_t mousePressed = 0;
  int mouseHidden = -1;
  int mouseMinX = 0, mouseMaxX = 639, mouseMinY = 0, mouseMaxY = 199;

  // display kit
  int chosenCard = -1;
};

extern Machine M;
extern const uint8_t* RomFont;

// Entry of every service call: advance the clock by the cost, run a pending
// close, forget any poll in progress.
void Enter(uint64_t cost);
// A poll that returned the same value as the poll just before it, with no
// other service call between: the clock moves on to wakeAt (when the answer
// can change). Returns true when it skipped.
bool RepeatPoll(PollKind kind, uint32_t value, uint64_t wakeAt);
void NotePoll(PollKind kind, uint32_t value);
// Waits one retrace (the clock jumps to the next retrace start).
void IdleUntilRetrace();
// The same inside a key wait on an empty buffer (an input wait for the host).
void WaitForKeyRetrace();
void AdvanceTo(uint64_t time);
void CheckClose();

// The host's listener (nullptr when none).
extern MachineListener* Listener;

// vga.cpp
void SetVideoMode(Mode mode, bool clear);
void TeletypeOut(uint8_t ch);
void LoadDefaultDac(Mode mode);
// dos.cpp
void ResetDos();
void CloseAllFiles();
// mouse
void ResetMouseHardware();
void ClampMouse();

}  // namespace pc::detail
