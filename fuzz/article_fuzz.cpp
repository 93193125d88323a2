// libFuzzer target for the article reader's page table and page drawing:
// any text, placed in the ItemBuffer as LoadItemToBuffer leaves it (data
// from index 2, the FFh end mark behind it, older bytes behind that), then
// BuildPageStarts and DrawArticlePage of every page, on the 640x480 screen.
//
// Byte 0 is the byte that fills the ItemBuffer behind the end mark (what an
// earlier item left there); the rest is the text, at most 65,005 bytes.
//
// Checked: the page table (entry 0 at index 2, rising, inside the area,
// zero behind the last page, the last page from the count of CRs before the
// first FFh), that drawing changes the text only by turning line-end CRs
// into 00h and never touches the bytes behind the end mark, that nothing is
// drawn above the first text row, and memory safety by ASan and UBSan.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "content/item_loader.h"
#include "graphics/framebuffer.h"
#include "platform/display_kit.h"
#include "platform/machine.h"
#include "screens/article.h"

namespace {

// The checks are not instrumented for coverage: their branches say nothing
// about the reader.
#define WZ_NO_COVERAGE __attribute__((no_sanitize("coverage")))

WZ_NO_COVERAGE void Place(uint8_t stale, const uint8_t* text, size_t n, std::vector<uint8_t>& before) {
  std::memset(ItemBuffer, stale, kItemBufferSize);
  if (n > 0) std::memcpy(ItemBuffer + kItemDataStart, text, n);
  ItemBuffer[kItemDataStart + n] = 0xFF;
  before.assign(ItemBuffer, ItemBuffer + kItemBufferSize);
}

WZ_NO_COVERAGE void CheckPageTable() {
  size_t crs = 0;
  for (size_t i = kItemDataStart; ItemBuffer[i] != 0xFF; ++i) crs += ItemBuffer[i] == 0x0D;
  if (ArticleLastPage != crs / kArticleLines) std::abort();
  if (PageStarts[0] != kItemDataStart || ArticlePage != 0) std::abort();
  for (uint32_t p = 1; p <= ArticleLastPage; ++p) {
    if (PageStarts[p] <= PageStarts[p - 1] || PageStarts[p] >= kItemBufferSize) std::abort();
  }
  for (uint32_t p = ArticleLastPage + 1u; p < kPageStartsEntries; ++p) {
    if (PageStarts[p] != 0) std::abort();
  }
}

WZ_NO_COVERAGE void CheckAfterDrawing(const std::vector<uint8_t>& before, size_t n) {
  // Only CRs of the text become 00h; nothing behind the end mark changes.
  const size_t end = kItemDataStart + n + 1;  // past the end mark
  if (std::memcmp(ItemBuffer, before.data(), kItemDataStart) != 0) std::abort();
  if (std::memcmp(ItemBuffer + end, before.data() + end, kItemBufferSize - end) != 0) std::abort();
  for (size_t i = kItemDataStart; i < end; ++i) {
    if (ItemBuffer[i] != before[i] && (before[i] != 0x0D || ItemBuffer[i] != 0x00)) std::abort();
  }
  // Text starts on row 5 (pixel row 80) and only ever wraps downward.
  static const uint8_t kZero[80 * 640] = {};
  if (std::memcmp(pc::DisplayMemory(), kZero, sizeof kZero) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pc::ResetMachine(pc::MachineConfig{});
  display_kit::SetSvgaMode(2);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size - 1 > kItemBufferMaxItem) return 0;
  const size_t n = size - 1;
  static std::vector<uint8_t> before;
  Place(data[0], data + 1, n, before);
  BuildPageStarts();
  CheckPageTable();
  ClearFramebuffer();
  for (uint32_t p = 0; p <= ArticleLastPage; ++p) {
    ArticlePage = static_cast<uint16_t>(p);
    DrawArticlePage();
  }
  CheckAfterDrawing(before, n);
  return 0;
}
