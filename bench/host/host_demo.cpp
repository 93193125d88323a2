// wz-hostdemo: small programs on the SDL host for the host benchmarks, using
// the same service calls as the reader.
//   wz-hostdemo card    the display kit's card dialogue, then the 640x480x256
//                       screen idling in a pointer-polling loop
//   wz-hostdemo idle    straight to the idling 640x480x256 screen
//   wz-hostdemo text    text mode 3 with a few lines printed through DOS,
//                       waiting for a key
//   wz-hostdemo fade    three pairs of the reader's own FadeOut + FadeIn;
//                       prints the wall time of each pair ("pair <ms>")
//   wz-hostdemo music FILE [DEVICE RATE]
//                       the idling 640x480x256 screen with the module FILE
//                       playing (default a Sound Blaster Pro at 44,100 Hz);
//                       at the close prints the audio figures from two
//                       seconds in ("audio ...")
// Every variant ends with the window close (exit code 0).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics/palette.h"
#include "host/sdl_audio.h"
#include "host/sdl_host.h"
#include "platform/display_kit.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/music_kit.h"
#include "platform/vga.h"

namespace {

std::string gVariant;
std::string gTune;
music_kit::Choice gChoice;
uint8_t gFont[4096];
uint8_t gPalette[768];

void Quit() {
  if (gVariant == "music") {
    host::SdlAudioStats a = host::SdlAudioStatistics();
    std::printf("audio rate %d device_frames %d callbacks %llu played %llu missing %llu resyncs %llu "
                "ahead_mean_ms %.2f ahead_max_ms %.2f\n",
                a.rate, a.deviceFrames, static_cast<unsigned long long>(a.callbacks),
                static_cast<unsigned long long>(a.framesPlayed), static_cast<unsigned long long>(a.framesMissing),
                static_cast<unsigned long long>(a.resyncs), a.aheadMsMean, a.aheadMsMax);
    std::fflush(stdout);
    music_kit::MusicKitStop();
    music_kit::MusicKitFree();
  }
  mouse::Hide();
  vga::SetMode(0x03);
  dos::Exit(0);
}

void FillScreen() {
  for (uint8_t bank = 0; bank < 5; ++bank) {
    display_kit::SelectBankHardware(bank);
    uint8_t* w = vga::Window();
    for (uint32_t i = 0; i < 65536; ++i) w[i] = static_cast<uint8_t>((bank * 65536u + i) / 640 / 2);
  }
  for (int i = 0; i < 768; ++i) gPalette[i] = static_cast<uint8_t>((i * 7) & 63);
}

[[noreturn]] void IdleForever() {
  mouse::Reset();
  mouse::Show();
  mouse::SetHorizontalRange(0, 1247);
  mouse::SetVerticalRange(0, 944);
  mouse::State last = mouse::GetState();
  for (;;) {
    mouse::State s = mouse::GetState();
    if (s.x != last.x || s.y != last.y) {
      display_kit::SelectBankHardware(0);
      vga::Window()[(s.y / 2) * 640 + s.x / 2 < 65536 ? (s.y / 2) * 640 + s.x / 2 : 0] = 255;
      last = s;
    }
  }
}

void Program() {
  pc::SetCloseHandler(Quit);
  if (gVariant == "text") {
    dos::PrintString(reinterpret_cast<const uint8_t*>(
        "Text mode 3: 80x25 cells of 9x16 pixels.\r\n\tTAB\tstops\r\n\xC9\xCD\xCD\xCD\xBB \xDA\xC4\xC4\xBF\r\n$"));
    keyboard::WaitKey();
    Quit();
  }
  if (gVariant == "card") display_kit::SelectSvgaCard();
  display_kit::SetSvgaMode(2);
  FillScreen();
  if (gVariant == "music") {
    dos::ResizeMemory(dos::PspSegment(), 0x1000);
    music_kit::MusicKitChoose(gChoice);
    music_kit::MusicKitInitDevice();
    uint16_t error = 0;
    std::string name = gTune + '\0';
    if (!music_kit::MusicKitLoad(reinterpret_cast<const uint8_t*>(name.c_str()), &error)) {
      std::printf("cannot load %s (DOS error %u)\n", gTune.c_str(), error);
      Quit();
    }
    music_kit::MusicKitVolume = 63;
    music_kit::MusicKitStart();
    // The figures count from two seconds in, when the window has settled.
    const uint64_t settled = pc::Now() + 2'000'000'000;
    while (pc::Now() < settled) mouse::GetState();
    host::ResetSdlAudioStatistics();
  }
  if (gVariant == "fade") {
    for (int i = 0; i < 3; ++i) {
      auto start = std::chrono::steady_clock::now();
      std::memcpy(TargetPalette, gPalette, sizeof gPalette);
      ::FadeOut();
      ::FadeIn();
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      std::printf("pair %.1f\n", ms);
      std::fflush(stdout);
    }
    Quit();
  }
  IdleForever();
}

}  // namespace

int main(int argc, char** argv) {
  gVariant = argc > 1 ? argv[1] : "card";
  if (gVariant == "music") {
    if (argc != 3 && argc != 5) {
      std::fprintf(stderr, "usage: wz-hostdemo music FILE [DEVICE RATE]\n");
      return 2;
    }
    gTune = argv[2];
    if (argc == 5) {
      gChoice.device = static_cast<music_kit::Device>(std::atoi(argv[3]));
      gChoice.rate = static_cast<uint32_t>(std::atoi(argv[4]));
    }
  }
  // A visible stand-in font: a frame around every glyph.
  for (int g = 0; g < 256; ++g)
    for (int r = 0; r < 16; ++r) gFont[g * 16 + r] = (g == ' ') ? 0 : (r == 2 || r == 13) ? 0x7E : 0x42;
  host::SdlOptions options;
  options.font = gFont;
  options.traceFrames = std::getenv("RU42_TRACE_FRAMES") != nullptr;
  return host::RunSdlHost(&Program, nullptr, options);
}
