// The key wait, as the emulated machine shows it, told to the page.
#include "web/web_keys.h"

#include <emscripten.h>

#include "platform/machine.h"

namespace host {

namespace {

EM_JS(void, NotifyKeyWait, (int waiting, int mode), {
  if (Module["onReaderKeyWait"]) Module["onReaderKeyWait"](!!waiting, mode);
});

int gTold = -1;  // 0: no wait; else the mode of the wait

}  // namespace

void TellPageKeyWait() {
  uint64_t framesUntilChange = 0;
  const bool waiting = pc::WaitingForInput(framesUntilChange) && pc::KeyBufferCount() == 0 &&
                       pc::MouseState().hiddenCounter != 0;
  const int now = waiting ? static_cast<int>(pc::CurrentMode()) : 0;
  if (now == gTold) return;
  gTold = now;
  NotifyKeyWait(waiting ? 1 : 0, now);
}

}  // namespace host
