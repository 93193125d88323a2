/*
 * Places rendered stereo blocks in a 16-bit PCM WAV file at the frame index they carry, with
 * silence in the gaps. Open reserves the header, Frames queues blocks, Cut shortens the queue, and
 * Flush moves what is due to disk. The file length and the queue's start are counted in the same
 * frames, which is how a block finds its place. Finish comes last, because the header needs the
 * final length.
 */
#include "host/wav_writer.h"

#include <algorithm>

namespace host {

namespace {

void Put16(uint8_t*& p, uint16_t v) {
  *p++ = static_cast<uint8_t>(v);
  *p++ = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t*& p, uint32_t v) {
  for (int i = 0; i < 4; ++i) *p++ = static_cast<uint8_t>(v >> (8 * i));
}

constexpr size_t kHeaderSize = 44;

}  // namespace

WavWriter::~WavWriter() {
  if (file_) std::fclose(file_);
}

bool WavWriter::Open(const std::string& path, std::string* error) {
  path_ = path;
  file_ = std::fopen(path.c_str(), "wb");
  // Zeros hold the header's place until Finish knows the rate and the length.
  uint8_t header[kHeaderSize] = {};
  if (!file_ || std::fwrite(header, 1, kHeaderSize, file_) != kHeaderSize) {
    if (error) *error = "cannot write " + path;
    failed_ = true;
    return false;
  }
  return true;
}

void WavWriter::Write(const int16_t* stereo, uint64_t frames) {
  if (!file_ || frames == 0) return;
  // Little-endian samples, whatever the host.
  std::vector<uint8_t> bytes(static_cast<size_t>(frames) * 4);
  for (size_t i = 0; i < frames * 2; ++i) {
    bytes[i * 2] = static_cast<uint8_t>(stereo[i]);
    bytes[i * 2 + 1] = static_cast<uint8_t>(static_cast<uint16_t>(stereo[i]) >> 8);
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
  // Counted even after a short write, so Flush still ends; failed_ keeps the error for Finish.
  written_ += frames;
}

void WavWriter::WriteSilence(uint64_t frames) {
  static const int16_t kZeros[2048] = {};
  while (frames > 0) {
    uint64_t n = std::min<uint64_t>(frames, 1024);
    Write(kZeros, n);
    frames -= n;
  }
}

void WavWriter::Frames(uint64_t index, const int16_t* stereo, int count, uint32_t rate) {
  if (count <= 0) return;
  if (rate_ == 0) rate_ = rate;
  if (rate != rate_) return;  // the device changed after the first tune: not kept
  // With written_ at 1000, a block of 300 frames at index 900 loses its first 100.
  uint64_t skip = index < written_ ? written_ - index : 0;  // already written as silence
  if (skip >= static_cast<uint64_t>(count)) return;
  index += skip;
  stereo += skip * 2;
  count -= static_cast<int>(skip);
  if (pending_.empty()) pendingStart_ = index;
  const uint64_t end = pendingStart_ + pending_.size() / 2;
  if (index < pendingStart_) {
    pending_.clear();
    pendingStart_ = index;
  } else if (index != end) {
    pending_.resize(static_cast<size_t>(index - pendingStart_) * 2, 0);  // silence between, or a cut tail
  }
  pending_.insert(pending_.end(), stereo, stereo + static_cast<size_t>(count) * 2);
}

void WavWriter::Cut(uint64_t index) {
  // Raised to the queue's start so the subtraction below cannot wrap; frames already in the file
  // stay.
  if (index < pendingStart_) index = pendingStart_;
  if (index < pendingStart_ + pending_.size() / 2) pending_.resize(static_cast<size_t>(index - pendingStart_) * 2);
}

void WavWriter::Flush(uint64_t t) {
  if (rate_ == 0 || !file_) return;
  // At 44100 Hz the product outgrows 64 bits within five days of virtual time; half a second gives
  // frame 22050.
  const uint64_t upTo = static_cast<uint64_t>(static_cast<unsigned __int128>(t) * rate_ / 1'000'000'000);
  while (written_ < upTo) {
    const uint64_t pendingEnd = pendingStart_ + pending_.size() / 2;
    // Frames never queues below written_, so this holds just when both are equal and pending_[0]
    // is the next frame due.
    if (!pending_.empty() && written_ >= pendingStart_) {
      const uint64_t n = std::min(pendingEnd, upTo) - written_;
      Write(pending_.data(), n);
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n * 2));
      pendingStart_ += n;
    } else {
      WriteSilence(std::min(upTo, pending_.empty() ? upTo : pendingStart_) - written_);
    }
  }
}

bool WavWriter::Finish(uint64_t endTime, uint32_t fallbackRate, std::string* error) {
  if (!file_) return false;
  // Set before Flush, which does nothing at rate 0, so a run without tunes still gets its silence.
  if (rate_ == 0) rate_ = fallbackRate;
  Flush(endTime);
  uint8_t header[kHeaderSize];
  uint8_t* p = header;
  // The header's size fields have 32 bits; the limit keeps 36 + dataBytes from wrapping.
  const uint32_t dataBytes = static_cast<uint32_t>(std::min<uint64_t>(written_ * 4, 0xFFFFFFFFu - 36));
  for (char c : {'R', 'I', 'F', 'F'}) *p++ = static_cast<uint8_t>(c);
  Put32(p, 36 + dataBytes);
  for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) *p++ = static_cast<uint8_t>(c);
  Put32(p, 16);
  Put16(p, 1);  // PCM
  Put16(p, 2);
  Put32(p, rate_);
  Put32(p, rate_ * 4);
  Put16(p, 4);
  Put16(p, 16);
  for (char c : {'d', 'a', 't', 'a'}) *p++ = static_cast<uint8_t>(c);
  Put32(p, dataBytes);
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(header, 1, kHeaderSize, file_) != kHeaderSize) failed_ = true;
  // Buffered bytes may reach the disk only here, so a failed close fails the file too.
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  if (failed_ && error) *error = "cannot write " + path_;
  return !failed_;
}

}  // namespace host
