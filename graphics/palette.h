// Palettes, the DAC fades and the vertical-retrace clock.
#pragma once
#include <cstdint>

#include "platform/program_state.h"

// 256 entries of red, green, blue, each a 6-bit DAC value in one byte.
inline constexpr int kPaletteSize = 768;
using Palette = uint8_t[kPaletteSize];

// MenuPalette, the constant palette of every screen on the menu background,
// comes with the issue data (issue/issue_data.h).
struct PaletteState {
  Palette TargetPalette = {};  // what FadeIn moves toward, FadeOut starts from
  Palette WorkPalette = {};    // the values last written to the DAC by a fade
  Palette IntroPalette = {};   // the intro picture's palette
};
extern ProgramState<PaletteState> PaletteGlobals;
inline auto& TargetPalette = PaletteGlobals.TargetPalette;
inline auto& WorkPalette = PaletteGlobals.WorkPalette;
inline auto& IntroPalette = PaletteGlobals.IntroPalette;

// Black to TargetPalette in 64 passes over all 256 entries.
void FadeIn();
// TargetPalette to black in 64 passes.
void FadeOut();
// WorkPalette (all 63) down to IntroPalette in 64 retrace-paced steps.
void FadeFromWhite();
// WorkPalette up to all white in 64 retrace-paced steps.
void FadeToWhite();
// All 256 DAC entries into TargetPalette.
void ReadDacPalette();
// Returns at the start of the next vertical retrace.
void WaitRetrace();
// 23 retraces.
void RetracePause();

inline constexpr int kRetracePauseCount = 23;
inline constexpr int kFadeSteps = 64;

// Copies MenuPalette into TargetPalette (the step before every menu fade).
void TargetMenuPalette();

