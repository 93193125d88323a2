// The keyboard BIOS with port 60h, and the INT 33h mouse driver.
#include <algorithm>

#include "platform/keyboard.h"
#include "platform/machine_internal.h"
#include "platform/mouse.h"

namespace pc::detail {

// The virtual screen the driver assumes for a mode: 640x200 in text mode and
// mode 13h, 640x480 in the 16-colour mode. The driver knows no SVGA mode;
// there it takes the 640x480 picture at two units per pixel, the scale the
// reader works in.
static void VirtualScreen(int& width, int& height) {
  switch (M.mode) {
    case Mode::kText3:
    case Mode::kVga13: width = 640; height = 200; break;
    case Mode::kVga12: width = 640; height = 480; break;
    default: width = 1280; height = 960; break;
  }
}

void ClampMouse() {
  M.mouseX = std::clamp(M.mouseX, M.mouseMinX, M.mouseMaxX);
  M.mouseY = std::clamp(M.mouseY, M.mouseMinY, M.mouseMaxY);
}

void ResetMouseHardware() {
  M.mouseMinX = 0;
  M.mouseMaxX = 639;
  M.mouseMinY = 0;
  M.mouseMaxY = 199;
  M.mouseX = 320;
  M.mouseY = 100;
  M.mouseHidden = -1;
}

}  // namespace pc::detail

namespace keyboard {

using pc::detail::M;

Key WaitKey() {
  pc::detail::Enter(pc::detail::kCostBiosCall);
  while (M.keyCount == 0) pc::detail::WaitForKeyRetrace();
  Key key{M.keyScan[M.keyHead], M.keyChar[M.keyHead]};
  M.keyHead = (M.keyHead + 1) % pc::detail::kKeyBufferSize;
  --M.keyCount;
  return key;
}

uint8_t ReadDataPort() {
  // New bytes only arrive with the host's input, at a retrace.
  pc::detail::RepeatPoll(pc::detail::PollKind::kKeyPort, M.keyPort, M.nextRetrace);
  pc::detail::NotePoll(pc::detail::PollKind::kKeyPort, M.keyPort);
  return M.keyPort;
}

}  // namespace keyboard

namespace mouse {

using pc::detail::M;

uint16_t Reset() {
  pc::detail::Enter(pc::detail::kCostDriverCall);
  if (!M.config.mouseDriver) return 0;
  int width = 0, height = 0;
  pc::detail::VirtualScreen(width, height);
  M.mouseMinX = 0;
  M.mouseMaxX = width - 1;
  M.mouseMinY = 0;
  M.mouseMaxY = height - 1;
  M.mouseX = width / 2;
  M.mouseY = height / 2;
  M.mouseHidden = -1;
  return 0xFFFF;
}

void Show() {
  pc::detail::Enter(pc::detail::kCostDriverCall);
  if (M.config.mouseDriver && M.mouseHidden < 0) ++M.mouseHidden;
}

void Hide() {
  pc::detail::Enter(pc::detail::kCostDriverCall);
  if (M.config.mouseDriver && M.mouseHidden > -32768) --M.mouseHidden;
}

State GetState() {
  if (!M.config.mouseDriver) {
    pc::detail::Enter(pc::detail::kCostDriverCall);
    return State{};
  }
  auto pack = [] {
    return static_cast<uint32_t>(M.mouseButtons | M.mousePressed) << 28 ^
           static_cast<uint32_t>(M.mouseX) << 14 ^ static_cast<uint32_t>(M.mouseY);
  };
  // The position only changes with the host's input, at a retrace.
  pc::detail::RepeatPoll(pc::detail::PollKind::kMouse, pack(), M.nextRetrace);
  pc::detail::NotePoll(pc::detail::PollKind::kMouse, pack());
  const uint16_t buttons = M.mouseButtons | M.mousePressed;
  M.mousePressed = 0;
  return State{buttons, static_cast<uint16_t>(M.mouseX), static_cast<uint16_t>(M.mouseY)};
}

void SetPosition(uint16_t x, uint16_t y) {
  pc::detail::Enter(pc::detail::kCostDriverCall);
  if (!M.config.mouseDriver) return;
  M.mouseX = static_cast<int16_t>(x);
  M.mouseY = static_cast<int16_t>(y);
  pc::detail::ClampMouse();
}

void SetHorizontalRange(uint16_t min, uint16_t max) {
  pc::detail::Enter(pc::detail::kCostDriverCall);
  if (!M.config.mouseDriver) return;
  int lo = static_cast<int16_t>(min), hi = static_cast<int16_t>(max);
  if (lo > hi) std::swap(lo, hi);
  M.mouseMinX = lo;
  M.mouseMaxX = hi;
  pc::detail::ClampMouse();
}

void SetVerticalRange(uint16_t min, uint16_t max) {
  pc::detail::Enter(pc::detail::kCostDriverCall);
  if (!M.config.mouseDriver) return;
  int lo = static_cast<int16_t>(min), hi = static_cast<int16_t>(max);
  if (lo > hi) std::swap(lo, hi);
  M.mouseMinY = lo;
  M.mouseMaxY = hi;
  pc::detail::ClampMouse();
}

}  // namespace mouse
