/*
 * Writes 16-bit stereo sound to a WAV file along a timeline that starts at frame 0. Frames queues
 * blocks by their frame index, Cut drops the queue's tail, and Flush moves what is due by a given
 * time into the file, with silence where nothing was queued. Finish flushes up to the end time and
 * closes. What is in the file is not changed again, apart from the header, which is rewritten
 * after each write so that its sizes match the data so far.
 */
#include "host/wav_writer.h"

#include <algorithm>

namespace host {

namespace {

void Put16(uint8_t*& p, uint16_t v) {
  *p++ = static_cast<uint8_t>(v);
  *p++ = static_cast<uint8_t>(v >> 8);
}
// Low byte first, as WAV wants it, whatever the byte order of the host.
void Put32(uint8_t*& p, uint32_t v) {
  for (int i = 0; i < 4; ++i) *p++ = static_cast<uint8_t>(v >> (8 * i));
}

constexpr size_t kHeaderSize = 44;

}  // namespace

// ---- WavFile ----

bool WavFile::Open(const std::string& path, uint32_t rate) {
  // Closing an earlier file may set failed_, so the flag is cleared only afterwards.
  Close();
  failed_ = false;
  frames_ = 0;
  rate_ = rate;
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return false;
  WriteHeader();
  if (failed_) {
    Close();
    return false;
  }
  return true;
}

void WavFile::SetRate(uint32_t rate) {
  rate_ = rate;
  if (file_) WriteHeader();
}

void WavFile::WriteHeader() {
  uint8_t header[kHeaderSize];
  uint8_t* p = header;
  // Four bytes a frame. The limit leaves room for the 36 added below, so neither 32-bit size field
  // can wrap in a very long recording.
  const uint32_t dataBytes = static_cast<uint32_t>(std::min<uint64_t>(frames_ * 4, 0xFFFFFFFFu - 36));
  for (char c : {'R', 'I', 'F', 'F'}) *p++ = static_cast<uint8_t>(c);
  Put32(p, 36 + dataBytes);
  for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) *p++ = static_cast<uint8_t>(c);
  Put32(p, 16);
  Put16(p, 1);  // PCM
  Put16(p, 2);  // stereo
  Put32(p, rate_);
  Put32(p, rate_ * 4);
  Put16(p, 4);
  Put16(p, 16);
  for (char c : {'d', 'a', 't', 'a'}) *p++ = static_cast<uint8_t>(c);
  Put32(p, dataBytes);
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(header, 1, kHeaderSize, file_) != kHeaderSize ||
      std::fflush(file_) != 0)
    failed_ = true;
}

void WavFile::Write(const int16_t* stereo, size_t frames) {
  if (!file_ || frames == 0) return;
  std::vector<uint8_t> bytes(frames * 4);
  uint8_t* p = bytes.data();
  for (size_t i = 0; i < frames * 2; ++i) Put16(p, static_cast<uint16_t>(stereo[i]));
  // WriteHeader leaves the position just behind the header, so each write has to go back to the
  // end first.
  if (std::fseek(file_, 0, SEEK_END) != 0) failed_ = true;
  const size_t written = std::fwrite(bytes.data(), 4, frames, file_);
  if (written != frames) failed_ = true;
  frames_ += written;
  WriteHeader();
}

bool WavFile::Close() {
  if (!file_) return !failed_;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

// ---- WavWriter ----

bool WavWriter::Open(const std::string& path, std::string* error) {
  path_ = path;
  // The rate is not known yet: the header holds 0 until the first block, or Finish, sets it.
  if (!file_.Open(path, 0)) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

void WavWriter::WriteSilence(uint64_t frames) {
  static const int16_t kZeros[2048] = {};
  while (frames > 0) {
    uint64_t n = std::min<uint64_t>(frames, 1024);
    file_.Write(kZeros, static_cast<size_t>(n));
    frames -= n;
  }
}

void WavWriter::Frames(uint64_t index, const int16_t* stereo, int count, uint32_t rate) {
  if (count <= 0) return;
  if (rate_ == 0) {
    rate_ = rate;
    file_.SetRate(rate);
  }
  if (rate != rate_) return;  // the device changed after the first tune: not kept
  const uint64_t written = file_.Frames();
  // With 1000 frames written, a block of 300 at index 900 loses its first 100 and is queued from
  // 1000.
  uint64_t skip = index < written ? written - index : 0;  // already written as silence
  if (skip >= static_cast<uint64_t>(count)) return;
  index += skip;
  stereo += skip * 2;
  count -= static_cast<int>(skip);
  if (pending_.empty()) pendingStart_ = index;
  const uint64_t end = pendingStart_ + pending_.size() / 2;
  // A block that starts before the queue replaces all of it.
  if (index < pendingStart_) {
    pending_.clear();
    pendingStart_ = index;
  } else if (index != end) {
    // With 500 frames queued from 1000, a block at 1700 first gets 200 frames of silence, and one
    // at 1300 replaces the last 200.
    pending_.resize(static_cast<size_t>(index - pendingStart_) * 2, 0);  // silence between, or a cut tail
  }
  pending_.insert(pending_.end(), stereo, stereo + static_cast<size_t>(count) * 2);
}

void WavWriter::Cut(uint64_t index) {
  // An index before the queue empties it; frames already in the file stay.
  if (index < pendingStart_) index = pendingStart_;
  if (index < pendingStart_ + pending_.size() / 2) pending_.resize(static_cast<size_t>(index - pendingStart_) * 2);
}

void WavWriter::Flush(uint64_t t) {
  if (rate_ == 0 || !file_.IsOpen()) return;
  // t is in nanoseconds: half a second at 44100 Hz is 22050 frames. The product needs 128 bits, as
  // it would pass 64 after some 116 hours at that rate.
  const uint64_t upTo = static_cast<uint64_t>(static_cast<unsigned __int128>(t) * rate_ / 1'000'000'000);
  while (file_.Frames() < upTo) {
    const uint64_t written = file_.Frames();
    const uint64_t pendingEnd = pendingStart_ + pending_.size() / 2;
    if (!pending_.empty() && written >= pendingStart_) {
      const uint64_t n = std::min(pendingEnd, upTo) - written;
      file_.Write(pending_.data(), static_cast<size_t>(n));
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n * 2));
      pendingStart_ += n;
    } else {
      // Silence stops where the queue begins, so the next round goes on with the queued frames.
      WriteSilence(std::min(upTo, pending_.empty() ? upTo : pendingStart_) - written);
    }
    // Without this a full disk would keep the loop running for ever.
    if (file_.Frames() == written) break;  // the disk took nothing
  }
}

bool WavWriter::Finish(uint64_t endTime, uint32_t fallbackRate, std::string* error) {
  if (!file_.IsOpen()) return false;
  // No block ever came. Flush does nothing at rate 0, so the rate must be set before it for the
  // silence to be written.
  if (rate_ == 0) {
    rate_ = fallbackRate;
    file_.SetRate(rate_);
  }
  Flush(endTime);
  const bool ok = file_.Close();
  if (!ok && error) *error = "cannot write " + path_;
  return ok;
}

}  // namespace host
