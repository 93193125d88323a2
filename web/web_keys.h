// The page's key buttons for a touch screen: the web host tells the page
// while the reader waits for a key and does not use the mouse (its pointer
// hidden), and in which video mode, from what the emulated machine shows.
// The page then offers the keys those screens take (web/index.html); a
// button sends its key as the keyboard would.
#pragma once

namespace host {

// From the retrace hook: tells the page when the wait starts or ends.
void TellPageKeyWait();

}  // namespace host
