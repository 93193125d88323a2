// The three tunes.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/gen_tunes/mod.h"

namespace tunes {

Module IntroTune();  // written by the reader as "ZELKBRIG.MOD"
Module TuneOne();    // "RU#42_1.MOD"
Module TuneTwo();    // "RU#42_2.MOD"

struct TuneFile {
  const char* fileName;  // name in the asset folder
  Module (*build)();
};
inline constexpr TuneFile kTuneFiles[] = {
    {"intro.mod", IntroTune}, {"tune1.mod", TuneOne}, {"tune2.mod", TuneTwo}};

}  // namespace tunes
