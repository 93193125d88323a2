// The SDL2 host's sound: a ring of the kit's frames on the virtual clock,
// played by the audio callback a fixed delay behind the host's real time.
#include "host/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/music_kit.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kRingFrames = uint64_t{1} << 18;  // 5.9 s at 44,100 Hz
#ifdef __EMSCRIPTEN__
// In a web page the callback runs on the page's own thread between the
// reader's turns and asks for a whole Web Audio buffer (kWebFrames) at once.
constexpr uint64_t kRingDelayNs = 100'000'000;      // the callback plays "now" less this
constexpr int kWebFrames = 2048;
#else
constexpr uint64_t kRingDelayNs = 30'000'000;       // the callback plays "now" less this
#endif
constexpr uint64_t kResyncNs = 60'000'000;          // further off than this: jump
constexpr auto kDrainLimit = std::chrono::seconds(3);

int64_t RealNs(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

struct Audio final : music_kit::Sink {
  SDL_AudioDeviceID device = 0;
  int deviceFrames = 0;
  std::vector<int16_t> ring = std::vector<int16_t>(kRingFrames * 2);

  // Written by the emulated machine's thread.
  std::atomic<uint32_t> rate{0};
  std::atomic<uint64_t> segmentStart{0};  // first frame of the tune being written
  std::atomic<uint64_t> writtenUpTo{0};   // frames before this are in the ring
  std::atomic<uint64_t> writingUpTo{0};   // frames before this may be changing
  std::atomic<bool> active{false};        // a tune is being written
  std::atomic<int64_t> offsetNs{0};       // real ns - virtual ns

  // Written by the audio callback.
  std::atomic<uint64_t> playedUpTo{0};
  bool synced = false;
  double cursor = 0;         // the next frame to hand over, with its fraction
  double error = 0;          // how far ahead of the clock, smoothed (frames)
  double speedIntegral = 1;  // the device's pace against the host's clock
  std::atomic<uint64_t> callbacks{0}, framesPlayed{0}, framesMissing{0}, resyncs{0};
  std::atomic<uint64_t> aheadSum{0}, aheadMax{0}, aheadCount{0};

  void Frames(uint64_t index, const int16_t* stereo, int count, uint32_t frameRate) override;
  void Cut(uint64_t index) override {
    if (index < writtenUpTo.load(std::memory_order_relaxed)) writtenUpTo.store(index, std::memory_order_release);
    active.store(false, std::memory_order_release);
  }
  void Fill(int16_t* out, int frames);
};

Audio* gAudio = nullptr;

// What is heard goes here too (the host's recording); set under the
// device's lock.
SdlAudioTap gTap = nullptr;
void* gTapContext = nullptr;

void Callback(void* self, Uint8* stream, int bytes) {
  auto* audio = static_cast<Audio*>(self);
  audio->Fill(reinterpret_cast<int16_t*>(stream), bytes / 4);
  if (gTap) gTap(gTapContext, reinterpret_cast<const int16_t*>(stream), bytes / 4, audio->rate.load(std::memory_order_relaxed));
}

void Audio::Fill(int16_t* out, int frames) {
  std::memset(out, 0, static_cast<size_t>(frames) * 4);
  const uint32_t r = rate.load(std::memory_order_relaxed);
  callbacks.fetch_add(1, std::memory_order_relaxed);
  if (r == 0) return;
  const int64_t virtualNs = RealNs(Clock::now()) - offsetNs.load(std::memory_order_relaxed);
  const double target = (static_cast<double>(virtualNs) - static_cast<double>(kRingDelayNs)) * r / 1e9;
  const double resync = static_cast<double>(kResyncNs) * r / 1e9;
  const uint64_t upTo = writtenUpTo.load(std::memory_order_acquire);
  const uint64_t start = segmentStart.load(std::memory_order_acquire);
  const bool playing = active.load(std::memory_order_acquire);
  if (!synced || std::abs(cursor - target) > resync) {
    if (synced && playing) resyncs.fetch_add(1, std::memory_order_relaxed);
    cursor = target;
    error = 0;
    synced = true;
  }
  // The device takes frames at its own pace, which may differ from the host's
  // clock (by parts in a million on a sound card, by a few percent on SDL's
  // timed silent and disk drivers): the callback takes `speed` frames of the
  // ring for each frame it hands over, steered so that it stays on the clock.
  // Single frames are repeated or left out; nothing jumps.
  error = error * 0.9 + 0.1 * (cursor - target);
  const double kp = 1.0 / (0.5 * r);  // 10 ms off: 2 % faster or slower
  speedIntegral = std::clamp(speedIntegral - kp * 0.01 * error, 0.8, 1.2);
  const double speed = std::clamp(speedIntegral - kp * error, 0.8, 1.2);
  const double base = std::floor(cursor);
  const uint64_t writing = writingUpTo.load(std::memory_order_acquire);
  uint64_t played = 0, missing = 0;
  for (int i = 0; i < frames; ++i) {
    const double at = base + std::floor((cursor - base) + i * speed);
    if (at < 0) continue;
    const uint64_t f = static_cast<uint64_t>(at);
    if (f >= start && f < upTo && f + kRingFrames > writing) {
      const size_t slot = static_cast<size_t>(f & (kRingFrames - 1)) * 2;
      out[i * 2] = ring[slot];
      out[i * 2 + 1] = ring[slot + 1];
      ++played;
    } else if (playing && f >= start && f >= upTo && upTo > start) {
      ++missing;
    }
  }
  // Frames overwritten while they were copied (the writer a whole ring
  // ahead) are not played.
  if (writingUpTo.load(std::memory_order_acquire) > static_cast<uint64_t>(std::max(base, 0.0)) + kRingFrames) {
    std::memset(out, 0, static_cast<size_t>(frames) * 4);
    played = 0;
  }
  framesPlayed.fetch_add(played, std::memory_order_relaxed);
  framesMissing.fetch_add(missing, std::memory_order_relaxed);
  cursor += frames * speed;
  if (playing && cursor >= static_cast<double>(start)) {
    const double ahead = static_cast<double>(upTo) - cursor;
    if (ahead > 0) {
      const uint64_t us = static_cast<uint64_t>(ahead * 1e6 / r);
      aheadSum.fetch_add(us, std::memory_order_relaxed);
      aheadCount.fetch_add(1, std::memory_order_relaxed);
      if (us > aheadMax.load(std::memory_order_relaxed)) aheadMax.store(us, std::memory_order_relaxed);
    }
  }
  playedUpTo.store(static_cast<uint64_t>(std::max(cursor, 0.0)), std::memory_order_release);
}

// A machine without a sound card: the probes of ALSA's default device (by
// SDL's ALSA and sndio drivers) would print a page of errors before they fail.
bool NoSoundCard() {
  std::FILE* f = std::fopen("/proc/asound/cards", "r");
  if (!f) return true;
  char line[64] = {};
  bool none = !std::fgets(line, sizeof line, f) || std::strstr(line, "no soundcards");
  std::fclose(f);
  return none;
}

// Opens the device at the rate given; falls back to SDL's silent driver.
// Without a sound card (and without a driver named in SDL_AUDIODRIVER) only
// the sound servers are tried before that.
bool OpenDevice(Audio& a, int frameRate) {
  SDL_AudioSpec want{}, have{};
  want.freq = frameRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  // 10 ms a callback where the rate allows: SDL's timed drivers (silent,
  // disk) wait whole milliseconds between callbacks, and keep the device's
  // pace only when a callback lasts a whole number of them.
#ifdef __EMSCRIPTEN__
  want.samples = kWebFrames;  // Web Audio takes powers of two only
#else
  want.samples = static_cast<Uint16>(frameRate % 100 == 0 ? frameRate / 100 : 512);
#endif
  want.callback = Callback;
  want.userdata = &a;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt == 1) {
      // Overrides SDL_AUDIODRIVER too: a driver named there that opens no
      // device still ends on the silent one.
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    }
    if (attempt == 0 && !SDL_WasInit(SDL_INIT_AUDIO) && !std::getenv("SDL_AUDIODRIVER") && NoSoundCard()) {
      std::string servers;
      for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        std::string name = SDL_GetAudioDriver(i) ? SDL_GetAudioDriver(i) : "";
        if (name != "pulseaudio" && name != "pipewire" && name != "jack") continue;
        servers += (servers.empty() ? "" : ",") + name;
      }
      if (servers.empty()) continue;
      SDL_SetHint(SDL_HINT_AUDIODRIVER, servers.c_str());
    }
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) continue;
    a.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (a.device != 0) {
      a.deviceFrames = have.samples;
      a.rate.store(static_cast<uint32_t>(have.freq), std::memory_order_relaxed);
      SDL_PauseAudioDevice(a.device, 0);
      return true;
    }
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return false;
}

