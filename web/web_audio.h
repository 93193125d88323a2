// The web host's sound: what the music kit renders, played by the page's Web
// Audio context on the browser's audio thread.
//
// The kit hands over each tick's frames (16-bit stereo at the device's
// output rate, each device sample already held for whole frames) when the
// tick begins on the virtual clock. They are posted at once, or, while the
// reader waits, gathered until the browser's next turn (FlushWebAudio), to
// an AudioWorklet (web_audio_worklet.js), which keeps them in a ring addressed
// by their place on the virtual clock and plays the frame belonging to "now"
// less a fixed delay, so the sound keeps an even distance to the picture
// whatever the reader's thread is doing. The page owns the context
// (web_audio.js): it is made once, at the browser's rate; the worklet takes
// the kit's frames at the kit's rate by holding each for as long as it
// lasts, so a rate chosen in the set-up dialogue never reopens anything.
#pragma once
#include <chrono>
#include <cstdint>

namespace host {

// Starts the page's Web Audio output and makes it the music kit's sink.
// False where the page has no Web Audio (the reader runs on without sound).
bool OpenWebAudio();
// The host's mapping of virtual time onto real time: real = anchorReal +
// (virtual - anchorVirtual). Called whenever the host sets it, sound or not:
// the page knows the reader's clock from it (window.wzAudio.virtualAt).
void WebAudioAnchor(std::chrono::steady_clock::time_point anchorReal, uint64_t anchorVirtual);
// Posts the sound gathered so far; the host calls it before each turn of the
// browser.
void FlushWebAudio();
// Whether ticks are gathered until FlushWebAudio (the reader waits) or
// posted at once (it works: a busy thread would hold them back).
void GatherWebAudio(bool gather);
// The sink is released; what was posted still plays out in the page.
void CloseWebAudio();

}  // namespace host
