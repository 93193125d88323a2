// The music kit on the emulated PC: the set-up dialogue's keys, loading a
// module into DOS memory, song positions on the virtual clock, and what the
// replay hands to the host for each device.
#include <xmp.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/headless.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/music_kit.h"
#include "tests/platform/machine_fixture.h"

namespace {

namespace mk = music_kit;
using mk::Device;

constexpr uint64_t kMs = 1'000'000;
constexpr uint64_t kSecond = 1'000'000'000;
const std::string kIntroTune = std::string(WZ_TUNE_DIR) + "/intro.mod";

// Collects what the kit hands over, applying its cuts.
struct CaptureSink : mk::Sink {
  // `first` is fixed by the first batch and never moves, so a sample's place in `frames` is always
  // (index - first) * 2, even after cuts.
  uint64_t first = 0;
  bool any = false;
  bool contiguous = true;
  uint32_t rate = 0;
  // These two are filled in by Render, not by the sink callbacks. The device test turns them into
  // the frame indexes where the sound must begin and end.
  uint64_t started = 0, stopped = 0;  // virtual times of MusicKitStart and MusicKitStop
  std::vector<int16_t> frames;  // stereo
  void Frames(uint64_t index, const int16_t* stereo, int count, uint32_t r) override {
    if (!any) first = index;
    any = true;
    // On the first batch `frames` is empty and `first` was just set, so End() equals `index` and
    // the check passes. Later batches must begin exactly at End(), which a cut may have moved
    // back. A gap or an overlap clears the flag for good.
    if (index != End()) contiguous = false;
    rate = r;
    frames.insert(frames.end(), stereo, stereo + count * 2);
  }
  void Cut(uint64_t index) override {
    // Drops the frames from `index` on. With first 100 and 50 frames held, a cut at 120 keeps 20
    // frames, that is 40 samples. A cut at End() or beyond, or before `first`, changes nothing.
    if (any && index >= first && index < End()) frames.resize(static_cast<size_t>(index - first) * 2);
  }
  uint64_t End() const { return first + frames.size() / 2; }
  size_t Count() const { return frames.size() / 2; }
};

// Gives each test the intro tune under a DOS name and free memory to load it into. The kit's sink
// and hearing delay are settings outside the fixture, so they are put back after each test.
class MusicKitTest : public MachineTest {
 protected:
  // The base class goes first because the copy needs dir_. Memory is given back last: without it
  // the reader's block leaves no room and a load fails with error 0x08.
  void SetUp() override {
    MachineTest::SetUp();
    std::filesystem::copy_file(kIntroTune, std::filesystem::path(dir_) / "ZELKBRIG.MOD");
    GiveMemoryBack();
  }
  void TearDown() override {
    // A test's sink is a local variable. Unhooking it here also covers a test that an ASSERT left
    // early, so the kit keeps no pointer to a dead object.
    mk::MusicKitSetSink(nullptr);
    mk::MusicKitSetHearingDelay(0);
    MachineTest::TearDown();
  }
  // As the reader's start-up does: its block shrunk, the rest one free block.
  static void GiveMemoryBack() { ASSERT_FALSE(dos::ResizeMemory(pc::kPsp, 0x1000).carry); }
  // Returns the virtual time of the start.
  static uint64_t StartIntro(const mk::Choice& choice, uint16_t volume = 63) {
    mk::MusicKitChoose(choice);
    mk::MusicKitInitDevice();
    // Starts at a value that is not success, so the check for 0 shows that the load wrote it. The
    // checks are EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    uint16_t error = 0xFFFF;
    EXPECT_TRUE(mk::MusicKitLoad(DosName("ZELKBRIG.MOD"), &error));
    EXPECT_EQ(error, 0);
    mk::MusicKitVolume = volume;
    const uint64_t t0 = pc::Now();
    mk::MusicKitStart();
    return t0;
  }
  // Plays the intro tune for a while and returns what was handed over.
  CaptureSink Render(const mk::Choice& choice, uint64_t duration, uint16_t volume = 63) {
    // The sink is hooked before the start so the first frames are caught, and unhooked before this
    // local object is returned. The stop time is read before MusicKitStop, so the test can tell
    // which frames belong to the time before it.
    CaptureSink sink;
    mk::MusicKitSetSink(&sink);
    sink.started = StartIntro(choice, volume);
    pc::AdvanceTime(duration);
    sink.stopped = pc::Now();
    mk::MusicKitStop();
    mk::MusicKitFree();
    mk::MusicKitSetSink(nullptr);
    return sink;
  }
};

// The port and IRQ defaults are the values the dialogue test expects for devices that are not
// asked about them.
mk::Choice Chosen(Device device, uint32_t rate, uint16_t port = 0x220, uint8_t irq = 5) {
  mk::Choice c;
  c.device = device;
  c.rate = rate;
  c.port = port;
  c.irq = irq;
  return c;
}

// Devices whose left and right must differ somewhere in the tune. For the others the device test
// demands equal channels in every frame.
bool IsStereo(Device d) {
  return d == Device::kTwoDacsStereo || d == Device::kSoundBlasterPro || d == Device::kStereoDacLpt1 ||
         d == Device::kStereoDacLpt2;
}

// ---- The dialogue ----

void RunSetup() { mk::MusicKitSetup(); }

TEST_F(MusicKitTest, DialogueAsksPortAndIrqOnlyForSoundBlastersEchoesAcceptedKeysAndIgnoresOthers) {
  // In "3801031Ac", 3 picks the device, 8 and 0 are no ports, 1 gives port 0x210, 0 and 3 are no
  // IRQ choices, 1 gives IRQ 5, A is no rate and c gives 44100. The port is 0x200 plus 0x10 times
  // the digit.
  struct Case {
    const char* keys;
    Device device;
    uint16_t port;
    uint8_t irq;
    uint32_t rate;
    std::vector<std::string> shown;  // prompt and echo, as printed
  } cases[] = {
      {"621c", Device::kSoundBlasterPro, 0x220, 5, 44100,
       {"Device (1-8): 6\r\n", "Port (1-7): 2\r\n", "IRQ (1-2): 1\r\n", "Rate (1-9, C, H): c\r\n"}},
      {"372H", Device::kSoundBlaster, 0x270, 7, 62799,
       {"Device (1-8): 3\r\n", "Port (1-7): 7\r\n", "IRQ (1-2): 2\r\n", "Rate (1-9, C, H): H\r\n"}},
      // Keys outside each question's set are ignored and not echoed.
      {"3801031Ac", Device::kSoundBlaster, 0x210, 5, 44100,
       {"Device (1-8): 3\r\n", "Port (1-7): 1\r\n", "IRQ (1-2): 1\r\n", "Rate (1-9, C, H): c\r\n"}},
      {"09x 11", Device::kCovoxLpt1, 0x220, 5, 4000, {"Device (1-8): 1\r\n", "Rate (1-9, C, H): 1\r\n"}},
      {"28", Device::kCovoxLpt2, 0x220, 5, 32000, {"Device (1-8): 2\r\n", "Rate (1-9, C, H): 8\r\n"}},
      {"4C", Device::kPcSpeaker, 0x220, 5, 44100, {"Device (1-8): 4\r\n", "Rate (1-9, C, H): C\r\n"}},
      {"5h", Device::kTwoDacsStereo, 0x220, 5, 62799, {"Device (1-8): 5\r\n", "Rate (1-9, C, H): h\r\n"}},
      {"75", Device::kStereoDacLpt1, 0x220, 5, 20000, {"Device (1-8): 7\r\n", "Rate (1-9, C, H): 5\r\n"}},
      {"8a0-9", Device::kStereoDacLpt2, 0x220, 5, 36000, {"Device (1-8): 8\r\n", "Rate (1-9, C, H): 9\r\n"}},
  };
  for (const Case& c : cases) {
    host::HeadlessOptions options;
    options.machine.directory = dir_;
    options.font = TestFont();
    std::string script;
    int at = 100;
    for (const char* k = c.keys; *k; ++k, at += 100) {
      // Keys come 100 ms apart from 100 ms on, with the character written as a decimal code: '6'
      // becomes 54. After the loop `at` is one step past the last key, hence the at - 100 in the
      // check of the end time.
      script += "at " + std::to_string(at) + "ms key 0x00 " + std::to_string(static_cast<unsigned char>(*k)) + "\n";
    }
    std::string error;
    ASSERT_TRUE(host::ParseScript(script, options.events, &error)) << error;
    host::RunResult r = host::RunHeadlessProgram(options, RunSetup, nullptr);
    ASSERT_TRUE(r.returned) << c.keys;
    // The dialogue waits for the last key: it returns only once it came.
    EXPECT_GE(r.endTime, static_cast<uint64_t>(at - 100) * kMs) << c.keys;
    mk::Choice chosen = mk::MusicKitChoice();
    EXPECT_EQ(chosen.device, c.device) << c.keys;
    // The cases run one after another in one process, so this also shows that a choice does not
    // leak into the next dialogue: "09x 11" follows a case that chose port 0x210, yet must end
    // with 0x220.
    EXPECT_EQ(chosen.port, c.port) << c.keys;
    EXPECT_EQ(chosen.irq, c.irq) << c.keys;
    EXPECT_EQ(chosen.rate, c.rate) << c.keys;
    std::string out(r.dosOutput.begin(), r.dosOutput.end());
    for (const std::string& s : c.shown) EXPECT_NE(out.find(s), std::string::npos) << c.keys << ": " << s;
    // The two searches below check both ways: the questions must appear for the Sound Blasters and
    // must be absent for all other devices.
    bool asksPort = c.device == Device::kSoundBlaster || c.device == Device::kSoundBlasterPro;
    EXPECT_EQ(out.find("Port (1-7)") != std::string::npos, asksPort) << c.keys;
    EXPECT_EQ(out.find("IRQ (1-2)") != std::string::npos, asksPort) << c.keys;
    // The longest dialogue fits the screen: the banner is still on the top row.
    EXPECT_EQ(pc::TextChar(0, 0), 'G') << c.keys;
    EXPECT_EQ(pc::TextChar(1, 0), 'o') << c.keys;
  }
}

// ---- Loading into DOS memory ----

std::vector<pc::McbInfo> ChainBehind(uint16_t segment) {
  // Keeps chain order and leaves out the block at `segment` itself, so element 0 is the first
  // block after it.
  std::vector<pc::McbInfo> behind;
  for (const pc::McbInfo& m : pc::McbChain()) {
    if (m.segment > segment) behind.push_back(m);
  }
  return behind;
}

TEST_F(MusicKitTest, LoadTakesTheModuleThroughDosIntoTheFreeBlockBehindTheReaderAndFreeGivesItBack) {
  const uint16_t readerMcb = pc::kPsp - 1;
  // A memory control block takes one paragraph just before its data, so the reader's is at PSP -
  // 1. Skipping that paragraph and the 0x1000 of the shrunk block gives the control block that
  // follows.
  const uint16_t kitMcb = readerMcb + 0x1000 + 1;
  std::ifstream in(kIntroTune, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // DOS hands out memory in paragraphs of 16 bytes, so the size is rounded up: 5000 bytes need 313
  // paragraphs.
  const uint16_t paragraphs = static_cast<uint16_t>((file.size() + 15) / 16);

  mk::MusicKitInitDevice();
  uint16_t error = 0xFFFF;
  ASSERT_TRUE(mk::MusicKitLoad(DosName("ZELKBRIG.MOD"), &error));
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(pc::OpenHandles().empty());
  std::vector<pc::McbInfo> loaded = ChainBehind(readerMcb);
  // The kit's block and the free rest. Type 'M' says that another block follows, 'Z' marks the
  // last one, and owner 0 means free.
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].segment, kitMcb);
  EXPECT_EQ(loaded[0].type, 'M');
  EXPECT_EQ(loaded[0].owner, pc::kPsp);
  EXPECT_EQ(loaded[0].size, paragraphs);
  EXPECT_EQ(loaded[1].type, 'Z');
  EXPECT_EQ(loaded[1].owner, 0);
  EXPECT_EQ(loaded[1].segment, kitMcb + paragraphs + 1);
  // The block holds the file's bytes.
  for (size_t i : {size_t{0}, size_t{1080}, file.size() / 2, file.size() - 1}) {
    // The data begins one paragraph after the control block. Byte 1080, for example, is read 67
    // paragraphs further on at offset 8.
    EXPECT_EQ(dos::PeekByte(static_cast<uint16_t>(kitMcb + 1 + i / 16), i % 16), file[i]) << i;
  }

