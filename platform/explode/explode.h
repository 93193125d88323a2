// Explode with a caller context: the decoder behind explode_kit::Explode,
// open to tools, tests and benchmarks that need to pass state to their
// callbacks.
#pragma once
#include <cstdint>

#include "platform/explode_kit.h"

namespace explode_kit {

// As ReadFn and WriteFn, with the context given to ExplodeWithContext.
using ReadCb = uint16_t (*)(uint8_t* buffer, uint16_t& count, void* context);
using WriteCb = void (*)(uint8_t* buffer, uint16_t& count, void* context);

inline constexpr uint16_t kReadSize = 2048;
inline constexpr uint16_t kChunkSize = 4096;

// Decodes one stream. Reads are asked for kReadSize bytes and are made only
// while the decoder still needs bits; a read delivering 0 bytes ends the
// input (a delivered count above the asked one counts as the asked one).
// Output goes out in chunks of exactly kChunkSize bytes, then, after the end
// code, in one last call with the remaining 0 to 4,095 bytes. On a failure
// (result other than kOk) no further write is made. All state lives in
// workArea (kWorkAreaSize bytes, any alignment), so calls on distinct work
// areas may run at the same time.
uint16_t ExplodeWithContext(ReadCb read, WriteCb write, void* context, uint8_t* workArea);

}  // namespace explode_kit
