// wzissue: lists, verifies and extracts the items of an issue file, and
// unpacks it into a source tree and packs such a tree again.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "tools/common/pcx.h"
#include "common/atomic_file.h"
#include "common/png.h"
#include "tools/issuetool/issuefile.h"
#include "tools/issuetool/tree.h"

namespace {

using wz::issue::IssueFile;
using wz::issue::ItemRef;

// Usage() prints this to stderr and Help() to stdout, so the synopsis is kept once. A new option
// needs its place here as well as a branch in the command that parses it.
constexpr const char kUsage[] =
    "usage: wzissue list FILE\n"
    "       wzissue verify FILE\n"
    "       wzissue extract FILE (--all | PAGE ENTRY | --fixed N) [-o DIR] [--utf8] [--png]\n"
    "       wzissue unpack FILE -o DIR\n"
    "       wzissue pack DIR -o FILE [--reader FILE]\n"
    "       wzissue --help | --version\n";

// Returns the exit status of a usage error, so a command can end with `return Usage();`. The text
// goes to stderr and stays out of output redirected from stdout.
int Usage() {
  std::fputs(kUsage, stderr);
  std::fputs("Try 'wzissue --help'.\n", stderr);
  return 2;
}

int Help() {
  std::fputs(kUsage, stdout);
  std::fputs(
      "\n"
      "Lists, checks and extracts the items of a WOBRIX ZINE issue file (the reader\n"
      "with its archive behind it, such as RU#42.EXE), and turns it into a source\n"
      "tree in the issue builder's format and back.\n"
      "\n"
      "  list      the menu entries and fixed items with their offsets and sizes\n"
      "  verify    decodes and checks every item; prints OK or every problem\n"
      "  extract   writes items as stored (--utf8: articles also as UTF-8 text,\n"
      "            --png: pictures also as PNG); PAGE 0-6, ENTRY 0-35, N 0-4\n"
      "  unpack    writes the tree (menu.txt, articles, pictures, the title and\n"
      "            intro pictures, the tunes) into a new or empty folder DIR\n"
      "  pack      checks the tree as the builder does, compresses what changed,\n"
      "            writes the issue file with the installed reader in front (or\n"
      "            --reader FILE: a reader or an issue file) and verifies it\n"
      "\n"
      "Exit status: 0 success, 1 a file that is not a sound issue, a tree that\n"
      "breaks a rule or a file that cannot be written, 2 a usage error.\n",
      stdout);
  return 0;
}

// Takes a whole decimal number from lo to hi. The test on *end refuses "12x", the one on *s an
// empty string, and a number too large for long comes back from strtol as the largest long, above
// the hi of the callers here. On failure out keeps its value, and Extract() counts on that: a word
// that is no page leaves page at -1.
bool ParseInt(const char* s, int lo, int hi, int& out) {
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (!*s || *end || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

int ListCommand(const IssueFile& f) {
  // archiveLength holds the length as a negative number, so its sign is turned for display.
  std::printf("%s: issue tables at file offset %zu; archive of %d bytes from file offset %llu\n", f.path.c_str(),
              f.tablesAt, -f.archiveLength, static_cast<unsigned long long>(f.archiveStart));
  std::printf("page entry kind     %-33s %8s %10s %12s\n", "title", "offset", "compressed", "decompressed");
  const std::vector<ItemRef> items = wz::issue::Items(f);
  // Walks the items beside the rows and moves on only when an item matches its row. This needs the
  // menu items ahead of the fixed ones and in row order.
  size_t next = 0;
  int failures = 0;
  for (const wz::issue::Entry& e : f.entries) {
    const std::string title = "\"" + wz::issue::TitleUtf8(e) + "\"";
    std::string sizes;
    // Page 2, entry 5 has the number 2 * 36 + 5 = 77. A row with no item of its number keeps sizes
    // empty and shows a blank last column.
    if (next < items.size() && !items[next].fixed && items[next].number == e.page * 36 + e.index) {
      const wz::issue::Decoded d = wz::issue::Decode(f, e.offset);
      sizes = d.result == 0 ? std::to_string(d.bytes.size()) : "damaged";
      // A damaged item is counted and the listing goes on, so one bad stream does not hide the
      // rows after it; the count becomes exit status 1 at the end.
      failures += d.result != 0;
      ++next;
    }
    // The title is UTF-8: pad by characters, not bytes.
    size_t chars = 0;
    // A byte of the form 10xxxxxx continues a character and is not counted. A quoted "é" is four
    // bytes but three characters, so 30 spaces follow it to fill the 33 columns.
    for (unsigned char c : title) chars += (c & 0xC0) != 0x80;
    std::printf("%4d %5d %-8s %s%*s %08X %10u %12s\n", e.page, e.index, wz::issue::KindName(e.kind), title.c_str(),
                static_cast<int>(chars < 33 ? 33 - chars : 0), "", e.offset, e.size, sizes.c_str());
  }
  for (const ItemRef& r : items) {
    if (!r.fixed) continue;
    const wz::issue::Decoded d = wz::issue::Decode(f, r.offset);
    failures += d.result != 0;
    std::printf("fixed %d  %-40s %08X %10u %12s\n", r.number, wz::issue::FixedName(r.number), r.offset, r.size,
                d.result == 0 ? std::to_string(d.bytes.size()).c_str() : "damaged");
  }
  return failures ? 1 : 0;
}

int VerifyCommand(const IssueFile& f) {
  const std::vector<std::string> problems = wz::issue::Verify(f);
  for (const std::string& p : problems) std::fprintf(stderr, "wzissue: %s: %s\n", f.path.c_str(), p.c_str());
  if (!problems.empty()) {
    std::fprintf(stderr, "wzissue: %s: %zu problem(s)\n", f.path.c_str(), problems.size());
    return 1;
  }
  std::printf("%s: OK, %zu items decode, the tables and the archive agree\n", f.path.c_str(), wz::issue::Items(f).size());
  return 0;
}

// Every file the tool writes is new beside its name and renamed over it once
// whole: a link in the output folder is replaced, never written through, and
// a failed write (a full disk) leaves no part of a file.
bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string error;
  if (wz::WriteFileAtomic(path, bytes, &error)) return true;
  std::fprintf(stderr, "wzissue: %s\n", error.c_str());
  return false;
}

// A cel is taken apart by position: 32 bytes passed over, a palette of 768 and 320 * 200 = 64000
// pixels, 64800 in all; another size gives false. Other pictures go through DecodePcx(), and one
// that does not decode gives false with no file written.
bool WritePng(const std::string& path, const std::vector<uint8_t>& item, bool cel) {
  if (cel) {
    if (item.size() != 64800) return false;
    std::vector<uint8_t> palette(768);
    // Palette values have six bits. Shifting left by 2 and repeating the top two bits below
    // spreads them over the whole byte: 63 gives 252 | 3 = 255 and 32 gives 128 | 2 = 130. The
    // mask drops higher bits first.
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>((item[32 + i] & 63) << 2 | (item[32 + i] & 63) >> 4);
    const std::vector<uint8_t> pixels(item.begin() + 800, item.end());
    return Write(path, wz::EncodePngRgb(320, 200, wz::IndexedToRgb(pixels, palette.data())));
  }
  const std::optional<wz::IndexedPicture> p = wz::DecodePcx(item);
  return p && Write(path, wz::EncodePngRgb(p->width, p->height, wz::IndexedToRgb(p->pixels, p->palette.data())));
}

int Extract(const IssueFile& f, int argc, char** argv) {
  bool all = false, utf8 = false, png = false;
  int page = -1, entry = -1, fixedIndex = -1;
  std::string dir = ".";
  // The command and the file are argv[1] and argv[2]. An option that is the last word but needs a
  // value fails its i + 1 < argc test and ends in Usage().
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--all") {
      all = true;
    } else if (a == "--utf8") {
      utf8 = true;
    } else if (a == "--png") {
      png = true;
    } else if (a == "-o" && i + 1 < argc) {
      dir = argv[++i];
    } else if (a == "--fixed" && i + 1 < argc) {
      if (!ParseInt(argv[++i], 0, 4, fixedIndex)) return Usage();
    } else if (page < 0 && i + 1 < argc && ParseInt(argv[i], 0, 6, page)) {
      // The condition above has already stored the page, so the next word must be its entry. As
      // page is then no longer -1, a second pair of numbers ends in Usage().
      if (!ParseInt(argv[++i], 0, 35, entry)) return Usage();
    } else {
      return Usage();
    }
  }
  // Exactly one way of choosing is allowed: `--all --fixed 2` adds up to 2 and no choice at all to
  // 0, and both are usage errors.
  if (static_cast<int>(all) + (page >= 0) + (fixedIndex >= 0) != 1) return Usage();
  std::vector<ItemRef> chosen;
  for (const ItemRef& r : wz::issue::Items(f)) {
    // A choice that was not made matches nothing: with --fixed 2, page and entry are still -1 and
    // give -37.
    if (all || (r.fixed && r.number == fixedIndex) || (!r.fixed && r.number == page * 36 + entry)) chosen.push_back(r);
  }
  if (chosen.empty()) {
    const wz::issue::Entry& e = f.entries[page * 36 + entry];
    std::fprintf(stderr, "wzissue: page %d entry %d is a %s row without an item\n", page, entry,
                 wz::issue::KindName(e.kind));
    return 1;
  }
  // ec is not looked at: a folder that could not be made shows up as a failed Write() below, which
  // prints the reason.
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  int failures = 0;
  for (const ItemRef& r : chosen) {
    const wz::issue::Decoded d = wz::issue::Decode(f, r.offset);
    char base[32];
    if (r.fixed) {
      std::snprintf(base, sizeof base, "%s", wz::issue::FixedFileName(r.number));
    } else {
      std::snprintf(base, sizeof base, "item-%03d.%s", r.number, r.kind == 1 ? "txt" : r.kind == 2 ? "pcx" : "bin");
    }
    // A stream that does not decode is counted and the other items are still written, whereas a
    // failed write of an item ends the run at once.
    if (d.result != 0) {
      std::fprintf(stderr, "wzissue: %s: the stream does not decode (explode result %u)\n", base, d.result);
      ++failures;
      continue;
    }
    const std::string path = dir + "/" + base;
    if (!Write(path, d.bytes)) return 1;
    std::printf("%s\n", path.c_str());
    // "./item-077.txt" gives "./item-077", the stem for the .utf8.txt and .png files beside the
    // item.
    const std::string stem = path.substr(0, path.rfind('.'));
    if (utf8 && !r.fixed && r.kind == 1) {
      const std::string text = wz::issue::ArticleUtf8(d.bytes);
      if (!Write(stem + ".utf8.txt", std::vector<uint8_t>(text.begin(), text.end()))) return 1;
      std::printf("%s.utf8.txt\n", stem.c_str());
    }
    const bool cel = r.fixed && r.number == 4;
    if (png && (r.kind == 2 || cel)) {
      if (!WritePng(stem + ".png", d.bytes, cel)) {
        std::fprintf(stderr, "wzissue: cannot write \"%s.png\"\n", stem.c_str());
        ++failures;
      } else {
        std::printf("%s.png\n", stem.c_str());
      }
    }
  }
  return failures ? 1 : 0;
}

