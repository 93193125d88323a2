// One run of a program on the emulated PC, the part every host shares: the
// machine reset, the ROM font, the host's hooks, the program run until it
// returns or exits, the hooks taken away again; real time kept in step with
// the virtual clock for the hosts that show it; and what the machine tells
// the host about files and sound. A host derives from HostSession and adds
// only how it presents, sounds and sleeps.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace host {

class Recorder;

class HostSession : public pc::MachineListener {
 public:
  using Clock = std::chrono::steady_clock;

  // Behind real time by more than this, the clock stops catching up.
  static constexpr auto kCatchUpLimit = std::chrono::milliseconds(100);

  struct Outcome {
    bool exited = false;    // ended by DOS function 4Ch (code is its exit code)
    bool returned = false;  // the program function returned (code 0)
    int code = 0;
  };

  HostSession() = default;
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;
  ~HostSession() override = default;

  // Resets the machine to config, sets the ROM font (nullptr: blank glyphs),
  // the retrace and before-exit hooks and the machine listener, anchors the
  // clock at the real time of now, then runs reset() and program() (either
  // may be nullptr). The hooks and the listener are taken away however the
  // run ends; an exception other than pc::ProgramExit passes on after that.
  Outcome Run(const pc::MachineConfig& config, const uint8_t* font, void (*program)(), void (*reset)());

  // ---- Real time in step with virtual time ----
  // real = anchorReal + (virtual - anchorVirtual)
  Clock::time_point RealTimeOf(uint64_t virtualNs) const;
  // Where real time should be for the virtual clock's now.
  Clock::time_point Target() const { return RealTimeOf(pc::Now()); }
  // The virtual clock's now belongs to real time `real`; OnAnchor follows.
  void Anchor(Clock::time_point real);
  Clock::time_point AnchorReal() const { return anchorReal_; }
  uint64_t AnchorVirtual() const { return anchorVirtual_; }
  // The program spent real time the clock does not model (more than
  // kCatchUpLimit behind at `now`): the clock is anchored at now instead of
  // racing to catch up. True when it was.
  bool CatchUp(Clock::time_point now);
  // While the program waits for input (pc::WaitingForInput): the clock moves
  // on by the whole frames up to the first retrace at or after `now`, as if
  // the host had slept through them at every retrace.
  void SkipIdleFramesUntil(Clock::time_point now);

  // True while the program has a file open for writing (the disk lamp).
  bool Writing() const { return !writing_.empty(); }

  // Every input the PC gets and every retrace of the next runs reach the
  // recorder (host/recording.h); nullptr: none.
  void SetRecorder(Recorder* recorder) { recorder_ = recorder; }
  Recorder* recorder() const { return recorder_; }

 protected:
  // At every retrace the clock passes (files saved since the last one have
  // been reported just before).
  virtual void OnRetrace() = 0;
  // From dos::Exit before it ends the run (files saved are reported first).
  virtual void OnBeforeExit(int code) { (void)code; }
  // After the anchor moved (the sound follows it).
  virtual void OnAnchor() {}
  // A file the program created or opened for writing and then closed, and
  // did not delete again before the next retrace: a file it saved. Reported
  // at that retrace, at the exit, or at the end of the run.
  virtual void OnFileSaved(const std::string& name) { (void)name; }
  // A file was opened for writing or closed (Writing() changed, perhaps).
  virtual void OnWritingChanged() {}

  // pc::MachineListener
  void FileOpened(const std::string& name, bool forWriting) override;
  void FileClosed(const std::string& name, bool written) override;
  void FileDeleted(const std::string& name) override;
  void KeyPressed(uint8_t scanCode, uint8_t character) override;
  void KeyboardPortSet(uint8_t code) override;
  void MouseMoved(int x, int y) override;
  void MouseButtonsSet(uint16_t buttons) override;

 private:
  static void RetraceHook(void* self);
  static void BeforeExitHook(void* self, int code);
  void ReportSaved();

  Clock::time_point anchorReal_{};
  uint64_t anchorVirtual_ = 0;
  std::vector<std::string> writing_;  // files open for writing (a name once a handle)
  std::vector<std::string> saved_;    // closed after writing, not yet reported
  Recorder* recorder_ = nullptr;
};

}  // namespace host
