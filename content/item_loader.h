// The item loader: one item of the archive behind RU#42.EXE, decompressed
// into the ItemBuffer, into a new file, or into a caller's sink. Every failure
// ends the program through Quit, with the failure recorded (content/quit.h).
#pragma once
#include <cstdint>

#include "platform/program_state.h"
#include "platform/explode_kit.h"

// Item data from index 2; an FFh end mark right behind the last byte loaded.
inline constexpr uint32_t kItemBufferSize = 65008;
inline constexpr uint32_t kItemDataStart = 2;
inline constexpr uint32_t kItemBufferMaxItem = 65005;  // data bytes that fit with the end mark
inline constexpr uint8_t kItemEndMark = 0xFF;

// Everything the item loader keeps between calls.
struct ItemLoaderState {
  uint8_t ItemBuffer[kItemBufferSize] = {};
  // Item bytes the BufferSink has placed in the current load.
  uint16_t LoadedLength = 0;
  // DOS handles, valid for one item access.
  uint16_t ArchiveHandle = 0;
  uint16_t OutputHandle = 0;
  // The name of the file ExtractItemToFile is writing, from its creation
  // until all of the item is in it; nullptr otherwise.
  const uint8_t* OutputName = nullptr;
  // The item being accessed, and the bytes of the file written so far (for
  // the failure record, content/quit.h).
  uint32_t ItemInProgress = 0;
  uint32_t OutputWritten = 0;
  // The decompressor's state during one call; means nothing between calls.
  uint8_t ExplodeWorkArea[explode_kit::kWorkAreaSize] = {};
};
extern ProgramState<ItemLoaderState> ItemLoaderGlobals;

inline auto& ItemBuffer = ItemLoaderGlobals.ItemBuffer;
inline auto& LoadedLength = ItemLoaderGlobals.LoadedLength;
inline auto& ArchiveHandle = ItemLoaderGlobals.ArchiveHandle;
inline auto& OutputHandle = ItemLoaderGlobals.OutputHandle;
inline auto& OutputName = ItemLoaderGlobals.OutputName;
inline auto& ItemInProgress = ItemLoaderGlobals.ItemInProgress;
inline auto& OutputWritten = ItemLoaderGlobals.OutputWritten;
inline auto& ExplodeWorkArea = ItemLoaderGlobals.ExplodeWorkArea;

// Opens "RU#42.EXE" and stands at ArchiveStart + offset.
void OpenItem(uint32_t offset);
// Decompresses from ArchiveHandle into sink, then closes the issue file.
void ExplodeItem(explode_kit::WriteFn sink);
// The item into the ItemBuffer from index 2; LoadedLength its length.
void LoadItemToBuffer(uint32_t offset);
// The item into a new (or truncated) file of that NUL-terminated name. A
// failure after the file was created deletes it before Quit, so no file is
// left behind that looks complete and is not.
void ExtractItemToFile(uint32_t offset, const uint8_t* name);
// Closes and deletes the file ExtractItemToFile has not finished, if any
// (Quit calls it, so a close of the program while a file is being written
// leaves no part of it either).
void AbandonOutputFile();

// The decompressor's callbacks.
uint16_t ArchiveReader(uint8_t* buffer, uint16_t& count);
void BufferSink(uint8_t* buffer, uint16_t& count);
void FileSink(uint8_t* buffer, uint16_t& count);

