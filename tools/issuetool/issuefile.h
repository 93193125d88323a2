// An issue file as the archivists' tool reads it: the issue tables found in
// the executable by their layout, the archive found from the end of the file
// by the stored length, as the reader finds it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "issue/issue_data.h"

namespace wz::issue {

struct Entry {
  int page = 0;   // 0-6
  int index = 0;  // 0-35
  uint8_t kind = 0;
  std::array<uint8_t, 31> title{};
  uint32_t offset = 0;
  uint32_t size = 0;  // compressed size as stored
};

struct ItemRef {
  bool fixed = false;
  int number = 0;  // table position 0-251, or the fixed-item index (FixedItem)
  uint8_t kind = 0;  // ItemKind; fixed items: 2 title picture, else 0
  uint32_t offset = 0;
  uint32_t size = 0;  // compressed size: stored, or from the next item's offset
  bool ascii = false;  // literal coding of the stream (its first byte)
};

struct IssueFile {
  std::string path;
  std::vector<uint8_t> bytes;
  size_t tablesAt = 0;
  std::vector<Entry> entries;  // 252, table order
  uint32_t fixed[kFixedItems] = {};
  int32_t archiveLength = 0;  // as stored, negative
  uint64_t archiveStart = 0;
  int64_t executableSize = -1;  // from the ELF or MZ header; -1 when unknown
};

// The size of the executable at the front of an issue file, from its own
// ELF or MZ header (read as far as the bytes go); -1 when the bytes begin
// with neither header.
int64_t ExecutableSize(const std::vector<uint8_t>& bytes);

// Reads and locates; false with a message for a file that is not an issue,
// is truncated, or has bytes appended.
bool OpenIssue(const std::string& path, IssueFile& issue, std::string& error);
// The same for a file already read; path only names it in the messages.
bool LocateIssue(const std::string& path, std::vector<uint8_t> bytes, IssueFile& issue, std::string& error);

// The items in archive order: menu items (articles, pictures, items of inert
// entries), then the five fixed items.
std::vector<ItemRef> Items(const IssueFile& issue);

struct Decoded {
  uint16_t result = 0;  // explode's result, 0 = success
  std::vector<uint8_t> bytes;
};
// Explodes the stream at the item's position; the read callback stops at
// limit bytes from there (0 = run on to the end of the file).
Decoded Decode(const IssueFile& issue, uint32_t offset, uint32_t limit = 0);

// Every check of `wzissue verify`; empty when the file is sound.
std::vector<std::string> Verify(const IssueFile& issue);

const char* KindName(uint8_t kind);
const char* FixedName(int index);       // "title picture", ...
const char* FixedFileName(int index);   // "fixed-0-title.pcx", ...

// Title without its padding, as UTF-8.
std::string TitleUtf8(const Entry& entry);
// Article bytes as UTF-8 text: CR LF as LF, a closing 1Ah dropped.
std::string ArticleUtf8(const std::vector<uint8_t>& bytes);

}  // namespace wz::issue