// The kit's song position changes when its tick reaches the ear: the ring's
// delay and one buffer of the device later.
void SetHearingDelay(const Audio& a) {
  const uint32_t r = a.rate.load(std::memory_order_relaxed);
  if (r) music_kit::MusicKitSetHearingDelay(kRingDelayNs + uint64_t{1'000'000'000} * a.deviceFrames / r);
}

// With the device closed: forgets every frame and the callback's place.
void ClearRing(Audio& a) {
  a.segmentStart = 0;
  a.writtenUpTo = 0;
  a.writingUpTo = 0;
  a.active = false;
  a.playedUpTo = 0;
  a.synced = false;
  a.cursor = 0;
}

void Audio::Frames(uint64_t index, const int16_t* stereo, int count, uint32_t frameRate) {
  if (frameRate != rate.load(std::memory_order_relaxed)) {
    // The set-up dialogue chose another rate: the device follows it.
    if (device) SDL_CloseAudioDevice(device);
    device = 0;
    rate = 0;
    ClearRing(*this);
    if (!OpenDevice(*this, static_cast<int>(frameRate))) {
      music_kit::MusicKitSetSink(nullptr);
      music_kit::MusicKitSetHearingDelay(0);
      return;
    }
    SetHearingDelay(*this);
  }
  if (count <= 0) return;
  if (index != writtenUpTo.load(std::memory_order_relaxed)) segmentStart.store(index, std::memory_order_release);
  writingUpTo.store(index + static_cast<uint64_t>(count), std::memory_order_release);
  for (int i = 0; i < count; ++i) {
    const size_t slot = static_cast<size_t>((index + static_cast<uint64_t>(i)) & (kRingFrames - 1)) * 2;
    ring[slot] = stereo[i * 2];
    ring[slot + 1] = stereo[i * 2 + 1];
  }
  writtenUpTo.store(index + static_cast<uint64_t>(count), std::memory_order_release);
  active.store(true, std::memory_order_release);
}

}  // namespace

bool OpenSdlAudio() {
  if (!gAudio) gAudio = new Audio;
  ClearRing(*gAudio);
  if (!OpenDevice(*gAudio, static_cast<int>(music_kit::MusicKitCharacter().outputRate))) return false;
  SetHearingDelay(*gAudio);
  music_kit::MusicKitSetSink(gAudio);
  return true;
}

#ifndef __EMSCRIPTEN__
namespace {
// The opening beside the program: 1 while it runs, 2 opened, 3 failed, 4
// left running at the close.
// An SDL thread, not a std::thread: SDL frees what it keeps for a thread of
// its own (its error text) when the thread ends.
SDL_Thread* gOpener = nullptr;
std::atomic<int> gOpenState{0};
int gOpenRate = 0;

int OpenBeside(void*) {
  int running = 1;  // left running at the close: stays so
  gOpenState.compare_exchange_strong(running, OpenDevice(*gAudio, gOpenRate) ? 2 : 3);
  return 0;
}
}  // namespace

void StartOpeningSdlAudio() {
  if (gOpenState.load() != 0) return;
  if (!gAudio) gAudio = new Audio;
  ClearRing(*gAudio);
  gOpenRate = static_cast<int>(music_kit::MusicKitCharacter().outputRate);
  gOpenState = 1;
  gOpener = SDL_CreateThread(&OpenBeside, "wz-audio-open", nullptr);
  if (!gOpener) OpenBeside(nullptr);  // no thread to be had: here, then
}

bool SdlAudioOpened(bool& opened) {
  const int state = gOpenState.load();
  if (state < 2) return false;
  if (gOpener) SDL_WaitThread(gOpener, nullptr);
  gOpener = nullptr;
  gOpenState = 0;
  opened = state == 2;
  if (opened) SetHearingDelay(*gAudio);
  return true;
}

music_kit::Sink* SdlAudioSink() { return gAudio && gAudio->device ? gAudio : nullptr; }

namespace {
// At the close: true once an opening that has ended is joined; false while
// it still runs (a sound server that has not answered yet): it is then left
// to itself, its end is never waited for, and it never becomes the sink.
bool FinishOpening() {
  int state = 1;
  if (gOpenState.compare_exchange_strong(state, 4)) {
    SDL_DetachThread(gOpener);
    gOpener = nullptr;
    return false;
  }
  if (state == 0) return true;
  if (state == 4) return false;
  if (gOpener) SDL_WaitThread(gOpener, nullptr);
  gOpener = nullptr;
  gOpenState = 0;
  return true;
}
}  // namespace
#else
namespace {
bool FinishOpening() { return true; }
}  // namespace
#endif

void SdlAudioSetTap(SdlAudioTap tap, void* context) {
  SDL_AudioDeviceID device = gAudio ? gAudio->device : 0;
  if (device) SDL_LockAudioDevice(device);
  gTap = tap;
  gTapContext = context;
  if (device) SDL_UnlockAudioDevice(device);
}

const char* SdlAudioDriver() { return gAudio && gAudio->device ? SDL_GetCurrentAudioDriver() : nullptr; }

void SdlAudioAnchor(std::chrono::steady_clock::time_point anchorReal, uint64_t anchorVirtual) {
  if (gAudio) gAudio->offsetNs.store(RealNs(anchorReal) - static_cast<int64_t>(anchorVirtual));
}

bool CloseSdlAudio() {
  if (!FinishOpening()) return false;
  if (!gAudio) return true;
  music_kit::MusicKitSetSink(nullptr);
  music_kit::MusicKitSetHearingDelay(0);
  if (gAudio->device) {
    // The last of the tune (a fade rendered faster than real time while the
    // reader shuts down) is still heard.
    // (A web page plays it out before: the callback cannot run in between.)
    auto until = Clock::now() + kDrainLimit;
#ifdef __EMSCRIPTEN__
    until = Clock::now();
#endif
    while (Clock::now() < until &&
           gAudio->playedUpTo.load(std::memory_order_acquire) < gAudio->writtenUpTo.load(std::memory_order_acquire)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    SDL_CloseAudioDevice(gAudio->device);
    gAudio->device = 0;
  }
  gAudio->rate = 0;
  return true;
}

void ResetSdlAudioStatistics() {
  if (!gAudio) return;
  for (auto* counter : {&gAudio->callbacks, &gAudio->framesPlayed, &gAudio->framesMissing, &gAudio->resyncs,
                        &gAudio->aheadSum, &gAudio->aheadMax, &gAudio->aheadCount})
    counter->store(0);
}

SdlAudioStats SdlAudioStatistics() {
  SdlAudioStats s;
  if (!gAudio) return s;
  s.rate = static_cast<int>(gAudio->rate.load());
  s.deviceFrames = gAudio->deviceFrames;
  s.callbacks = gAudio->callbacks;
  s.framesPlayed = gAudio->framesPlayed;
  s.framesMissing = gAudio->framesMissing;
  s.resyncs = gAudio->resyncs;
  const uint64_t n = gAudio->aheadCount;
  s.aheadMsMean = n ? static_cast<double>(gAudio->aheadSum) / n / 1000.0 : 0;
  s.aheadMsMax = static_cast<double>(gAudio->aheadMax) / 1000.0;
  return s;
}

}  // namespace host
