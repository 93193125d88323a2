// The SDL2 host's sound: what the music kit renders, played on the host's
// audio device with little delay.
//
// The kit hands over each tick's frames when the tick begins on the virtual
// clock, which the host keeps just ahead of real time. The frames go into a
// ring addressed by their place on the virtual clock; the audio callback
// plays the frame belonging to "now" less a fixed delay (kRingDelay), so the
// sound keeps an even distance to the picture whatever the bursts of the
// producer, and the kit's song position changes when its tick is heard.
//
// The device is opened at the kit's output rate (each device sample already
// held for whole frames there) and opened again when the set-up dialogue
// chooses another rate. Without a working device it falls back to SDL's
// silent driver; without even that the kit renders into nothing.
#pragma once
#include <chrono>
#include <cstdint>

#include "platform/music_kit.h"

namespace host {

// Opens the audio output and makes it the music kit's sink. False when not
// even the silent driver opens (the reader runs on without sound).
bool OpenSdlAudio();
// The same beside the program, on a thread of its own: a sound server that
// is slow to answer (or a connection attempt that waits for its time-out)
// never holds the program up. Until SdlAudioOpened has answered true, the
// kit renders into nothing and the other calls here (but CloseSdlAudio) must
// wait. Not in a web page.
void StartOpeningSdlAudio();
// On the program's thread: true once the opening has ended, with opened
// telling whether a device opened. The host then puts SdlAudioSink() where
// the kit's sound should go (behind a recorder's or a replay's sink, say).
bool SdlAudioOpened(bool& opened);
// The opened output as a sink of the music kit; nullptr while none is open.
music_kit::Sink* SdlAudioSink();
// Every buffer the device plays, as it is handed to the device (16-bit
// stereo frames at the device's rate), also goes to tap; called on the audio
// thread. nullptr stops it; once this returns the old tap is no longer called.
using SdlAudioTap = void (*)(void* context, const int16_t* stereo, int frames, uint32_t rate);
void SdlAudioSetTap(SdlAudioTap tap, void* context);
// The driver in use, nullptr when none.
const char* SdlAudioDriver();
// The host's mapping of virtual time onto real time: real = anchorReal +
// (virtual - anchorVirtual). Called whenever the host sets it.
void SdlAudioAnchor(std::chrono::steady_clock::time_point anchorReal, uint64_t anchorVirtual);
// Lets what was rendered be heard (at most a few seconds), then closes;
// true. False while an opening beside the program still runs: it is left to
// itself (never waited for) and SDL's audio must not be shut down under it.
bool CloseSdlAudio();

// Figures for the benchmarks, counted since OpenSdlAudio.
struct SdlAudioStats {
  int rate = 0;             // frames a second of the device
  int deviceFrames = 0;     // frames of one callback (the device's own buffer)
  uint64_t callbacks = 0;
  uint64_t framesPlayed = 0;   // frames of the kit that reached the device
  uint64_t framesMissing = 0;  // frames that were due while the kit played but had not arrived
  uint64_t resyncs = 0;        // jumps of the play cursor (late start, drift)
  double aheadMsMean = 0;      // rendered but not yet handed to the device, at each callback
  double aheadMsMax = 0;
};
SdlAudioStats SdlAudioStatistics();
// Starts the counts again (a benchmark's settled part).
void ResetSdlAudioStatistics();

}  // namespace host
