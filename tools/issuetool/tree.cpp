/*
 * Turns an opened issue file into a source tree and such a tree back into an issue file. Unpack()
 * plans the menu and the items in memory, writes them to a folder beside the target, reads that
 * back through the builder and renames it into place. It also keeps the compressed streams with a
 * manifest of sizes and checksums, from which Pack() reuses the stream of an unchanged item and
 * compresses the others. Pack() then writes new tables into the reader's bytes, appends the
 * archive and verifies the result in memory before handing it over. Both directions rely on items
 * being in archive order, and on the page header line found in the reader, which a tree must
 * match.
 */
#include "tools/issuetool/tree.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "common/atomic_file.h"
#include "issue/issue_data.h"
#include "platform/fnv1a.h"
#include "tools/builder/builder.h"
#include "common/cp437.h"
#include "tools/common/pcx.h"

namespace wz::issue {
namespace {

namespace fs = std::filesystem;

constexpr size_t kHeaderLength = kPageHeaderLength;
// Folder inside the tree for what pack reuses. Stream names in the manifest are relative to it,
// while kManifest is relative to the tree.
constexpr const char* kKeep = ".wzissue";
constexpr const char* kManifest = ".wzissue/manifest.txt";
// Indexed by the number of a fixed item, so the order must stay that of the numbers 0 to 4.
constexpr const char* kFixedSources[kFixedItems] = {"title.pcx", "tunes/intro.mod", "tunes/tune1.mod",
                                                    "tunes/tune2.mod", "intro.cel"};

// The page header line: a whole string of 44 characters of the code page
// (no control byte, no FFh) with "1/7" at characters 41-43, NUL after it and
// no character before it. Copies the compiler made of it in pieces (vector
// constants) do not stand alone and are not taken for it.
bool FindHeader(const std::vector<uint8_t>& b, std::array<uint8_t, kHeaderLength>& header, std::string& error) {
  // The NUL is part of the pattern, so "1/7" in the middle of a longer string does not match.
  static const uint8_t kTail[] = {'1', '/', '7', 0};
  const auto printable = [](uint8_t c) { return c >= 0x20 && c != 0xFF; };
  int found = 0;
  for (auto it = b.begin(); (it = std::search(it, b.end(), std::begin(kTail), std::end(kTail))) != b.end(); ++it) {
    // With a header length of 44, a tail found at offset 1041 puts the NUL at 1044 and the start
    // at 1000. A tail too near the beginning is passed over first, as the subtraction would wrap
    // around.
    const size_t end = static_cast<size_t>(it - b.begin()) + 3;  // the NUL
    if (end < kHeaderLength) continue;
    const size_t start = end - kHeaderLength;
    if ((start > 0 && printable(b[start - 1])) || !std::all_of(b.begin() + start, b.begin() + end, printable)) continue;
    // Repeated copies are accepted as long as they are equal; two different ones leave no way to
    // tell which the reader shows, so that is an error.
    if (found++ > 0 && !std::equal(header.begin(), header.end(), b.begin() + start)) {
      error = "the reader holds two page header lines that differ";
      return false;
    }
    std::copy(b.begin() + start, b.begin() + end, header.begin());
  }
  if (found == 0) error = "the reader holds no page header line (44 characters ending \"1/7\")";
  return found > 0;
}

// Resets r first, so after a failure it holds no bytes of an earlier reader. The bytes must end
// where the archive is to begin, since Pack() appends the archive straight behind them.
bool MakeReader(std::vector<uint8_t> bytes, size_t tablesAt, const std::string& name, Reader& r, std::string& error) {
  r = Reader{};
  if (!FindHeader(bytes, r.header, error)) {
    error = name + ": " + error;
    return false;
  }
  r.bytes = std::move(bytes);
  r.tablesAt = tablesAt;
  return true;
}

// Puts a backslash before a quote or a backslash, so that a title holding either stays one word in
// menu.txt: say "hi" becomes "say \"hi\"".
std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Cuts trailing spaces while the text is still one byte per character, then converts it. Leading
// spaces stay, and a row of spaces gives an empty string.
std::string Trimmed(const uint8_t* b, size_t n) {
  while (n > 0 && b[n - 1] == ' ') --n;
  return cp437::ToUtf8(std::vector<uint8_t>(b, b + n));
}

// Three digits with leading zeros, so that names sort in menu order: 7 gives 007, and page 2,
// entry 5 gives 077.
std::string Number(int n) {
  char s[8];
  std::snprintf(s, sizeof s, "%03d", n);
  return s;
}

// Pads to 16 digits; ReadManifest() refuses a checksum of any other length.
std::string Hex64(uint64_t v) {
  char s[20];
  std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(v));
  return s;
}

uint64_t Checksum(const std::vector<uint8_t>& b) { return pc::Fnv1a64(b.data(), b.size()); }

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// One stored item of the issue: where it goes in the tree, its bytes and its
// stream as stored.
struct StoredItem {
  std::string source;  // relative name in the tree, as the builder reports it
  std::string stream;  // relative to .wzissue
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> streamBytes;
};

struct Plan {
  std::string menu;  // menu.txt without the `provisional` line
  std::vector<StoredItem> items;  // archive order, as the builder reads the tree
  std::array<uint8_t, kPageHeaderLength> header{};
};

// The builder's reading of a tree (only what the archive and tables hold).
build::Options TreeOptions(const std::string& dir) {
  build::Options o;
  // In an unpacked tree the articles, pictures and tunes have one root, so the builder's four
  // folders are the same.
  o.contentDir = o.visualDir = o.pictureDir = o.tuneDir = dir;
  o.itemsOnly = true;
  return o;
}

void Take(const build::Diagnostics& d, Messages& m) {
  m.errors.insert(m.errors.end(), d.errors.begin(), d.errors.end());
  m.notes.insert(m.notes.end(), d.notes.begin(), d.notes.end());
}

// The menu rows as menu.txt statements; false with the rows that cannot be
// written there.
bool PlanMenu(const IssueFile& f, Plan& plan, Messages& m) {
  std::string& s = plan.menu;
  const std::string from = fs::path(f.path).filename().string();
  s += "# The menu of " + from + ", unpacked by wzissue: the issue builder's menu.txt.\n";
  s += "# `wzissue pack DIR -o FILE` makes the issue file again (man wzissue).\n\n";
  // Needs plan.header, which Unpack() fills in before it calls this.
  s += "header " + Quoted(cp437::ToUtf8(std::vector<uint8_t>(plan.header.begin(), plan.header.end()))) + "\n";
  // m may hold errors from earlier steps; comparing with this count at the end tells whether a row
  // failed here.
  const size_t before = m.errors.size();
  for (int page = 0; page < kMenuPages; ++page) {
    s += "\npage\n";
    for (int i = 0; i < kEntriesPerPage; ++i) {
      const int n = page * kEntriesPerPage + i;
      const Entry& e = f.entries[n];
      const std::string where = "page " + std::to_string(page) + " entry " + std::to_string(i);
      const std::string title = Trimmed(e.title.data(), e.title.size());
      if (e.kind == kItemArticle || e.kind == kItemPicture) {
        // Item 77 becomes `article "077.txt"` or `picture "077"`, the name under which PlanItems()
        // stores it; the two must change together.
        s += e.kind == kItemArticle ? "article " + Quoted(Number(n) + ".txt") : "picture " + Quoted(Number(n));
        s += " " + Quoted(title);
        if (e.kind == kItemArticle) {
          const Decoded d = Decode(f, e.offset, e.size);
          // An article that is empty or does not end in 1Ah is marked, because the tree has to
          // read back to exactly the stored bytes.
          if (d.bytes.empty() || d.bytes.back() != 0x1A) s += " noeof";
        }
        s += "\n";
        continue;
      }
      if (e.kind == kItemInert) {
        s += "inert " + Quoted(title) + "\n";
        if (e.size > 0) {
          m.notes.push_back(where + ": the item of the inert entry (" + std::to_string(e.size) +
                            " bytes, which the reader never opens) has no place in menu.txt and is left out");
        }
        continue;
      }
      // Kind 0: a blank row, or a heading " NAME" over its underline of
      // len(NAME) + 2 "=".
      if (title.empty()) {
        s += "blank\n";
        continue;
      }
      // Measured on the stored bytes, not on title, whose UTF-8 form can be longer than the row is
      // wide.
      size_t len = e.title.size();
      while (len > 0 && e.title[len - 1] == ' ') --len;
      // len includes the leading space, so the underline of len(NAME) + 2 is len + 1 long: " NEWS"
      // has len 5 and needs six "=". The underline must be the next row of the same page, which
      // rules out row 35.
      bool heading = e.title[0] == ' ' && len > 1 && e.title[1] != ' ' && len + 1 <= 31 && i != 17 && i != 35 &&
                     i + 1 < kEntriesPerPage && f.entries[n + 1].kind == kItemHeading;
      if (heading) {
        const Entry& under = f.entries[n + 1];
        // The whole underline row must match, with spaces after the last "=", as the `heading`
        // statement stands for both rows and has no room for a difference.
        for (size_t k = 0; k < under.title.size(); ++k) heading = heading && under.title[k] == (k < len + 1 ? '=' : ' ');
      }
      if (!heading) {
        // The loop goes on after an error, so one run names all the rows that cannot be written.
        m.errors.push_back(where + ": the row \"" + title + "\" (kind 0) is neither a heading over its underline " +
                           "nor a blank row, and menu.txt has no statement for it");
        continue;
      }
      // Leaves out the leading space, which belongs to the layout of a heading and not to its
      // name.
      s += "heading " + Quoted(Trimmed(e.title.data() + 1, e.title.size() - 1)) + "\n";
      // Passes over the underline, which the statement already covers: for a heading in row 3 the
      // loop goes on at row 5.
      ++i;
    }
  }
  return m.errors.size() == before;
}

bool PlanItems(const IssueFile& f, Plan& plan) {
  for (const ItemRef& r : Items(f)) {
    // Leaving the item out here keeps plan.items in step with the tree, where an inert row names
    // no file; CheckTree() compares the two by position.
    if (!r.fixed && r.kind == kItemInert) continue;  // see PlanMenu
    StoredItem item;
    const Decoded d = Decode(f, r.offset, r.size);
    if (d.result != 0) return false;
    if (r.fixed) {
      item.source = kFixedSources[r.number];
      item.stream = "streams/fixed-" + std::to_string(r.number) + ".bin";
    } else {
      item.source = (r.kind == kItemArticle ? "articles/" : "pictures/") + Number(r.number) +
                    (r.kind == kItemArticle ? ".txt" : ".pcx");
      item.stream = "streams/item-" + Number(r.number) + ".bin";
    }
    item.bytes = d.bytes;
    // Offsets count from the start of the archive: with the archive at 50000, an item at 300
    // begins at file byte 50300. The stream is copied as stored, so pack can put back the same
    // bytes.
    const uint8_t* at = f.bytes.data() + f.archiveStart + r.offset;
    item.streamBytes.assign(at, at + r.size);
    plan.items.push_back(std::move(item));
  }
  return true;
}

std::string ManifestText(const Plan& plan, const std::string& from) {
  std::string s = "# wzissue streams 1\n";
  s += "# The compressed streams stored in " + from + ", one line per item in archive order:\n";
  s += "# item bytes, item FNV-1a 64, stream file (in .wzissue), stream bytes, stream FNV-1a 64, source.\n";
  s += "# `wzissue pack` keeps the stored stream of every item whose bytes are unchanged.\n";
  for (const StoredItem& it : plan.items) {
    // ReadManifest() reads the first five fields in this order; the source comes last and is there
    // for people. The item's size and checksum are taken from its stored bytes, not from the UTF-8
    // text of an article in the tree.
    s += std::to_string(it.bytes.size()) + " " + Hex64(Checksum(it.bytes)) + " " + it.stream + " " +
         std::to_string(it.streamBytes.size()) + " " + Hex64(Checksum(it.streamBytes)) + " " + it.source + "\n";
  }
  return s;
}

bool Write(const fs::path& path, const std::vector<uint8_t>& bytes, Messages& m) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::string error;
  if (ec || !WriteFileAtomic(path.string(), bytes, &error)) {
    // ec is set when the folder could not be made, and then no write was tried and error is empty.
    m.errors.push_back(ec ? path.parent_path().string() + ": cannot create the folder: " + ec.message() : error);
    return false;
  }
  return true;
}

