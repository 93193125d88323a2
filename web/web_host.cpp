// The web host.
#include "web/web_host.h"

#include <SDL.h>
#include <emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "host/host_session.h"
#include "host/save_notice.h"
#include "host/sdl_input.h"
#include "platform/machine.h"
#include "platform/music_kit.h"
#include "web/web_audio.h"
#include "web/web_keys.h"

namespace host {

namespace {

// Real time the reader may run without giving the browser a turn, when it is
// behind the virtual clock (the page would stop answering otherwise).
constexpr double kLongestTurnMs = 50;
// A picture unchanged and no input for this many retraces: the reader waits,
// and the virtual clock may run up to kIdleLeadMs ahead of real time between
// two turns of the browser (fewer wake-ups while nothing happens; input still
// ends a turn at once, and a changed picture is shown when it is drawn).
constexpr int kQuietRetraces = 8;
constexpr double kIdleLeadMs = 120;
constexpr double kSoundLeadMs = 15;
// A reader that waits for input with nothing else to do (no timer, a still
// picture) is looked at again after at most this many frames without input.
constexpr uint64_t kLongestSleepFrames = 70;
// At the end the tune plays out for at most kDrainLimit, and the ring's own
// delay besides.
constexpr auto kDrainLimit = std::chrono::seconds(3);
constexpr auto kDrainMargin = std::chrono::milliseconds(150);

struct Host final : HostSession {
  WebOptions options;
  SDL_Window* window = nullptr;
  bool audio = false;  // the sound goes to the page
  bool videoUp = false;
  bool gesture = false;  // a key or button was pressed: audio may start
  bool soundReady = false;  // the program set up its sound device
  bool audioTried = false;

  std::chrono::steady_clock::time_point lastTurn;  // when the browser last had a turn
  int introPosition = -1;  // the song position last heard in the 320x200 mode

  pc::FrameSnapshot snapshot;
  std::vector<uint8_t> rgb;
  SdlInput pcInput;
  std::map<std::string, uint32_t> offeredAt;  // saved item -> presses when it was offered
  uint64_t framesPresented = 0;
  int quietRetraces = 0;
  int retracesSinceInput = 0;
  bool input = false;  // an input event since the last retrace