  mk::MusicKitStart();
  pc::AdvanceTime(100 * kMs);
  mk::MusicKitStop();
  mk::MusicKitFree();
  std::vector<pc::McbInfo> freed = ChainBehind(readerMcb);
  // The freed block is not joined with the free block behind it: the chain still has two entries
  // and the first keeps its size.
  ASSERT_EQ(freed.size(), 2u);
  EXPECT_EQ(freed[0].segment, kitMcb);
  EXPECT_EQ(freed[0].owner, 0);
  EXPECT_EQ(freed[0].size, paragraphs);

  // A second free releases nothing: a block DOS handed out since stays taken.
  dos::Result other = dos::AllocateMemory(paragraphs);
  ASSERT_FALSE(other.carry);
  // The new block must land on the very segment the kit had used. Only then would a stale pointer
  // in the kit free it, which makes the owner check at the end meaningful.
  EXPECT_EQ(other.value, kitMcb + 1);
  mk::MusicKitStop();
  mk::MusicKitFree();
  EXPECT_EQ(ChainBehind(readerMcb)[0].owner, pc::kPsp);
}

TEST_F(MusicKitTest, LoadFailsWithTheDosErrorAndLeavesNoFileOpenNorMemoryTaken) {
  struct Case {
    const char* name;
    // When false, GiveMemoryBack is not called, so the reader keeps its whole block and the load
    // finds no memory.
    bool memoryBehind;
    uint16_t error;
  } cases[] = {
      {"NOSUCH.MOD", true, 0x02},    // file not found
      {"ZELKBRIG.MOD", false, 0x08},  // no memory
  };
  for (const Case& c : cases) {
    // Each case needs a fresh memory chain, since the shrinking in SetUp would otherwise hold for
    // the no-memory case too. The copy below may overwrite, so it works whether or not the folder
    // still has the tune.
    Reset({});
    std::filesystem::copy_file(kIntroTune, std::filesystem::path(dir_) / "ZELKBRIG.MOD",
                               std::filesystem::copy_options::overwrite_existing);
    if (c.memoryBehind) GiveMemoryBack();
    std::vector<pc::McbInfo> before = pc::McbChain();
    mk::MusicKitInitDevice();
    uint16_t error = 0;
    EXPECT_FALSE(mk::MusicKitLoad(DosName(c.name), &error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_TRUE(pc::OpenHandles().empty()) << c.name;
    std::vector<pc::McbInfo> after = pc::McbChain();
    ASSERT_EQ(after.size(), before.size()) << c.name;
    // Equal counts alone would miss a block that was taken and not released, so the owners are
    // compared one by one.
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].owner, before[i].owner) << c.name << " " << i;
    // Nothing loaded: a start plays nothing, stop and free do no harm.
    mk::MusicKitStart();
    // 0 tells that no replay runs. A running one shows the song position plus one, so it begins at
    // 1.
    EXPECT_EQ(mk::MusicKitNextPosition, 0) << c.name;
    mk::MusicKitStop();
    mk::MusicKitFree();
  }
}

