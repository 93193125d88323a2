// Starting and stopping the background tune: the only two ways any screen
// touches the music kit's replay.
#pragma once
#include <cstdint>

#include "platform/program_state.h"

struct MusicState {
  // 1 = music on, 0 = off; set once by the setup screen.
  uint16_t MusicEnabled = 0;
  // Segment of the MCB directly behind the reader's block after the shrink
  // at start-up, and bytes 0-4 of that MCB as they were then.
  uint16_t NextMcbSegment = 0;
  uint8_t SavedMcbHeader[5] = {};
  // 1 while the music menu counts a tune as chosen; the tune started at the
  // end of start-up counts as playing. Only the music menu uses it.
  uint16_t TunePlaying = 1;
};
extern ProgramState<MusicState> MusicGlobals;
inline auto& MusicEnabled = MusicGlobals.MusicEnabled;
inline auto& NextMcbSegment = MusicGlobals.NextMcbSegment;
inline auto& SavedMcbHeader = MusicGlobals.SavedMcbHeader;
inline auto& TunePlaying = MusicGlobals.TunePlaying;

// Loads the named module and starts it at full volume (nothing when music
// is off); a module that cannot be loaded ends in Quit.
void PlayTune(const uint8_t* fileName);
// Fades the volume out over 63 retraces, stops and frees the module and
// gives the memory behind the reader back as one free block (nothing when
// music is off).
void StopTune();

// The music menu over the background: music off, tune 1, tune 2; returns
// when the speaker button is clicked (the caller redraws the menu).
void MusicMenu();

inline constexpr uint16_t kFullVolume = 63;
// The music menu's lines: text column 8, rows 5 to 15.
inline constexpr uint16_t kMusicMenuColumn = 8;
inline constexpr uint16_t kMusicMenuRow = 5;
