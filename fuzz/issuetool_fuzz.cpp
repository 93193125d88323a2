// libFuzzer target for the archivists' tool: an arbitrary file goes through
// everything `wzissue list`, `verify` and `extract` do with it (locating the
// tables and the archive, the item list, every check, decoding each item,
// the article text as UTF-8, pictures decoded as PCX).
//
// Byte 0 bit 0 picks the form of the rest:
// - clear: the rest is the file, as it is;
// - set: an issue file is put together from it, so that the fuzzer reaches
//   the checks behind the table search: byte 1 = flags (bit 0 an MZ header
//   that gives the executable's size, bit 1 one byte appended, bit 2 the
//   last byte cut off, bit 3 instead of the MZ header an ELF header of 64
//   bytes taken from the input), byte 2 = the number of menu items n (at most 16),
//   then n records of kind and 16-bit compressed size, five 16-bit sizes of
//   the fixed items, and the archive's bytes (zeros when the input ends).
// Checked: no crash, no undefined behaviour, no unbounded memory; an issue
// put together with a consistent header is always found.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "tools/common/pcx.h"
#include "tools/issuetool/issuefile.h"

namespace {

constexpr size_t kEntrySize = 42;
constexpr size_t kEntries = 252;

void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

struct Built {
  std::vector<uint8_t> file;
  bool consistent = false;  // found, no bytes missing or appended
};

// Not instrumented for coverage: its branches say nothing about the tool.
__attribute__((no_sanitize("coverage"))) Built Assemble(const uint8_t* data, size_t size) {
  size_t at = 0;
  auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  auto next16 = [&]() -> uint32_t {
    uint32_t lo = next();
    return lo | static_cast<uint32_t>(next()) << 8;
  };
  const uint8_t flags = next();
  const size_t items = next() % 17;
  std::vector<uint8_t> exe(64, 0);
  if (flags & 8) {
    for (uint8_t& byte : exe) byte = next();
    exe[0] = 0x7F;
    exe[1] = 'E';
    exe[2] = 'L';
    exe[3] = 'F';
    exe[5] = 1;
  }
  std::vector<uint8_t> block(kEntries * kEntrySize + 24, 0);
  uint32_t offset = 0;
  for (size_t i = 0; i < kEntries; ++i) {
    uint8_t* e = block.data() + i * kEntrySize;
    for (int c = 0; c < 31; ++c) e[c] = static_cast<uint8_t>(c < 5 ? 'A' + i % 26 : ' ');
    e[31] = 0x00;
    e[32] = 0xFE;
    uint8_t kind = 0;
    uint32_t compressed = 0;
    if (i < items) {
      kind = next() % 4;
      compressed = next16() % 8192;
    }
    e[33] = kind;
    PutLe32(block, i * kEntrySize + 34, offset);
    PutLe32(block, i * kEntrySize + 38, compressed);
    offset += compressed;
  }
  for (int i = 0; i < 5; ++i) {
    PutLe32(block, kEntries * kEntrySize + i * 4, offset);
    offset += 1 + next16() % 8192;
  }
  const uint32_t archive = offset;
  PutLe32(block, kEntries * kEntrySize + 20, static_cast<uint32_t>(-static_cast<int64_t>(archive)));

  Built b;
  const bool mz = (flags & 9) == 1;
  exe.insert(exe.end(), block.begin(), block.end());
  if (mz) {
    const size_t n = exe.size();
    exe[0] = 'M';
    exe[1] = 'Z';
    exe[2] = static_cast<uint8_t>(n % 512);
    exe[3] = static_cast<uint8_t>((n % 512) >> 8);
    const size_t pages = (n + 511) / 512;
    exe[4] = static_cast<uint8_t>(pages);
    exe[5] = static_cast<uint8_t>(pages >> 8);
  }
  b.file = exe;
  b.file.resize(exe.size() + archive, 0);
  const size_t have = at < size ? std::min<size_t>(size - at, archive) : 0;
  if (have > 0) std::memcpy(b.file.data() + exe.size(), data + at, have);
  if (flags & 2) b.file.push_back(0x5A);
  if ((flags & 4) && !b.file.empty()) b.file.pop_back();
  b.consistent = mz && ((flags & 6) == 0 || (flags & 6) == 6);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Built built;
  if (data[0] & 1) {
    built = Assemble(data + 1, size - 1);
  } else {
    built.file.assign(data + 1, data + size);
  }
  wz::issue::IssueFile f;
  std::string error;
  const bool found = wz::issue::LocateIssue("fuzz", built.file, f, error);
  if (built.consistent && !found) std::abort();
  if (!found) {
    if (error.empty()) std::abort();
    return 0;
  }
  std::vector<std::string> problems = wz::issue::Verify(f);
  for (const wz::issue::Entry& e : f.entries) (void)wz::issue::TitleUtf8(e);
  for (const wz::issue::ItemRef& r : wz::issue::Items(f)) {
    const wz::issue::Decoded d = wz::issue::Decode(f, r.offset);
    if (d.result != 0) continue;
    if (!r.fixed && r.kind == 1) (void)wz::issue::ArticleUtf8(d.bytes);
    if (r.kind == 2) {
      std::optional<wz::IndexedPicture> p = wz::DecodePcx(d.bytes);
      if (p && p->pixels.size() != static_cast<size_t>(p->width) * p->height) std::abort();
    }
  }
  return 0;
}