void Report(const wz::issue::Messages& m) {
  for (const std::string& n : m.notes) std::fprintf(stderr, "wzissue: note: %s\n", n.c_str());
  for (const std::string& e : m.errors) std::fprintf(stderr, "wzissue: error: %s\n", e.c_str());
}

int UnpackCommand(const IssueFile& f, int argc, char** argv) {
  // The form is fixed at `wzissue unpack FILE -o DIR`, five words with the program name.
  if (argc != 5 || std::string(argv[3]) != "-o") return Usage();
  wz::issue::Messages m;
  const bool ok = wz::issue::Unpack(f, argv[4], m);
  // Reported before the result is tested, because a successful unpack can carry notes too.
  Report(m);
  if (!ok) return 1;
  std::printf("%s: unpacked into %s\n", f.path.c_str(), argv[4]);
  return 0;
}

// The reader installed with this tool: <prefix>/libexec/wobrix-zine-42/RU#42.EXE
// beside <prefix>/bin; in a build folder, <build>/issue/RU#42.EXE.
std::string InstalledReader() {
  std::error_code ec;
  // The link names the running binary itself, so the search does not depend on the current folder
  // or on how the tool was called.
  const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  if (ec) return {};
  // The first candidate is one level above the binary's folder, the second two levels: a binary in
  // b/tools/issuetool looks for b/issue/RU#42.EXE.
  for (const std::filesystem::path& candidate :
       {bin.parent_path() / WZ_LIBEXEC_SUBDIR / "wobrix-zine-42" / "RU#42.EXE",
        bin.parent_path().parent_path() / "issue" / "RU#42.EXE"}) {
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
  }
  return {};
}

