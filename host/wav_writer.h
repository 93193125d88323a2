// What the music kit renders, written as a WAV file on the virtual clock:
// frame i of the file is frame i of the kit's output (i / rate seconds after
// the machine's reset), silence wherever no tune played. 16-bit stereo at the
// kit's output rate; the same run gives the same bytes.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/music_kit.h"

namespace host {

class WavWriter final : public music_kit::Sink {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter() override;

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
  void Write(const int16_t* stereo, uint64_t frames);
  void WriteSilence(uint64_t frames);

  std::FILE* file_ = nullptr;
  std::string path_;
  bool failed_ = false;
  uint32_t rate_ = 0;             // fixed by the first frames
  uint64_t written_ = 0;          // frames in the file
  uint64_t pendingStart_ = 0;     // frame index of pending_[0]
  std::vector<int16_t> pending_;  // handed over, not yet written
};

}  // namespace host
