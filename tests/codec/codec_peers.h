// Calling the two peer implementations of the implode format (StormLib's
// implode/explode and libdynamite's explode) and ours, on whole buffers.
// Tests and benchmarks only.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/explode/explode.h"

extern "C" {
#include <libdynamite.h>

// StormLib exports these without declaring them.
unsigned implode(unsigned (*read)(char* buf, unsigned* size, void* param),
                 void (*write)(char* buf, unsigned* size, void* param), char* work, void* param,
                 unsigned* type, unsigned* dsize);
unsigned explode(unsigned (*read)(char* buf, unsigned* size, void* param),
                 void (*write)(char* buf, unsigned* size, void* param), char* work, void* param);
}

namespace codec_peers {

inline constexpr size_t kStormImplodeWork = 36328;
inline constexpr size_t kStormExplodeWork = 12648;

struct Source {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  size_t Take(uint8_t* buffer, size_t want) {
    size_t n = std::min(want, size - at);
    if (n > 0) std::memcpy(buffer, data + at, n);
    at += n;
    return n;
  }
};

struct Sink {
  std::vector<uint8_t>* out;
  size_t cap;
  bool Put(const uint8_t* buffer, size_t n) {
    if (out->size() + n > cap) return false;
    out->insert(out->end(), buffer, buffer + n);
    return true;
  }
};

struct Job {
  Source source;
  Sink sink;
};

inline unsigned StormRead(char* buf, unsigned* size, void* param) {
  return static_cast<unsigned>(
      static_cast<Job*>(param)->source.Take(reinterpret_cast<uint8_t*>(buf), *size));
}
inline void StormWrite(char* buf, unsigned* size, void* param) {
  static_cast<Job*>(param)->sink.Put(reinterpret_cast<uint8_t*>(buf), *size);
}

// StormLib's explode; result 0 ok, 1 bad dictionary, 2 bad coding, 3 bad data, 4 abort.
inline unsigned StormExplode(const uint8_t* stream, size_t size, std::vector<uint8_t>& out) {
  out.clear();
  std::vector<char> work(kStormExplodeWork, 0);
  Job job{{stream, size}, {&out, SIZE_MAX}};
  return explode(StormRead, StormWrite, work.data(), &job);
}

// StormLib's implode with coding 0 (binary) or 1 (ASCII) and a dictionary of
// 1,024, 2,048 or 4,096 bytes.
inline std::vector<uint8_t> StormImplode(const uint8_t* data, size_t size, unsigned coding,
                                         unsigned dictionarySize) {
  std::vector<uint8_t> out;
  std::vector<char> work(kStormImplodeWork, 0);
  Job job{{data, size}, {&out, SIZE_MAX}};
  implode(StormRead, StormWrite, work.data(), &job, &coding, &dictionarySize);
  return out;
}

inline size_t DynamiteRead(void* buffer, size_t size, void* cookie) {
  return static_cast<Job*>(cookie)->source.Take(static_cast<uint8_t*>(buffer), size);
}
inline size_t DynamiteWrite(void* buffer, size_t size, void* cookie) {
  return static_cast<Job*>(cookie)->sink.Put(static_cast<uint8_t*>(buffer), size) ? size : 0;
}

// libdynamite's explode (binary coding only); it runs on past a truncated
// stream, so its output is capped at cap bytes.
inline int DynamiteExplode(const uint8_t* stream, size_t size, std::vector<uint8_t>& out,
                           size_t cap) {
  out.clear();
  Job job{{stream, size}, {&out, cap}};
  return dynamite_explode(DynamiteRead, DynamiteWrite, &job);
}

inline uint16_t OursRead(uint8_t* buffer, uint16_t& count, void* context) {
  return static_cast<uint16_t>(static_cast<Job*>(context)->source.Take(buffer, count));
}
inline void OursWrite(uint8_t* buffer, uint16_t& count, void* context) {
  static_cast<Job*>(context)->sink.Put(buffer, count);
}

// Our explode over a whole buffer, with a caller's work area.
inline unsigned OursExplode(const uint8_t* stream, size_t size, std::vector<uint8_t>& out,
                            uint8_t* workArea) {
  out.clear();
  Job job{{stream, size}, {&out, SIZE_MAX}};
  return explode_kit::ExplodeWithContext(OursRead, OursWrite, &job, workArea);
}

inline unsigned OursExplode(const std::vector<uint8_t>& stream, std::vector<uint8_t>& out) {
  std::vector<uint8_t> work(explode_kit::kWorkAreaSize);
  return OursExplode(stream.data(), stream.size(), out, work.data());
}

}  // namespace codec_peers