// A file that is no module loads (its memory taken, as any file) and plays
// silence at song position 0.
TEST_F(MusicKitTest, AFileThatIsNoModuleLoadsAndPlaysSilence) {
  std::ofstream(std::filesystem::path(dir_) / "NOISE.MOD", std::ios::binary) << std::string(5000, '\x11');
  CaptureSink sink;
  mk::MusicKitSetSink(&sink);
  mk::MusicKitInitDevice();
  uint16_t error = 0xFFFF;
  ASSERT_TRUE(mk::MusicKitLoad(DosName("NOISE.MOD"), &error));
  mk::MusicKitVolume = 63;
  mk::MusicKitStart();
  pc::AdvanceTime(20 * kSecond);
  EXPECT_EQ(mk::MusicKitNextPosition, 1);
  mk::MusicKitStop();
  mk::MusicKitFree();
  // Without this check the loop below would also pass if nothing at all had been handed over.
  EXPECT_GT(sink.Count(), 0u);
  for (int16_t s : sink.frames) ASSERT_EQ(s, 0);
}

uint64_t gTimerCalls = 0;
void CountTimer() { ++gTimerCalls; }

TEST_F(MusicKitTest, StopAndFreeWithoutAReplayLeaveTheTimerAlone) {
  gTimerCalls = 0;
  // A tick every 10 ms gives exactly 100 calls in the second below. A stop or free that removed or
  // retimed the handler without a replay would change the count.
  pc::SetTimerInterrupt(&CountTimer, 10 * kMs);
  mk::MusicKitStop();
  mk::MusicKitFree();
  pc::AdvanceTime(kSecond);
  EXPECT_EQ(gTimerCalls, 100u);
}

