// The monkey run: random clicks, drags and keys from a fixed seed over every
// screen of the whole reader in the headless host, with music off and on.
// Checked throughout, at the machine's vertical retraces: the MCB chain is
// whole and, whenever no replay runs and no file is open, exactly as after
// the shrink at start-up (so after every StopTune); the conventional memory
// of DOS and the reader's own block never changes once the reader has
// started (the reader writes only the display memory, the ItemBuffer and its
// own state, and the MCB header it restores); the two bytes in front of the
// ItemBuffer's data stay untouched. At the end: the run ended through the
// host's close (no crash, no hang, no Quit by itself), no handle, no replay,
// only the tune files and saved items in the folder, each saved file byte
// for byte its item, and the host's memory flat.
//
// WZ_MONKEY_EVENTS sets the number of events of each run (default 10,000).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "content/issue_tables.h"
#include "content/item_loader.h"
#include "input/cursor.h"
#include "platform/machine.h"
#include "screens/music.h"
#include "tests/harden/harden_support.h"
#include "tools/issuetool/issuefile.h"

namespace {

using harden::Folder;

// Resident set of this process in kB.
long RssKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// A small generator of its own, so that every platform makes the same run.
struct Random {
  uint64_t state;
  uint32_t Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
  int Between(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
};

bool OnTheDosButton(int x, int y) { return x >= 326 && x <= 426 && y >= 422 && y <= 478; }

// A spot a hand would click: a button of the bar, a title, or anywhere; never
// the DOS button, which would end the run.
void Spot(Random& r, int& x, int& y) {
  do {
    const int kind = r.Between(0, 99);
    if (kind < 35) {
      static const int kButtons[][2] = {{24, 56}, {84, 116}, {144, 176}, {228, 264}, {284, 316}, {440, 620}};
      const auto& b = kButtons[r.Between(0, 5)];
      x = r.Between(b[0], b[1]);
      y = r.Between(432, 468);
    } else if (kind < 75) {
      x = r.Between(32, 607);
      y = r.Between(112, 399);
    } else {
      x = r.Between(0, 639);
      y = r.Between(0, 479);
    }
  } while (OnTheDosButton(x, y));
}

// Seconds with milliseconds: the script takes at most a million of a unit.
std::string At(uint64_t ms) {
  char text[40];
  std::snprintf(text, sizeof text, "at %llu.%03llus ", static_cast<unsigned long long>(ms / 1000),
                static_cast<unsigned long long>(ms % 1000));
  return text;
}

std::string MonkeyScript(uint64_t seed, int events, uint64_t startMs, uint64_t& endMs) {
  Random r{seed};
  std::string s;
  uint64_t t = startMs;
  int x = 320, y = 240;
  for (int i = 0; i < events; ++i) {
    const int kind = r.Between(0, 99);
    if (kind < 50) {  // a click
      Spot(r, x, y);
      s += At(t) + "mouse " + std::to_string(x) + " " + std::to_string(y) + "\n";
      s += At(t + 10) + "down left\n" + At(t + 10 + r.Between(20, 200)) + "up left\n";
      t += 220;
    } else if (kind < 70) {  // a drag
      Spot(r, x, y);
      s += At(t) + "mouse " + std::to_string(x) + " " + std::to_string(y) + "\n" + At(t + 10) + "down left\n";
      const int steps = r.Between(2, 6);
      for (int k = 1; k <= steps; ++k) {
        Spot(r, x, y);
        s += At(t + 10 + 80 * k) + "mouse " + std::to_string(x) + " " + std::to_string(y) + "\n";
      }
      s += At(t + 20 + 80 * steps) + "up left\n";
      t += 40 + 80 * steps;
    } else if (kind < 90) {  // a key
      const int scan = r.Between(0x01, 0x58);
      const int ch = r.Between(0, 3) == 0 ? 0 : r.Between(0x20, 0x7E);
      s += At(t) + "key " + std::to_string(scan) + " " + std::to_string(ch) + "\n";
    } else {  // the hand moves on
      Spot(r, x, y);
      s += At(t) + "mouse " + std::to_string(x) + " " + std::to_string(y) + "\n";
    }
    t += r.Between(0, 9) == 0 ? r.Between(1500, 4000) : r.Between(30, 700);
  }
  endMs = t;
  return s;
}

struct Watch {
  bool started = false;
  std::vector<pc::McbInfo> startChain;
  std::vector<uint8_t> low;  // conventional memory below the block behind the reader
  uint8_t front[2] = {};
  uint64_t retraces = 0;
  uint64_t inSaveMode = 0, inMode13 = 0;
  std::vector<long> rss;  // kB, every 20,000 retraces
  int settledDiffering = 0;
  bool timerWasRunning = false;
  uint64_t stops = 0, stopsChecked = 0;
  bool stopPending = false;
  std::vector<std::string> violations;

