/*
 * Runs a program on the emulated machine and routes what the machine reports to the derived host
 * and the optional recorder. Run resets the machine, installs the hooks and anchors the clock
 * before any program code starts. From then on control comes back through RetraceHook,
 * BeforeExitHook and the listener methods, which share the lists of files being written and files
 * saved.
 */
#include "host/host_session.h"

#include <algorithm>

#include "host/recording.h"

namespace host {

namespace {

// Takes the host's hooks and listener away on every way out of a run.
struct Unhook {
  ~Unhook() {
    pc::SetRetraceHook(nullptr, nullptr);
    pc::SetBeforeExitHook(nullptr, nullptr);
    pc::SetMachineListener(nullptr);
  }
};

}  // namespace

HostSession::Outcome HostSession::Run(const pc::MachineConfig& config, const uint8_t* font, void (*program)(),
                                      void (*reset)()) {
  writing_.clear();
  saved_.clear();
  pc::ResetMachine(config);
  pc::SetRomFont(font);
  Outcome outcome;
  {
    // The inner scope ends before the last ReportSaved, so OnFileSaved is called there with the
    // hooks already gone.
    Unhook unhook;
    pc::SetRetraceHook(&RetraceHook, this);
    pc::SetBeforeExitHook(&BeforeExitHook, this);
    pc::SetMachineListener(this);
    // Must follow ResetMachine, because the anchor pairs real time with the machine's current
    // virtual time.
    Anchor(Clock::now());
    if (recorder_) recorder_->Begin();
    try {
      if (reset) reset();
      if (program) program();
      outcome.returned = true;
    } catch (const pc::ProgramExit& e) {
      outcome.exited = true;
      outcome.code = e.code;
    }
    if (recorder_) recorder_->End();
  }
  ReportSaved();
  return outcome;
}

HostSession::Clock::time_point HostSession::RealTimeOf(uint64_t virtualNs) const {
  // The signed cast lets a time before the anchor work: anchor 500 and virtual 200 give -300 ns,
  // not a huge unsigned number.
  return anchorReal_ + std::chrono::nanoseconds(static_cast<int64_t>(virtualNs - anchorVirtual_));
}

void HostSession::Anchor(Clock::time_point real) {
  anchorReal_ = real;
  anchorVirtual_ = pc::Now();
  OnAnchor();
}

bool HostSession::CatchUp(Clock::time_point now) {
  // Exactly 100 ms behind is still left to catch up; at 101 ms the lag is dropped by moving the
  // anchor.
  if (now <= Target() + kCatchUpLimit) return false;
  Anchor(now);
  return true;
}

void HostSession::SkipIdleFramesUntil(Clock::time_point now) {
  const Clock::time_point base = Target();
  if (now <= base) return;
  const uint64_t period = pc::FramePeriod();
  const auto behind = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - base).count());
  // Rounds up to whole frames: 35 ms behind with a 14 ms period skips 3 frames, 42 ms, so the
  // clock ends at or past now.
  pc::SkipIdleFrames((behind + period - 1) / period);
}

void HostSession::FileOpened(const std::string& name, bool forWriting) {
  if (!forWriting) return;
  writing_.push_back(name);
  OnWritingChanged();
}

void HostSession::FileClosed(const std::string& name, bool written) {
  if (!written) return;
  auto open = std::find(writing_.begin(), writing_.end(), name);
  // Removes a single entry, as another handle may still have the same name open.
  if (open != writing_.end()) writing_.erase(open);
  // A file saved twice before the next report is listed once.
  if (std::find(saved_.begin(), saved_.end(), name) == saved_.end()) saved_.push_back(name);
  OnWritingChanged();
}

void HostSession::FileDeleted(const std::string& name) {
  // Also drops a temporary file that was written and deleted between two reports.
  saved_.erase(std::remove(saved_.begin(), saved_.end(), name), saved_.end());
}

void HostSession::ReportSaved() {
  // The host may start the program's next save from here (not in practice):
  // the list is taken first.
  std::vector<std::string> names;
  names.swap(saved_);
  for (const std::string& name : names) OnFileSaved(name);
}

void HostSession::RetraceHook(void* self) {
  auto& session = *static_cast<HostSession*>(self);
  // Saved files are reported before RetraceBegins, so the recorder's bracket holds only the host's
  // own OnRetrace.
  if (!session.saved_.empty()) session.ReportSaved();
  if (session.recorder_) session.recorder_->RetraceBegins();
  session.OnRetrace();
  if (session.recorder_) session.recorder_->RetraceEnds();
}

void HostSession::KeyPressed(uint8_t scanCode, uint8_t character) {
  if (recorder_) recorder_->KeyPressed(scanCode, character);
}
void HostSession::KeyboardPortSet(uint8_t code) {
  if (recorder_) recorder_->KeyboardPortSet(code);
}
void HostSession::MouseMoved(int x, int y) {
  if (recorder_) recorder_->MouseMoved(x, y);
}
void HostSession::MouseButtonsSet(uint16_t buttons) {
  if (recorder_) recorder_->MouseButtonsSet(buttons);
}

void HostSession::BeforeExitHook(void* self, int code) {
  auto& session = *static_cast<HostSession*>(self);
  session.ReportSaved();
  session.OnBeforeExit(code);
}

}  // namespace host
