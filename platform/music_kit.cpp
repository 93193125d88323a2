// The music kit: the sound set-up dialogue in text mode, module loading
// through DOS and the replay on libxmp from the system timer interrupt.
#include "platform/music_kit.h"

#include <xmp.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/machine_internal.h"

namespace music_kit {

std::atomic<uint16_t> MusicKitVolume{0};
std::atomic<uint16_t> MusicKitNextPosition{0};

namespace {

constexpr uint64_t kSecond = 1'000'000'000;
constexpr uint32_t kLowestOutputRate = 44100;
constexpr uint16_t kReadChunk = 32768;

// Everything the kit keeps between calls; `= {}` is its power-on state.
struct KitState {
  Choice choice;
  Character character;  // of the device prepared by MusicKitInitDevice
  uint16_t moduleSegment = 0;  // DOS block holding the module, 0 = none
  bool loaded = false;         // libxmp holds the module
  bool playing = false;        // the timer interrupt is the kit's
  bool mixing = false;         // libxmp's player runs
  std::string fileName;        // of the module loaded
  uint64_t startIndex = 0;     // output frame of the first sample
  uint64_t startTime = 0;      // virtual time of the first sample
  uint64_t samplesDone = 0;    // device samples (per channel) handed out
  uint64_t nextTickTime = 0;   // when the next tick begins
  // Song positions rendered but not yet heard: (time heard, n + 1).
  std::deque<std::pair<uint64_t, uint16_t>> positions;
};

KitState gKit;
xmp_context gXmp = nullptr;   // made once, kept for the life of the process
struct PlayerRelease {
  ~PlayerRelease() {
    if (gXmp) xmp_free_context(gXmp);
  }
} gPlayerRelease;
Sink* gSink = nullptr;
uint64_t gHearingDelay = 0;
std::vector<int16_t> gFrames;  // one tick's output, reused

uint64_t MulDiv(uint64_t a, uint64_t b, uint64_t c, bool roundUp) {
  unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  if (roundUp) p += c - 1;
  return static_cast<uint64_t>(p / c);
}

// The output frame at or after virtual time t.
uint64_t FrameAt(uint64_t t, uint32_t rate) { return MulDiv(t, rate, kSecond, true); }

xmp_context Player() {
  if (!gXmp) gXmp = xmp_create_context();
  return gXmp;
}

void Print(const char* text) {
  std::string s(text);
  s.push_back('$');
  dos::PrintString(reinterpret_cast<const uint8_t*>(s.c_str()));
}

// Waits for one of the accepted characters, echoes it and ends the line.
uint8_t Ask(const char* question, const char* accepted) {
  Print(question);
  for (;;) {
    keyboard::Key key = keyboard::WaitKey();
    if (key.character != 0 && std::strchr(accepted, key.character)) {
      char echo[4] = {static_cast<char>(key.character), '\r', '\n', 0};
      Print(echo);
      return key.character;
    }
  }
}

bool IsSoundBlaster(Device d) { return d == Device::kSoundBlaster || d == Device::kSoundBlasterPro; }

void Arm();
void Deliver(const int16_t* mixed, int samples);

// One tick of the module, mixed as the device plays it and handed to the sink.
void RenderTick() {
  const Character& c = gKit.character;
  const int channels = c.stereo ? 2 : 1;
  const int16_t* mixed = nullptr;
  int samples = 0;
  uint16_t next = MusicKitNextPosition;
  xmp_frame_info fi;
  if (gKit.mixing && xmp_play_frame(gXmp) == 0) {
    xmp_get_frame_info(gXmp, &fi);
    mixed = static_cast<const int16_t*>(fi.buffer);
    samples = fi.buffer_size / (2 * channels);
    next = static_cast<uint16_t>(fi.pos + 1);
  }
  if (samples <= 0) samples = static_cast<int>(c.mixRate / 50);  // nothing to mix: a silent tick
  const uint64_t tickTime = gKit.nextTickTime;
  if (gSink) Deliver(mixed, samples);
  gKit.samplesDone += static_cast<uint64_t>(samples);
  gKit.nextTickTime = gKit.startTime + MulDiv(gKit.samplesDone, kSecond, c.mixRate, false);
  if (gHearingDelay == 0) {
    MusicKitNextPosition = next;
  } else {
    uint16_t last = gKit.positions.empty() ? MusicKitNextPosition.load() : gKit.positions.back().second;
    if (next != last) gKit.positions.emplace_back(tickTime + gHearingDelay, next);
  }
}

// The tick's samples as the device gives them out: scaled by the master
// volume, cut to the device's bits, each held for `hold` output frames.
void Deliver(const int16_t* mixed, int samples) {
  const Character& c = gKit.character;
  const int channels = c.stereo ? 2 : 1;
  const int volume = std::min<int>(MusicKitVolume, 64);
  const int shift = 16 - c.bits;
  gFrames.resize(static_cast<size_t>(samples) * c.hold * 2);
  int16_t* out = gFrames.data();
  for (int i = 0; i < samples; ++i) {
    int16_t level[2] = {0, 0};
    for (int ch = 0; ch < channels; ++ch) {
      int v = mixed ? mixed[i * channels + ch] * volume / 64 : 0;
      level[ch] = static_cast<int16_t>((v >> shift) * (1 << shift));
    }
    if (channels == 1) level[1] = level[0];
    for (uint32_t h = 0; h < c.hold; ++h) {
      *out++ = level[0];
      *out++ = level[1];
    }
  }
  gSink->Frames(gKit.startIndex + gKit.samplesDone * c.hold, gFrames.data(), samples * static_cast<int>(c.hold),
                c.outputRate);
}

// The system timer interrupt while a tune plays.
void TimerInterrupt() {
  if (!gKit.playing) return;
  const uint64_t now = pc::Now();
  while (!gKit.positions.empty() && gKit.positions.front().first <= now) {
    MusicKitNextPosition = gKit.positions.front().second;
    gKit.positions.pop_front();
  }
  while (gKit.nextTickTime <= now) RenderTick();
  Arm();
}

// Programs the timer for the next tick or the next position change heard.
void Arm() {
  uint64_t next = gKit.nextTickTime;
  if (!gKit.positions.empty()) next = std::min(next, gKit.positions.front().first);
  const uint64_t now = pc::Now();
  pc::SetTimerInterrupt(&TimerInterrupt, next > now ? next - now : 1);
}

}  // namespace

Character CharacterOf(const Choice& choice) {
  Character c;
  c.stereo = choice.device == Device::kTwoDacsStereo || choice.device == Device::kSoundBlasterPro ||
             choice.device == Device::kStereoDacLpt1 || choice.device == Device::kStereoDacLpt2;
  c.bits = choice.device == Device::kPcSpeaker ? 6 : 8;
  c.mixRate = std::clamp<uint32_t>(choice.rate, XMP_MIN_SRATE, XMP_MAX_SRATE);
  c.hold = (kLowestOutputRate + c.mixRate - 1) / c.mixRate;
  c.outputRate = c.mixRate * c.hold;
  return c;
}

Choice MusicKitChoice() { return gKit.choice; }
void MusicKitChoose(const Choice& choice) { gKit.choice = choice; }
Character MusicKitCharacter() { return CharacterOf(gKit.choice); }
void MusicKitSetSink(Sink* sink) { gSink = sink; }
Sink* MusicKitSink() { return gSink; }
void MusicKitSetHearingDelay(uint64_t nanoseconds) { gHearingDelay = nanoseconds; }
uint64_t MusicKitHearingDelay() { return gHearingDelay; }
std::string MusicKitPlaying() { return gKit.playing ? gKit.fileName : std::string(); }

void MusicKitSetup() {
  Print("GoldPlay 1.00  -  MOD replay for DOS\r\n"
        "------------------------------------\r\n"
        "\r\n"
        "Sound device:\r\n"
        "  1  Covox-type DAC on LPT1          5  Two DACs on LPT1 and LPT2 (stereo)\r\n"
        "  2  Covox-type DAC on LPT2          6  Sound Blaster Pro (stereo)\r\n"
        "  3  Sound Blaster                   7  Stereo DAC on LPT1\r\n"
        "  4  PC speaker                      8  Stereo DAC on LPT2\r\n");
  Choice choice = gKit.choice;
  choice.device = static_cast<Device>(Ask("Device (1-8): ", "12345678") - '0');
  if (IsSoundBlaster(choice.device)) {
    Print("\r\n"
          "Sound Blaster base port:\r\n"
          "  1  210h   2  220h   3  230h   4  240h   5  250h   6  260h   7  270h\r\n");
    choice.port = static_cast<uint16_t>(0x200 + 0x10 * (Ask("Port (1-7): ", "1234567") - '0'));
    Print("\r\n"
          "Sound Blaster interrupt:\r\n"
          "  1  IRQ 5   2  IRQ 7\r\n");
    choice.irq = Ask("IRQ (1-2): ", "12") == '1' ? 5 : 7;
  }
  Print("\r\n"
        "Replay rate:\r\n"
        "  1   4000 Hz   2   8000 Hz   3  12000 Hz   4  16000 Hz   5  20000 Hz\r\n"
        "  6  24000 Hz   7  28000 Hz   8  32000 Hz   9  36000 Hz\r\n"
        "  C  44100 Hz   H  62799 Hz\r\n");
  uint8_t rate = Ask("Rate (1-9, C, H): ", "123456789CcHh");
  if (rate == 'C' || rate == 'c') choice.rate = 44100;
  else if (rate == 'H' || rate == 'h') choice.rate = 62799;
  else choice.rate = 4000u * (rate - '0');
  gKit.choice = choice;
}

void MusicKitInitDevice() {
  // Every device the dialogue offers is present at every port and IRQ it
  // offers; preparing it silences it and settles how it will sound.
  MusicKitStop();
  gKit.character = CharacterOf(gKit.choice);
  Player();
  if (pc::detail::Listener) pc::detail::Listener->SoundDeviceReady();
}

bool MusicKitLoad(const uint8_t* fileName, uint16_t* dosError) {
  uint16_t ignored = 0;
  uint16_t& error = dosError ? *dosError : ignored;
  error = 0;
  MusicKitFree();
  dos::Result open = dos::OpenFile(fileName, 0);
  if (open.carry) {
    error = open.value;
    return false;
  }
  const uint16_t handle = open.value;
  dos::SeekResult end = dos::MoveFilePointer(handle, 2, 0);
  dos::MoveFilePointer(handle, 0, 0);
  const uint32_t size = end.carry ? 0 : end.position;
  const uint32_t paragraphs = std::min<uint32_t>((size + 15) / 16, 0xFFFF);
  dos::Result block = dos::AllocateMemory(static_cast<uint16_t>(paragraphs));
  if (block.carry) {
    dos::CloseFile(handle);
    error = block.value;
    return false;
  }
  // The module's bytes go through DOS into the kit's block.
  std::vector<uint8_t> bytes;
  bytes.reserve(size);
  std::vector<uint8_t> chunk(kReadChunk);
  uint32_t offset = 0;
  for (;;) {
    dos::Result r = dos::ReadFile(handle, chunk.data(), kReadChunk);
    if (r.carry) {
      error = r.value;
      break;
    }
    if (r.value == 0) break;
    for (uint16_t i = 0; i < r.value && offset < paragraphs * 16u; ++i, ++offset) {
      dos::PokeByte(static_cast<uint16_t>(block.value + (offset >> 4)), offset & 15, chunk[i]);
      bytes.push_back(chunk[i]);
    }
  }
  dos::CloseFile(handle);
  if (error != 0) {
    dos::FreeMemory(block.value);
    return false;
  }
  gKit.moduleSegment = block.value;
  gKit.fileName = reinterpret_cast<const char*>(fileName);
  // Bytes that are no module the replay can play load all the same and play
  // as silence, at song position 0.
  gKit.loaded = !bytes.empty() &&
                xmp_load_module_from_memory(Player(), bytes.data(), static_cast<long>(bytes.size())) == 0;
  return true;
}

void MusicKitStart() {
  if (!gKit.moduleSegment) return;
  MusicKitStop();
  const Character& c = gKit.character;
  gKit.mixing = gKit.loaded && xmp_start_player(gXmp, static_cast<int>(c.mixRate), c.stereo ? 0 : XMP_FORMAT_MONO) == 0;
  if (gKit.mixing && c.stereo) xmp_set_player(gXmp, XMP_PLAYER_MIX, 100);  // the channels apart, as two DACs play them
  gKit.playing = true;
  gKit.positions.clear();
  gKit.startTime = pc::Now();
  gKit.startIndex = FrameAt(gKit.startTime, c.outputRate);
  gKit.samplesDone = 0;
  gKit.nextTickTime = gKit.startTime;
  MusicKitNextPosition = 1;
  RenderTick();
  Arm();
}

bool MusicKitPlaysModule() { return gKit.mixing; }

void MusicKitStop() {
  if (!gKit.playing) return;
  pc::SetTimerInterrupt(nullptr, 0);
  if (gKit.mixing) xmp_end_player(gXmp);
  gKit.mixing = false;
  gKit.playing = false;
  gKit.positions.clear();
  if (gSink) gSink->Cut(FrameAt(pc::Now(), gKit.character.outputRate));
}

void MusicKitFree() {
  MusicKitStop();
  if (gKit.loaded) xmp_release_module(gXmp);
  gKit.loaded = false;
  if (gKit.moduleSegment) dos::FreeMemory(gKit.moduleSegment);
  gKit.moduleSegment = 0;
}

void MusicKitResetState() {
  // The machine's reset has already stopped the timer and emptied DOS memory.
  if (gKit.mixing) xmp_end_player(gXmp);
  if (gKit.loaded) xmp_release_module(gXmp);
  gKit = {};
  MusicKitVolume = 0;
  MusicKitNextPosition = 0;
}

}  // namespace music_kit
