#include <benchmark/benchmark.h>

#include "content/issue_tables.h"
#include "content/item_loader.h"
#include "graphics/framebuffer.h"
#include "graphics/pcx.h"
#include "screens/picture.h"
#include "input/cursor.h"
#include "platform/display_kit.h"
#include "platform/machine.h"
#include "shell/menu.h"
#include "shell/startup.h"
#include "tests/support/reader_machine.h"

namespace {

void StartMenuMachine() { wz_test::StartReaderMachine(pc::MachineConfig{}); }

// The menu background decoded and a page of titles with its header drawn,
// with the screen off, as ShowMenuScreen does between its two fades.
void BM_MenuScreenWithScreenOff(benchmark::State& state) {
  StartMenuMachine();
  ScreenOff();
  uint16_t page = 0;
  for (auto _ : state) {
    CurrentPage = page;
    DecodePcxToScreen();
    DrawPageHeader();
    DrawMenuEntries();
    page = static_cast<uint16_t>((page + 1) % 7);
  }
  benchmark::DoNotOptimize(pc::DisplayMemory()[1000]);
}
BENCHMARK(BM_MenuScreenWithScreenOff)->Unit(benchmark::kMicrosecond);

void BM_DecodeMenuBackground(benchmark::State& state) {
  StartMenuMachine();
  for (auto _ : state) DecodePcxToScreen();
}
BENCHMARK(BM_DecodeMenuBackground)->Unit(benchmark::kMicrosecond);

void BM_DrawMenuEntries(benchmark::State& state) {
  StartMenuMachine();
  for (auto _ : state) DrawMenuEntries();
}
BENCHMARK(BM_DrawMenuEntries)->Unit(benchmark::kMicrosecond);

// One poll that finds the pointer moved: restore, save and draw the box.
// The positions alternate between a plain spot and one whose box straddles
// the bank boundary at row 102 in the middle of a row.
void BM_PointerMove(benchmark::State& state) {
  StartMenuMachine();
  DecodePcxToScreen();
  const int spots[][2] = {{2 * 250, 2 * 95}, {2 * 400, 2 * 300}};
  int i = 0;
  for (auto _ : state) {
    pc::SetMousePosition(spots[i][0], spots[i][1]);
    benchmark::DoNotOptimize(UpdateMouseCursor());
    i ^= 1;
  }
}
BENCHMARK(BM_PointerMove)->Unit(benchmark::kNanosecond);

// A poll that finds the pointer where it was: one driver call, no drawing.
void BM_PointerStill(benchmark::State& state) {
  StartMenuMachine();
  pc::SetMousePosition(600, 600);
  UpdateMouseCursor();
  for (auto _ : state) benchmark::DoNotOptimize(UpdateMouseCursor());
}
BENCHMARK(BM_PointerStill)->Unit(benchmark::kNanosecond);

// From the click to the picture complete with the screen off, without the
// fades: the largest picture item (the title picture) opened in the issue
// file, exploded chunk by chunk through the ScreenSink onto the screen, and
// its palette loaded into the DAC.
void BM_TitlePictureWithScreenOff(benchmark::State& state) {
  pc::MachineConfig config;
  config.directory = WZ_ISSUE_DIR;
  wz_test::StartReaderMachine(config);
  ScreenOff();
  const uint32_t offset = FixedItemOffset(kTitlePicture);
  for (auto _ : state) {
    BuildPicture(offset);
  }
  benchmark::DoNotOptimize(pc::DisplayMemory()[1000]);
}
BENCHMARK(BM_TitlePictureWithScreenOff)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
