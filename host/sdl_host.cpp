// The SDL2 host.
#include "host/sdl_host.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "host/host_keys.h"
#include "host/host_session.h"
#include "host/recording.h"
#include "host/sdl_audio.h"
#include "host/sdl_input.h"
#include "platform/machine.h"
#include "platform/music_kit.h"

namespace host {

namespace {

constexpr int kLogicalWidth = 640;
constexpr int kLogicalHeight = 480;

// A texture pixel's source along one axis: weight/256 of pixel a, the rest of b.
struct Tap {
  int a = 0, b = 0;
  int weight = 256;
};

// Sharp scaling: each texture pixel averages the source pixels it covers, so
// only pixels on a source pixel boundary blend (integer factors never do);
// shrinking takes the nearest pixel.
std::vector<Tap> Taps(int source, int target) {
  std::vector<Tap> taps(target);
  for (int x = 0; x < target; ++x) {
    Tap& t = taps[x];
    if (target < source) {
      t.a = t.b = static_cast<int>((2LL * x + 1) * source / (2LL * target));
      continue;
    }
    long long from = static_cast<long long>(x) * source, to = from + source;  // in 1/target units
    t.a = static_cast<int>(from / target);
    t.b = static_cast<int>((to - 1) / target);
    t.weight = t.b == t.a ? 256 : static_cast<int>((256 * ((t.a + 1LL) * target - from) + source / 2) / source);
  }
  return taps;
}

struct Host final : HostSession {
  SdlOptions options;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;  // the picture already scaled to the window
  int textureWidth = 0, textureHeight = 0;
  int sourceWidth = 0, sourceHeight = 0;
  std::vector<uint32_t> scaled;    // texture contents
  std::vector<Tap> columnTaps, rowTaps;  // source columns / rows of each texture pixel
  std::vector<uint8_t> previous;     // the last presented native frame
  bool videoUp = false;
  bool fullscreen = false;            // Alt+Enter state
  bool borderlessFullscreen = false;  // fullscreen as a borderless desktop-sized window
  SDL_Rect windowed{};                // the window before fullscreen
  std::chrono::steady_clock::time_point checkFullscreenAt{};  // when to verify the switch
  std::chrono::steady_clock::time_point processStart;

  pc::FrameSnapshot snapshot;
  std::vector<uint8_t> rgb;
  SdlInput input;
  uint64_t framesPresented = 0;
  std::unique_ptr<HostKeys> keys;  // F12, Shift+F12, Ctrl+C
  // The disk lamp: how long it stays lit after the last file was closed.
  static constexpr auto kLampAfterglow = std::chrono::milliseconds(400);
  std::chrono::steady_clock::time_point lampUntil{};
  bool lampShown = false;
  bool audioOpening = false;  // the audio output is being opened beside the program

  // A recorded session played instead of the user's input (SdlReplay).
  SdlReplay* replay = nullptr;
  ScriptPlayer player;
  bool watching = false;  // --replay: at real speed, Esc stops
  bool fast = false;      // --resume, before the recorded window close
  HearingSink replayHearing;  // the recorded device's hearing delays
  music_kit::Sink* audioSink = nullptr;

  void OnRetrace() override;
  void OnBeforeExit(int code) override;
  void OnAnchor() override {
    if (!audioOpening) SdlAudioAnchor(AnchorReal(), AnchorVirtual());
  }
  void OnFileSaved(const std::string& name) override;
  void OnWritingChanged() override {
    if (!Writing()) lampUntil = std::chrono::steady_clock::now() + kLampAfterglow;
  }
};

// The size of the window as the X server has it (SDL keeps the size it asked
// for until the window manager confirms a change).
bool RealWindowSize(Host& h, int& width, int& height) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(h.window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes)) return false;
  width = attributes.width;
  height = attributes.height;
  return true;
}

