// PCX decoding straight into the framebuffer: the menu background from the
// program's memory, and picture items chunk by chunk while they are exploded.
#pragma once
#include <cstdint>

#include "platform/program_state.h"
#include "graphics/pcx_format.h"

enum PcxResume : uint8_t {
  expectCode = 0,      // the next byte is a code
  expectRunValue = 1,  // the next byte is the value of a run whose code ended the last chunk
};

struct PcxStreamStateRecord {
  uint16_t chunkLength = 0;          // length of the chunk being decoded
  uint16_t previousChunkLength = 0;  // length of the chunk before it
  uint8_t firstChunk = 1;            // the header has not been examined yet
  uint16_t bank = 0;                 // write position: bank
  uint16_t writeOffset = 0;          // write position: window offset
  PcxResume resume = expectCode;
  uint16_t runCount = 0;             // count of the pending run (expectRunValue)
  uint16_t rows350 = 0;              // 350 for a 350-row picture, else 0
};

struct PcxState {
  PcxStreamStateRecord PcxStreamState;
  // A tail palette split over the last two chunks, put together.
  uint8_t PaletteAssembly[768] = {};
};
extern ProgramState<PcxState> PcxGlobals;
inline auto& PcxStreamState = PcxGlobals.PcxStreamState;
inline auto& PaletteAssembly = PcxGlobals.PaletteAssembly;

inline constexpr uint32_t kPcxHeaderSize = pcx::kHeaderSize;

// Decodes the MenuBackground onto the screen (and marks the pointer's
// save-under stale). Stops after the write position passes 307,200.
void DecodePcxToScreen();
// The same decoder over any complete PCX file of the given size; reading
// stops at the end of the data if the picture is shorter.
void DecodePcxFileToScreen(const uint8_t* file, uint32_t size);

// PcxStreamState to its start values.
void ResetPcxStream();
// The explode's write callback for pictures: the chunk goes to ItemBuffer
// from index 2, then through PcxStreamDecoder.
void ScreenSink(uint8_t* buffer, uint16_t& count);
// Decodes the chunk in the ItemBuffer (chunkLength bytes from index 2).
void PcxStreamDecoder();
// The last 768 bytes of the item, shifted right by 2, into the DAC.
void LoadTailPalette();
// Colour 0 from row 349 to the end of bank 4 for a 350-row picture.
void ClearBelowPicture();

