// An issue file as a source tree in the builder's own format, and back: the
// archivists' round trip of `wzissue unpack` and `wzissue pack`.
//
// The tree holds what the archive and the tables hold: menu.txt (the page
// header and every menu row), articles/NNN.txt, pictures/NNN.pcx (NNN = page
// x 36 + entry, the number of the reader's save mode), title.pcx, intro.cel
// and tunes/intro.mod, tune1.mod, tune2.mod. Beside it, .wzissue/ keeps the
// compressed streams as stored, with a manifest of checksums, so that an item
// whose bytes did not change keeps its stream when the tree is packed.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/issuetool/issuefile.h"

namespace wz::issue {

// What a command found: errors (file:line: rule, as the builder words them)
// and notes.
struct Messages {
  std::vector<std::string> errors;
  std::vector<std::string> notes;
  bool ok() const { return errors.empty(); }
};

inline constexpr size_t kPageHeaderLength = 44;  // PageHeaderLine without its NUL

// The executable in front of an archive: a new issue file is this with its
// issue tables rewritten and the archive behind it. The page header line,
// like the setup screen, the credits and the font, is built into the reader.
struct Reader {
  std::vector<uint8_t> bytes;  // the executable alone
  size_t tablesAt = 0;         // the issue table block
  std::array<uint8_t, kPageHeaderLength> header{};
};

// The reader of an issue file (the bytes in front of its archive).
bool ReaderOf(const IssueFile& issue, Reader& reader, std::string& error);
// A reader from a file: an issue file (its executable part) or the reader
// executable alone.
bool LoadReader(const std::string& path, Reader& reader, std::string& error);

// Writes the tree of issue into dir, which must not exist or be empty. The
// tree is read back with the builder's checks (provisional when only the
// issue-level counts differ) and must give every item, title and the header
// exactly as stored; where it does not, the problems are in errors and the
// tree is still written, to be mended. Nothing is written for an issue that
// does not verify or whose menu menu.txt cannot express.
bool Unpack(const IssueFile& issue, const std::string& dir, Messages& messages);

struct PackCounts {
  int items = 0;
  int kept = 0;        // stored streams kept
  int compressed = 0;  // items compressed afresh
};

// Builds the issue file from the tree in dir in memory: the builder's checks
// (and the header must be the reader's), the stored streams of unchanged
// items, our implode for the others, the reader's tables rewritten; then
// verified (every item
// decodes to the tree's bytes). False with the problems in messages.
bool Pack(const std::string& dir, const Reader& reader, std::vector<uint8_t>& file, Messages& messages,
          PackCounts* counts = nullptr);

}  // namespace wz::issue