void ToggleFullscreen(Host& h) {
  using namespace std::chrono;
  h.snapshot.bytes.clear();
  if (!h.fullscreen) {
    SDL_GetWindowPosition(h.window, &h.windowed.x, &h.windowed.y);
    SDL_GetWindowSize(h.window, &h.windowed.w, &h.windowed.h);
    SDL_SetWindowFullscreen(h.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    h.fullscreen = true;
    h.checkFullscreenAt = steady_clock::now() + milliseconds(400);
    return;
  }
  h.fullscreen = false;
  h.checkFullscreenAt = {};
  if (h.borderlessFullscreen) {
    h.borderlessFullscreen = false;
    SDL_SetWindowBordered(h.window, SDL_TRUE);
  } else {
    SDL_SetWindowFullscreen(h.window, 0);
  }
  // Without a window manager's confirmation SDL would keep the desktop size.
  SDL_SetWindowSize(h.window, h.windowed.w, h.windowed.h);
  SDL_SetWindowPosition(h.window, h.windowed.x, h.windowed.y);
}

// A window manager without fullscreen support (or none at all) leaves the
// window as it was while SDL draws for the whole desktop: a borderless window
// over the desktop takes the place of fullscreen then.
void CheckFullscreen(Host& h) {
  if (h.checkFullscreenAt == std::chrono::steady_clock::time_point{} ||
      std::chrono::steady_clock::now() < h.checkFullscreenAt)
    return;
  h.checkFullscreenAt = {};
  int believedW = 0, believedH = 0, realW = 0, realH = 0;
  SDL_GetWindowSize(h.window, &believedW, &believedH);
  if (!RealWindowSize(h, realW, realH) || (realW == believedW && realH == believedH)) return;
  SDL_Rect desktop{};
  if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(h.window)), &desktop) != 0) return;
  SDL_SetWindowFullscreen(h.window, 0);
  SDL_SetWindowBordered(h.window, SDL_FALSE);
  SDL_SetWindowPosition(h.window, desktop.x, desktop.y);
  SDL_SetWindowSize(h.window, desktop.w, desktop.h);
  h.borderlessFullscreen = true;
  h.snapshot.bytes.clear();
}

// The picture's rectangle in window coordinates, as events give them.
SDL_Rect WindowPicture(Host& h) {
  int w = 0, hgt = 0;
  SDL_GetWindowSize(h.window, &w, &hgt);
  return PictureRect(w, hgt);
}

bool WatchingEvent(Host& h, const SDL_Event& e);

double MsSinceStart(const Host& h) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - h.processStart).count();
}

// An input event handed to the emulated PC (traced with the virtual time
// it reached the machine: its effect is due within two retraces).
void ToMachine(Host& h, const SDL_Event& e) {
  const InputKind kind = h.input.Handle(e, WindowPicture(h));
  if (!h.options.traceFrames || kind == InputKind::kNone) return;
  static const char* const kNames[] = {"none", "key", "modifier", "keyup", "pointer", "press", "release"};
  std::fprintf(stderr, "input %s at %.1f ms virtual %.3f ms\n", kNames[static_cast<int>(kind)], MsSinceStart(h),
               static_cast<double>(pc::Now()) / 1e6);
}

void HandleEvent(Host& h, const SDL_Event& e) {
  if (h.watching && WatchingEvent(h, e)) return;
  switch (e.type) {
    case SDL_QUIT: pc::RequestClose(); break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) pc::RequestClose();
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        h.snapshot.bytes.clear();  // present again
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        // The picture moved under a resting hand: the pointer follows.
        int x = 0, y = 0;
        if (SDL_GetMouseFocus() == h.window) {
          SDL_GetMouseState(&x, &y);
          h.input.PointerAt(x, y, WindowPicture(h));
        }
      }
      break;
    case SDL_KEYDOWN:
      if (h.keys && h.keys->Handle(e.key)) break;
      if (IsAltEnter(e.key.keysym)) {
        if (!e.key.repeat) ToggleFullscreen(h);
        break;
      }
      ToMachine(h, e);
      break;
    case SDL_KEYUP:
      if (h.keys && h.keys->Handle(e.key)) break;
      ToMachine(h, e);
      break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: ToMachine(h, e); break;
    default: break;
  }
}

// The disk lamp: lit while the program writes a file, and a little after.
bool LampLit(const Host& h) { return h.Writing() || std::chrono::steady_clock::now() < h.lampUntil; }

