#include "tools/gen_tunes/song.h"
#include "tools/gen_tunes/tunes.h"
namespace tunes {
Module TuneOne() { return IntroTune(); }
}
