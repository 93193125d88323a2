// The web host's sound: the music kit's frames posted to the page's worklet.
#include "web/web_audio.h"

#include <emscripten.h>

#include <vector>

#include "platform/music_kit.h"

namespace host {

namespace {

// The worklet plays the virtual clock's "now" less this: room for the
// reader's thread to be busy (drawing, decoding) without a gap in the sound.
constexpr uint64_t kDelayNs = 40'000'000;

// The page's side (web_audio.js); each one tells whether Web Audio is there.
EM_JS(int, PageAudioOpen, (double delaySeconds), {
  return window.wzAudio && window.wzAudio.open(delaySeconds) ? 1 : 0;
});
EM_JS(void, PageAudioFrames, (double index, const int16_t* stereo, int count, int rate), {
  window.wzAudio.frames(index, HEAP16.slice(stereo >> 1, (stereo >> 1) + count * 2), rate);
});
EM_JS(void, PageAudioCut, (double index), { window.wzAudio.cut(index); });
EM_JS(void, PageAudioAnchor, (double realMs, double virtualSeconds), {
  if (window.wzAudio) window.wzAudio.anchor(realMs, virtualSeconds);
});

// At most this much sound waits for the browser's next turn before it is
// posted anyway (the reader's thread may run long without one).
constexpr uint32_t kLongestBatchMs = 40;

// While the reader waits, the kit's ticks are gathered and posted as one
// message per browser turn (each message wakes the audio thread); while it
// works, each tick at once (the worklet takes it even while the reader's
// thread is busy).
struct Sink final : music_kit::Sink {
  std::vector<int16_t> pending;  // stereo frames from pendingIndex on
  uint64_t pendingIndex = 0;
  uint32_t pendingRate = 0;
  bool gather = false;

  void Frames(uint64_t index, const int16_t* stereo, int count, uint32_t rate) override {
    if (count <= 0) return;
    const uint64_t frames = pending.size() / 2;
    if (frames && (rate != pendingRate || index != pendingIndex + frames)) Flush();
    if (pending.empty()) {
      pendingIndex = index;
      pendingRate = rate;
    }
    pending.insert(pending.end(), stereo, stereo + static_cast<size_t>(count) * 2);
    if (!gather || pending.size() / 2 * 1000 >= static_cast<uint64_t>(rate) * kLongestBatchMs) Flush();
  }
  void Cut(uint64_t index) override {
    Flush();
    PageAudioCut(static_cast<double>(index));
  }
  void Flush() {
    if (pending.empty()) return;
    PageAudioFrames(static_cast<double>(pendingIndex), pending.data(), static_cast<int>(pending.size() / 2),
                    static_cast<int>(pendingRate));
    pending.clear();
  }
};

Sink gSink;

}  // namespace

bool OpenWebAudio() {
  if (!PageAudioOpen(static_cast<double>(kDelayNs) / 1e9)) return false;
  // The kit's song position changes when its tick reaches the ear.
  music_kit::MusicKitSetHearingDelay(kDelayNs);
  music_kit::MusicKitSetSink(&gSink);
  return true;
}

void WebAudioAnchor(std::chrono::steady_clock::time_point anchorReal, uint64_t anchorVirtual) {
  // The steady clock of a page is performance.now(), in nanoseconds.
  const double realMs = std::chrono::duration<double, std::milli>(anchorReal.time_since_epoch()).count();
  PageAudioAnchor(realMs, static_cast<double>(anchorVirtual) / 1e9);
}

void FlushWebAudio() { gSink.Flush(); }

void GatherWebAudio(bool gather) {
  if (!gather) gSink.Flush();
  gSink.gather = gather;
}

void CloseWebAudio() {
  gSink.Flush();
  music_kit::MusicKitSetSink(nullptr);
  music_kit::MusicKitSetHearingDelay(0);
}

}  // namespace host