// The scaled picture into the window, and the disk lamp over its top right
// corner when lit (drawn by the host: screenshots and the emulated screen
// never hold it).
void Show(Host& h) {
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(h.renderer, &ow, &oh);
  const SDL_Rect pic = PictureRect(ow, oh);
  SDL_SetRenderDrawColor(h.renderer, 0, 0, 0, 255);
  SDL_RenderClear(h.renderer);
  if (h.texture) SDL_RenderCopy(h.renderer, h.texture, nullptr, &pic);
  h.lampShown = LampLit(h);
  if (h.lampShown) {
    const int size = std::max(6, oh / 80);
    const SDL_Rect lamp{ow - 2 * size, size, size, size};
    SDL_SetRenderDrawColor(h.renderer, 255, 96, 0, 255);
    SDL_RenderFillRect(h.renderer, &lamp);
  }
  SDL_RenderPresent(h.renderer);
}

void Present(Host& h) {
  int w = 0, hgt = 0;
  pc::RenderFrame(h.rgb, w, hgt);
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(h.renderer, &ow, &oh);
  SDL_Rect pic = PictureRect(ow, oh);
  if (w == 720 && pic.w < 720) {
    // Narrower than 720 pixels the 9-pixel text cells would lose a column
    // inside the glyph; they lose their ninth column instead.
    for (int y = 0; y < hgt; ++y) {
      uint8_t* row = h.rgb.data() + static_cast<size_t>(y) * 720 * 3;
      uint8_t* out = h.rgb.data() + static_cast<size_t>(y) * 640 * 3;
      for (int x = 0, o = 0; x < 720; ++x) {
        if (x % 9 == 8) continue;
        out[o * 3] = row[x * 3];
        out[o * 3 + 1] = row[x * 3 + 1];
        out[o * 3 + 2] = row[x * 3 + 2];
        ++o;
      }
    }
    w = 640;
  }
  // Scale the native frame to the picture rectangle ourselves (sharp
  // scaling), touching only the rows whose source rows changed: a blinking
  // cursor costs a strip, not a frame, and SDL only copies 1:1.
  bool full = !h.texture || pic.w != h.textureWidth || pic.h != h.textureHeight || w != h.sourceWidth ||
              hgt != h.sourceHeight;
  if (full) {
    if (h.texture) SDL_DestroyTexture(h.texture);
    h.texture = SDL_CreateTexture(h.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, pic.w, pic.h);
    h.textureWidth = pic.w;
    h.textureHeight = pic.h;
    h.sourceWidth = w;
    h.sourceHeight = hgt;
    h.scaled.assign(static_cast<size_t>(pic.w) * pic.h, 0);
    h.columnTaps = Taps(w, pic.w);
    h.rowTaps = Taps(hgt, pic.h);
    h.previous.clear();
  }
  size_t rowBytes = static_cast<size_t>(w) * 3;
  std::vector<char> dirty(hgt, 1);
  if (h.previous.size() == rowBytes * hgt) {
    for (int y = 0; y < hgt; ++y)
      dirty[y] = std::memcmp(&h.previous[y * rowBytes], &h.rgb[y * rowBytes], rowBytes) != 0;
  }
  h.previous.assign(h.rgb.begin(), h.rgb.begin() + static_cast<std::ptrdiff_t>(rowBytes * hgt));
  int first = -1, last = -1;
  for (int y = 0; y < pic.h; ++y) {
    const Tap& ry = h.rowTaps[y];
    if (!dirty[ry.a] && !dirty[ry.b]) continue;
    uint32_t* out = &h.scaled[static_cast<size_t>(y) * pic.w];
    const Tap* above = y > 0 ? &h.rowTaps[y - 1] : nullptr;
    if (above && last == y - 1 && above->a == ry.a && above->b == ry.b && above->weight == ry.weight) {
      std::memcpy(out, out - pic.w, static_cast<size_t>(pic.w) * 4);
    } else {
      const uint8_t* top = &h.rgb[ry.a * rowBytes];
      const uint8_t* bottom = &h.rgb[ry.b * rowBytes];
      int wy = ry.weight;
      for (int x = 0; x < pic.w; ++x) {
        const Tap& cx = h.columnTaps[x];
        int wx = cx.weight;
        uint32_t pixel = 0;
        for (int ch = 0; ch < 3; ++ch) {
          int t = top[cx.a * 3 + ch] * wx + top[cx.b * 3 + ch] * (256 - wx);
          int b = bottom[cx.a * 3 + ch] * wx + bottom[cx.b * 3 + ch] * (256 - wx);
          int v = (t * wy + b * (256 - wy) + 32768) >> 16;
          pixel = pixel << 8 | static_cast<uint32_t>(v);
        }
        out[x] = pixel;
      }
    }
    if (first < 0) first = y;
    last = y;
  }
  if (h.texture && first >= 0) {
    SDL_Rect strip{0, first, pic.w, last - first + 1};
    SDL_UpdateTexture(h.texture, &strip, &h.scaled[static_cast<size_t>(first) * pic.w], pic.w * 4);
  }
  Show(h);
  ++h.framesPresented;
  if (h.options.traceFrames) {
    std::fprintf(stderr, "frame %llu mode %04X at %.1f ms virtual %.3f ms\n",
                 static_cast<unsigned long long>(h.framesPresented), static_cast<unsigned>(pc::CurrentMode()),
                 MsSinceStart(h), static_cast<double>(pc::Now()) / 1e6);
  }
}

