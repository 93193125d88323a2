// libFuzzer target for the PCX stream decoder: chunk sequences go through the
// ScreenSink onto the emulated display, then the tail palette and the clear
// below a 350-row picture, exactly as the picture viewer runs them.
//
// Byte 0: bits 1-7 give the write position's start bank: 0 for the start
// of the screen as ResetPcxStream leaves it, n > 0 for bank 256 - n, the
// state that a stream of many megabytes reaches (cheap to reach this way),
// so that the bank number's end is exercised. Bit 0 picks the form of the
// rest:
// - clear (explode's protocol): byte 1 is a repeat count r (0 = 1, at most
//   8); the remaining bytes, repeated r times, are the item, cut into chunks
//   of 4,096 bytes and one last chunk of 0 to 4,095 bytes;
// - set (any sequence): records of a 16-bit little-endian chunk length and
//   that many bytes (fewer at the end of the input); empty chunks, chunks
//   longer than 4,096 bytes and first chunks shorter than the header included.
//
// Checked against a plain decoder of the concatenated stream: the visible
// picture (640x480, or 320x200 in mode 13h) and, for items cut as explode
// cuts them, the palette in the DAC. Memory safety by ASan and UBSan.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "content/item_loader.h"
#include "graphics/framebuffer.h"
#include "graphics/pcx.h"
#include "platform/display_kit.h"
#include "platform/machine.h"

namespace {

constexpr size_t kChunk = 4096;
constexpr size_t kItemRoom = kItemBufferSize - kItemDataStart;

struct Expected {
  bool mode13 = false;
  std::vector<uint8_t> visible;
};

// The stream decoder's output as one pass over the chunks: the header is the
// first non-empty chunk's first 128 bytes (all of it when it is shorter), the
// vertical-resolution word is read from that chunk as it lies in a zeroed
// ItemBuffer, and every later byte is run-length decoded in order.
// Not instrumented for coverage: its branches say nothing about the decoder.
__attribute__((no_sanitize("coverage"))) const Expected& Reference(const std::vector<std::vector<uint8_t>>& chunks, size_t start) {
  static Expected e;
  std::vector<uint8_t> stream;
  bool first = true;
  uint16_t rows = 0;
  for (const std::vector<uint8_t>& c : chunks) {
    if (c.empty()) continue;
    size_t from = 0;
    if (first) {
      auto at = [&](size_t i) -> uint8_t { return i < c.size() ? c[i] : 0; };
      rows = static_cast<uint16_t>(at(14) | at(15) << 8);
      from = c.size() < kPcxHeaderSize ? c.size() : kPcxHeaderSize;
      first = false;
    }
    stream.insert(stream.end(), c.begin() + static_cast<std::ptrdiff_t>(from), c.end());
  }
  e.mode13 = rows == 200;
  const size_t visible = e.mode13 ? 64000 : 307200;
  e.visible.assign(visible, 0);
  size_t at = start;
  if (at > visible) at = visible;
  for (size_t i = 0; i < stream.size() && at < visible;) {
    uint8_t code = stream[i++];
    if ((code & 0xC0) != 0xC0) {
      e.visible[at++] = code;
      continue;
    }
    if (i == stream.size()) break;  // a run code with no value byte writes nothing
    size_t count = (code & 0x3F) == 0 ? 1 : (code & 0x3F);
    if (count > visible - at) count = visible - at;
    std::memset(e.visible.data() + at, stream[i++], count);
    at += count;
  }
  if (rows == 350 && !e.mode13) {
    for (size_t p = 349 * 640; p < visible; ++p) e.visible[p] = 0;
  }
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pc::ResetMachine(pc::MachineConfig{});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool anySequence = (data[0] & 1) != 0;
  const uint16_t startBank = (data[0] >> 1) == 0 ? 0 : static_cast<uint16_t>(256 - (data[0] >> 1));
  std::vector<std::vector<uint8_t>> chunks;
  std::vector<uint8_t> item;
  if (!anySequence) {
    size_t repeat = data[1] == 0 ? 1 : (data[1] > 8 ? 8 : data[1]);
    for (size_t r = 0; r < repeat; ++r) item.insert(item.end(), data + 2, data + size);
    size_t at = 0;
    while (item.size() - at >= kChunk) {
      chunks.emplace_back(item.begin() + static_cast<std::ptrdiff_t>(at),
                          item.begin() + static_cast<std::ptrdiff_t>(at + kChunk));
      at += kChunk;
    }
    chunks.emplace_back(item.begin() + static_cast<std::ptrdiff_t>(at), item.end());
  } else {
    size_t at = 1;
    while (at + 2 <= size && chunks.size() < 4096) {
      size_t n = data[at] | data[at + 1] << 8;
      at += 2;
      if (n > size - at) n = size - at;
      chunks.emplace_back(data + at, data + at + n);
      at += n;
    }
  }

  // The viewer's start: the 640x480 mode (set again only after a picture in
  // mode 13h), the stream state reset, the screen cleared. The sink leaves
  // the ItemBuffer's bytes behind a short chunk as they were: zero here.
  if (pc::CurrentMode() != pc::Mode::kSvga101) {
    display_kit::SetSvgaMode(2);
    CurrentBank = 0;
  }
  std::memset(ItemBuffer, 0, kItemDataStart + 16);
  ResetPcxStream();
  PcxStreamState.bank = startBank;
  ClearFramebuffer();
  // Explode hands over its chunks from a buffer of its own, never a null one.
  static uint8_t handed[65536];
  for (std::vector<uint8_t>& c : chunks) {
    if (!c.empty()) std::memcpy(handed, c.data(), c.size());
    uint16_t count = static_cast<uint16_t>(c.size());
    ScreenSink(handed, count);
  }
  LoadTailPalette();
  ClearBelowPicture();
  if (PcxStreamState.bank > 255) std::abort();

  // The sink keeps at most what fits behind index 2 of the ItemBuffer.
  for (std::vector<uint8_t>& c : chunks) {
    if (c.size() > kItemRoom) c.resize(kItemRoom);
  }
  const Expected& want = Reference(chunks, static_cast<size_t>(startBank) << 16);
  if ((pc::CurrentMode() == pc::Mode::kVga13) != want.mode13) std::abort();
  if (std::memcmp(pc::DisplayMemory(), want.visible.data(), want.visible.size()) != 0) {
    if (std::getenv("WZ_FUZZ_EXPLAIN")) {
      size_t i = 0;
      while (pc::DisplayMemory()[i] == want.visible[i]) ++i;
      std::fprintf(stderr, "first difference at position %zu: %02X, expected %02X (%zu chunks)\n", i,
                   pc::DisplayMemory()[i], want.visible[i], chunks.size());
    }
    std::abort();
  }
  if (!anySequence && item.size() >= 768) {
    const uint8_t* dac = pc::Dac();
    const uint8_t* tail = item.data() + item.size() - 768;
    for (size_t i = 0; i < 768; ++i) {
      if (dac[i] != (tail[i] >> 2)) std::abort();
    }
  }
  return 0;
}
