// The fault table: each fault a user can meet, run through the whole reader
// in the headless host on a copy of the built issue file, with its outcome
// asserted: the DOS exit code, the host's exit status and message, what is
// left in the folder, the screen back in text mode, and that no file handle
// and no replay survive the run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "content/issue_tables.h"
#include "issue/issue_data.h"
#include "platform/machine.h"
#include "tests/harden/harden_support.h"
#include "tools/implode/implode.h"
#include "tools/issuetool/issuefile.h"


namespace {

using harden::Click;
using harden::Folder;

// Page 3 (index 2) entry 5 is an article, entry 2 a picture.
constexpr int kArticlePage = 2, kArticleIndex = 5, kPicturePage = 2, kPictureIndex = 2;
// Page 6 entry 9: a 320x200 picture, shown in mode 13h.
constexpr int kSmallPicturePage = 5, kSmallPictureIndex = 9;

struct Fault {
  const char* name;
  bool music = false;
  std::function<void(const Folder&, pc::MachineConfig&)> arrange;
  // Script after the start-up (from harden::ReadyMs); may move ms on.
  std::function<std::string(uint64_t& ms)> input;
  // Called at every retrace with the folder (a file deleted during the run).
  std::function<void(const Folder&)> during;
  int dosExit = 0;
  int status = 0;
  std::string message;  // the host's message, as a pattern for Matches
  std::function<std::set<std::string>()> files;  // the folder afterwards
  std::string dosOutput;  // a part of what DOS printed, if any
};

// The whole text against a pattern: "*" stands for any run of characters; a
// leading "^" is only a reminder that the pattern starts the text.
bool Matches(const std::string& text, std::string pattern) {
  if (!pattern.empty() && pattern[0] == '^') pattern.erase(0, 1);
  size_t t = 0, p = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The files left besides the given ones: the start-up writes the three tunes.
std::set<std::string> Tunes(std::set<std::string> s) {
  s.insert({"ZELKBRIG.MOD", "RU#42_1.MOD", "RU#42_2.MOD"});
  return s;
}

struct During {
  const Fault* fault;
  const Folder* folder;
  static void Call(void* c) {
    auto* d = static_cast<During*>(c);
    if (d->fault->during) d->fault->during(*d->folder);
  }
};

// after: called with the folder once the run's checks are done.
void RunFault(const Fault& f, const std::function<void(const Folder&)>& after = nullptr) {
  SCOPED_TRACE(f.name);
  Folder folder(std::to_string(std::hash<std::string>{}(f.name) % 100000));
  host::HeadlessOptions o;
  if (f.arrange) f.arrange(folder, o.machine);
  o.machine.directory = folder.path().string();
  uint64_t ms = harden::ReadyMs(f.music);
  std::string script = harden::StartUp(f.music);
  if (f.input) script += f.input(ms);
  o.events = harden::Parse(script);
  o.settleTime = 5'000'000'000;
  o.timeLimit = 300'000'000'000;
  During d{&f, &folder};
  o.onRetrace = &During::Call;
  o.onRetraceContext = &d;
  const host::RunResult r = host::RunHeadless(o);
  EXPECT_TRUE(r.exited) << "timed out: " << r.timedOut;
  EXPECT_FALSE(r.closedByHost) << "the reader did not end by itself";
  EXPECT_EQ(r.exitCode, f.dosExit);
  EXPECT_EQ(r.status, f.status) << r.failure;
  EXPECT_TRUE(Matches(r.failure, f.message)) << r.failure << "\n does not match " << f.message;
  if (f.status == 0) {
    EXPECT_TRUE(r.failure.empty()) << r.failure;
  }
  EXPECT_EQ(r.captures.back().mode, pc::Mode::kText3);
  EXPECT_TRUE(pc::OpenHandles().empty());
  EXPECT_FALSE(pc::TimerRunning()) << "a replay survives";
  EXPECT_TRUE(harden::OneFreeBlockBehindTheReader());
  EXPECT_EQ(folder.Files(), f.files());
  if (!f.dosOutput.empty()) {
    const std::string out(r.dosOutput.begin(), r.dosOutput.end());
    EXPECT_NE(out.find(f.dosOutput), std::string::npos) << out;
  }
  if (after) after(folder);
}

// Opens the article (status from its failure), or saves it in save mode.
std::string OpenArticle(uint64_t& ms) { return harden::OpenEntry(ms, kArticlePage, kArticleIndex); }
std::string SaveArticle(uint64_t& ms) {
  std::string s = Click(ms, harden::kDiskX, harden::kBarY);
  ms += 1500;
  s += harden::OpenEntry(ms, kArticlePage, kArticleIndex);
  ms += 3000;
  return s;
}

class FaultTable : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!harden::IssueBuilt()) GTEST_SKIP() << "the issue file has not been built";
  }
};