// ---- A recorded session in the window ----

// Watching a replay the user's keys and pointer never reach the PC; Esc or a
// window close stops watching (the program is closed as by a window close).
bool WatchingEvent(Host& h, const SDL_Event& e) {
  const bool stop = e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) ||
                    (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE);
  if (stop) {
    h.replay->stopped = true;
    pc::RequestClose();
    return true;
  }
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return true;
    default: return false;
  }
}

// The retrace the next recorded event is due at, in real time (max: none).
std::chrono::steady_clock::time_point NextEventReal(const Host& h) {
  if (h.player.Done()) return std::chrono::steady_clock::time_point::max();
  return h.RealTimeOf(std::max(h.player.NextTime(), pc::Now()));
}

// Resuming, the recorded window close reached: the user goes on from here,
// seen and heard.
void GoLive(Host& h) {
  h.fast = false;
  h.replay->wentLive = true;
  h.replay->liveAt = pc::Now();
  h.replay->liveHash = pc::FrameHash();
  h.replay->mismatch = h.player.Mismatch();
  h.replayHearing.inner = h.audioSink;
  // Keys and pointer moves queued while resuming were not meant for this
  // screen; a window close still counts.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEWHEEL);
  const std::string tune = music_kit::MusicKitPlaying();
  std::fprintf(stderr, "ru42: resumed at %s, frame %s, %s%s\n", FormatScriptTime(h.replay->liveAt).c_str(),
               FormatHash(h.replay->liveHash).c_str(), tune.empty() ? "no tune playing" : (tune + " playing").c_str(),
               h.replay->mismatch.empty() ? "" : ("; the replay differs: " + h.replay->mismatch).c_str());
  h.snapshot.bytes.clear();
  h.Anchor(std::chrono::steady_clock::now());
}

// Resuming: the recorded session runs on without presenting, sounding or
// sleeping; where the program waits for input the clock moves on to the next
// event as the recording window's did. False once live.
bool ResumeRetrace(Host& h) {
  for (;;) {
    const bool applied = h.player.ApplyDue();
    if (h.player.ReachedClose() || h.player.Done()) {
      GoLive(h);
      return false;
    }
    if (applied) return true;  // the program takes it from here
    uint64_t framesUntilChange = 0;
    const uint64_t now = pc::Now(), next = h.player.NextTime();
    if (next <= now || !pc::WaitingForInput(framesUntilChange)) return true;
    const uint64_t period = pc::FramePeriod();
    uint64_t frames = (next - now + period - 1) / period;
    if (framesUntilChange) frames = std::min(frames, framesUntilChange);
    pc::SkipIdleFrames(frames);
    if (pc::Now() == now) return true;
  }
}