// Reads the written tree back as pack will and compares it with the issue.
void CheckTree(const std::string& dir, const IssueFile& f, const Plan& plan, build::Content& c, Messages& m) {
  build::Diagnostics d;
  build::ReadContent(TreeOptions(dir), c, d);
  Take(d, m);
  // After a reading error the content may be incomplete, and comparing it would only add errors
  // that follow from the first.
  if (!d.ok()) return;
  if (!std::equal(plan.header.begin(), plan.header.end(), c.pageHeader.begin())) {
    m.errors.push_back("menu.txt: the header reads back differently from the stored page header line");
  }
  for (size_t r = 0; r < c.rows.size() && r < f.entries.size(); ++r) {
    if (c.rows[r].title != f.entries[r].title || c.rows[r].kind != f.entries[r].kind) {
      m.errors.push_back("menu.txt:" + std::to_string(c.rows[r].line) + " (page " + std::to_string(r / 36) +
                         ", entry " + std::to_string(r % 36) + "): reads back differently from the stored row");
    }
  }
  // Items are paired by position, both lists being in archive order. The loop stops at the shorter
  // one, and the count is compared below.
  for (size_t i = 0; i < c.items.size() && i < plan.items.size(); ++i) {
    if (c.items[i].bytes != plan.items[i].bytes) {
      m.errors.push_back(plan.items[i].source + ": reads back as " + std::to_string(c.items[i].bytes.size()) +
                         " bytes that differ from the " + std::to_string(plan.items[i].bytes.size()) +
                         " bytes stored");
    }
  }
  if (c.items.size() != plan.items.size()) m.errors.push_back("the tree reads back with another number of items");
}