TEST_F(FaultTable, TheIssueFileMissingOrLengthened) {
  const Fault faults[] = {
      {"no issue file", false, [](const Folder& f, pc::MachineConfig&) { harden::fs::remove(f.issue()); },
       OpenArticle, nullptr, 0, 3, "^the issue file \"RU#42.EXE\" in * cannot be opened (DOS error 02h, file not found) for *",
       [] { return std::set<std::string>{}; }, ""},
      {"bytes appended to the issue file", false,
       [](const Folder& f, pc::MachineConfig&) { f.WriteIssue(f.ReadIssue() + "appended"); },
       OpenArticle, nullptr, 0, 5, "^the issue file \"RU#42.EXE\" in * is damaged: * does not decompress*",
       [] { return std::set<std::string>{"RU#42.EXE"}; }, ""},
  };
  for (const Fault& f : faults) RunFault(f);
}

// A folder whose name holds a line break, a tab and quotes: the message
// stays one line, the name in it quoted with those characters escaped.
TEST_F(FaultTable, AFolderNameThatWouldBreakTheMessage) {
  Folder folder("two\nlines\tand \"quotes\"");
  harden::fs::remove(folder.issue());
  host::HeadlessOptions o;
  o.machine.directory = folder.path().string();
  uint64_t ms = harden::ReadyMs(false);
  o.events = harden::Parse(harden::StartUp(false) + OpenArticle(ms));
  o.settleTime = 5'000'000'000;
  o.timeLimit = 300'000'000'000;
  const host::RunResult r = host::RunHeadless(o);
  EXPECT_EQ(r.status, 3) << r.failure;
  EXPECT_EQ(r.failure.find_first_of("\n\r\t"), std::string::npos) << r.failure;
  EXPECT_TRUE(Matches(r.failure, "^the issue file \"RU#42.EXE\" in \"*two\\x0Alines\\x09and \\x22quotes\\x22\" cannot be opened *"))
      << r.failure;
}