// The program waits for input and nothing else can change: sleep until input
// arrives, the picture changes by itself (text-mode blink) or the host has
// something to do, instead of waking at every retrace. The clock then
// catches up by the frames slept through, so virtual time keeps in step.
void SleepUntilInput(Host& h, uint64_t framesUntilChange) {
  using namespace std::chrono;
  const uint64_t period = pc::FramePeriod();
  const steady_clock::time_point base = h.Target();
  for (;;) {
    steady_clock::time_point wake = steady_clock::time_point::max();
    if (framesUntilChange) wake = base + nanoseconds(framesUntilChange * period);
    if (h.keys) wake = std::min(wake, h.keys->NextDeadline());
    if (h.checkFullscreenAt != steady_clock::time_point{}) wake = std::min(wake, h.checkFullscreenAt);
    if (h.watching) wake = std::min(wake, NextEventReal(h));
    if (h.lampShown) wake = std::min(wake, h.lampUntil);
    SDL_Event e;
    int got = 0;
    if (wake == steady_clock::time_point::max()) {
      got = SDL_WaitEvent(&e);
    } else {
      auto ms = duration_cast<milliseconds>(wake - steady_clock::now()).count() + 1;
      got = SDL_WaitEventTimeout(&e, static_cast<int>(std::clamp<long long>(ms, 0, 1000)));
    }
    auto now = steady_clock::now();
    // The clock stays just ahead of real time, as the sleep at every
    // retrace keeps it.
    h.SkipIdleFramesUntil(h.watching ? std::min(now, NextEventReal(h)) : now);
    if (h.watching && !h.player.Done() && h.player.NextTime() <= pc::Now()) {
      h.player.ApplyDue();
      return;
    }
    if (got) {
      HandleEvent(h, e);
      while (SDL_PollEvent(&e)) HandleEvent(h, e);
      return;
    }
    if (h.keys) h.keys->Tick();
    if (h.lampShown && !LampLit(h)) Show(h);
    if (h.checkFullscreenAt != steady_clock::time_point{} && now >= h.checkFullscreenAt) return;
    if (framesUntilChange && now >= base + nanoseconds(framesUntilChange * period)) return;
    if (pc::CloseRequested()) return;
  }
}

void HostKeysAudio(void* keys, const int16_t* stereo, int frames, uint32_t rate) {
  static_cast<HostKeys*>(keys)->Audio(stereo, frames, rate);
}

// The audio output, once its opening has ended, takes the sound and the
// recording's tap.
// The opened output goes beneath whatever stands between the kit and it: the
// replay's recorded hearing delays (silent until live when resuming), the
// recorder's notes of the device's delays, or nothing.
void PlugSoundIn(Host& h, music_kit::Sink* sink) {
  if (h.replay) {
    h.audioSink = sink;
    if (!h.fast) h.replayHearing.inner = sink;
  } else if (Recorder* recorder = h.recorder()) {
    recorder->Hearing().inner = sink;
  } else {
    music_kit::MusicKitSetSink(sink);
  }
}

void CheckAudioOpened(Host& h) {
  bool opened = false;
  if (!h.audioOpening || !SdlAudioOpened(opened)) return;
  h.audioOpening = false;
  if (opened) {
    PlugSoundIn(h, SdlAudioSink());
    SdlAudioAnchor(h.AnchorReal(), h.AnchorVirtual());
    SdlAudioSetTap(&HostKeysAudio, h.keys.get());
  }
  if (h.options.traceFrames) {
    const char* audioDriver = SdlAudioDriver();
    std::fprintf(stderr, "audio %s\n", audioDriver ? audioDriver : "none");
  }
}

void Host::OnRetrace() {
  Host& h = *this;
  if (!h.videoUp) return;
  CheckAudioOpened(h);
  if (h.fast && ResumeRetrace(h)) return;
  h.input.BeginPass();
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(h, e);
  if (h.watching) h.player.ApplyDue();
  if (pc::Closing()) return;  // shut down at full speed, nothing more to show
  CheckFullscreen(h);
  if (pc::FrameChanged(h.snapshot)) Present(h);
  else if (LampLit(h) != h.lampShown) Show(h);
  if (h.keys) h.keys->Tick();
  uint64_t framesUntilChange = 0;
  if (pc::WaitingForInput(framesUntilChange)) {
    SleepUntilInput(h, framesUntilChange);
    return;
  }

  using namespace std::chrono;
  auto now = steady_clock::now();
  if (h.CatchUp(now)) return;
  const auto target = h.Target();
  while (now < target && !pc::CloseRequested()) {
    int ms = static_cast<int>(duration_cast<milliseconds>(target - now).count());
    if (ms <= 0) break;
    if (SDL_WaitEventTimeout(&e, ms)) {
      HandleEvent(h, e);
      while (SDL_PollEvent(&e)) HandleEvent(h, e);
    }
    now = steady_clock::now();
  }
}

