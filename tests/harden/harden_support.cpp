/*
 * Sets up a scratch folder around a copy of the issue file, writes the script text that drives the
 * reader, and works out values a finished run is compared with. StartUp, Click and OpenEntry only
 * make text: a test joins their results, carries the time along in milliseconds and hands the
 * whole to Parse. The first click after StartUp belongs at ReadyMs for the same music setting.
 */
#include "tests/harden/harden_support.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "content/issue_tables.h"
#include "platform/machine.h"
#include "tools/issuetool/issuefile.h"
#include "tests/support/headless_script.h"

namespace harden {

const fs::path& IssueFile() {
  static const fs::path path = fs::path(WZ_ISSUE_DIR) / "RU#42.EXE";
  return path;
}

bool IssueBuilt() { return fs::exists(IssueFile()); }

Folder::Folder(const std::string& name) {
  // The process id keeps test processes that run side by side apart; two live folders of one
  // process need different names.
  dir_ = fs::temp_directory_path() / ("wz-harden-" + std::to_string(::getpid()) + "-" + name);
  std::error_code ec;
  // A folder left read-only would resist removal, so its rights are opened first. Errors go to ec
  // because the folder may not exist yet.
  fs::permissions(dir_, fs::perms::owner_all, ec);
  fs::remove_all(dir_, ec);
  fs::create_directories(dir_);
  if (IssueBuilt()) fs::copy_file(IssueFile(), issue(), fs::copy_options::overwrite_existing);
}

Folder::~Folder() {
  std::error_code ec;
  fs::permissions(dir_, fs::perms::owner_all, ec);
  fs::remove_all(dir_, ec);
}

std::set<std::string> Folder::Files() const {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
  return names;
}

std::string Folder::ReadIssue() const {
  std::ifstream in(issue(), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Folder::WriteIssue(const std::string& bytes) const {
  std::ofstream(issue(), std::ios::binary | std::ios::trunc) << bytes;
}

void Folder::DamageItem(uint32_t itemOffset, uint32_t at, uint8_t value) const {
  std::string bytes = ReadIssue();
  // The value is added to the file size, so it must be negative to land inside the file: 1,000
  // bytes and -300 give a start of 700.
  const size_t start = bytes.size() + static_cast<size_t>(static_cast<int64_t>(ArchiveLengthValue()));
  bytes[start + itemOffset + at] = static_cast<char>(value);
  WriteIssue(bytes);
}

std::string StartUp(bool music) {
  if (!music) return "at 100ms key 0x31 'n'\nat 200ms key 0x1E 'a'\n" + Click(3000, 600, 20);
  // The intro runs about 17 s after the card key; the title picture then.
  return "at 100ms key 0x17 'i'\nat 200ms key 0x07 '6'\nat 300ms key 0x03 '2'\nat 400ms key 0x02 '1'\n"
         "at 500ms key 0x2E 'c'\nat 1s key 0x1E 'a'\n" +
         Click(21000, 600, 20);
}

uint64_t ReadyMs(bool music) { return music ? 24000 : 5000; }

std::string Click(uint64_t ms, int x, int y) {
  return "at " + std::to_string(ms) + "ms mouse " + std::to_string(x) + " " + std::to_string(y) + "\nat " +
         std::to_string(ms + 10) + "ms down left\nat " + std::to_string(ms + 60) + "ms up left\n";
}

int TitleX(int index) { return index < 18 ? 40 : 368; }
// Index 20 is row 2 of the right column: (7 + 2) * 16 + 8 = 152.
int TitleY(int index) { return (7 + index % 18) * 16 + 8; }

// From ms = 5000 and page 2, the arrow is clicked at 5000 and 6500, the title at 8000, and ms
// comes back as 10000.
std::string OpenEntry(uint64_t& ms, int page, int index) {
  std::string s;
  for (int p = 0; p < page; ++p) {
    s += Click(ms, kRightArrowX, kBarY);
    ms += 1500;
  }
  s += Click(ms, TitleX(index), TitleY(index));
  ms += 2000;
  return s;
}

std::vector<host::ScriptEvent> Parse(const std::string& script) { return wz_test::Script(script); }

bool OneFreeBlockBehindTheReader() {
  const std::vector<pc::McbInfo> chain = pc::McbChain();
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    // An MCB sits one paragraph before its block, hence the + 1 here and in the end sum: 0x3000 +
    // 0x6FFF + 1 = 0xA000.
    if (chain[i].segment + 1 != pc::kPsp) continue;
    const pc::McbInfo& next = chain[i + 1];
    return i + 2 == chain.size() && next.type == 'Z' && next.owner == 0 &&
           next.segment + next.size + 1u == 0xA000u;
  }
  return false;
}

const std::map<std::string, uint64_t>& TuneSizes() {
  static const std::map<std::string, uint64_t> sizes = [] {
    std::map<std::string, uint64_t> m;
    wz::issue::IssueFile f;
    std::string error;
    // A failed open leaves the map empty for the rest of the process, and TuneBytes then gives 0.
    if (!wz::issue::OpenIssue(IssueFile().string(), f, error)) return m;
    m["ZELKBRIG.MOD"] = wz::issue::Decode(f, FixedItemOffset(kIntroTune)).bytes.size();
    m["RU#42_1.MOD"] = wz::issue::Decode(f, FixedItemOffset(kTune1)).bytes.size();
    m["RU#42_2.MOD"] = wz::issue::Decode(f, FixedItemOffset(kTune2)).bytes.size();
    return m;
  }();
  return sizes;
}

uint64_t TuneBytes() {
  uint64_t total = 0;
  for (const auto& [name, size] : TuneSizes()) total += size;
  return total;
}

}  // namespace harden
