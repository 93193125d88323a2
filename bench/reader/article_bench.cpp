// Speed of the article reader on the issue's longest article (1,004 lines,
// 51 pages): the page table built over the whole text and one full page
// drawn with the screen off, as the reader does behind each fade.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "content/issue_tables.h"
#include "content/item_loader.h"
#include "graphics/framebuffer.h"
#include "input/mouse_setup.h"
#include "platform/display_kit.h"
#include "platform/machine.h"
#include "screens/article.h"
#include "shell/startup.h"
#include "tests/support/reader_machine.h"

namespace {

// The article loaded from the built issue file; a copy of the ItemBuffer to
// put the text back as it was before its CRs were drawn.
std::vector<uint8_t> LoadLongestArticle() {
  pc::MachineConfig config;
  config.directory = WZ_ISSUE_DIR;
  wz_test::StartReaderMachine(config);
  LoadItemToBuffer(ItemOffsetOf(EntryOf(3, 20)));
  ScreenOff();
  return std::vector<uint8_t>(ItemBuffer, ItemBuffer + kItemDataStart + LoadedLength + 1);
}

void Restore(const std::vector<uint8_t>& text) { std::memcpy(ItemBuffer, text.data(), text.size()); }

// The reader's work when the article opens: the page table, then page 1's
// 20 lines (a page of full lines, unlike the first). Each pass first copies
// the 31 KB text back, which is part of the figure.
void BM_PageStartsAndOnePage(benchmark::State& state) {
  const std::vector<uint8_t> text = LoadLongestArticle();
  for (auto _ : state) {
    Restore(text);
    BuildPageStarts();
    ArticlePage = 1;
    DrawArticlePage();
  }
  if (ArticleLastPage != 50) state.SkipWithError("not the 51-page article");
}
BENCHMARK(BM_PageStartsAndOnePage)->Unit(benchmark::kMicrosecond);

void BM_PageStarts(benchmark::State& state) {
  const std::vector<uint8_t> text = LoadLongestArticle();
  Restore(text);
  for (auto _ : state) BuildPageStarts();
  benchmark::DoNotOptimize(PageStarts[50]);
}
BENCHMARK(BM_PageStarts)->Unit(benchmark::kMicrosecond);

// A page shown again: its line ends are already 00h.
void BM_DrawOnePage(benchmark::State& state) {
  const std::vector<uint8_t> text = LoadLongestArticle();
  Restore(text);
  BuildPageStarts();
  ArticlePage = 1;
  for (auto _ : state) DrawArticlePage();
}
BENCHMARK(BM_DrawOnePage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
