// The save mode of the menu: with the floppy-disk pointer, a click on an
// article or picture title writes that item to a numbered file in the
// current folder.
#pragma once
#include <cstdint>

#include "platform/program_state.h"
#include "input/cursor.h"

struct SaveModeState {
  // The clicked entry's position in the whole menu table (0-251), as its
  // file name carries it.
  uint16_t SaveFileNumber = 0;
};
extern ProgramState<SaveModeState> SaveModeGlobals;
inline auto& SaveFileNumber = SaveModeGlobals.SaveFileNumber;

// Digit positions in the two file-name templates, hundreds first.
inline constexpr int kTextNumberAt = 9;     // "WZ42TEXT.nnn"
inline constexpr int kPictureNumberAt = 5;  // "WZ42Gnnn.PCX"

// The file name of item number n (0-251) of the given kind: the three
// digits written into that kind's template in place, the template returned;
// nullptr for a kind that is never saved.
uint8_t* SavedFileName(uint8_t kind, uint16_t number);
// One click in the save mode; false when it ends (the floppy disk again).
bool SaveModeCommand(ClickCode code);
// From the floppy-disk button of the menu to the next click on it; returns
// with the menu screen of CurrentPage shown and the arrow pointer back.
void SaveMode();
