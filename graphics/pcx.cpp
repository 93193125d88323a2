#include "graphics/pcx.h"

#include <algorithm>
#include <cstring>

#include "content/item_loader.h"
#include "graphics/framebuffer.h"
#include "graphics/pcx_format.h"
#include "issue/issue_data.h"
#include "platform/vga.h"

ProgramState<PcxState> PcxGlobals;

namespace {

constexpr uint32_t kWindowSize = 65536;
constexpr uint16_t kLastBank = 255;
constexpr uint32_t kItemDataRoom = sizeof(ItemBuffer) - kItemDataStart;

// A write position together with the window it currently writes through.
struct Writer {
  WritePosition p;
  uint8_t* window;

  void Begin(WritePosition start) {
    p = start;
    SelectBank(static_cast<uint8_t>(p.bank));
    window = vga::Window();
  }
  // The PCX decoders select the next bank as soon as the offset wraps. The
  // bank number stops at 255, the highest the display kit takes, whose
  // window lies past the display memory and is never shown: a stream of any
  // length never wraps round onto the picture.
  void NextBank() {
    if (p.bank < kLastBank) ++p.bank;
    SelectBank(static_cast<uint8_t>(p.bank));
    window = vga::Window();
  }
  void Put(uint8_t value) {
    window[p.offset] = value;
    if (++p.offset == 0) NextBank();
  }
  void PutRun(uint8_t value, uint32_t count) {
    while (count != 0) {
      uint32_t room = kWindowSize - p.offset;
      uint32_t n = std::min(count, room);
      std::memset(window + p.offset, value, n);
      count -= n;
      p.offset = static_cast<uint16_t>(p.offset + n);
      if (n == room) NextBank();
    }
  }
};

}  // namespace

void DecodePcxFileToScreen(const uint8_t* file, uint32_t size) {
  SaveUnderStale = 1;
  uint32_t read = kPcxHeaderSize;
  Writer w;
  w.Begin({0, 0});
  while (read < size) {
    uint8_t code = file[read++];
    if (!pcx::IsRunCode(code)) {
      w.Put(code);
    } else {
      if (read >= size) break;
      w.PutRun(file[read++], pcx::RunLength(code));
    }
    // Past position 307,200 (bank 4, offset B000h): strictly greater, so the
    // byte at 307,200 itself is still written.
    if (w.p.bank == 4 && w.p.offset > 0xB000) break;
  }
}

void DecodePcxToScreen() { DecodePcxFileToScreen(MenuBackground, MenuBackgroundSize); }

void ResetPcxStream() { PcxStreamState = PcxStreamStateRecord{}; }

void ScreenSink(uint8_t* buffer, uint16_t& count) {
  uint16_t size = static_cast<uint16_t>(std::min<uint32_t>(count, kItemDataRoom));
  std::memcpy(ItemBuffer + kItemDataStart, buffer, size);
  PcxStreamState.previousChunkLength = PcxStreamState.chunkLength;
  PcxStreamState.chunkLength = size;
  PcxStreamDecoder();
}

void PcxStreamDecoder() {
  PcxStreamStateRecord& s = PcxStreamState;
  if (s.chunkLength == 0) return;
  const uint8_t* chunk = ItemBuffer + kItemDataStart;
  const uint32_t end = s.chunkLength;
  uint32_t read = 0;
  if (s.firstChunk == 1) {
    uint16_t rows = static_cast<uint16_t>(chunk[pcx::kVerticalResolution] |
                                          chunk[pcx::kVerticalResolution + 1] << 8);
    if (rows == 200) {
      vga::SetMode(0x13);
      ScreenOff();  // the mode set turned refresh back on
      PictureInMode13h = 1;
    } else if (rows == 350) {
      s.rows350 = 350;
    }
    read = kPcxHeaderSize;
    s.firstChunk = 0;
  }
  Writer w;
  w.Begin({s.bank, s.writeOffset});
  if (s.resume == expectRunValue && read < end) w.PutRun(chunk[read++], s.runCount);
  s.resume = expectCode;
  while (read < end) {
    uint8_t code = chunk[read++];
    if (!pcx::IsRunCode(code)) {
      w.Put(code);
      continue;
    }
    uint16_t count = static_cast<uint16_t>(pcx::RunLength(code));
    if (read == end) {
      s.runCount = count;
      s.resume = expectRunValue;
      break;
    }
    w.PutRun(chunk[read++], count);
  }
  s.bank = w.p.bank;
  s.writeOffset = w.p.offset;
}

void LoadTailPalette() {
  const PcxStreamStateRecord& s = PcxStreamState;
  const uint8_t* palette;
  if (s.chunkLength >= 768) {
    palette = ItemBuffer + kItemDataStart + s.chunkLength - 768;
  } else {
    uint32_t n = 768u - s.chunkLength;
    // The tail of the previous chunk still lies behind the last chunk's bytes.
    uint32_t from = kItemDataStart + s.previousChunkLength >= n
                        ? kItemDataStart + s.previousChunkLength - n
                        : 0;
    std::memcpy(PaletteAssembly, ItemBuffer + from, n);
    std::memcpy(PaletteAssembly + n, ItemBuffer + kItemDataStart, s.chunkLength);
    palette = PaletteAssembly;
  }
  vga::OutByte(vga::kDacWriteIndex, 0);
  for (int i = 0; i < 768; ++i) vga::OutByte(vga::kDacData, static_cast<uint8_t>(palette[i] >> 2));
}

void ClearBelowPicture() {
  if (PcxStreamState.rows350 == 0) return;
  // Row 349 starts at 223,360: bank 3, window offset 6880h.
  SelectBank(3);
  std::memset(vga::Window() + 0x6880, 0, kWindowSize - 0x6880);
  SelectBank(4);
  std::memset(vga::Window(), 0, kWindowSize);
}