// The issue file is built and checked in memory by Pack() before the output is opened, so a tree
// with errors leaves an existing output file as it was.
int PackCommand(int argc, char** argv) {
  std::string out, readerPath;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-o" && i + 1 < argc) {
      out = argv[++i];
    } else if (a == "--reader" && i + 1 < argc) {
      readerPath = argv[++i];
    } else {
      return Usage();
    }
  }
  if (out.empty()) return Usage();
  if (readerPath.empty()) readerPath = InstalledReader();
  if (readerPath.empty()) {
    std::fprintf(stderr, "wzissue: no installed reader found beside wzissue; name one with --reader FILE\n");
    return 1;
  }
  wz::issue::Reader reader;
  std::string error;
  if (!wz::issue::LoadReader(readerPath, reader, error)) {
    std::fprintf(stderr, "wzissue: %s\n", error.c_str());
    return 1;
  }
  wz::issue::Messages m;
  std::vector<uint8_t> file;
  wz::issue::PackCounts counts;
  if (!wz::issue::Pack(argv[2], reader, file, m, &counts)) {
    Report(m);
    std::fprintf(stderr, "wzissue: %zu error(s); nothing written\n", m.errors.size());
    return 1;
  }
  Report(m);
  // The issue file is the reader: executable from the moment it has its name.
  wz::AtomicFile a;
  // The steps run in this order and stop at the first failure. The mode is set through the
  // descriptor before Commit(), so the name never stands for a file that cannot yet be executed.
  if (!a.Open(out, &error) || ::fchmod(a.fd(), 0755) != 0 || !a.Write(file.data(), file.size(), &error) ||
      !a.Commit(&error)) {
    // fchmod does not fill error, so an empty one here is taken to mean that setting the mode
    // failed.
    std::fprintf(stderr, "wzissue: %s\n", error.empty() ? (out + ": cannot set the executable bit").c_str() : error.c_str());
    return 1;
  }
  std::printf("%s: OK, %d items (%d stored streams kept, %d compressed), %zu bytes\n", out.c_str(), counts.items,
              counts.kept, counts.compressed, file.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) return Help();
  if (argc == 2 && (std::string(argv[1]) == "--version" || std::string(argv[1]) == "-V")) {
    std::printf("wzissue %s\n", WZ_VERSION);
    return 0;
  }
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  // Handled before OpenIssue(), because argv[2] is a folder here and not an issue file.
  if (command == "pack") return PackCommand(argc, argv);
  if (command != "list" && command != "verify" && command != "extract" && command != "unpack") return Usage();
  // list and verify take the file and nothing more; unpack and extract check their own arguments,
  // after the file has been opened.
  if (command != "extract" && command != "unpack" && argc != 3) return Usage();
  IssueFile f;
  std::string error;
  if (!wz::issue::OpenIssue(argv[2], f, error)) {
    std::fprintf(stderr, "wzissue: %s\n", error.c_str());
    return 1;
  }
  if (command == "list") return ListCommand(f);
  if (command == "verify") return VerifyCommand(f);
  if (command == "unpack") return UnpackCommand(f, argc, argv);
  return Extract(f, argc, argv);
}