// size and sum describe the compressed stream file, not the item; the item's own size and checksum
// are the key of the map.
struct Kept {
  std::string file;
  size_t size = 0;
  uint64_t sum = 0;
};

// The manifest's streams by the size and checksum of the item they hold.
std::map<std::pair<size_t, uint64_t>, Kept> ReadManifest(const fs::path& dir, Messages& m) {
  std::map<std::pair<size_t, uint64_t>, Kept> kept;
  const std::optional<std::vector<uint8_t>> text = ReadFileBytes((dir / kManifest).string());
  // A tree without a manifest is still a valid one to pack, so this is a note and not an error.
  if (!text) {
    m.notes.push_back(std::string(kManifest) + ": none; every item is compressed afresh");
    return kept;
  }
  std::istringstream in(std::string(text->begin(), text->end()));
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    // Comments and blank lines count too, so the number in a note is the line seen in an editor.
    ++n;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    size_t size = 0, streamSize = 0;
    std::string sum, file, streamSum;
    // The checksums are read as words, because they are hexadecimal and their length is checked as
    // well. A missing field makes the stream fail, which the test below catches.
    fields >> size >> sum >> file >> streamSize >> streamSum;
    char* end = nullptr;
    const uint64_t itemSum = std::strtoull(sum.c_str(), &end, 16);
    const bool sumOk = sum.size() == 16 && end && !*end;
    const uint64_t streamHash = std::strtoull(streamSum.c_str(), &end, 16);
    // Names that start with "/" or contain ".." are refused too, so a line cannot point out of
    // .wzissue that way. A refused line costs no more than a fresh compression.
    if (!fields || !sumOk || streamSum.size() != 16 || !end || *end || file.empty() || file[0] == '/' ||
        file.find("..") != std::string::npos) {
      m.notes.push_back(std::string(kManifest) + ":" + std::to_string(n) + ": not a stream line; left out");
      continue;
    }
    // Items with equal bytes share a key, and the last line wins; its stream serves for all of
    // them.
    kept[{size, itemSum}] = Kept{file, streamSize, streamHash};
  }
  return kept;
}