  void Violation(const std::string& what) {
    if (violations.size() < 20) violations.push_back(host::FormatTime(pc::Now()) + ": " + what);
  }

  static bool Same(const std::vector<pc::McbInfo>& a, const std::vector<pc::McbInfo>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i].segment != b[i].segment || a[i].type != b[i].type || a[i].owner != b[i].owner || a[i].size != b[i].size)
        return false;
    }
    return true;
  }

  void Check() {
    ++retraces;
    if (!started) {
      if (NextMcbSegment == 0) return;  // the shrink has not run yet
      started = true;
      startChain = pc::McbChain();
      low.assign(pc::ConventionalMemory(), pc::ConventionalMemory() + NextMcbSegment * 16u);
      front[0] = ItemBuffer[0];
      front[1] = ItemBuffer[1];
      return;
    }
    const std::vector<pc::McbInfo> chain = pc::McbChain();
    const pc::McbInfo& last = chain.back();
    if (last.type != 'Z' || last.segment + last.size + 1u != 0xA000u) Violation("the MCB chain is broken");
    const bool timer = pc::TimerRunning();
    if (timerWasRunning && !timer) {
      ++stops;
      stopPending = true;
    }
    timerWasRunning = timer;
    if (!timer && pc::OpenHandles().empty()) {
      // Two retraces in a row, so that a moment inside a load (the block
      // taken, the replay not started yet) is not mistaken for a leak.
      if (!Same(chain, startChain)) {
        if (++settledDiffering >= 2) Violation("the MCB chain is not as at start-up while no tune plays");
      } else {
        settledDiffering = 0;
        if (stopPending) {
          ++stopsChecked;
          stopPending = false;
        }
      }
    } else {
      settledDiffering = 0;
    }
    if (retraces % 16 == 0 && std::memcmp(low.data(), pc::ConventionalMemory(), low.size()) != 0) {
      Violation("conventional memory below the free block changed");
      low.assign(pc::ConventionalMemory(), pc::ConventionalMemory() + low.size());
    }
    if (ItemBuffer[0] != front[0] || ItemBuffer[1] != front[1]) Violation("ItemBuffer index 0 or 1 was written");
    if (LoadedLength > kItemBufferMaxItem) Violation("LoadedLength past the ItemBuffer");
    if (retraces % 20000 == 0) rss.push_back(RssKb());
    inSaveMode += CurrentCursorImage == DiskCursor;
    inMode13 += pc::CurrentMode() == pc::Mode::kVga13;
  }
  static void Call(void* c) { static_cast<Watch*>(c)->Check(); }
};

// "WZ42TEXT.nnn" or "WZ42Gnnn.PCX": the table position and the kind.
bool SavedName(const std::string& name, int& number, bool& text) {
  auto digits = [&](size_t at) {
    if (name[at] < '0' || name[at] > '9' || name[at + 1] < '0' || name[at + 1] > '9' || name[at + 2] < '0' ||
        name[at + 2] > '9')
      return -1;
    return (name[at] - '0') * 100 + (name[at + 1] - '0') * 10 + (name[at + 2] - '0');
  };
  if (name.size() != 12) return false;
  if (name.compare(0, 9, "WZ42TEXT.") == 0) {
    text = true;
    number = digits(9);
  } else if (name.compare(0, 5, "WZ42G") == 0 && name.compare(8, 4, ".PCX") == 0) {
    text = false;
    number = digits(5);
  } else {
    return false;
  }
  return number >= 0 && number < kMenuPages * kEntriesPerPage;
}

int Events() {
  const char* v = std::getenv("WZ_MONKEY_EVENTS");
  return v ? std::atoi(v) : 10000;
}