  void OnRetrace() override;
  void OnBeforeExit(int code) override;
  // The page knows the reader's clock from the anchor, sound or not.
  void OnAnchor() override { WebAudioAnchor(AnchorReal(), AnchorVirtual()); }
  void OnFileSaved(const std::string& name) override;
  void SoundDeviceReady() override { soundReady = true; }
};

// The page's hooks; each one is optional.
// (seconds: the reader's clock at the frame.)
EM_JS(void, NotifyFrame, (double frames, int mode, int width, int height, double seconds), {
  if (Module["onReaderFrame"]) Module["onReaderFrame"](frames, mode, width, height, seconds);
});
EM_JS(void, NotifyAudio, (int running, int rate), {
  if (Module["onReaderAudio"]) Module["onReaderAudio"](!!running, rate);
});
EM_JS(void, NotifyIntroEnd, (int position), {
  if (Module["onReaderIntroEnd"]) Module["onReaderIntroEnd"](position);
});
EM_JS(void, NotifyEnd, (int code), {
  if (Module["onReaderEnd"]) Module["onReaderEnd"](code);
});
// Hands the bytes to the browser as a download under the given name.
EM_JS(void, OfferDownload, (const char* name, const uint8_t* data, int size, const char* notice), {
  var fileName = UTF8ToString(name);
  var noticeText = UTF8ToString(notice);
  var bytes = HEAPU8.slice(data, data + size);
  var url = URL.createObjectURL(new Blob([bytes], {type: "application/octet-stream"}));
  var link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  link.style.display = "none";
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(function() { URL.revokeObjectURL(url); }, 60000);
  if (Module["onReaderDownload"]) Module["onReaderDownload"](fileName, bytes, noticeText);
});

// Waits ms, or less when a key, a button or the pointer moves first: the
// turn ends just after the page has handed that event to SDL2. (The page's
// listeners stay; a wait only sets what they end.)
EM_ASYNC_JS(void, WaitForInput, (double ms), {
  var wait = Module["wzInputWait"];
  if (!wait) {
    wait = Module["wzInputWait"] = {end: null};
    ["keydown", "keyup", "mousedown", "mouseup", "mousemove", "touchstart", "touchend"].forEach(function(kind) {
      window.addEventListener(kind, function() { if (wait.end) wait.end(true); }, true);
    });
  }
  await new Promise(function(resolve) {
    var timer = setTimeout(function() { end(false); }, ms);
    function end(input) {
      clearTimeout(timer);
      wait.end = null;
      if (input) setTimeout(resolve, 0);
      else resolve();
    }
    wait.end = end;
  });
});

// A saved item, once the reader has closed its file, goes to the user and
// leaves the page's memory: the next save of the same item writes a new
// file. A button held on a title saves it again and again; that press gives
// one download.
void Host::OnFileSaved(const std::string& name) {
  if (!SavedItemTitle(name)) return;
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(name.c_str(), "rb")) {
    uint8_t chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    auto offered = offeredAt.find(name);
    if (offered == offeredAt.end() || offered->second != pcInput.Presses()) {
      const std::string notice = SaveNotice(name);
      std::fprintf(stderr, "ru42: %s\n", notice.c_str());
      OfferDownload(name.c_str(), bytes.data(), static_cast<int>(bytes.size()), notice.c_str());
      offeredAt[name] = pcInput.Presses();
    }
  }
  ::unlink(name.c_str());
}

// The music kit's sound on the page's Web Audio (web_audio.h); the context
// starts running because a gesture came first.
void OpenAudio(Host& h) {
  h.audio = OpenWebAudio();
  NotifyAudio(h.audio ? 1 : 0, 0);
}

// The intro plays its tune in the 320x200 mode: the page hears at which song
// position it ended (the mode changed with a tune position heard in it).
void TrackIntro(Host& h) {
  const int next = music_kit::MusicKitNextPosition.load(std::memory_order_relaxed);
  if (pc::CurrentMode() == pc::Mode::kVga13) {
    if (next > 0) h.introPosition = next - 1;
  } else if (h.introPosition >= 0) {
    NotifyIntroEnd(h.introPosition);
    h.introPosition = -1;
  }
}

// The canvas holds the current mode's native frame; the page scales it, so
// the picture is the whole canvas.
SDL_Rect CanvasPicture(Host& h) {
  SDL_Rect r{0, 0, 0, 0};
  SDL_GetWindowSize(h.window, &r.w, &r.h);
  return r;
}

void HandleEvent(Host& h, const SDL_Event& e) {
  if (e.type == SDL_QUIT) {
    pc::RequestClose();
    return;
  }
  // Alt+Enter is the page's (full screen); it never reaches the PC.
  if (e.type == SDL_KEYDOWN && IsAltEnter(e.key.keysym)) {
    h.gesture = h.input = true;
    return;
  }
  const InputKind kind = h.pcInput.Handle(e, CanvasPicture(h));
  if (kind != InputKind::kNone) h.input = true;
  if (kind == InputKind::kKey || kind == InputKind::kModifier || kind == InputKind::kPress) h.gesture = true;
}

void PumpEvents(Host& h) {
  h.pcInput.BeginPass();
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(h, e);
  // Web Audio runs only for a reader with music on (it costs the page CPU
  // even when silent), from the first gesture on.
  if (h.gesture && !h.audioTried && h.soundReady) {
    h.audioTried = true;
    OpenAudio(h);
  }
}

// The native frame into the canvas, pixel for pixel; the page scales it.
void Present(Host& h) {
  int w = 0, hgt = 0;
  pc::RenderFrame(h.rgb, w, hgt);
  int ww = 0, wh = 0;
  SDL_GetWindowSize(h.window, &ww, &wh);
  if (ww != w || wh != hgt) SDL_SetWindowSize(h.window, w, hgt);
  SDL_Surface* surface = SDL_GetWindowSurface(h.window);
  if (!surface || surface->w != w || surface->h != hgt) return;
  const SDL_PixelFormat* f = surface->format;
  for (int y = 0; y < hgt; ++y) {
    const uint8_t* in = &h.rgb[static_cast<size_t>(y) * w * 3];
    uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
    for (int x = 0; x < w; ++x, in += 3) {
      out[x] = (static_cast<uint32_t>(in[0]) << f->Rshift) | (static_cast<uint32_t>(in[1]) << f->Gshift) |
               (static_cast<uint32_t>(in[2]) << f->Bshift) | f->Amask;
    }
  }
  SDL_UpdateWindowSurface(h.window);
  ++h.framesPresented;
  NotifyFrame(static_cast<double>(h.framesPresented), static_cast<int>(pc::CurrentMode()), w, hgt,
              static_cast<double>(pc::Now()) / 1e9);
}

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Gives the browser its turn: the page handles its events, draws and plays.
void BrowserTurn(Host& h, double ms) {
  if (h.audio) FlushWebAudio();
  if (ms >= 1) WaitForInput(ms);
  else emscripten_sleep(0);
  h.lastTurn = Clock::now();
  PumpEvents(h);
}

// The reader waits and only input can change what it shows (but for what
// the picture does by itself after framesUntilChange frames; 0: never): the
// page sleeps until input comes or that frame is near, and the machine's
// clock moves on by the frames slept through. leadMs: how far the clock
// leads real time now.
void SleepWhileWaiting(Host& h, uint64_t framesUntilChange, double leadMs) {
  const double periodMs = static_cast<double>(pc::FramePeriod()) / 1e6;
  const uint64_t most = framesUntilChange ? framesUntilChange - 1 : kLongestSleepFrames;
  const Clock::time_point from = Clock::now();
  if (h.audio) FlushWebAudio();
  WaitForInput(leadMs + static_cast<double>(most) * periodMs);
  const double slept = MsSince(from, Clock::now()) - leadMs;
  if (slept > periodMs) {
    pc::SkipIdleFrames(std::min(most, static_cast<uint64_t>(slept / periodMs)));
  }
  h.lastTurn = Clock::now();
  PumpEvents(h);
}

void Host::OnRetrace() {
  Host& h = *this;
  if (!h.videoUp) return;
  PumpEvents(h);
  if (pc::Closing()) {
    // Shut down at full speed, nothing more to show; the page still breathes.
    if (MsSince(h.lastTurn, Clock::now()) > kLongestTurnMs) BrowserTurn(h, 0);
    return;
  }
  // With sound the clock keeps kSoundLeadMs ahead of real time: the page
  // plays what the reader rendered ahead, and a late turn of the browser
  // does not leave it without.
  const double keep = h.audio ? kSoundLeadMs : 0;
  bool changed = pc::FrameChanged(h.snapshot);
  // A frame is shown when its time has come (less the sound's lead), not
  // early; but for the answer to input, shown at once.
  if (h.retracesSinceInput >= kQuietRetraces && (changed || h.quietRetraces < kQuietRetraces)) {
    const double ahead = MsSince(Clock::now(), h.Target());
    if (ahead >= keep + 1) BrowserTurn(h, ahead - keep);
  }
  if (changed) Present(h);
  TrackIntro(h);
  TellPageKeyWait();
  h.quietRetraces = changed || h.input ? 0 : std::min(h.quietRetraces + 1, kQuietRetraces);
  h.retracesSinceInput = h.input ? 0 : std::min(h.retracesSinceInput + 1, kQuietRetraces);
  h.input = false;
  if (h.audio) GatherWebAudio(h.quietRetraces >= kQuietRetraces);

  Clock::time_point now = Clock::now();
  double lead = MsSince(now, h.Target());  // virtual ahead of real
  double sinceTurn = MsSince(h.lastTurn, now);
  // (After a catch-up the clock leads by the sound's lead at once: the page
  // plays on with what follows.)
  if (h.CatchUp(now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(keep)))) {
    if (sinceTurn > kLongestTurnMs) BrowserTurn(h, 0);
    return;
  }
  uint64_t framesUntilChange = 0;
  if (h.quietRetraces >= kQuietRetraces && lead >= 0 && pc::WaitingForInput(framesUntilChange)) {
    SleepWhileWaiting(h, framesUntilChange, lead);
  } else if (h.quietRetraces >= kQuietRetraces) {
    // The reader waits: run on until the clock leads by kIdleLeadMs.
    if (lead < kIdleLeadMs + keep && sinceTurn < kIdleLeadMs) return;
    BrowserTurn(h, lead - keep);
  } else if (lead >= keep + 1) {
    BrowserTurn(h, lead - keep);
  } else if (sinceTurn > kLongestTurnMs) {
    BrowserTurn(h, 0);
  }
}