std::string At(const std::string& file, int line) { return file + ":" + std::to_string(line); }

// The line of menu.txt with the `header` statement (0 when there is none).
int HeaderLine(const std::string& dir) {
  const std::optional<std::vector<uint8_t>> text = ReadFileBytes((fs::path(dir) / "menu.txt").string());
  std::istringstream in(text ? std::string(text->begin(), text->end()) : std::string());
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    // Spaces and tabs may stand before the statement; the seven characters compared include the
    // space after the word.
    const size_t at = line.find_first_not_of(" \t");
    if (at != std::string::npos && line.compare(at, 7, "header ") == 0) return n;
  }
  return 0;
}

}  // namespace

bool ReaderOf(const IssueFile& f, Reader& r, std::string& error) {
  // Takes what lies before the archive, so Pack() can put a new archive in the place of the old
  // one.
  return MakeReader(std::vector<uint8_t>(f.bytes.begin(), f.bytes.begin() + static_cast<ptrdiff_t>(f.archiveStart)),
                    f.tablesAt, f.path, r, error);
}

bool LoadReader(const std::string& path, Reader& r, std::string& error) {
  IssueFile f;
  // An issue file is tried first. When that fails, error keeps the reason, and the message further
  // down quotes it if the file is no bare reader either.
  if (OpenIssue(path, f, error)) return ReaderOf(f, r, error);
  std::optional<std::vector<uint8_t>> bytes = ReadFileBytes(path);
  if (!bytes) {
    error = path + ": cannot read the reader";
    return false;
  }
  size_t tablesAt = 0;
  // The reader alone: an executable exactly as long as its header says.
  if (ExecutableSize(*bytes) != static_cast<int64_t>(bytes->size()) || !FindTables(*bytes, tablesAt)) {
    error = path + ": neither an issue file nor a reader executable with issue tables (" + error + ")";
    return false;
  }
  return MakeReader(std::move(*bytes), tablesAt, path, r, error);
}

