// The emulated PC seen from the host side: configuration, the virtual clock,
// host hooks, input injection and read-back of the machine state.
//
// The reader runs as ordinary blocking code on the host's main thread. Every
// service call (dos::, vga::, keyboard::, mouse::, display_kit::) advances a
// virtual clock by a modelled cost. Whenever the clock passes the start of a
// vertical retrace the retrace hook runs; the host pumps its input there,
// presents frames and (SDL host) sleeps until real time has caught up. A poll
// that finds nothing new (a second identical read of 3DAh, 60h or mouse
// function 3 in a row, a key wait on an empty buffer) moves the clock straight
// on to the moment its answer can change, so a waiting reader costs no CPU.
//
// Costs: a DAC port write or read 6 us (a FadeIn or FadeOut, 64 x 256 x 4
// port writes, takes 0.39 s), other port accesses 1 us, BIOS and driver calls
// 5-20 us, a mode set 2 ms, a DOS file call 50 us, printing 20 us per byte.
#pragma once
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace pc {

struct MachineConfig {
  bool vgaBios = true;        // INT 10h 1A00h answers
  bool mouseDriver = true;    // INT 33h driver installed
  std::string directory = ".";  // the DOS current directory on the host
  bool readOnlyDirectory = false;  // create and open for writing give 05h
  uint64_t diskFreeBytes = std::numeric_limits<uint64_t>::max();  // bytes writes may add
};

// Thrown by dos::Exit after the before-exit hook ran; hosts catch it.
struct ProgramExit {
  int code = 0;
};

// Puts the whole machine into its power-on state: text mode 3, default DAC,
// empty key buffer, MCB chain with the program owning all memory up to A000h,
// no open files, virtual time 0. Hooks and the ROM font are kept; the close
// handler and any pending close are cleared.
void ResetMachine(const MachineConfig& config);
const MachineConfig& Config();

// ---- Virtual clock (nanoseconds since ResetMachine) ----
uint64_t Now();
// Length of one frame in the current mode and the start of the next retrace.
uint64_t FramePeriod();
uint64_t NextRetraceStart();
inline constexpr uint64_t kRetracePulse = 64'000;  // ns that 3DAh bit 3 stays set
// Advances the clock (host or test use); retrace hooks run as it passes them.
void AdvanceTime(uint64_t nanoseconds);

// ---- Host hooks ----
// Called once per retrace that the clock passes, with the clock at that
// retrace's start. The hook may inject input, request a close or throw.
using RetraceHook = void (*)(void* context);
void SetRetraceHook(RetraceHook hook, void* context);
// Called by dos::Exit before it throws ProgramExit (close window and audio).
using BeforeExitHook = void (*)(void* context, int code);
void SetBeforeExitHook(BeforeExitHook hook, void* context);

// ---- What the machine tells its host ----
// Called on the machine's thread, inside the service call that caused it
// (no service may be called from here). ResetMachine keeps the listener.
class MachineListener {
 public:
  virtual ~MachineListener() = default;
  // DOS opened or created a file (function 3Ch or 3Dh); forWriting when the
  // program may write it (created, or opened for writing).
  virtual void FileOpened(const std::string& name, bool forWriting) { (void)name, (void)forWriting; }
  // DOS closed a file (function 3Eh); written when it was open for writing.
  virtual void FileClosed(const std::string& name, bool written) { (void)name, (void)written; }
  // DOS deleted a file (function 41h).
  virtual void FileDeleted(const std::string& name) { (void)name; }
  // The music kit set up its sound device (the tune's sound follows).
  virtual void SoundDeviceReady() {}
  // The host gave the PC input (pc::PressKey, SetKeyboardPort,
  // SetMousePosition, SetMouseButtons, with their arguments).
  virtual void KeyPressed(uint8_t scanCode, uint8_t character) { (void)scanCode, (void)character; }
  virtual void KeyboardPortSet(uint8_t code) { (void)code; }
  virtual void MouseMoved(int x, int y) { (void)x, (void)y; }
  virtual void MouseButtonsSet(uint16_t buttons) { (void)buttons; }
};
// nullptr: nobody listens.
void SetMachineListener(MachineListener* listener);

// ---- Waiting for input (for a host that sleeps) ----
// From the retrace hook: true while the program waits for input and nothing
// but input can change what it does or shows: it is in a key wait on an
// empty buffer, or repeats a mouse or port 60h poll that found nothing new,
// and no timer interrupt runs, and no input has reached the machine since
// that wait began (an event handed over in the same retrace hook ends it).
// framesUntilChange is then the number of frames
// after which the picture changes by itself (text mode's cursor and blink),
// 0 when it never does.
bool WaitingForInput(uint64_t& framesUntilChange);
// From the retrace hook while WaitingForInput(): the clock moves on by whole
// frames, as if their retraces had passed without input (the host slept
// through them). Does nothing otherwise.
void SkipIdleFrames(uint64_t frames);

// ---- System timer interrupt (INT 08h) ----
// The music kit's replay runs from the timer: handler() is called each time
// the clock passes a multiple of periodNs after the call (nullptr or 0 stops
// it). Like an interrupt handler it must not call DOS, BIOS or driver
// services. ResetMachine stops the timer.
void SetTimerInterrupt(void (*handler)(), uint64_t periodNs);
// True while a timer handler is installed (a replay runs).
bool TimerRunning();

// ---- Close (window close, SIGINT, end of a script) ----
// The shell registers Quit here. A requested close runs the handler exactly
// once, at the next service call after the request; without a handler that
// call ends the program with exit code 0. Later requests are ignored.
void SetCloseHandler(void (*handler)());
void RequestClose();
bool CloseRequested();
// True once the close handler has been started: hosts stop sleeping so the
// remaining shut-down runs at full speed.
bool Closing();

// ---- ROM font (4096 bytes, 256 glyphs of 16 rows, bit 7 = leftmost) ----
// The VGA BIOS draws text mode and the graphics teletype with it. The pointer
// must stay valid; nullptr means blank glyphs.
void SetRomFont(const uint8_t* font4096);

// ---- Input injection ----
// A keystroke: stores (scan, character) in the BIOS buffer (dropped when the
// 15 places are full) and puts the make code into port 60h.
void PressKey(uint8_t scanCode, uint8_t character);
// Port 60h only (make code, or scan | 80h for the break code).
void SetKeyboardPort(uint8_t code);
// The hardware pointer in driver units; the driver clamps it to its ranges.
void SetMousePosition(int x, int y);
void SetMouseButtons(uint16_t buttons);  // bit 0 left, 1 right, 2 middle

// ---- Read-back ----
enum class Mode : uint16_t { kText3 = 0x03, kVga12 = 0x12, kVga13 = 0x13, kSvga101 = 0x101 };
Mode CurrentMode();
bool RefreshOn();
const uint8_t* DisplayMemory();  // 1 MiB
inline constexpr uint32_t kDisplayMemorySize = 1u << 20;
uint8_t MappedBank();            // bank seen through the window
uint32_t BankSelectCount();      // calls of display_kit::SelectBankHardware
const uint8_t* Dac();            // 256 x 3 six-bit components
// Text mode: 80x25 cells of (character, attribute) and the BIOS cursor.
uint8_t TextChar(int column, int row);
uint8_t TextAttribute(int column, int row);
int CursorColumn();
int CursorRow();
// Every byte given to DOS function 09h, before TAB expansion, without '$'.
const std::vector<uint8_t>& DosOutput();
uint32_t BellCount();

struct MouseInfo {
  bool installed = false;
  int x = 0, y = 0;           // driver units
  uint16_t buttons = 0;
  int hiddenCounter = -1;     // 0 = shown
  int minX = 0, maxX = 0, minY = 0, maxY = 0;
};
MouseInfo MouseState();
int KeyBufferCount();
uint8_t KeyboardPort();

struct McbInfo {
  uint16_t segment = 0;  // of the MCB itself
  uint8_t type = 0;      // 'M' or 'Z'
  uint16_t owner = 0;
  uint16_t size = 0;     // paragraphs
};
// Walks the chain from the first MCB without changing it; stops at 'Z' or at
// a damaged entry (returned with its type byte).
std::vector<McbInfo> McbChain();
// The 640 KB of conventional memory, for checks (read only).
const uint8_t* ConventionalMemory();
inline constexpr uint32_t kConventionalMemorySize = 0xA0000;
inline constexpr uint16_t kFirstMcb = 0x0E00;
inline constexpr uint16_t kPsp = 0x0ED0;

struct OpenFileInfo {
  uint16_t handle = 0;
  std::string name;
};
std::vector<OpenFileInfo> OpenHandles();

// ---- Frames ----
// Native size of the current mode: 720x400 text, 320x200 mode 13h,
// 640x480 in both 640x480 modes.
void FrameSize(int& width, int& height);
// The picture as DAC indices at native size (text attributes and 16-colour
// pixels already mapped through the attribute controller), all 0 while
// refresh is off.
void RenderIndexed(std::vector<uint8_t>& indices, int& width, int& height);
// The picture as 8-bit RGB at native size; black while refresh is off.
void RenderFrame(std::vector<uint8_t>& rgb, int& width, int& height);
// FNV-1a 64 of the mode, the refresh flag, the indexed frame and the DAC.
uint64_t FrameHash();

// Cheap change detection for hosts: compares the memory the current mode
// shows, the DAC, mode, refresh, cursor and blink phase with the snapshot
// and refreshes the snapshot. True when the picture changed.
struct FrameSnapshot {
  std::vector<uint8_t> bytes;
};
bool FrameChanged(FrameSnapshot& snapshot);

}  // namespace pc