void Host::OnFileSaved(const std::string& name) {
  if (!options.saveNotice || !keys) return;
  const std::string notice = options.saveNotice(name);
  if (!notice.empty()) keys->Notice(notice);
}

void ShutDown(Host& h) {
  // The last of the tune (a fade rendered ahead while the reader shut down)
  // plays out while the window still shows the last frame; once the window
  // has gone, the process ends at once.
  const bool audioClosed = CloseSdlAudio();
  h.audioOpening = false;
  if (audioClosed) SdlAudioSetTap(nullptr, nullptr);
  h.keys.reset();  // finishes a recording in progress
  if (h.texture) SDL_DestroyTexture(h.texture);
  h.texture = nullptr;
  if (h.renderer) SDL_DestroyRenderer(h.renderer);
  h.renderer = nullptr;
  if (h.window) SDL_DestroyWindow(h.window);
  h.window = nullptr;
  // An opening of the sound still waiting for its server is inside SDL:
  // SDL is not shut down under it (the window is gone already), and the
  // process ends without waiting for it.
  if (h.videoUp && audioClosed) SDL_Quit();
  h.videoUp = false;
}

void Host::OnBeforeExit(int) { ShutDown(*this); }

// Xlib ends the program on any protocol error. A request that meets a window
// already gone (SDL wakes a waiting SDL_WaitEvent by sending an event to the
// window, and that may race the window's destruction at the close) is
// harmless; every other error still takes Xlib's default way. Set before
// SDL starts, since SDL puts back the handler it found when it shuts down,
// which is also when such a late error is read.
XErrorHandler gDefaultXErrorHandler = nullptr;
int OnXError(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow) return 0;
  return gDefaultXErrorHandler ? gDefaultXErrorHandler(display, error) : 0;
}


// The frame a window manager puts around a window (left, right, top, bottom).
struct Frame {
  long left = 0, right = 0, top = 0, bottom = 0;
};

// A window's property of 32-bit values (nothing when it is not set so).
std::vector<long> Property32(Display* x, ::Window w, const char* name, Atom type) {
  Atom got = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> values;
  if (XGetWindowProperty(x, w, XInternAtom(x, name, False), 0, 4096, False, type, &got, &format, &count, &after,
                         &data) == Success &&
      data && format == 32) {
    const auto* v = reinterpret_cast<const long*>(data);
    values.assign(v, v + count);
  }
  if (data) XFree(data);
  return values;
}