void Monkey(bool music, uint64_t seed) {
  Folder folder(music ? "monkey-music" : "monkey");
  const int events = Events();
  uint64_t endMs = 0;
  const std::string script =
      harden::StartUp(music) + MonkeyScript(seed, events, harden::ReadyMs(music), endMs);
  host::HeadlessOptions o;
  o.machine.directory = folder.path().string();
  o.events = harden::Parse(script);
  o.settleTime = 10'000'000'000;
  o.timeLimit = (endMs + 120'000) * 1'000'000ull;
  Watch watch;
  o.onRetrace = &Watch::Call;
  o.onRetraceContext = &watch;
  const long rssStart = RssKb();
  const host::RunResult r = host::RunHeadless(o);
  const long rssEnd = RssKb();

  std::printf(
      "monkey %s: %d events, %s virtual, %llu retraces (%llu in save mode, %llu in mode 13h), %llu tune stops "
      "(%llu seen restored), RSS %ld kB -> %ld kB\n",
      music ? "music on" : "music off", events, host::FormatTime(r.endTime).c_str(),
      static_cast<unsigned long long>(watch.retraces), static_cast<unsigned long long>(watch.inSaveMode),
      static_cast<unsigned long long>(watch.inMode13), static_cast<unsigned long long>(watch.stops),
      static_cast<unsigned long long>(watch.stopsChecked), rssStart, rssEnd);
  EXPECT_FALSE(r.timedOut) << "a hang: still running at the time limit";
  EXPECT_TRUE(r.exited);
  EXPECT_TRUE(r.closedByHost) << "the reader ended by itself: " << r.failure;
  EXPECT_EQ(r.status, 0) << r.failure;
  EXPECT_EQ(r.captures.back().mode, pc::Mode::kText3);
  EXPECT_TRUE(pc::OpenHandles().empty());
  EXPECT_FALSE(pc::TimerRunning());
  EXPECT_TRUE(harden::OneFreeBlockBehindTheReader());
  EXPECT_TRUE(watch.started);
  for (const std::string& v : watch.violations) ADD_FAILURE() << v;
  EXPECT_EQ(watch.stops, watch.stopsChecked) << "a stop not followed by the start-up chain";
  std::string trend;
  for (long kb : watch.rss) trend += " " + std::to_string(kb);
  std::printf("monkey %s: RSS every 20,000 retraces (kB):%s\n", music ? "music on" : "music off", trend.c_str());
#if !defined(__SANITIZE_ADDRESS__)
  // Flat once warm: from the third sample on (the first screens, tunes and
  // pictures have been met by then) it may not grow by more than 4 MB.
  // (Under AddressSanitizer freed memory is held in quarantine, so the RSS
  // grows by design there and is only reported.)
  ASSERT_GE(watch.rss.size(), 4u);
  EXPECT_LT(watch.rss.back() - watch.rss[2], 4 * 1024) << "host memory grows:" << trend;
  EXPECT_LT(rssEnd - rssStart, 64 * 1024) << "host memory grew";
#endif

  // Only the tune files and saved items, each whole.
  wz::issue::IssueFile issue;
  std::string error;
  ASSERT_TRUE(wz::issue::OpenIssue(harden::IssueFile().string(), issue, error)) << error;
  int savedFiles = 0;
  for (const std::string& name : folder.Files()) {
    if (name == "RU#42.EXE") continue;
    if (harden::TuneSizes().count(name)) {
      EXPECT_EQ(harden::fs::file_size(folder.path() / name), harden::TuneSizes().at(name)) << name;
      continue;
    }
    int n = -1;
    bool text = false;
    ASSERT_TRUE(SavedName(name, n, text)) << "a stray file: " << name;
    const MenuEntry& e = EntryOf(n / kEntriesPerPage, n % kEntriesPerPage);
    EXPECT_EQ(KindOf(e), text ? kItemArticle : kItemPicture) << name;
    const wz::issue::Decoded d = wz::issue::Decode(issue, ItemOffsetOf(e));
    std::ifstream in(folder.path() / name, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_TRUE(bytes == d.bytes) << name << " is not its item";
    ++savedFiles;
  }
  std::printf("monkey %s: %d saved files, all whole\n", music ? "music on" : "music off", savedFiles);
}

TEST(Monkey, RandomHandsWithMusicOff) {
  if (!harden::IssueBuilt()) GTEST_SKIP() << "the issue file has not been built";
  Monkey(false, 42);
}

TEST(Monkey, RandomHandsWithMusicOn) {
  if (!harden::IssueBuilt()) GTEST_SKIP() << "the issue file has not been built";
  Monkey(true, 4242);
}

}  // namespace
