#include "graphics/palette.h"

#include <cstring>

#include "issue/issue_data.h"
#include "reader_test_support.h"

namespace {

class PaletteTest : public wztest::ReaderTest {};

// The DAC at every retrace the clock passes while fade runs.
struct DacSamples {
  std::vector<std::vector<uint8_t>> frames;
  static void Hook(void* self) {
    auto* s = static_cast<DacSamples*>(self);
    s->frames.emplace_back(pc::Dac(), pc::Dac() + 768);
  }
};
DacSamples SampleDuring(void (*fade)()) {
  DacSamples samples;
  pc::SetRetraceHook(&DacSamples::Hook, &samples);
  fade();
  pc::SetRetraceHook(nullptr, nullptr);
  return samples;
}

void SetDac(uint8_t value) {
  vga::OutByte(vga::kDacWriteIndex, 0);
  for (int i = 0; i < 768; ++i) vga::OutByte(vga::kDacData, value);
}

TEST_F(PaletteTest, FadeInReachesEveryTargetAndKeepsZeroAtZero) {
  for (int i = 0; i < 768; ++i) TargetPalette[i] = static_cast<uint8_t>(i % 64);
  TargetPalette[0] = 0;
  TargetPalette[3] = 63;
  const DacSamples samples = SampleDuring(FadeIn);
  EXPECT_EQ(std::memcmp(pc::Dac(), TargetPalette, 768), 0);
  EXPECT_EQ(std::memcmp(WorkPalette, TargetPalette, 768), 0);
  // Mid-fade: a zero target stays 0; a target of 63 rises steadily and never
  // passes any component's own target.
  ASSERT_GT(samples.frames.size(), 5u);
  uint8_t last = 0;
  for (const auto& dac : samples.frames) {
    EXPECT_EQ(dac[0], 0);
    EXPECT_GE(dac[3], last);
    last = dac[3];
    for (int i = 0; i < 768; ++i) ASSERT_LE(dac[i], TargetPalette[i]);
  }
  EXPECT_LT(samples.frames.front()[3], 63);
}

TEST_F(PaletteTest, FadeInTowardSixtyThreeNeedsSixtyThreePasses) {
  // Each pass adds exactly 1: only the 63rd pass of the 64 reaches 63, and
  // a fade of 64 passes is not tied to the retrace (about 0.3 to 0.5 s).
  std::memset(TargetPalette, 63, 768);
  uint64_t start = pc::Now();
  FadeIn();
  uint64_t took = pc::Now() - start;
  for (int i = 0; i < 768; ++i) ASSERT_EQ(pc::Dac()[i], 63);
  EXPECT_GT(took, 300'000'000u);
  EXPECT_LT(took, 500'000'000u);
}

// Watches one DAC component at every microsecond of virtual time (from the
// timer interrupt) and keeps each change with its time.
struct ComponentTrace {
  static inline int component = 0;
  static inline std::vector<std::pair<uint64_t, uint8_t>> changes;
  static void Tick() {
    uint8_t v = pc::Dac()[component];
    if (changes.empty() || changes.back().second != v) changes.emplace_back(pc::Now(), v);
  }
  // Runs fade and returns its start and end times.
  static std::pair<uint64_t, uint64_t> Run(int c, void (*fade)()) {
    component = c;
    changes.clear();
    changes.emplace_back(pc::Now(), pc::Dac()[c]);
    uint64_t start = pc::Now();
    pc::SetTimerInterrupt(&Tick, 1'000);
    fade();
    pc::SetTimerInterrupt(nullptr, 0);
    Tick();
    return {start, pc::Now()};
  }
};

TEST_F(PaletteTest, FadesStepOncePerPassOverSixtyFourPasses) {
  // Toward 63 the component rises by exactly 1 per pass and reaches 63 in
  // the 63rd pass; toward black from 63 it falls by 1 per pass, the first
  // pass already writing 62. Either way one more whole pass (the 64th)
  // follows the pass that reached the end value.
  struct Case {
    const char* name;
    void (*fade)();
    uint8_t from;
    int component;
    double firstChange, tail;  // in passes: when it first changes, how long the fade goes on after its end value
  } cases[] = {
      // Entry 0 is written at the start of each pass, entry 255 at its end.
      {"FadeIn", &FadeIn, 0, 0, 0.0, 2.0},
      {"FadeIn", &FadeIn, 0, 767, 1.0, 1.0},
      {"FadeOut", &FadeOut, 63, 0, 0.0, 2.0},
      {"FadeOut", &FadeOut, 63, 767, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    Start(pc::MachineConfig{});
    std::memset(TargetPalette, 63, 768);
    SetDac(c.from);
    auto [start, end] = ComponentTrace::Run(c.component, c.fade);
    const auto& ch = ComponentTrace::changes;
    ASSERT_EQ(ch.size(), 64u) << c.name << " " << c.component;  // the start value and 63 steps
    bool rising = c.from == 0;
    for (size_t i = 0; i < ch.size(); ++i) {
      ASSERT_EQ(ch[i].second, rising ? i : 63 - i) << c.name << " " << c.component << " step " << i;
    }
    double pass = static_cast<double>(ch[63].first - ch[1].first) / 62;
    double first = static_cast<double>(ch[1].first - start) / pass;
    double tail = static_cast<double>(end - ch[63].first) / pass;
    EXPECT_NEAR(first, c.firstChange, 0.5) << c.name << " " << c.component;  // in the first pass
    EXPECT_NEAR(tail, c.tail, 0.5) << c.name << " " << c.component;  // the rest of the 63rd pass, then the 64th
  }
}

TEST_F(PaletteTest, FadeOutEndsBlackFromAnyStart) {
  for (int i = 0; i < 768; ++i) TargetPalette[i] = static_cast<uint8_t>(i % 64);
  TargetPalette[5] = 1;
  SetDac(63);
  const DacSamples samples = SampleDuring(FadeOut);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(pc::Dac()[i], 0);
  // The first pass already wrote target - 1: the 1 is 0 at the first sample.
  ASSERT_FALSE(samples.frames.empty());
  EXPECT_EQ(samples.frames.front()[5], 0);
  for (const auto& dac : samples.frames) {
    for (int i = 0; i < 768; ++i) ASSERT_LT(dac[i], 63);
  }
}

TEST_F(PaletteTest, FadeFromWhiteStepsOncePerRetrace) {
  std::memset(WorkPalette, 63, 768);
  SetDac(63);
  std::memset(IntroPalette, 0, 768);
  IntroPalette[1] = 63;
  IntroPalette[2] = 40;
  const DacSamples samples = SampleDuring(FadeFromWhite);
  ASSERT_EQ(samples.frames.size(), 64u);
  // At retrace k (from 0) the DAC shows the values of pass k - 1.
  for (int k = 0; k < 64; ++k) {
    const auto& dac = samples.frames[k];
    EXPECT_EQ(dac[0], 63 - k) << k;
    EXPECT_EQ(dac[1], 63) << k;
    EXPECT_EQ(dac[2], std::max(40, 63 - k)) << k;
  }
  EXPECT_EQ(std::memcmp(pc::Dac(), IntroPalette, 768), 0);
  EXPECT_EQ(pc::Dac()[0], 0);  // reached in the 63rd pass
}

TEST_F(PaletteTest, FadeToWhiteEndsWhite) {
  for (int i = 0; i < 768; ++i) WorkPalette[i] = static_cast<uint8_t>(i % 64);
  const DacSamples samples = SampleDuring(FadeToWhite);
  ASSERT_EQ(samples.frames.size(), 64u);
  EXPECT_EQ(samples.frames[10][0], 10);  // ten passes written
  for (int i = 0; i < 768; ++i) ASSERT_EQ(pc::Dac()[i], 63);
}

TEST_F(PaletteTest, ReadDacPaletteFillsTargetPalette) {
  vga::OutByte(vga::kDacWriteIndex, 0);
  for (int i = 0; i < 768; ++i) vga::OutByte(vga::kDacData, static_cast<uint8_t>((i * 5) & 63));
  ReadDacPalette();
  for (int i = 0; i < 768; ++i) ASSERT_EQ(TargetPalette[i], (i * 5) & 63);
}

TEST_F(PaletteTest, WaitRetraceDuringARetraceWaitsForTheNextOne) {
  struct Case {
    uint64_t intoFrame;  // ns after a retrace start
  } cases[] = {{1'000}, {30'000}, {2'000'000}};
  for (const Case& c : cases) {
    Start(pc::MachineConfig{});
    pc::AdvanceTime(pc::NextRetraceStart() - pc::Now());
    uint64_t retrace = pc::Now();
    pc::AdvanceTime(c.intoFrame);
    WaitRetrace();
    uint64_t next = retrace + pc::FramePeriod();
    EXPECT_GE(pc::Now(), next) << c.intoFrame;
    EXPECT_LT(pc::Now(), next + 10'000) << c.intoFrame;
  }
}

TEST_F(PaletteTest, RetracePauseIsTwentyThreeRetraces) {
  int retraces = 0;
  pc::SetRetraceHook([](void* n) { ++*static_cast<int*>(n); }, &retraces);
  pc::AdvanceTime(pc::NextRetraceStart() - pc::Now() + 1'000'000);
  retraces = 0;
  RetracePause();
  pc::SetRetraceHook(nullptr, nullptr);
  EXPECT_EQ(retraces, 23);
}

}  // namespace
