// The emulated PC: clock, hooks, close handling, reset and input injection.
#include <algorithm>
#include <cstring>

#include "platform/dos.h"
#include "platform/machine_internal.h"
#include "platform/music_kit.h"

namespace pc {
namespace detail {

// Holds the one emulated PC state, M, and moves its virtual clock, running the timer handler and
// the host's retrace hook as the clock passes them. Enter, RepeatPoll and the retrace waits go
// through AdvanceTo and then CheckClose, so a requested close takes effect there. Host input lands
// in M, often from inside the retrace hook, and ends a marked input wait at once. Hooks, listener
// and font pointer lie outside M, so ResetMachine leaves them alone.
Machine M;
const uint8_t* RomFont = nullptr;
MachineListener* Listener = nullptr;

namespace {
RetraceHook gRetraceHook = nullptr;
void* gRetraceContext = nullptr;
}  // namespace

BeforeExitHook gBeforeExitHook = nullptr;
void* gBeforeExitContext = nullptr;

// Handles one due event per pass, the earliest first, and the timer first on a tie. With time 30,
// a timer due at 10 with period 10 and a retrace at 20, the order is timer 10, timer 20, retrace
// 20, timer 30.
void AdvanceTo(uint64_t time) {
  for (;;) {
    bool timerDue = M.timerHandler && M.nextTimer <= time;
    bool retraceDue = M.nextRetrace <= time;
    if (timerDue && (!retraceDue || M.nextTimer <= M.nextRetrace)) {
      M.now = std::max(M.now, M.nextTimer);
      // Moved on before the call, so that a handler which re-arms through SetTimerInterrupt has
      // the last word on nextTimer.
      M.nextTimer += M.timerPeriod;
      M.timerHandler();
    } else if (retraceDue) {
      M.now = M.nextRetrace;
      M.lastRetrace = M.nextRetrace;
      M.nextRetrace += M.period;
      ++M.frameCount;
      // The clock fields are complete by now, since the hook may read them, call SkipIdleFrames or
      // throw.
      if (gRetraceHook) gRetraceHook(gRetraceContext);
    } else {
      break;
    }
  }
  // A hook may already have carried the clock beyond time; it must not run backwards.
  if (time > M.now) M.now = time;
}

void CheckClose() {
  if (!M.closeRequested || M.closing) return;
  // Set before the handler runs, because the handler's own service calls come back here and would
  // start it again.
  M.closing = true;
  if (M.closeHandler) M.closeHandler();
  else dos::Exit(0);
}

void Enter(uint64_t cost) {
  M.lastPoll = PollKind::kNone;
  AdvanceTo(M.now + cost);
  CheckClose();
}

// Only an identical poll directly after the last one jumps to wakeAt; otherwise the clock pays for
// one port access. The result tells whether the poll repeated, even if wakeAt had already passed.
bool RepeatPoll(PollKind kind, uint32_t value, uint64_t wakeAt) {
  bool repeat = M.lastPoll == kind && M.lastPollValue == value;
  if (repeat && wakeAt > M.now) {
    M.inputWait = kind == PollKind::kKeyPort || kind == PollKind::kMouse;
    AdvanceTo(wakeAt);
    M.inputWait = false;
  } else {
    AdvanceTo(M.now + kCostPort);
  }
  M.lastPoll = kind;
  M.lastPollValue = value;
  CheckClose();
  return repeat;
}

// Stores the answer read after RepeatPoll. If port 60h turns from 01h to 81h during the skip, the
// next read of 81h then counts as a repeat.
void NotePoll(PollKind kind, uint32_t value) {
  M.lastPoll = kind;
  M.lastPollValue = value;
}

void IdleUntilRetrace() {
  AdvanceTo(M.nextRetrace);
  CheckClose();
}

void WaitForKeyRetrace() {
  M.inputWait = true;
  AdvanceTo(M.nextRetrace);
  M.inputWait = false;
  CheckClose();
}

}  // namespace detail

using detail::M;

void ResetMachine(const MachineConfig& config) {
  // Every field back to its initial value at once, then the power-on state
  // that is more than a default.
  detail::CloseAllFiles();
  // Wipes the file table too, so the open files had to be closed before this.
  M = detail::Machine{};
  M.config = config;
  M.display.assign(kDisplayMemorySize + 65536, 0);  // 1 MiB and the window past its end
  detail::SetVideoMode(Mode::kText3, true);
  detail::ResetMouseHardware();
  detail::ResetDos();
  music_kit::MusicKitResetState();
}

// The reference points into M, so its contents change with ResetMachine.
const MachineConfig& Config() { return M.config; }

uint64_t Now() { return M.now; }
uint64_t FramePeriod() { return M.period; }
uint64_t NextRetraceStart() { return M.nextRetrace; }
void AdvanceTime(uint64_t nanoseconds) {
  M.lastPoll = detail::PollKind::kNone;
  detail::AdvanceTo(M.now + nanoseconds);
}

bool WaitingForInput(uint64_t& framesUntilChange) {
  framesUntilChange = 0;
  if (!M.inputWait || M.timerHandler || M.closeRequested) return false;
  // Text mode: the cursor phase turns every 16 frames, the blink phase every 32.
  if (M.mode == Mode::kText3) framesUntilChange = 16 - M.frameCount % 16;
  return true;
}

void SkipIdleFrames(uint64_t frames) {
  uint64_t ignored = 0;
  if (frames == 0 || !WaitingForInput(ignored)) return;
  // Both retrace times move by the same amount, which keeps them one period apart; the hook does
  // not run for the skipped frames.
  M.lastRetrace += frames * M.period;
  M.nextRetrace += frames * M.period;
  M.frameCount += frames;
  M.now = M.lastRetrace;
}

void SetMachineListener(MachineListener* listener) { detail::Listener = listener; }

void SetRetraceHook(RetraceHook hook, void* context) {
  detail::gRetraceHook = hook;
  detail::gRetraceContext = context;
}

void SetBeforeExitHook(BeforeExitHook hook, void* context) {
  detail::gBeforeExitHook = hook;
  detail::gBeforeExitContext = context;
}

bool TimerRunning() { return M.timerHandler != nullptr; }

const uint8_t* ConventionalMemory() { return M.memory.data(); }

void SetTimerInterrupt(void (*handler)(), uint64_t periodNs) {
  if (!handler || periodNs == 0) {
    M.timerHandler = nullptr;
    M.timerPeriod = 0;
    return;
  }
  M.timerHandler = handler;
  M.timerPeriod = periodNs;
  // Counts from the present clock, so each call restarts the interval.
  M.nextTimer = M.now + periodNs;
}

void SetCloseHandler(void (*handler)()) { M.closeHandler = handler; }
void RequestClose() {
  if (!M.closing) M.closeRequested = true;
}
bool CloseRequested() { return M.closeRequested; }
bool Closing() { return M.closing; }

void SetRomFont(const uint8_t* font4096) { detail::RomFont = font4096; }

// Input ends a wait for input at once: a host that hands an event to the
// machine from its retrace hook and then asks WaitingForInput must not sleep
// on the wait the event has just ended.
void PressKey(uint8_t scanCode, uint8_t character) {
  M.inputWait = false;
  if (detail::Listener) detail::Listener->KeyPressed(scanCode, character);
  M.keyPort = scanCode;
  // The port has already changed here, so a keystroke dropped from a full buffer still shows at
  // port 60h.
  if (M.keyCount >= detail::kKeyBufferSize) return;
  // The ring wraps: head 13 with 4 keys waiting gives slot 17 % 15 = 2.
  int slot = (M.keyHead + M.keyCount) % detail::kKeyBufferSize;
  M.keyScan[slot] = scanCode;
  M.keyChar[slot] = character;
  ++M.keyCount;
}

void SetKeyboardPort(uint8_t code) {
  M.inputWait = false;
  if (detail::Listener) detail::Listener->KeyboardPortSet(code);
  M.keyPort = code;
}

void SetMousePosition(int x, int y) {
  M.inputWait = false;
  if (detail::Listener) detail::Listener->MouseMoved(x, y);
  M.mouseX = x;
  M.mouseY = y;
  detail::ClampMouse();
}

void SetMouseButtons(uint16_t buttons) {
  M.inputWait = false;
  if (detail::Listener) detail::Listener->MouseButtonsSet(buttons);
  const uint16_t now = buttons & 7;
  // Adds only buttons that were up before: going from 1 to 3 adds 2. The bit survives a release
  // until mouse::GetState collects it.
  M.mousePressed = static_cast<uint16_t>(M.mousePressed | (now & ~M.mouseButtons));
  M.mouseButtons = now;
}

Mode CurrentMode() { return M.mode; }
bool RefreshOn() { return M.refreshOn; }
const uint8_t* DisplayMemory() { return M.display.data(); }
uint8_t MappedBank() { return M.bank; }
uint32_t BankSelectCount() { return M.bankSelects; }
const uint8_t* Dac() { return M.dac; }

uint8_t TextChar(int column, int row) {
  if (column < 0 || column >= 80 || row < 0 || row >= 25) return 0;
  return M.text[(row * 80 + column) * 2];
}
uint8_t TextAttribute(int column, int row) {
  if (column < 0 || column >= 80 || row < 0 || row >= 25) return 0;
  return M.text[(row * 80 + column) * 2 + 1];
}
int CursorColumn() { return M.cursorColumn; }
int CursorRow() { return M.cursorRow; }
const std::vector<uint8_t>& DosOutput() { return M.dosOutput; }
uint32_t BellCount() { return M.bells; }

// Reports the buttons held now and leaves mousePressed alone, so looking from the host takes no
// press away from the program.
MouseInfo MouseState() {
  MouseInfo info;
  info.installed = M.config.mouseDriver;
  info.x = M.mouseX;
  info.y = M.mouseY;
  info.buttons = M.mouseButtons;
  info.hiddenCounter = M.mouseHidden;
  info.minX = M.mouseMinX;
  info.maxX = M.mouseMaxX;
  info.minY = M.mouseMinY;
  info.maxY = M.mouseMaxY;
  return info;
}

int KeyBufferCount() { return M.keyCount; }
uint8_t KeyboardPort() { return M.keyPort; }

std::vector<OpenFileInfo> OpenHandles() {
  std::vector<OpenFileInfo> list;
  for (int h = 0; h < detail::kMaxHandles; ++h) {
    // The table index is itself the DOS handle, so the list comes out in handle order.
    if (M.files[h].open) list.push_back({static_cast<uint16_t>(h), M.files[h].name});
  }
  return list;
}

}  // namespace pc
