// The item loader: one item of the archive behind RU#42.EXE, decompressed
// into the ItemBuffer, into a new file, or into a caller's sink. Every failure
// ends the program through Quit.
#pragma once
#include <cstdint>

#include "platform/explode_kit.h"

// Item data from index 2; an FFh end mark right behind the last byte loaded.
inline constexpr uint32_t kItemBufferSize = 65008;
inline constexpr uint32_t kItemBufferMaxItem = 65005;  // data bytes that fit with the end mark
extern uint8_t ItemBuffer[kItemBufferSize];
// Item bytes the BufferSink has placed in the current load.
extern uint16_t LoadedLength;
// DOS handles, valid for one item access.
extern uint16_t ArchiveHandle;
extern uint16_t OutputHandle;
// The decompressor's state during one call; means nothing between calls.
extern uint8_t ExplodeWorkArea[explode_kit::kWorkAreaSize];

// Opens "RU#42.EXE" and stands at ArchiveStart + offset.
void OpenItem(uint32_t offset);
// Decompresses from ArchiveHandle into sink, then closes the issue file.
void ExplodeItem(explode_kit::WriteFn sink);
// The item into the ItemBuffer from index 2; LoadedLength its length.
void LoadItemToBuffer(uint32_t offset);
// The item into a new (or truncated) file of that NUL-terminated name.
void ExtractItemToFile(uint32_t offset, const uint8_t* name);

// The decompressor's callbacks.
uint16_t ArchiveReader(uint8_t* buffer, uint16_t& count);
void BufferSink(uint8_t* buffer, uint16_t& count);
void FileSink(uint8_t* buffer, uint16_t& count);

// Every loader global to its start value (ResetProgramState calls it).
void ResetItemLoaderState();