bool Unpack(const IssueFile& f, const std::string& dirName, Messages& m) {
  const std::vector<std::string> problems = Verify(f);
  for (const std::string& p : problems) m.errors.push_back(f.path + ": " + p);
  if (!problems.empty()) {
    m.errors.push_back(f.path + ": does not verify; unpack takes only a sound issue file");
    return false;
  }
  const fs::path dir(dirName);
  std::error_code ec;
  // symlink_status does not follow a link, so a link that leads nowhere counts as existing and is
  // then refused as no folder.
  if (fs::exists(fs::symlink_status(dir, ec)) && (!fs::is_directory(dir, ec) || !fs::is_empty(dir, ec))) {
    m.errors.push_back(dirName + ": not an empty folder; unpack writes a new tree into a new or empty folder");
    return false;
  }
  Reader reader;
  std::string error;
  if (!ReaderOf(f, reader, error)) {
    m.errors.push_back(error);
    return false;
  }
  Plan plan;
  plan.header = reader.header;
  if (!PlanMenu(f, plan, m)) return false;
  if (!PlanItems(f, plan)) {
    m.errors.push_back(f.path + ": an item does not decode");
    return false;
  }

  // Written beside the folder first, and put in its place when whole.
  fs::path target = fs::absolute(dir, ec).lexically_normal();
  if (!target.has_filename()) target = target.parent_path();  // "tree/"
  // The stage has the same parent as the target, so the rename stays in one folder and need not
  // copy: for out/tree and process 4711 it is out/.tree.wzissue-4711.
  const fs::path stage =
      target.parent_path() / ("." + target.filename().string() + ".wzissue-" + std::to_string(::getpid()));
  // Clears what an earlier process with the same number may have left, which would otherwise mix
  // with the new tree.
  fs::remove_all(stage, ec);
  const std::string from = fs::path(f.path).filename().string();
  bool written = Write(stage / "menu.txt", Bytes(plan.menu), m) &&
                 Write(stage / kManifest, Bytes(ManifestText(plan, from)), m);
  for (const StoredItem& it : plan.items) {
    if (!written) break;
    std::vector<uint8_t> bytes = it.bytes;
    // Only the file in the tree is UTF-8. The plan keeps the stored bytes, which the manifest and
    // CheckTree() work with.
    if (it.source.rfind("articles/", 0) == 0) bytes = Bytes(ArticleUtf8(it.bytes));
    written = Write(stage / it.source, bytes, m) && Write(stage / kKeep / it.stream, it.streamBytes, m);
  }
  build::Content c;
  if (written) {
    // Kept apart from m, so the errors of the first reading can be dropped if the second one
    // succeeds.
    Messages check;
    CheckTree(stage.string(), f, plan, c, check);
    // An issue of other counts than this one's is a provisional one.
    const bool countsOnly = !check.ok() && std::all_of(check.errors.begin(), check.errors.end(), [](const std::string& e) {
      return e.rfind("issue: ", 0) == 0;
    });
    if (countsOnly) {
      written = Write(stage / "menu.txt", Bytes("provisional\n" + plan.menu), m);
      check = Messages{};
      if (written) CheckTree(stage.string(), f, plan, c, check);
    }
    m.errors.insert(m.errors.end(), check.errors.begin(), check.errors.end());
    m.notes.insert(m.notes.end(), check.notes.begin(), check.notes.end());
  }
  if (written) {
    // On POSIX systems a folder can be renamed over an empty one, so a target that already exists
    // need not be removed; if it has been filled meanwhile, the rename fails.
    fs::rename(stage, target, ec);
    if (ec) {
      m.errors.push_back(dirName + ": cannot put the tree in place: " + ec.message());
      written = false;
    }
  }
  if (!written) fs::remove_all(stage, ec);
  return written && m.ok();
}

