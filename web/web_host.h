// The web host: the SDL2 host's counterpart in a browser page, built with
// emscripten. The reader stays ordinary blocking code; at every virtual
// retrace the host hands control back to the browser until real time has
// caught up with the virtual clock (Asyncify), so the page stays live and the
// clock follows real time as in the SDL2 window.
//
// - Picture: the page's canvas holds the current mode's native frame (720x400
//   text, 320x200, 640x480); the page shows it at 4:3 (web/index.html).
// - Input: SDL2's keyboard and pointer events of the page; the pointer over
//   the canvas gives driver units of two per 640x480 pixel.
// - Audio: the music kit on the page's Web Audio worklet (web_audio.h),
//   opened once music is on and a key or button has been pressed (browsers
//   start audio only after a gesture).
// - Saved items: an article or picture the reader writes in save mode reaches
//   the user as a download under its DOS name once the file is closed.
// - The page hears of the first and later frames (Module.onReaderFrame), of
//   the audio starting (Module.onReaderAudio), of downloads
//   (Module.onReaderDownload) and of the end (Module.onReaderEnd).
#pragma once
#include <cstdint>

namespace host {

struct WebOptions {
  const uint8_t* font = nullptr;  // ROM font, 4096 bytes
};

// Runs program() (after reset()) in the page. Returns the program's exit code;
// 2 when SDL2 finds no canvas.
int RunWebHost(void (*program)(), void (*reset)(), const WebOptions& options);

}  // namespace host
