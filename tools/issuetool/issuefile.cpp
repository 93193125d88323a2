/*
 * Finds the issue tables inside an executable by their shape alone, then places the archive by
 * counting its stored length back from the end of the file. LocateIssue fills an IssueFile with
 * both; Items turns its tables into a list of streams, and Decode explodes one of them from an
 * offset relative to archiveStart. Verify uses both to test the tables and then the decoded
 * contents. Decoding shares one file-level window and one static work area, so only one decode may
 * run at a time.
 */
#include "tools/issuetool/issuefile.h"

#include <algorithm>
#include <cstring>

#include "issue/issue_data.h"
#include "platform/explode_kit.h"
#include "common/cp437.h"
#include "tools/common/pcx.h"

namespace wz::issue {
namespace {

constexpr size_t kEntries = kMenuEntries;
constexpr size_t kBlockSize = sizeof(IssueTableBlock);

// The record at p, whatever the alignment of the file's bytes.
MenuEntry EntryAt(const uint8_t* p) {
  MenuEntry e;
  std::memcpy(&e, p, sizeof e);
  return e;
}
// 0 for a field outside the file (a damaged or cut executable header).
uint64_t Le(const std::vector<uint8_t>& b, uint64_t at, int n) {
  // Subtracting from the size, once at is known to lie within it, keeps a huge at from wrapping as
  // at + n could.
  if (at > b.size() || b.size() - at < static_cast<uint64_t>(n)) return 0;
  uint64_t v = 0;
  // Builds the value from the highest byte down: bytes 34h 12h give first 12h, then 1234h.
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}

// Looks only at the fields with a fixed value or a limited range, so FindTables can drop a
// position before it walks the whole table.
bool EntryShape(const MenuEntry& e) {
  return e.terminator == 0x00 && e.reserved == kEntryReserved && e.itemKind <= kLastItemKind;
}

}  // namespace

// Tries each byte position and takes the first where the entries form a chain: offsets start at 0
// and each equals the previous offset plus the previous size. Sizes 100, 0, 50 need offsets 0,
// 100, 100 and then 150. On failure at keeps its old value.
bool FindTables(const std::vector<uint8_t>& b, size_t& at) {
  if (b.size() < kBlockSize) return false;
  // The whole block must fit behind p, not just the menu entries, because LocateIssue copies
  // kBlockSize bytes from the position found.
  for (size_t p = 0; p + kBlockSize <= b.size(); ++p) {
    const MenuEntry first = EntryAt(b.data() + p);
    if (!EntryShape(first) || ReadLe32(first.itemOffset) != 0) continue;
    bool ok = true;
    uint32_t next = 0;
    for (size_t i = 0; i < kEntries && ok; ++i) {
      const MenuEntry r = EntryAt(b.data() + p + i * sizeof(MenuEntry));
      ok = EntryShape(r) && ReadLe32(r.itemOffset) == next;
      next = ReadLe32(r.itemOffset) + ReadLe32(r.compressedSize);
    }
    if (ok) {
      at = p;
      return true;
    }
  }
  return false;
}

namespace {

// Sums and products of header fields stop at a size no file has, so that a
// damaged header can neither wrap round to a plausible size nor overflow the
// comparisons with the file's size.
constexpr uint64_t kNoFileIsThatLong = uint64_t{1} << 62;
// Both operands are clamped before the addition, so the raw sum is at most 2^63 and cannot wrap;
// the capped result also fits an int64_t.
uint64_t Sum(uint64_t a, uint64_t b) {
  return std::min(kNoFileIsThatLong, std::min(a, kNoFileIsThatLong) + std::min(b, kNoFileIsThatLong));
}
// The division detects a product above the cap before multiplying, and the early return for zero
// keeps it from dividing by zero.
uint64_t Product(uint64_t a, uint64_t b) {
  if (a == 0 || b == 0) return 0;
  return a > kNoFileIsThatLong / b ? kNoFileIsThatLong : a * b;
}

// The explode's callbacks work on one window of the file at a time.
struct Window {
  const uint8_t* data = nullptr;
  size_t left = 0;
  size_t pad = 0;  // zero bytes delivered after the window (tiny streams)
  // Points at the bytes of the Decoded that Run is filling, so it is good only while Run is at
  // work.
  std::vector<uint8_t>* out = nullptr;
  size_t cap = 0;
} g;

// On entry count is the room in buffer; the return value is what was delivered, 0 once window and
// padding are both used up. With 3 bytes left, a pad of 2 and a larger count, one call delivers 3
// data bytes and 2 zeros.
uint16_t ReadWindow(uint8_t* buffer, uint16_t& count) {
  size_t n = std::min<size_t>(count, g.left);
  // Decode passes a null pointer with an empty window, and memcpy must not get a null pointer even
  // for zero bytes.
  if (n > 0) {
    std::memcpy(buffer, g.data, n);
    g.data += n;
  }
  g.left -= n;
  while (n < count && g.pad > 0) {
    buffer[n++] = 0;
    --g.pad;
  }
  return static_cast<uint16_t>(n);
}

void WriteWindow(uint8_t* buffer, uint16_t& count) {
  // Output is capped: a damaged stream may not run away with memory.
  if (g.out->size() + count <= g.cap) g.out->insert(g.out->end(), buffer, buffer + count);
}

// The callbacks take no context argument, so g must be set before Explode is called. The work area
// is allocated once and reused by later calls.
Decoded Run(const uint8_t* data, size_t n, size_t pad) {
  static std::vector<uint8_t> work(explode_kit::kWorkAreaSize);
  Decoded d;
  // The output cap is 64 MiB.
  g = Window{data, n, pad, &d.bytes, 64u << 20};
  d.result = explode_kit::Explode(ReadWindow, WriteWindow, work.data());
  return d;
}

}  // namespace

// The size is the furthest end among the header tables, the segments and the sections. It may
// exceed b.size(), which LocateIssue reports as a truncated file.
int64_t ExecutableSize(const std::vector<uint8_t>& b) {
  // Byte 5 equal to 1 marks a little-endian ELF, the only order Le reads. 64 bytes is the length
  // of the 64-bit header, so the fields read below lie inside the file for both classes.
  if (b.size() >= 64 && b[0] == 0x7F && b[1] == 'E' && b[2] == 'L' && b[3] == 'F' && b[5] == 1) {
    const bool is64 = b[4] == 2;
    const uint64_t phoff = is64 ? Le(b, 0x20, 8) : Le(b, 0x1C, 4);
    const uint64_t shoff = is64 ? Le(b, 0x28, 8) : Le(b, 0x20, 4);
    const uint64_t phentsize = Le(b, is64 ? 0x36 : 0x2A, 2), phnum = Le(b, is64 ? 0x38 : 0x2C, 2);
    const uint64_t shentsize = Le(b, is64 ? 0x3A : 0x2E, 2), shnum = Le(b, is64 ? 0x3C : 0x30, 2);
    uint64_t end = std::max(Sum(phoff, Product(phentsize, phnum)), Sum(shoff, Product(shentsize, shnum)));
    // Table entries outside the file would read as zeros, and the end found so far is already
    // enough to show that bytes are missing.
    if (end > b.size()) return static_cast<int64_t>(end);  // cut inside the executable
    for (uint64_t i = 0; i < phnum; ++i) {
      const uint64_t h = Sum(phoff, Product(i, phentsize));
      // File offset plus size in the file, at different places in the 64-bit and 32-bit layouts.
      // The 32-bit sum needs no cap, as two four-byte values cannot overflow 64 bits.
      end = std::max(end, is64 ? Sum(Le(b, h + 8, 8), Le(b, h + 32, 8)) : Le(b, h + 4, 4) + Le(b, h + 16, 4));
    }
    for (uint64_t i = 0; i < shnum; ++i) {
      const uint64_t h = Sum(shoff, Product(i, shentsize));
      if (Le(b, h + 4, 4) == 8) continue;  // SHT_NOBITS takes no room in the file
      end = std::max(end, is64 ? Sum(Le(b, h + 24, 8), Le(b, h + 32, 8)) : Le(b, h + 16, 4) + Le(b, h + 20, 4));
    }
    return static_cast<int64_t>(end);
  }
  if (b.size() >= 28 && b[0] == 'M' && b[1] == 'Z') {
    const uint64_t last = Le(b, 2, 2), pages = Le(b, 4, 2);
    // The MZ header counts 512-byte pages and the bytes used in the last one, where 0 means a full
    // page: 3 pages with 100 in the last give 1536 - 412 = 1124, with 0 they give 1536.
    return static_cast<int64_t>(pages * 512 - (last ? 512 - last : 0));
  }
  return -1;
}

bool OpenIssue(const std::string& path, IssueFile& f, std::string& error) {
  std::optional<std::vector<uint8_t>> bytes = ReadFileBytes(path);
  if (!bytes) {
    // LocateIssue, which otherwise clears f, is not reached on this path.
    f = IssueFile{};
    error = path + ": cannot read the file";
    return false;
  }
  return LocateIssue(path, std::move(*bytes), f, error);
}

// On false f is only partly filled and archiveStart is still 0, so Items, Decode and Verify need a
// call that returned true.
bool LocateIssue(const std::string& path, std::vector<uint8_t> bytes, IssueFile& f, std::string& error) {
  f = IssueFile{};
  f.path = path;
  f.bytes = std::move(bytes);
  if (!FindTables(f.bytes, f.tablesAt)) {
    error = path + ": not an issue file (no issue tables of 252 menu entries found)";
    return false;
  }
  IssueTableBlock tables;
  std::memcpy(&tables, f.bytes.data() + f.tablesAt, sizeof tables);
  for (int page = 0; page < kMenuPages; ++page) {
    for (int index = 0; index < kEntriesPerPage; ++index) {
      const MenuEntry& r = tables.menuTable[page][index];
      Entry e;
      e.page = page;
      e.index = index;
      std::copy(std::begin(r.title), std::end(r.title), e.title.begin());
      e.kind = r.itemKind;
      e.offset = ReadLe32(r.itemOffset);
      e.size = ReadLe32(r.compressedSize);
      // Pushed page by page, so an entry's place is page * 36 + index: page 2, index 5 is
      // entries[77]. ItemRef::number relies on this order.
      f.entries.push_back(e);
    }
  }
  for (int i = 0; i < kFixedItems; ++i) f.fixed[i] = ReadLe32(tables.fixedItems[i]);
  // The stored length is a negative 32-bit number: FFFF0000h reads as -65536, an archive of 65,536
  // bytes.
  f.archiveLength = static_cast<int32_t>(ReadLe32(tables.archiveLength));
  f.executableSize = ExecutableSize(f.bytes);
  // Widened before the sign is changed, as the lowest int32_t has no positive counterpart.
  const int64_t length = -static_cast<int64_t>(f.archiveLength);
  const int64_t size = static_cast<int64_t>(f.bytes.size());
  // With a known executable size the file must be exactly executable plus archive: 300,000 +
  // 700,000 against a file of 999,000 reports 1,000 bytes missing. With -1 only the check below
  // applies.
  if (f.executableSize >= 0) {
    const int64_t expected = f.executableSize + length;
    if (size < expected) {
      error = path + ": truncated: " + std::to_string(expected - size) + " bytes missing at the end (executable " +
              std::to_string(f.executableSize) + " + archive " + std::to_string(length) + " bytes)";
      return false;
    }
    if (size > expected) {
      error = path + ": " + std::to_string(size - expected) +
              " bytes appended behind the archive; every item position counts from the end of the file";
      return false;
    }
  }
  // The archive must begin at or after the end of the tables, which also keeps archiveStart from
  // going negative.
  if (length <= 0 || length > size - static_cast<int64_t>(f.tablesAt + kBlockSize)) {
    error = path + ": truncated or damaged: the stored archive length " + std::to_string(length) +
            " does not fit behind the issue tables";
    return false;
  }
  f.archiveStart = static_cast<uint64_t>(size - length);
  return true;
}

std::vector<ItemRef> Items(const IssueFile& f) {
  std::vector<ItemRef> items;
  for (size_t i = 0; i < f.entries.size(); ++i) {
    const Entry& e = f.entries[i];
    // Headings and empty inert entries own no bytes in the archive and are left out.
    if (e.kind == kItemArticle || e.kind == kItemPicture || (e.kind == kItemInert && e.size > 0)) {
      items.push_back({false, static_cast<int>(i), e.kind, e.offset, e.size, false});
    }
  }
  const uint32_t length = static_cast<uint32_t>(-static_cast<int64_t>(f.archiveLength));
  for (int i = 0; i < kFixedItems; ++i) {
    // Fixed items store only an offset, so the size is the distance to the next one, or to the end
    // of the archive for the last. Offsets that run backwards give size 0, which Decode would take
    // as no limit.
    const uint32_t end = i + 1 < kFixedItems ? f.fixed[i + 1] : length;
    const uint8_t kind = i == kTitlePicture ? kItemPicture : kItemHeading;
    items.push_back({true, i, kind, f.fixed[i], end >= f.fixed[i] ? end - f.fixed[i] : 0, false});
  }
  for (ItemRef& r : items) {
    // Offsets come straight from the file, so the position is checked before its first byte is
    // read.
    const uint64_t at = f.archiveStart + r.offset;
    r.ascii = at < f.bytes.size() && f.bytes[at] == 1;
  }
  return items;
}

Decoded Decode(const IssueFile& f, uint32_t offset, uint32_t limit) {
  const uint64_t at = f.archiveStart + offset;
  if (at >= f.bytes.size()) return Run(nullptr, 0, 0);
  const size_t left = f.bytes.size() - static_cast<size_t>(at);
  const size_t n = limit ? std::min<size_t>(limit, left) : left;
  // A window under 5 bytes is filled up to 5 with zeros: 3 bytes get a pad of 2.
  return Run(f.bytes.data() + at, n, n < 5 ? 5 - n : 0);
}

// Works in two stages: the arithmetic of the tables first, then a decode of each item and a look
// at its contents.
std::vector<std::string> Verify(const IssueFile& f) {
  std::vector<std::string> problems;
  const auto entryName = [](const Entry& e) {
    return "page " + std::to_string(e.page) + " entry " + std::to_string(e.index);
  };
  uint32_t next = 0;
  for (const Entry& e : f.entries) {
    if (e.offset != next) {
      problems.push_back(entryName(e) + ": offset " + std::to_string(e.offset) + ", the previous entry ends at " +
                         std::to_string(next));
    }
    if (e.kind == kItemHeading && e.size != 0) problems.push_back(entryName(e) + ": a kind-0 row with compressed size " + std::to_string(e.size));
    if ((e.kind == kItemArticle || e.kind == kItemPicture) && e.size == 0) problems.push_back(entryName(e) + ": an item of compressed size 0");
    // Continues from this entry's own offset, so a single gap is reported once and not again for
    // the entries after it.
    next = e.offset + e.size;
  }
  if (f.fixed[0] != next) {
    problems.push_back("fixed item 0: offset " + std::to_string(f.fixed[0]) + ", the menu items end at " + std::to_string(next));
  }
  const uint32_t length = static_cast<uint32_t>(-static_cast<int64_t>(f.archiveLength));
  for (int i = 0; i < kFixedItems; ++i) {
    const uint32_t end = i + 1 < kFixedItems ? f.fixed[i + 1] : length;
    if (end <= f.fixed[i]) problems.push_back(std::string(FixedName(i)) + ": no room before the next item / the end of the archive");
  }
  // Past this point the listed items have a nonzero size, so r.size is a real limit for Decode and
  // never means reading on.
  if (!problems.empty()) return problems;
  for (const ItemRef& r : Items(f)) {
    const std::string name = r.fixed ? std::string(FixedName(r.number))
                                     : entryName(f.entries[r.number]) + " (" + KindName(r.kind) + ")";
    const Decoded whole = Decode(f, r.offset, r.size);
    if (whole.result != 0) {
      problems.push_back(name + ": does not decode within its " + std::to_string(r.size) + " bytes (explode result " +
                         std::to_string(whole.result) + ")");
      continue;
    }
    // One byte less must fail; if it decodes, the stream ends before its stored size. Very short
    // items are left out; for size 1 the limit would become 0, which lifts it.
    if (r.size > 4 && Decode(f, r.offset, r.size - 1).result == 0) {
      problems.push_back(name + ": the stream is shorter than its stored size " + std::to_string(r.size));
    }
    // The stream's own end must stop the decode, not the end of the window.
    if (Decode(f, r.offset).bytes != whole.bytes) problems.push_back(name + ": decodes differently when read on");
    const std::vector<uint8_t>& b = whole.bytes;
    // 128 bytes of header and 769 of palette (a marker and 256 RGB triples) must leave room for
    // picture data; the four bytes tested are PCX signature, version 5, run-length coding and 8
    // bits per pixel.
    const bool pcx = b.size() > 128 + 769 && b[0] == 0x0A && b[1] == 5 && b[2] == 1 && b[3] == 8;
    if (!r.fixed && r.kind == kItemArticle) {
      if (!r.ascii) problems.push_back(name + ": an article stored in binary coding");
      if (std::find(b.begin(), b.end(), 0x00) != b.end() || std::find(b.begin(), b.end(), 0xFF) != b.end()) {
        problems.push_back(name + ": the article holds 00h or FFh");
      }
      if (b.size() > 65005) problems.push_back(name + ": the article is too long for the ItemBuffer");
    } else if (r.kind == kItemPicture && !pcx) {
      problems.push_back(name + ": not an 8-bit PCX picture");
    } else if (r.fixed && (r.number >= kIntroTune && r.number <= kTune2) &&
               (b.size() < 1084 || std::memcmp(b.data() + 1080, "M.K.", 4) != 0)) {
      problems.push_back(name + ": not a module with \"M.K.\" at byte 1080");
    } else if (r.fixed && r.number == kIntroPicture && (b.size() != 64800 || b[0] != 0x19 || b[1] != 0x91)) {
      problems.push_back(name + ": not a 320x200 CEL of 64,800 bytes");
    }
  }
  return problems;
}

const char* KindName(uint8_t kind) {
  switch (kind) {
    case kItemHeading: return "heading";
    case kItemArticle: return "article";
    case kItemPicture: return "picture";
    case kItemInert: return "inert";
    default: return "unknown";
  }
}

const char* FixedName(int index) {
  // The names follow the order of IssueFile::fixed, as do those in FixedFileName; a change to that
  // order must reach both.
  static const char* const kNames[] = {"title picture", "intro tune", "tune 1", "tune 2", "intro picture"};
  return index >= 0 && index < kFixedItems ? kNames[index] : "?";
}

const char* FixedFileName(int index) {
  static const char* const kNames[] = {"fixed-0-title.pcx", "fixed-1-intro.mod", "fixed-2-tune1.mod",
                                       "fixed-3-tune2.mod", "fixed-4-intro.cel"};
  return index >= 0 && index < kFixedItems ? kNames[index] : "fixed.bin";
}

std::string TitleUtf8(const Entry& e) {
  size_t n = e.title.size();
  while (n > 0 && e.title[n - 1] == ' ') --n;
  return cp437::ToUtf8(std::vector<uint8_t>(e.title.begin(), e.title.begin() + n));
}

std::string ArticleUtf8(const std::vector<uint8_t>& b) {
  std::string out;
  size_t n = b.size();
  // Only a 1Ah in the last place is dropped; one further inside is converted like other bytes.
  if (n > 0 && b[n - 1] == 0x1A) --n;
  for (size_t i = 0; i < n; ++i) {
    // Only the full pair becomes a line feed: 41h 0Dh 0Ah 42h gives A, newline, B. A lone CR or LF
    // goes through the code page conversion.
    if (b[i] == 0x0D && i + 1 < n && b[i + 1] == 0x0A) {
      out += '\n';
      ++i;
    } else {
      out += cp437::ToUtf8(b[i]);
    }
  }
  return out;
}

}  // namespace wz::issue
