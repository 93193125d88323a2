// WAV files of the hosts: 16-bit stereo PCM, little-endian whatever the host.
//
// WavFile writes the sound as it arrives; the header's sizes are kept right
// after every write, so the file is whole at any time (the SDL host's
// Shift+F12 recording).
//
// WavWriter is what the music kit renders, written on the virtual clock:
// frame i of the file is frame i of the kit's output (i / rate seconds after
// the machine's reset), silence wherever no tune played, at the kit's output
// rate; the same run gives the same bytes (the headless host's --wav).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/music_kit.h"

namespace host {

class WavFile {
 public:
  WavFile() = default;
  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;
  ~WavFile() { Close(); }

  // Creates the file with a header for rate and no frames.
  bool Open(const std::string& path, uint32_t rate);
  // The rate in the header (before or after frames were written).
  void SetRate(uint32_t rate);
  void Write(const int16_t* stereo, size_t frames);
  // Closes the file; false when any write or the close failed.
  bool Close();
  bool IsOpen() const { return file_ != nullptr; }
  uint64_t Frames() const { return frames_; }

 private:
  void WriteHeader();
  std::FILE* file_ = nullptr;
  uint32_t rate_ = 0;
  uint64_t frames_ = 0;
  bool failed_ = false;
};

class WavWriter final : public music_kit::Sink {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool Open(const std::string& path, std::string* error);
  void Frames(uint64_t index, const int16_t* stereo, int count, uint32_t rate) override;
  void Cut(uint64_t index) override;
  // Writes every frame due before virtual time t (frames handed over but not
  // yet due may still be cut).
  void Flush(uint64_t t);
  // Writes up to the end of the run and completes the header; the rate is the
  // fallback when no tune ever played.
  bool Finish(uint64_t endTime, uint32_t fallbackRate, std::string* error);

 private:
  void WriteSilence(uint64_t frames);

  WavFile file_;
  std::string path_;
  uint32_t rate_ = 0;             // fixed by the first frames
  uint64_t pendingStart_ = 0;     // frame index of pending_[0]
  std::vector<int16_t> pending_;  // handed over, not yet written
};

}  // namespace host