// Cut at any length, down to nothing and to less than the executable's
// header, the issue file is one fault: status 5, the bytes missing named.
TEST_F(FaultTable, AnIssueFileCutShortAtAnyLengthIsOneFault) {
  const uint64_t whole = harden::fs::file_size(harden::IssueFile());
  const uint64_t archive = static_cast<uint64_t>(-static_cast<int64_t>(ArchiveLengthValue()));
  for (const uint64_t length : {uint64_t{0}, uint64_t{1}, uint64_t{100}, uint64_t{10'000}, uint64_t{231'000},
                                uint64_t{231'300}, whole - 1}) {
    const std::string name = "cut at " + std::to_string(length);
    const uint64_t missing = whole - length;
    // Below its header the file cannot tell its executable's length.
    const std::string message =
        length < 64 ? "^the issue file \"RU#42.EXE\" in \"*\" is cut short: at least " +
                          std::to_string(archive + 64 - length) + " bytes are missing (it has " +
                          std::to_string(length) + ", fewer than its archive of " + std::to_string(archive) + ")"
                    : "^the issue file \"RU#42.EXE\" in \"*\" is cut short: " + std::to_string(missing) +
                          (missing == 1 ? " byte is" : " bytes are") + " missing (it has " + std::to_string(length) +
                          " of " + std::to_string(whole) + ")";
    RunFault({name.c_str(), false,
              [length](const Folder& f, pc::MachineConfig&) { f.WriteIssue(f.ReadIssue().substr(0, length)); },
              OpenArticle, nullptr, 0, 5, message, [] { return std::set<std::string>{"RU#42.EXE"}; }, ""});
  }
}

TEST_F(FaultTable, OneDamagedItemOfEachKind) {
  std::vector<Fault> faults = {
      {"a damaged article", false,
       [](const Folder& f, pc::MachineConfig&) {
         f.DamageItem(ItemOffsetOf(EntryOf(kArticlePage, kArticleIndex)), 1, 9);
       },
       OpenArticle, nullptr, 0, 5,
       "*is damaged: the item at offset * (page 3/7, entry 5, \"*\") does not decompress (explode result 1,*",
       [] { return Tunes({"RU#42.EXE"}); }, ""},
  };
  faults.push_back({"a damaged picture", false,
                    [](const Folder& f, pc::MachineConfig&) {
                      f.DamageItem(ItemOffsetOf(EntryOf(kPicturePage, kPictureIndex)), 0, 7);
                    },
                    [](uint64_t& ms) { return harden::OpenEntry(ms, kPicturePage, kPictureIndex); }, nullptr, 0, 5,
                    "*(page 3/7, entry 2, *) does not decompress (explode result 2,*",
                    [] { return Tunes({"RU#42.EXE"}); }, ""});
  faults.push_back({"a damaged tune", false,
                    [](const Folder& f, pc::MachineConfig&) { f.DamageItem(FixedItemOffset(kTune2), 1, 3); },
                    nullptr, nullptr, 0, 5, "*(tune 2) does not decompress (explode result 1,*",
                    [] { return std::set<std::string>{"RU#42.EXE", "ZELKBRIG.MOD", "RU#42_1.MOD"}; }, ""});
  faults.push_back({"a damaged intro picture", false,
                    [](const Folder& f, pc::MachineConfig&) { f.DamageItem(FixedItemOffset(kIntroPicture), 0, 5); },
                    nullptr, nullptr, 0, 5, "*(the intro picture) does not decompress (explode result 2,*",
                    [] { return Tunes({"RU#42.EXE"}); }, ""});
  for (const Fault& f : faults) RunFault(f);
}

TEST_F(FaultTable, AFolderThatCannotBeWrittenOrFillsUp) {
  std::vector<Fault> faults = {
      {"a read-only folder", false, [](const Folder&, pc::MachineConfig& m) { m.readOnlyDirectory = true; },
       SaveArticle, nullptr, 0, 7, "^* in * cannot be created (DOS error 05h, access denied) for *",
       [] { return std::set<std::string>{"RU#42.EXE"}; }, ""},
      {"a disk that fills up while a saved file is written", false,
       [](const Folder&, pc::MachineConfig& m) {
         m.diskFreeBytes = harden::TuneBytes() + 5000;
       },
       SaveArticle, nullptr, 0, 8,
       "^\"WZ42TEXT.077\" in * could not be written to its end (the disk is full) after 5000 bytes *page 3/7, entry 5*; "
       "the partial file was removed",
       [] { return Tunes({"RU#42.EXE"}); }, ""},
  };
  faults.push_back({"a disk that fills up while a tune file is written", false,
                    [](const Folder&, pc::MachineConfig& m) { m.diskFreeBytes = 70000; }, nullptr, nullptr, 0, 8,
                    "^\"ZELKBRIG.MOD\" in * (the disk is full) after 70000 bytes of *(the intro tune)*",
                    [] { return std::set<std::string>{"RU#42.EXE"}; }, ""});
  // Music on: tune 2 from the music menu after its file was deleted.
  faults.push_back({"a tune file deleted after start-up, then the music menu", true, nullptr,
                    [](uint64_t& ms) {
                      std::string s = Click(ms, harden::kSpeakerX, harden::kBarY);
                      ms += 3000;
                      s += Click(ms, 100, 13 * 16 + 8);  // the second tune's line
                      ms += 3000;
                      return s;
                    },
                    [](const Folder& f) {
                      if (pc::Now() > 23'000'000'000ull) harden::fs::remove(f.path() / "RU#42_2.MOD");
                    },
                    0, 9, "^the tune \"RU#42_2.MOD\" in * cannot be loaded (DOS error 02h, file not found)",
                    [] { return std::set<std::string>{"RU#42.EXE", "ZELKBRIG.MOD", "RU#42_1.MOD"}; }, ""});
  for (const Fault& f : faults) RunFault(f);
}

TEST_F(FaultTable, NoMouseDriverAndNoVga) {
  const Fault faults[] = {
      {"no mouse driver", false, [](const Folder&, pc::MachineConfig& m) { m.mouseDriver = false; },
       [](uint64_t& ms) {
         ms += 1000;
         return "at " + std::to_string(ms) + "ms key 0x39 ' '\n";
       },
       nullptr, 0, 10, "^no mouse driver answered", [] { return Tunes({"RU#42.EXE"}); }, "Nincs eg"},
      {"no VGA", false, [](const Folder&, pc::MachineConfig& m) { m.vgaBios = false; }, nullptr, nullptr, 1, 1,
       "^no VGA BIOS answered", [] { return Tunes({"RU#42.EXE"}); }, "VGA k"},
  };
  for (const Fault& f : faults) RunFault(f);
}

}  // namespace

namespace {

// A window close (SIGTERM and SIGINT take the same way in ru42) on every
// screen: the reader ends through its Quit with the fade, text mode 3, DOS
// exit code 0 and status 0, no handle, no replay, one free block behind the
// reader again, and no file but complete ones.
TEST_F(FaultTable, AWindowCloseOnEveryScreen) {
  struct Screen {
    const char* name;
    bool music;
    std::string input;  // after the start-up
    uint64_t closeMs;
  };
  const uint64_t t = harden::ReadyMs(false);
  [[maybe_unused]] const uint64_t tm = harden::ReadyMs(true);
  uint64_t ms = t;
  const std::string article = harden::OpenEntry(ms, kArticlePage, kArticleIndex);
  const uint64_t inArticle = ms + 1000;
  std::vector<Screen> screens = {
      {"card dialogue", false, "", 150},
      {"menu", false, "", t + 500},
      {"a fade in progress", false, Click(t, harden::kRightArrowX, harden::kBarY), t + 200},
      {"article", false, article, inArticle},
      {"credits", false, Click(t, harden::kCreditsX, harden::kBarY), t + 2500},
      {"save mode", false, Click(t, harden::kDiskX, harden::kBarY), t + 2500},
      {"save mode, right after a title click", false,
       Click(t, harden::kDiskX, harden::kBarY) + Click(t + 1500, harden::TitleX(kArticleIndex), harden::TitleY(kArticleIndex)),
       t + 1565},
  };
  screens.push_back({"title picture", false, "", 2500});
  {
    uint64_t p = t;
    const std::string open = harden::OpenEntry(p, kPicturePage, kPictureIndex);
    screens.push_back({"picture, 640x480", false, open, p + 1500});
    p = t;
    const std::string small = harden::OpenEntry(p, kSmallPicturePage, kSmallPictureIndex);
    screens.push_back({"picture, 320x200 in mode 13h", false, small, p + 1500});
  }
  screens.push_back({"setup question", false, "", 50});
  screens.push_back({"kit dialogue", true, "", 250});
  screens.push_back({"unpacking", false, "", 120});
  screens.push_back({"intro", true, "", 8000});
  screens.push_back({"music menu", true, Click(tm, harden::kSpeakerX, harden::kBarY), tm + 3000});
  screens.push_back({"menu, music on", true, "", tm + 1000});
  for (const Screen& s : screens) {
    SCOPED_TRACE(s.name);
    Folder folder(std::string("close-") + std::to_string(std::hash<std::string>{}(s.name) % 100000));
    host::HeadlessOptions o;
    o.machine.directory = folder.path().string();
    std::string script = harden::StartUp(s.music) + s.input;
    // Events after the close time would never be seen; the close ends the script.
    std::vector<host::ScriptEvent> events;
    for (const host::ScriptEvent& e : harden::Parse(script)) {
      if (e.time < s.closeMs * 1'000'000ull) events.push_back(e);
    }
    for (const host::ScriptEvent& e :
         harden::Parse("at " + std::to_string(s.closeMs) + "ms capture before\nat " + std::to_string(s.closeMs) + "ms close\n"))
      events.push_back(e);
    o.events = events;
    o.settleTime = 60'000'000'000;
    o.timeLimit = 300'000'000'000;
    const host::RunResult r = host::RunHeadless(o);
    EXPECT_TRUE(r.exited);
    EXPECT_TRUE(r.closedByHost);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.status, 0) << r.failure;
    EXPECT_TRUE(r.failure.empty()) << r.failure;
    EXPECT_EQ(r.captures.back().mode, pc::Mode::kText3);
    if (std::string(s.name).find("mode 13h") != std::string::npos) {
      EXPECT_EQ(r.captures.front().mode, pc::Mode::kVga13) << "not closed on the 320x200 picture";
    }
    EXPECT_LT(r.endTime, s.closeMs * 1'000'000ull + 3'000'000'000ull) << "the close took long";
    EXPECT_TRUE(pc::OpenHandles().empty());
    EXPECT_FALSE(pc::TimerRunning());
    EXPECT_TRUE(harden::OneFreeBlockBehindTheReader());
    // Only whole files: the issue file and tune files of their full length.
    for (const std::string& name : folder.Files()) {
      if (name == "RU#42.EXE") continue;
      const auto size = harden::TuneSizes().find(name);
      ASSERT_NE(size, harden::TuneSizes().end()) << name << " is left";
      EXPECT_EQ(harden::fs::file_size(folder.path() / name), size->second) << name << " is cut short";
    }
  }
}

}  // namespace

namespace {

std::string ReadAll(const harden::fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A hard link named like a tune file or a saved file, to a file outside the
// folder: the reader's file replaces the link, whole, and the file outside
// keeps what it held.
TEST_F(FaultTable, AHardLinkNamedLikeATuneOrASavedFileIsReplacedNotWrittenThrough) {
  wz::issue::IssueFile issue;
  std::string error;
  ASSERT_TRUE(wz::issue::OpenIssue(harden::IssueFile().string(), issue, error)) << error;
  const uint64_t articleBytes =
      wz::issue::Decode(issue, ItemOffsetOf(EntryOf(kArticlePage, kArticleIndex))).bytes.size();
  const auto saveThenQuit = [](uint64_t& ms) {
    std::string s = SaveArticle(ms);
    s += Click(ms, harden::kDiskX, harden::kBarY);
    ms += 1500;
    return s + Click(ms, harden::kDosX, harden::kBarY);
  };
  const auto quit = [](uint64_t& ms) { return Click(ms, harden::kDosX, harden::kBarY); };
  struct Link {
    const char* name;
    bool saved;
  };
  for (const Link link : {Link{"ZELKBRIG.MOD", false}, Link{"RU#42_1.MOD", false}, Link{"RU#42_2.MOD", false},
                          Link{"WZ42TEXT.077", true}}) {
    const harden::fs::path outside =
        harden::fs::temp_directory_path() / ("wz-harden-outside-" + std::to_string(::getpid()) + "-" + link.name);
    const std::string kept = "a file elsewhere, linked into the reader's folder\n";
    std::ofstream(outside, std::ios::binary | std::ios::trunc) << kept;
    const uint64_t whole = link.saved ? articleBytes : harden::TuneSizes().at(link.name);
    RunFault({link.name, false,
              [&](const Folder& f, pc::MachineConfig&) { harden::fs::create_hard_link(outside, f.path() / link.name); },
              link.saved ? std::function<std::string(uint64_t&)>(saveThenQuit) : quit, nullptr, 0, 0, "",
              [&] { return Tunes({"RU#42.EXE", link.name}); }, ""},
             [&](const Folder& f) {
               struct stat st{};
               ASSERT_EQ(::stat((f.path() / link.name).c_str(), &st), 0);
               EXPECT_EQ(st.st_nlink, 1u) << "still the link";
               EXPECT_EQ(static_cast<uint64_t>(st.st_size), whole) << "not whole";
             });
    EXPECT_EQ(ReadAll(outside), kept) << "written through the link";
    harden::fs::remove(outside);
  }
}

// An intro tune that decompresses but is no module: the kit plays it as
// silence, its song position never moves, and the intro ends at once as its
// Esc would; the menu is reached without one (its DOS button ends the run).
TEST_F(FaultTable, AnIntroTuneThatIsNoModuleEndsTheIntro) {
  const Fault fault{"an intro tune that is no module", true,
                    [](const Folder& f, pc::MachineConfig&) {
                      const std::vector<uint8_t> noModule(5000, 0x11);
                      const std::vector<uint8_t> packed =
                          wz::Implode(noModule.data(), noModule.size(), wz::LiteralCoding::kBinary, 6);
                      std::string b = f.ReadIssue();
                      const size_t at = b.size() + static_cast<size_t>(static_cast<int64_t>(ArchiveLengthValue())) +
                                        FixedItemOffset(kIntroTune);
                      ASSERT_LT(at + packed.size(), b.size());
                      std::copy(packed.begin(), packed.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
                      f.WriteIssue(b);
                    },
                    [](uint64_t& ms) { return Click(ms, harden::kDosX, harden::kBarY); }, nullptr, 0, 0, "",
                    [] { return std::set<std::string>{"RU#42.EXE", "ZELKBRIG.MOD", "RU#42_1.MOD", "RU#42_2.MOD"}; },
                    ""};
  RunFault(fault, [](const Folder& f) { EXPECT_EQ(ReadAll(f.path() / "ZELKBRIG.MOD"), std::string(5000, '\x11')); });
}

}  // namespace