// The frame the window will get, asked of the window manager before the
// window is shown (_NET_REQUEST_FRAME_EXTENTS; a manager that takes it sets
// _NET_FRAME_EXTENTS at once). No window manager: no frame. One that takes
// no such request, or does not answer it within a fifth of a second: room
// for a title bar is guessed.
Frame ExpectedFrame(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  Display* x = info.info.x11.display;
  const ::Window w = info.info.x11.window;
  const ::Window root = DefaultRootWindow(x);
  const Frame guess{4, 4, 32, 4};
  const Atom request = XInternAtom(x, "_NET_REQUEST_FRAME_EXTENTS", False);
  const std::vector<long> supported = Property32(x, root, "_NET_SUPPORTED", XA_ATOM);
  const bool answers = std::find(supported.begin(), supported.end(), static_cast<long>(request)) != supported.end();
  if (!answers) return Property32(x, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty() ? Frame{} : guess;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = request;
  e.xclient.format = 32;
  XSendEvent(x, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
  XFlush(x);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  for (;;) {
    const std::vector<long> v = Property32(x, w, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (v.size() == 4) return {v[0], v[1], v[2], v[3]};
    if (std::chrono::steady_clock::now() >= until) return guess;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The first size: the largest multiple of 640x480 that fits the usable area
// of the display (without panels and docks) with the window's frame, placed
// in the middle of that area.
void PlaceFirstWindow(SDL_Window* window) {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return;
  const Frame f = ExpectedFrame(window);
  const long roomW = usable.w - f.left - f.right, roomH = usable.h - f.top - f.bottom;
  const int scale = static_cast<int>(std::max(1L, std::min(roomW / kLogicalWidth, roomH / kLogicalHeight)));
  const int w = kLogicalWidth * scale, h = kLogicalHeight * scale;
  SDL_SetWindowSize(window, w, h);
  const long x = usable.x + f.left + std::max(0L, (roomW - w) / 2);
  const long y = usable.y + f.top + std::max(0L, (roomH - h) / 2);
  SDL_SetWindowPosition(window, static_cast<int>(x), static_cast<int>(y));
}

}  // namespace

int RunSdlHost(void (*program)(), void (*reset)(), const SdlOptions& options) {
  Host h;
  h.options = options;
  h.processStart = std::chrono::steady_clock::now();
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // SDL's software renderer straight onto the window: it starts in a few
  // milliseconds where a GL context takes a tenth of a second, and frames are
  // presented only when the picture changed. SDL_RENDER_DRIVER in the
  // environment still picks another renderer.
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // Nothing to show a window on (no X, no Wayland, no graphics device, no
  // driver asked for): say so plainly, before SDL's probing adds its own
  // complaints.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER") &&
      ::access("/dev/dri", F_OK) != 0) {
    std::fprintf(stderr,
                 "ru42: no display available; run it with a virtual display: xvfb-run ./run.sh\n");
    return 2;
  }
  if (!gDefaultXErrorHandler) gDefaultXErrorHandler = XSetErrorHandler(&OnXError);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr,
                 "ru42: no display available (%s); run it with a virtual display: xvfb-run ./run.sh\n",
                 SDL_GetError());
    return 2;
  }
  h.videoUp = true;
  // Without any display SDL falls back to drivers that show nothing; only an
  // explicit request may pick those.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      !(requested && std::strcmp(requested, driver) == 0)) {
    std::fprintf(stderr,
                 "ru42: no display available; run it with a virtual display: xvfb-run ./run.sh\n");
    ShutDown(h);
    return 2;
  }
  // Created hidden: its size is settled with the window manager first.
  h.window = SDL_CreateWindow("RU#42", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kLogicalWidth,
                              kLogicalHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (h.window) {
    PlaceFirstWindow(h.window);
    SDL_ShowWindow(h.window);
    h.renderer = SDL_CreateRenderer(h.window, -1, 0);
  }
  if (!h.window || !h.renderer) {
    std::fprintf(stderr, "ru42: cannot open a window (%s); run it with a virtual display: xvfb-run ./run.sh\n",
                 SDL_GetError());
    ShutDown(h);
    return 2;
  }
  SDL_SetWindowMinimumSize(h.window, kLogicalWidth / 2, kLogicalHeight / 2);
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StopTextInput();
  h.keys = std::make_unique<HostKeys>(h.window, options.font, "RU#42");
  if (const char* notice = std::getenv("RU42_NOTICE"); notice && *notice) h.keys->Notice(notice, true);
  // The sound opens beside the reader: a sound server slow to answer never
  // holds up the start (the kit renders into nothing until it is open).
  StartOpeningSdlAudio();
  h.audioOpening = true;

  if (options.replay) {
    // The recorded inputs instead of the user's, the recorded device's
    // hearing delays; resuming, nothing heard until live.
    h.replay = options.replay;
    h.player = ScriptPlayer(options.replay->events);
    h.player.stopAtClose = options.replay->resume;
    h.fast = options.replay->resume;
    h.watching = !options.replay->resume;
    h.audioSink = nullptr;  // until the output has opened
    h.replayHearing.replay = true;
    h.replayHearing.table = options.replay->setup.hearing;
    h.replayHearing.inner = h.fast ? nullptr : h.audioSink;
    music_kit::MusicKitSetSink(&h.replayHearing);
  }
  h.SetRecorder(options.recorder);

  const pc::MachineConfig config;  // the current folder, a VGA BIOS and a mouse driver
  const int code = h.Run(config, options.font, program, reset).code;
  if (h.watching && !h.replay->stopped) {
    h.player.CheckEnd(pc::Now(), pc::FrameHash());
    h.replay->mismatch = h.player.Mismatch();
  }
  ShutDown(h);
  return code;
}

}  // namespace host
