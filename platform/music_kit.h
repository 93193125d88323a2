// The music kit: its sound set-up dialogue and the MOD replay (on libxmp).
//
// The replay runs from the emulated system timer interrupt, one call per
// tick of the module, so song positions and volume changes follow the
// machine's virtual clock. Each tick is mixed as the chosen device plays it:
// at its replay rate, in mono or stereo, in 8 bits (about 6 for the PC
// speaker), and handed to the host as 16-bit stereo frames in which every
// device sample is held for a whole number of frames (zero-order hold).
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

namespace music_kit {

// Text-mode sound set-up: device (1-8), for the two Sound Blasters port
// (1-7) and IRQ (1-2), then the replay rate (1-9, C, H).
void MusicKitSetup();
void MusicKitInitDevice();
// Loads a module from a file into DOS memory of its own; false with the DOS
// error code when the file cannot be opened or read or the memory is short.
// A file that is no module loads too and plays as silence.
bool MusicKitLoad(const uint8_t* fileName, uint16_t* dosError);
void MusicKitStart();
void MusicKitStop();
void MusicKitFree();

// Whether the tune started is a module the replay plays; false for a file
// that loaded but plays as silence (its song position never moves).
bool MusicKitPlaysModule();
// The file name of the tune playing (as the program gave it); empty when none plays.
std::string MusicKitPlaying();

// Master volume 0..63, written by the program, read by the replay.
extern std::atomic<uint16_t> MusicKitVolume;
// n + 1 while song position n plays; written by the replay.
extern std::atomic<uint16_t> MusicKitNextPosition;

// ---- Host and test side ----

// The devices of the dialogue, by their key.
enum class Device : uint8_t {
  kCovoxLpt1 = 1,
  kCovoxLpt2 = 2,
  kSoundBlaster = 3,
  kPcSpeaker = 4,
  kTwoDacsStereo = 5,
  kSoundBlasterPro = 6,
  kStereoDacLpt1 = 7,
  kStereoDacLpt2 = 8,
};

// What the dialogue answered; the power-on choice is a Sound Blaster Pro at
// 220h, IRQ 5, 44,100 Hz.
struct Choice {
  Device device = Device::kSoundBlasterPro;
  uint16_t port = 0x220;  // Sound Blasters only
  uint8_t irq = 5;        // Sound Blasters only
  uint32_t rate = 44100;  // as asked: 4,000..36,000, 44,100 or 62,799 Hz
};
Choice MusicKitChoice();
// As if the dialogue had been answered so (hosts, tests, benchmarks).
void MusicKitChoose(const Choice& choice);

// How the chosen device sounds.
struct Character {
  bool stereo = true;
  int bits = 8;              // 8, or 6 for the PC speaker
  uint32_t mixRate = 44100;  // the replay rate; 62,799 Hz mixes at 49,170, the most libxmp takes
  uint32_t outputRate = 44100;  // frames a second handed to the host: mixRate x hold
  uint32_t hold = 1;         // frames each device sample is held, so outputRate >= 44,100
};
Character MusicKitCharacter();
Character CharacterOf(const Choice& choice);

// Where the rendered sound goes. Frames are 16-bit stereo at the rate given,
// numbered on the virtual clock: frame i belongs to i / rate seconds after the
// machine's reset. A tick's frames are handed over when the tick begins;
// Cut(index) takes back those from index on (the replay was stopped before
// they were due). Called on the emulated machine's thread.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void Frames(uint64_t index, const int16_t* stereo, int count, uint32_t rate) = 0;
  virtual void Cut(uint64_t index) = 0;
};
// nullptr = the sound goes nowhere. Kept over MusicKitResetState.
void MusicKitSetSink(Sink* sink);
Sink* MusicKitSink();
// Time from handing a frame to the sink until it is heard: the song position
// word changes that much later than its tick is handed over, so that it
// changes when the new position is heard. 0 (headless) by default; kept over
// MusicKitResetState.
void MusicKitSetHearingDelay(uint64_t nanoseconds);
uint64_t MusicKitHearingDelay();

// Returns the kit to its power-on state (called by pc::ResetMachine).
void MusicKitResetState();

}  // namespace music_kit