bool Pack(const std::string& dirName, const Reader& reader, std::vector<uint8_t>& file, Messages& m,
          PackCounts* counts) {
  file.clear();
  const fs::path dir(dirName);
  build::Content c;
  build::Diagnostics d;
  build::ReadContent(TreeOptions(dirName), c, d);
  Take(d, m);
  // The header is compared only after a reading without errors; otherwise it may never have been
  // filled in.
  if (m.ok() && !std::equal(c.pageHeader.begin(), c.pageHeader.end(), reader.header.begin())) {
    m.errors.push_back(At("menu.txt", HeaderLine(dir)) + ": the header differs from the reader's own \"" +
                       cp437::ToUtf8(std::vector<uint8_t>(reader.header.begin(), reader.header.end())) +
                       "\"; the page header line is built into the reader, not the archive");
  }
  if (!m.ok()) return false;

  // The stored stream of every unchanged item; the others compressed afresh.
  const std::map<std::pair<size_t, uint64_t>, Kept> kept = ReadManifest(dir, m);
  std::vector<std::vector<uint8_t>> streams(c.items.size());
  build::Content fresh;
  std::vector<size_t> freshOf;
  for (size_t i = 0; i < c.items.size(); ++i) {
    // Looked up by content and not by name, so an item moved to another entry still finds its
    // stream.
    const auto k = kept.find({c.items[i].bytes.size(), Checksum(c.items[i].bytes)});
    if (k != kept.end()) {
      std::optional<std::vector<uint8_t>> s = ReadFileBytes((dir / kKeep / k->second.file).string());
      // The stream file must still be the one the manifest describes; a changed one would end up
      // in the archive and fail the check against the tree below.
      if (s && s->size() == k->second.size && Checksum(*s) == k->second.sum) {
        streams[i] = std::move(*s);
        continue;
      }
      m.notes.push_back(std::string(kKeep) + "/" + k->second.file + ": missing or changed; " + c.items[i].source +
                        " is compressed afresh");
    }
    // Remembers where each new stream belongs. If items 1 and 3 of five changed, freshOf is {1,
    // 3}, and the second stream made goes to streams[3].
    freshOf.push_back(i);
    fresh.items.push_back(c.items[i]);
  }
  const build::Archive made = build::Compress(fresh, 0);
  for (size_t k = 0; k < freshOf.size(); ++k) {
    const auto at = made.bytes.begin() + made.offsets[k];
    streams[freshOf[k]].assign(at, at + made.sizes[k]);
  }
  build::Archive archive;
  for (const std::vector<uint8_t>& s : streams) {
    // The streams lie one behind the other without gaps: sizes 100, 250 and 40 give the offsets 0,
    // 100 and 350. The offset must be taken before the bytes are appended.
    archive.offsets.push_back(static_cast<uint32_t>(archive.bytes.size()));
    archive.sizes.push_back(static_cast<uint32_t>(s.size()));
    archive.bytes.insert(archive.bytes.end(), s.begin(), s.end());
  }

  // The reader with the new tables, the archive behind it.
  std::vector<uint8_t> out = reader.bytes;
  const std::vector<uint8_t> tables = build::TableBlock(c, archive);
  // Overwrites the tables in place, so the reader keeps its length and nothing else in it moves.
  std::copy(tables.begin(), tables.end(), out.begin() + static_cast<ptrdiff_t>(reader.tablesAt));
  out.insert(out.end(), archive.bytes.begin(), archive.bytes.end());

  // Verified as `wzissue verify` does, and every item against the tree.
  IssueFile f;
  std::string error;
  // Finds the tables and the archive again from the bytes alone, as opening the written file
  // would, instead of relying on the values used to build it.
  if (!LocateIssue("the packed issue", out, f, error)) {
    m.errors.push_back(error);
    return false;
  }
  for (const std::string& p : Verify(f)) m.errors.push_back("the packed issue: " + p);
  if (f.tablesAt != reader.tablesAt) m.errors.push_back("the packed issue: its tables are found elsewhere in the reader");
  const std::vector<ItemRef> items = Items(f);
  if (items.size() != c.items.size()) m.errors.push_back("the packed issue: another number of items than the tree's");
  for (size_t i = 0; i < items.size() && i < c.items.size(); ++i) {
    if (Decode(f, items[i].offset, items[i].size).bytes != c.items[i].bytes) {
      m.errors.push_back("the packed issue: " + c.items[i].source + " does not decode to the tree's bytes");
    }
  }
  if (!m.ok()) return false;
  // Items that were not compressed afresh count as kept: five items with two in freshOf give 5, 3
  // and 2.
  if (counts) *counts = {static_cast<int>(c.items.size()), static_cast<int>(c.items.size() - freshOf.size()),
                         static_cast<int>(freshOf.size())};
  // Reached only after all checks; on the failures above, file stays empty.
  file = std::move(f.bytes);
  return true;
}

}  // namespace wz::issue