void ShutDown(Host& h) {
  if (h.audio) {
    // What the shut-down rendered ahead of real time (the tune's fade) is
    // still heard: the page plays on until real time has caught up.
    Clock::time_point until = std::min(h.Target(), Clock::now() + kDrainLimit) + kDrainMargin;
    while (Clock::now() < until) emscripten_sleep(10);
    CloseWebAudio();
  }
  h.audio = false;
  if (h.window) SDL_DestroyWindow(h.window);
  h.window = nullptr;
  if (h.videoUp) SDL_Quit();
  h.videoUp = false;
}

void Host::OnBeforeExit(int) { ShutDown(*this); }

}  // namespace

int RunWebHost(void (*program)(), void (*reset)(), const WebOptions& options) {
  Host h;
  h.options = options;
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "ru42: no canvas to show the reader on (%s)\n", SDL_GetError());
    return 2;
  }
  h.videoUp = true;
  h.window = SDL_CreateWindow("RU#42", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 720, 400, 0);
  if (!h.window) {
    std::fprintf(stderr, "ru42: cannot open the canvas (%s)\n", SDL_GetError());
    ShutDown(h);
    return 2;
  }
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StopTextInput();

  h.lastTurn = Clock::now();
  const pc::MachineConfig config;  // the current folder, a VGA BIOS and a mouse driver
  const int code = h.Run(config, options.font, program, reset).code;
  ShutDown(h);
  NotifyEnd(code);
  return code;
}

}  // namespace host