// ---- Song positions on the virtual clock ----

// When libxmp begins song position `pos` (its `repeat`-th time round), in
// ns after the start, counted in the samples it mixes at `rate`.
uint64_t LibxmpPositionStart(uint32_t rate, int pos, int round) {
  xmp_context ctx = xmp_create_context();
  EXPECT_EQ(xmp_load_module(ctx, kIntroTune.c_str()), 0);
  EXPECT_EQ(xmp_start_player(ctx, static_cast<int>(rate), 0), 0);
  uint64_t samples = 0, at = 0;
  // The limit only ends the search when the position never comes; the result is then 0.
  for (int tick = 0; tick < 100000; ++tick) {
    if (xmp_play_frame(ctx) != 0) break;
    xmp_frame_info fi;
    xmp_get_frame_info(ctx, &fi);
    // The test comes before this tick's samples are added, so the time is that of the tick's
    // beginning. Tick 0 is passed over, so only a position reached later can match.
    if (fi.pos == pos && fi.loop_count == round && tick > 0) {
      at = samples * kSecond / rate;
      break;
    }
    // buffer_size is in bytes, and a frame of 16-bit stereo takes 4 of them.
    samples += static_cast<uint64_t>(fi.buffer_size) / 4;
  }
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  return at;
}

TEST_F(MusicKitTest, NextPositionFollowsTheSongPositionsAtLibxmpsTimes) {
  struct Case {
    uint32_t rate;
    uint64_t hearingDelay;
  } cases[] = {{44100, 0}, {8000, 0}, {4000, 0}, {62799, 0}, {44100, 45 * kMs}};
  for (const Case& c : cases) {
    Reset({});
    std::filesystem::copy_file(kIntroTune, std::filesystem::path(dir_) / "ZELKBRIG.MOD",
                               std::filesystem::copy_options::overwrite_existing);
    GiveMemoryBack();
    mk::MusicKitSetHearingDelay(c.hearingDelay);
    pc::AdvanceTime(1234 * kMs);  // a start that is not at a round time
    const uint64_t t0 = StartIntro(Chosen(Device::kSoundBlasterPro, c.rate));
    EXPECT_EQ(mk::MusicKitNextPosition, 1) << c.rate;
    // The expected times must be counted at the rate the kit really mixes at: a request for 62799
    // is mixed at XMP_MAX_SRATE.
    const uint32_t mixRate = mk::CharacterOf(Chosen(Device::kSoundBlasterPro, c.rate)).mixRate;
    struct Step {
      int pos, round;
      uint16_t before, after;
    } steps[] = {{1, 0, 1, 2}, {2, 0, 2, 3}, {3, 0, 3, 4}, {0, 1, 4, 1}};
    // The clock is stopped 1 ns before each change and then moved by 1 ns, so the counter must
    // change at that exact nanosecond. The last step is the wrap: after position 3 the song
    // returns to 0 and the counter goes from 4 to 1.
    for (const Step& s : steps) {
      const uint64_t at = t0 + LibxmpPositionStart(mixRate, s.pos, s.round) + c.hearingDelay;
      pc::AdvanceTime(at - 1 - pc::Now());
      EXPECT_EQ(mk::MusicKitNextPosition, s.before) << c.rate << " position " << s.pos << " round " << s.round;
      pc::AdvanceTime(1);
      EXPECT_EQ(mk::MusicKitNextPosition, s.after) << c.rate << " position " << s.pos << " round " << s.round;
    }
    mk::MusicKitStop();
    mk::MusicKitFree();
  }
  // The intro tune: two 64-row patterns at 6 ticks a row and 125 BPM.
  EXPECT_EQ(LibxmpPositionStart(44100, 2, 0), 15'360 * kMs);
}

// ---- The device's sound ----

TEST(MusicKitCharacterTest, EveryRateIsMixedAsAskedAndHeldForWholeFramesOfAtLeast44100Hz) {
  // The hold is the smallest whole factor that brings the output to 44100 Hz or more: 4000 * 11 is
  // 44000 and falls short, so 4000 is held 12 times for 48000.
  struct Case {
    uint32_t asked, mixed, hold;
  } cases[] = {{4000, 4000, 12},   {8000, 8000, 6},   {12000, 12000, 4}, {16000, 16000, 3},
               {20000, 20000, 3},  {24000, 24000, 2}, {28000, 28000, 2}, {32000, 32000, 2},
               {36000, 36000, 2},  {44100, 44100, 1}, {62799, XMP_MAX_SRATE, 1}};
  for (const Case& c : cases) {
    mk::Character ch = mk::CharacterOf(Chosen(Device::kCovoxLpt1, c.asked));
    EXPECT_EQ(ch.mixRate, c.mixed) << c.asked;
    EXPECT_EQ(ch.hold, c.hold) << c.asked;
    EXPECT_EQ(ch.outputRate, c.mixed * c.hold) << c.asked;
  }
}

TEST_F(MusicKitTest, EachDeviceSoundsInItsChannelsAndBitsAtItsRate) {
  const Device devices[] = {Device::kCovoxLpt1,     Device::kCovoxLpt2,       Device::kSoundBlaster,
                            Device::kPcSpeaker,     Device::kTwoDacsStereo,   Device::kSoundBlasterPro,
                            Device::kStereoDacLpt1, Device::kStereoDacLpt2};
  for (Device d : devices) {
    for (uint32_t rate : {8000u, 44100u}) {
      const mk::Character ch = mk::CharacterOf(Chosen(d, rate));
      CaptureSink sink = Render(Chosen(d, rate), 2 * kSecond);
      const std::string what = "device " + std::to_string(static_cast<int>(d)) + " at " + std::to_string(rate);
      ASSERT_TRUE(sink.contiguous) << what;
      EXPECT_EQ(sink.rate, ch.outputRate) << what;
      // Frames are numbered on the virtual clock from time 0, and the first is the one at or after
      // the start, so the division rounds up. A start at 1.01 ms and 48000 Hz is 48.48 frames in
      // and gives index 49.
      EXPECT_EQ(sink.first, (sink.started * ch.outputRate + kSecond - 1) / kSecond) << what;
      // Nothing handed over for the time after the stop is kept.
      EXPECT_EQ(sink.End(), (sink.stopped * ch.outputRate + kSecond - 1) / kSecond) << what;
      std::set<int16_t> levels(sink.frames.begin(), sink.frames.end());
      bool sound = false, channelsDiffer = false;
      for (size_t i = 0; i < sink.Count(); ++i) {
        sound = sound || sink.frames[i * 2] != 0;
        channelsDiffer = channelsDiffer || sink.frames[i * 2] != sink.frames[i * 2 + 1];
      }
      EXPECT_TRUE(sound) << what;
      EXPECT_EQ(channelsDiffer, IsStereo(d)) << what;
      // The speaker is held to 64 levels, 1024 apart in the 16-bit range; the other devices to 256
      // levels, 256 apart. The lower limits below make sure that the tune really uses a good part
      // of them.
      const int step = d == Device::kPcSpeaker ? 1024 : 256;
      EXPECT_LE(levels.size(), d == Device::kPcSpeaker ? 64u : 256u) << what;
      EXPECT_GT(levels.size(), d == Device::kPcSpeaker ? 8u : 48u) << what;
      for (int16_t v : levels) ASSERT_EQ(v % step, 0) << what << " level " << v;
      // Each device sample fills `hold` frames, counted from the first.
      int changes = 0;
      for (size_t i = 1; i < sink.Count(); ++i) {
        bool same = sink.frames[i * 2] == sink.frames[i * 2 - 2] && sink.frames[i * 2 + 1] == sink.frames[i * 2 - 1];
        if (i % ch.hold != 0) ASSERT_TRUE(same) << what << " frame " << i;
        else changes += !same;
      }
      // Guards against a sound that hardly moves. At 8000 Hz two seconds are 96000 frames in
      // groups of 6, so more than 1600 of the 16000 device samples must differ from the one
      // before.
      EXPECT_GT(changes, static_cast<int>(sink.Count() / ch.hold / 10)) << what;
    }
  }
  EXPECT_EQ(mk::CharacterOf(Chosen(Device::kCovoxLpt1, 8000)).outputRate / 8000, 6u);
}

TEST_F(MusicKitTest, EveryPortAndIrqOfTheSoundBlastersGivesTheSameSound) {
  for (Device d : {Device::kSoundBlaster, Device::kSoundBlasterPro}) {
    CaptureSink reference = Render(Chosen(d, 24000), kSecond / 2);
    for (uint16_t port = 0x210; port <= 0x270; port += 0x10) {
      for (uint8_t irq : {5, 7}) {
        CaptureSink sink = Render(Chosen(d, 24000, port, irq), kSecond / 2);
        EXPECT_EQ(sink.frames, reference.frames) << static_cast<int>(d) << " " << port << " " << int{irq};
      }
    }
    // Equal renders would also result from silence everywhere, so the reference must contain
    // sound.
    bool sound = false;
    for (int16_t s : reference.frames) sound = sound || s != 0;
    EXPECT_TRUE(sound);
  }
}

double Rms(const std::vector<int16_t>& frames) {
  double sum = 0;
  for (int16_t s : frames) sum += static_cast<double>(s) * s;
  // Left and right samples count alike. An empty vector gives 0 instead of a division by zero.
  return frames.empty() ? 0 : std::sqrt(sum / static_cast<double>(frames.size()));
}

TEST_F(MusicKitTest, VolumeScalesTheLevelByVolumeOver64) {
  const mk::Choice sbPro = Chosen(Device::kSoundBlasterPro, 44100);
  const double full = Rms(Render(sbPro, 3 * kSecond, 64).frames);
  // The ratios below divide by this level, so it must be well above silence.
  ASSERT_GT(full, 500);
  for (uint16_t volume : {48, 32, 16}) {
    const double level = Rms(Render(sbPro, 3 * kSecond, volume).frames);
    EXPECT_NEAR(level / full, volume / 64.0, 0.02) << volume;
  }
  EXPECT_EQ(Rms(Render(sbPro, 3 * kSecond, 0).frames), 0);
}

// The volume the replay uses is read afresh at every tick, as a fade writes it.
TEST_F(MusicKitTest, AFadeWrittenWhilePlayingReachesTheSound) {
  CaptureSink sink;
  mk::MusicKitSetSink(&sink);
  StartIntro(Chosen(Device::kSoundBlasterPro, 44100));
  pc::AdvanceTime(kSecond);
  for (uint16_t v = 63; v >= 1; --v) {
    // The steps from 63 to 1 take about 0.9 s in all, with the replay running between the writes.
    mk::MusicKitVolume = v;
    pc::AdvanceTime(14'268'000);  // one retrace
  }
  mk::MusicKitStop();
  mk::MusicKitFree();
  const size_t second = 44100;
  // Offsets are in samples, two to a frame, and nothing is held at 44100 Hz. Sample 44100 is
  // therefore frame 22050, at 0.5 s.
  std::vector<int16_t> before(sink.frames.begin() + second, sink.frames.begin() + 2 * second);  // 0.5..1 s
  std::vector<int16_t> tail(sink.frames.end() - 2 * 2205, sink.frames.end());                   // the last 0.05 s
  // The tail spans about three and a half steps of the fade, at volumes of roughly 4 down to 1 out
  // of 64. An eighth leaves room for the tune's own changes in loudness.
  EXPECT_LT(Rms(tail), Rms(before) / 8);
}

}  // namespace
