/*
 * Carries out the window's own key actions and keeps their side effects in step with two threads.
 * Handle turns a key press into a screenshot, a recording toggle or a text copy, and each of these
 * reports through Notice. Sound arrives through Audio into a queue under audioMutex_, while file
 * writing happens outside that lock in Tick, ToggleRecording and the destructor. Tick must be
 * called regularly, since it both empties the queue and restores the title; NextDeadline tells the
 * caller when.
 */
#include "host/host_keys.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "host/screen_text.h"
#include "platform/machine.h"
#include "common/png.h"

namespace host {

namespace {

constexpr auto kNoticeTime = std::chrono::seconds(4);
// At 44100 Hz a period leaves about 11025 stereo frames, or 22050 samples, queued between two
// drains.
constexpr auto kDrainPeriod = std::chrono::milliseconds(250);

}  // namespace

// ---- names ----

std::string CaptureName(const std::string& stem, const std::string& extension) {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  // The stamp counts whole seconds, so two captures in the same second share this base; the loop
  // below then tries -2, -3 and so on until a name is free.
  std::filesystem::path base = std::filesystem::current_path() / (stem + "-" + stamp);
  std::string path = base.string() + extension;
  for (int n = 2; std::filesystem::exists(path); ++n) path = base.string() + "-" + std::to_string(n) + extension;
  return path;
}

// ---- HostKeys ----

HostKeys::HostKeys(SDL_Window* window, const uint8_t* font, std::string title)
    : window_(window), font_(font), title_(std::move(title)) {}

HostKeys::~HostKeys() {
  std::vector<int16_t> rest;
  {
    // Clearing recording_ under the lock makes a later Audio call queue nothing, so the samples
    // swapped out here are the last ones for the file.
    std::lock_guard<std::mutex> lock(audioMutex_);
    recording_ = false;
    rest.swap(pending_);
  }
  wav_.Write(rest.data(), rest.size() / 2);
  wav_.Close();
}

bool HostKeys::Handle(const SDL_KeyboardEvent& key) {
  SDL_Scancode code = key.keysym.scancode;
  // A release is ours exactly when its press was, whatever the modifiers are by now; otherwise the
  // PC would see a release without a press.
  if (key.type == SDL_KEYUP) return swallowed_.erase(code) > 0;
  uint16_t mod = key.keysym.mod;
  bool shift = mod & KMOD_SHIFT, ctrl = mod & KMOD_CTRL, alt = mod & (KMOD_ALT | KMOD_GUI);
  enum { kNone, kShot, kRecord, kCopy } action = kNone;
  // F12 with Ctrl, Alt or GUI held is not a host key and passes on to the PC.
  if (code == SDL_SCANCODE_F12 && !ctrl && !alt) action = shift ? kRecord : kShot;
  if (code == SDL_SCANCODE_C && ctrl && !alt && !shift) action = kCopy;
  if (action == kNone) return swallowed_.count(code) > 0;  // a repeat of a host key after its modifier went up
  // Remembered before the repeat check: a held key acts once, but its repeats and its release are
  // still swallowed.
  swallowed_.insert(code);
  if (key.repeat) return true;
  if (action == kShot) Screenshot();
  else if (action == kRecord) ToggleRecording();
  else CopyText();
  return true;
}

void HostKeys::Notice(const std::string& text, bool beforeFirstFrame) {
  std::fprintf(stderr, "ru42: %s\n", text.c_str());
  if (!window_) return;
  // A window that has not been mapped yet takes its creation title back.
  if (beforeFirstFrame) {
    // Only the latest early notice is kept; a second one replaces it.
    titleLater_ = text;
    return;
  }
  SDL_SetWindowTitle(window_, (title_ + " - " + text).c_str());
  titleBackAt_ = Clock::now() + kNoticeTime;
}

void HostKeys::Screenshot() {
  std::vector<uint8_t> rgb;
  int width = 0, height = 0;
  pc::RenderFrame(rgb, width, height);
  std::string path = CaptureName("wobrix42-screenshot", ".png");
  if (wz::WritePngRgb(path, width, height, rgb)) Notice("screenshot saved to " + path);
  else Notice("cannot write the screenshot " + path);
}

void HostKeys::ToggleRecording() {
  std::unique_lock<std::mutex> lock(audioMutex_);
  if (recording_) {
    recording_ = false;
    std::vector<int16_t> rest;
    rest.swap(pending_);
    // Released before the disk work, so that the thread delivering sound does not wait for the
    // file.
    lock.unlock();
    wav_.Write(rest.data(), rest.size() / 2);
    double seconds = pendingRate_ ? static_cast<double>(wav_.Frames()) / pendingRate_ : 0;
    wav_.Close();
    nextDrain_ = Clock::time_point::max();
    char length[32];
    std::snprintf(length, sizeof length, "%.1f s", seconds);
    Notice("recording of " + std::string(length) + " saved to " + wavPath_);
    return;
  }
  wavPath_ = CaptureName("wobrix42-recording", ".wav");
  // The rate Audio last noted while idle, or 44100 if no sound has come yet. It stays fixed while
  // recording.
  uint32_t rate = pendingRate_ ? pendingRate_ : 44100;
  if (!wav_.Open(wavPath_, rate)) {
    lock.unlock();
    Notice("cannot write the recording " + wavPath_);
    return;
  }
  pendingRate_ = rate;
  pending_.clear();
  // Set only once the file is open, so a failed Open leaves Audio queueing nothing.
  recording_ = true;
  lock.unlock();
  nextDrain_ = Clock::now() + kDrainPeriod;
  Notice("recording to " + wavPath_ + " (Shift+F12 stops)");
}

void HostKeys::Audio(const int16_t* stereo, int frames, uint32_t rate) {
  std::lock_guard<std::mutex> lock(audioMutex_);
  if (!recording_) {
    // Noting the rate while idle lets the next recording open its file with the rate in use.
    pendingRate_ = rate;
    return;
  }
  if (rate != pendingRate_) return;  // the file keeps the rate it began with
  // A frame is a left and a right sample: 512 frames add 1024 values.
  pending_.insert(pending_.end(), stereo, stereo + static_cast<size_t>(frames) * 2);
}

void HostKeys::CopyText() {
  std::string text = ScreenText(font_);
  int lines = 0;
  for (char c : text) lines += c == '\n';
  if (text.empty()) {
    Notice("no text on the screen to copy");
    return;
  }
  if (SDL_SetClipboardText(text.c_str()) != 0) {
    Notice(std::string("cannot copy to the clipboard: ") + SDL_GetError());
    return;
  }
  Notice("copied " + std::to_string(lines) + (lines == 1 ? " line" : " lines") + " of text to the clipboard");
}

void HostKeys::Tick() {
  if (!titleLater_.empty()) {
    SDL_SetWindowTitle(window_, (title_ + " - " + titleLater_).c_str());
    titleLater_.clear();
    // The four seconds start here, when the title is really set, not when the notice was made.
    titleBackAt_ = Clock::now() + kNoticeTime;
  }
  auto now = Clock::now();
  if (now >= titleBackAt_) {
    titleBackAt_ = Clock::time_point::max();
    if (window_) SDL_SetWindowTitle(window_, title_.c_str());
  }
  if (wav_.IsOpen() && now >= nextDrain_) {
    std::vector<int16_t> chunk;
    {
      std::lock_guard<std::mutex> lock(audioMutex_);
      // The swap keeps the lock short; the write follows without it.
      chunk.swap(pending_);
    }
    wav_.Write(chunk.data(), chunk.size() / 2);
    // Counted from now, so a late Tick is followed by one normal period and not by a burst of
    // drains.
    nextDrain_ = now + kDrainPeriod;
  }
}

HostKeys::Clock::time_point HostKeys::NextDeadline() const { return std::min(titleBackAt_, nextDrain_); }

}  // namespace host
