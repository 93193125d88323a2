// The archivists' round trip: `wzissue unpack` writes an issue file as a
// source tree in the builder's format, `wzissue pack` makes the issue file
// again: byte for byte when nothing changed (whatever compressor made the
// archive), with the edits shown by the reader when something did, and
// nothing at all for a tree that breaks a rule.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "issue/issue_data.h"
#include "tests/builder/fixture.h"
#include "tests/codec/codec_peers.h"
#include "common/cp437.h"
#include "tools/common/pcx.h"
#include "tools/implode/implode.h"
#include "tools/issuetool/issuefile.h"

namespace {

using wz::test::Folded;
using wz::test::ReadAll;
using wz::test::RunCommand;
using wz::test::WriteAll;
namespace fs = std::filesystem;

const fs::path kIssue = fs::path(WZ_ISSUE_DIR) / "RU#42.EXE";

std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }
int Tool(const std::string& args, std::string* output = nullptr) { return RunCommand(std::string(WZISSUE) + " " + args, output); }

wz::issue::IssueFile Open(const fs::path& path) {
  wz::issue::IssueFile f;
  std::string error;
  EXPECT_TRUE(wz::issue::OpenIssue(path.string(), f, error)) << error;
  return f;
}

// Every item's stream as stored, in archive order.
std::vector<std::string> Streams(const wz::issue::IssueFile& f) {
  std::vector<std::string> s;
  for (const wz::issue::ItemRef& r : wz::issue::Items(f)) {
    s.emplace_back(f.bytes.begin() + static_cast<ptrdiff_t>(f.archiveStart + r.offset),
                   f.bytes.begin() + static_cast<ptrdiff_t>(f.archiveStart + r.offset + r.size));
  }
  return s;
}

// The configured content as the build reads it.
wz::build::Content IssueSources() {
  wz::build::Content c;
  wz::build::Diagnostics d;
  EXPECT_TRUE(wz::build::ReadContent(wz::test::IssueSourceOptions(), c, d)) << (d.errors.empty() ? "" : d.errors[0]);
  return c;
}

// The issue file with every item compressed by StormLib's implode instead of
// ours (ASCII coding for articles, the 4,096-byte dictionary), its tables
// laid out by the builder for those streams.
std::string StormCopy(const wz::issue::IssueFile& f) {
  const wz::build::Content c = IssueSources();
  wz::build::Archive a;
  for (const wz::build::Item& it : c.items) {
    const std::vector<uint8_t> s = codec_peers::StormImplode(it.bytes.data(), it.bytes.size(), it.ascii ? 1 : 0, 4096);
    a.offsets.push_back(static_cast<uint32_t>(a.bytes.size()));
    a.sizes.push_back(static_cast<uint32_t>(s.size()));
    a.bytes.insert(a.bytes.end(), s.begin(), s.end());
  }
  std::string file(f.bytes.begin(), f.bytes.begin() + static_cast<ptrdiff_t>(f.archiveStart));
  const std::vector<uint8_t> tables = wz::build::TableBlock(c, a);
  file.replace(f.tablesAt, tables.size(), std::string(tables.begin(), tables.end()));
  return file + std::string(a.bytes.begin(), a.bytes.end());
}

class UnpackPack : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kIssue)) GTEST_SKIP() << "RU#42.EXE is made by the default build target";
  }
  wz::test::Workspace w_;
};

TEST_F(UnpackPack, AnUntouchedTreePacksToTheFileItCameFrom) {
  wz::test::BuiltWorkspace provisional;
  ASSERT_TRUE(provisional.Build());
  const wz::issue::IssueFile built = Open(kIssue);
  struct Case {
    const char* name;
    std::string file;
    bool provisional;
  };
  // A provisional issue of other counts behind a reader of no known
  // executable format: its tables, its header line as a string of its own.
  const auto& header = provisional.read.pageHeader;
  const std::string fake = std::string(3001, 'J') + std::string(provisional.tables.begin(), provisional.tables.end()) +
                           std::string(1, '\0') + std::string(header.begin(), header.end()) + std::string(1, '\0') +
                           "JJJ" + std::string(provisional.archive.bytes.begin(), provisional.archive.bytes.end());
  const Case cases[] = {
      {"the built RU#42.EXE", ReadAll(kIssue), false},
      {"its archive made by StormLib's implode", StormCopy(built), false},
      {"a provisional issue", fake, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = w_.root() / ("case" + std::to_string(n++));
    fs::create_directories(dir);
    WriteAll(dir / "in.exe", c.file);
    std::string log;
    ASSERT_EQ(Tool("verify " + Q(dir / "in.exe"), &log), 0) << log;
    ASSERT_EQ(Tool("unpack " + Q(dir / "in.exe") + " -o " + Q(dir / "tree"), &log), 0) << log;
    EXPECT_EQ(ReadAll(dir / "tree/menu.txt").rfind("provisional\n", 0) == 0, c.provisional);
    // The built issue packs with the reader installed beside the tool.
    const std::string reader = c.provisional ? " --reader " + Q(dir / "in.exe") : "";
    ASSERT_EQ(Tool("pack " + Q(dir / "tree") + " -o " + Q(dir / "out.exe") + reader, &log), 0) << log;
    EXPECT_NE(log.find("stored streams kept, 0 compressed"), std::string::npos) << log;
    EXPECT_EQ(RunCommand("cmp " + Q(dir / "in.exe") + " " + Q(dir / "out.exe"), &log), 0) << log;
    EXPECT_NE(fs::status(dir / "out.exe").permissions() & fs::perms::owner_exec, fs::perms::none);
  }
  // The copy's streams are StormLib's, not ours.
  const wz::issue::IssueFile storm = Open(w_.root() / "case1/in.exe");
  EXPECT_NE(Streams(storm), Streams(built));
}

TEST_F(UnpackPack, TheTreeIsTheIssuesSources) {
  const fs::path tree = w_.root() / "tree";
  std::string log;
  ASSERT_EQ(Tool("unpack " + Q(kIssue) + " -o " + Q(tree), &log), 0) << log;
  const wz::build::Content sources = IssueSources();
  wz::build::Options o;
  o.contentDir = o.visualDir = o.pictureDir = o.tuneDir = tree.string();
  o.itemsOnly = true;
  wz::build::Content unpacked;
  wz::build::Diagnostics d;
  ASSERT_TRUE(wz::build::ReadContent(o, unpacked, d)) << d.errors[0];
  EXPECT_FALSE(unpacked.provisional);
  // A tree is never written over another, nor from an issue that does not
  // verify.
  EXPECT_EQ(Tool("unpack " + Q(kIssue) + " -o " + Q(tree), &log), 1);
  EXPECT_NE(log.find("not an empty folder"), std::string::npos) << log;
  std::string damaged = ReadAll(kIssue);
  damaged[damaged.size() - 1000] ^= 0x5A;
  WriteAll(w_.root() / "damaged.exe", damaged);
  EXPECT_EQ(Tool("unpack " + Q(w_.root() / "damaged.exe") + " -o " + Q(w_.root() / "t2"), &log), 1);
  EXPECT_NE(log.find("does not verify; unpack takes only a sound issue file"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(w_.root() / "t2"));
  // Every article is its source's text (with the folded capitals), every
  // other item its source's bytes.
  ASSERT_EQ(unpacked.items.size(), sources.items.size());
  for (size_t i = 0; i < sources.items.size(); ++i) {
    SCOPED_TRACE(sources.items[i].source);
    EXPECT_EQ(unpacked.items[i].bytes, sources.items[i].bytes);
    if (sources.items[i].ascii) {
      EXPECT_EQ(ReadAll(tree / unpacked.items[i].source),
                Folded(ReadAll(fs::path(WZ_ISSUE_CONTENT) / sources.items[i].source)));
    }
  }
  // The unpacked menu.txt builds the same tables and page header.
  const wz::build::Archive archive = wz::build::Compress(sources, 0);
  EXPECT_EQ(wz::build::TableBlock(unpacked, archive), wz::build::TableBlock(sources, archive));
  EXPECT_EQ(unpacked.pageHeader, sources.pageHeader);
  EXPECT_EQ(0, std::memcmp(wz::build::TableBlock(unpacked, archive).data(), &IssueTables, sizeof IssueTables));
}

// The reader in the headless host, as the executable of an issue file made
// by pack: the script's screens as text, DAC indices and DAC.
struct Screen {
  std::string text;
  std::string indices;
  std::string dac;
};
std::map<std::string, Screen> ShowInHeadlessHost(const fs::path& issue, const fs::path& dir, const std::string& script) {
  fs::create_directories(dir / "out");
  fs::copy_file(issue, dir / "RU#42.EXE");
  WriteAll(dir / "script.txt", script);
  std::string log;
  EXPECT_EQ(RunCommand(Q(dir / "RU#42.EXE") + " --dir " + Q(dir) + " --script " + Q(dir / "script.txt") + " --out " +
                    Q(dir / "out"),
                &log),
            0)
      << log;
  std::map<std::string, Screen> screens;
  for (const char* name : {"menu", "article", "picture"}) {
    screens[name] = {ReadAll(dir / "out" / (std::string(name) + ".txt")),
                     ReadAll(dir / "out" / (std::string(name) + ".idx")),
                     ReadAll(dir / "out" / (std::string(name) + ".dac"))};
  }
  return screens;
}

// A left click at (x, y) of the picture at the time of s seconds.
std::string Click(double s, int x, int y) {
  char text[160];
  std::snprintf(text, sizeof text, "at %.1fs mouse %d %d\nat %.1fs down left\nat %.1fs up left\n", s, x, y, s + 0.1,
                s + 0.2);
  return text;
}

// "n" (no music), a card, a click on the title picture: the menu. Entry 2
// (the first article), the up arrow, two pages on, entry 2 (a picture).
const std::string kScript = "at 0.1s key 0x31 'n'\nat 0.2s key 0x1E 'a'\n" + Click(1.4, 320, 240) +
                            "at 4.5s capture menu\n" + Click(4.6, 100, 150) + "at 6.5s capture article\n" +
                            Click(6.6, 160, 450) + Click(8.0, 100, 450) + Click(9.0, 100, 450) +
                            Click(10.0, 100, 150) + "at 13s capture picture\n";

void Edit(const fs::path& file, const std::string& from, const std::string& to) {
  std::string text = ReadAll(file);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  WriteAll(file, text.replace(at, from.size(), to));
}

TEST_F(UnpackPack, EditsShowInTheReaderAndTheOtherStreamsStayAsStored) {
  const fs::path tree = w_.root() / "tree";
  std::string log;
  ASSERT_EQ(Tool("unpack " + Q(kIssue) + " -o " + Q(tree), &log), 0) << log;
  const fs::path original = w_.root() / "original.exe";
  ASSERT_EQ(Tool("pack " + Q(tree) + " -o " + Q(original) + " --reader " + PROBE, &log), 0) << log;

  // One title (page 0, entry 3), one article (page 0, entry 2), one picture
  // (page 2, entry 2) edited.
  const std::string oldTitle = "Kik vagyunk mi?", newTitle = "Kik vagyunk mi? (javítva)";
  Edit(tree / "menu.txt", "\"" + oldTitle + "\"", "\"" + newTitle + "\"");
  const std::string article =
      "JAVÍTOTT CIKK\n"
      "\n"
      "Ez a cikk a kiadás után készült: őszi szél fújja a fűzfát.\n"
      "Második sor, ékezetekkel: árvíztűrő tükörfúrógép.\n";
  WriteAll(tree / "articles/002.txt", article);
  wz::IndexedPicture picture;
  picture.width = 640;
  picture.height = 480;
  picture.palette.resize(768);
  for (int i = 0; i < 256; ++i) {
    picture.palette[i * 3] = static_cast<uint8_t>(i);
    picture.palette[i * 3 + 1] = static_cast<uint8_t>(255 - i);
    picture.palette[i * 3 + 2] = static_cast<uint8_t>(i * 7);
  }
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) picture.pixels.push_back(static_cast<uint8_t>((x / 40) * 16 + (y / 30)));
  }
  const std::vector<uint8_t> pcx = wz::EncodePcx(picture);
  WriteAll(tree / "pictures/074.pcx", std::string(pcx.begin(), pcx.end()));

  const fs::path packed = w_.root() / "RU#42.EXE", probe = w_.root() / "probe.exe";
  ASSERT_EQ(Tool("pack " + Q(tree) + " -o " + Q(packed), &log), 0) << log;
  EXPECT_NE(log.find("146 stored streams kept, 2 compressed"), std::string::npos) << log;
  ASSERT_EQ(Tool("verify " + Q(packed), &log), 0) << log;
  EXPECT_NE(log.find(": OK"), std::string::npos) << log;
  ASSERT_EQ(Tool("pack " + Q(tree) + " -o " + Q(probe) + " --reader " + PROBE, &log), 0) << log;

  // The same archive behind either reader; every stream but the two edited
  // items' as stored.
  const wz::issue::IssueFile was = Open(kIssue), now = Open(packed), probed = Open(probe);
  const std::vector<std::string> before = Streams(was), after = Streams(now);
  EXPECT_EQ(Streams(probed), after);
  ASSERT_EQ(before.size(), after.size());
  const std::vector<wz::issue::ItemRef> items = wz::issue::Items(now);
  for (size_t i = 0; i < items.size(); ++i) {
    const bool edited = !items[i].fixed && (items[i].number == 2 || items[i].number == 2 * 36 + 2);
    EXPECT_EQ(before[i] != after[i], edited) << "item " << i;
  }
  EXPECT_EQ(wz::issue::TitleUtf8(now.entries[3]), newTitle);
  // The edited article (the first item) compressed by our implode, as the
  // builder does.
  ASSERT_EQ(items[0].number, 2);
  const wz::issue::Decoded text = wz::issue::Decode(now, items[0].offset, items[0].size);
  const std::vector<uint8_t> ours = wz::Implode(text.bytes.data(), text.bytes.size(), wz::LiteralCoding::kAscii);
  EXPECT_EQ(after[0], std::string(ours.begin(), ours.end()));
  EXPECT_EQ(text.bytes.back(), 0x1A);

  std::map<std::string, Screen> a = ShowInHeadlessHost(original, w_.root() / "run-original", kScript);
  std::map<std::string, Screen> b = ShowInHeadlessHost(probe, w_.root() / "run-edited", kScript);
  // The menu: the new title where the old one was, every other pixel as it was.
  std::string menu = a["menu"].text;
  const size_t at = menu.find(oldTitle + "\n");
  ASSERT_NE(at, std::string::npos) << menu;
  EXPECT_EQ(b["menu"].text, menu.replace(at, oldTitle.size(), newTitle));
  ASSERT_EQ(a["menu"].indices.size(), 640u * 480u);
  ASSERT_EQ(b["menu"].indices.size(), 640u * 480u);
  int top = 480, bottom = -1;
  for (int i = 0; i < 640 * 480; ++i) {
    if (a["menu"].indices[i] != b["menu"].indices[i]) {
      top = std::min(top, i / 640);
      bottom = std::max(bottom, i / 640);
      EXPECT_LT(i % 640, 320) << "the left column's title changed";
    }
  }
  EXPECT_GE(bottom, top);
  EXPECT_EQ(top / 16, bottom / 16) << "one text row changed";
  EXPECT_EQ(b["menu"].dac, a["menu"].dac);
  // The article's first page is the new text (Í shown as I: code page 437
  // has no Í).
  EXPECT_EQ(b["article"].text, Folded(article));
  // The picture: its pixels and its palette (>> 2, as the DAC takes it).
  EXPECT_TRUE(b["picture"].indices == std::string(picture.pixels.begin(), picture.pixels.end()));
  std::string dac;
  for (uint8_t v : picture.palette) dac += static_cast<char>(v >> 2);
  EXPECT_EQ(b["picture"].dac, dac);
}

TEST_F(UnpackPack, ABrokenTreeIsReportedAsTheBuilderReportsItAndNothingIsWritten) {
  const fs::path tree = w_.root() / "tree";
  std::string log;
  ASSERT_EQ(Tool("unpack " + Q(kIssue) + " -o " + Q(tree), &log), 0) << log;
  struct Case {
    const char* name;
    void (*breakIt)(const fs::path& tree);
    const char* message;
  };
  const Case cases[] = {
      {"a title too long",
       [](const fs::path& t) { Edit(t / "menu.txt", "\"Kik vagyunk mi?\"", "\"Kik vagyunk mi, és mit akarunk?!\""); },
       "menu.txt:9 (page 0, entry 3): title of 32 characters; at most 31 fit the field"},
      {"a missing file", [](const fs::path& t) { fs::remove(t / "articles/003.txt"); },
       "menu.txt:9: cannot read the article articles/003.txt"},
      {"a picture that is not PCX", [](const fs::path& t) { WriteAll(t / "pictures/074.pcx", "GIF89a\x80\x02\xe0\x01"); },
       "pictures/074.pcx: too short for a PCX file (10 bytes)"},
      {"a tune without its signature",
       [](const fs::path& t) {
         std::string mod = ReadAll(t / "tunes/tune1.mod");
         mod.replace(1080, 4, "M!K!");
         WriteAll(t / "tunes/tune1.mod", mod);
       },
       "tunes/tune1.mod: not a 31-instrument module: the signature \"M.K.\" must stand at byte 1080"},
      {"an article with a 00h byte",
       [](const fs::path& t) {
         std::string text = ReadAll(t / "articles/003.txt");
         WriteAll(t / "articles/003.txt", text.insert(4, 1, '\0'));
       },
       "articles/003.txt:1:5: control character U+0000 has no code page 437 character"},
      {"a header the reader does not have",
       [](const fs::path& t) { Edit(t / "menu.txt", "WOBRIX ZINE #42   ", "WOBRIX ZINE #43   "); },
       "menu.txt:4: the header differs from the reader's own \"WOBRIX ZINE #42                     page 1/7\"; "
       "the page header line is built into the reader, not the archive"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path broken = w_.root() / ("broken" + std::to_string(n++));
    fs::copy(tree, broken, fs::copy_options::recursive);
    c.breakIt(broken);
    const fs::path out = w_.root() / "out";
    fs::create_directories(out);
    ASSERT_EQ(Tool("pack " + Q(broken) + " -o " + Q(out / "x.exe"), &log), 1) << log;
    std::vector<std::string> errors;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("wzissue: error: ", 0) == 0) errors.push_back(line.substr(16));
    }
    EXPECT_EQ(errors, std::vector<std::string>{c.message}) << log;
    EXPECT_NE(log.find("wzissue: 1 error(s); nothing written"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_empty(out)) << "nothing written";
  }
}

TEST(IssueToolCommandLine, HelpAndVersionPrintOnStdoutAndExitZero) {
  std::string out;
  EXPECT_EQ(RunCommand(std::string(WZISSUE) + " --help", &out, true), 0);
  EXPECT_NE(out.find("wzissue unpack FILE -o DIR"), std::string::npos) << out;
  EXPECT_NE(out.find("wzissue pack DIR -o FILE"), std::string::npos) << out;
  EXPECT_EQ(RunCommand(std::string(WZISSUE) + " --version", &out, true), 0);
  EXPECT_EQ(out, "wzissue " WZ_VERSION "\n");
  EXPECT_EQ(RunCommand(std::string(WZISSUE) + " --frobnicate", &out, true), 2);
  EXPECT_EQ(out, "");
  EXPECT_EQ(RunCommand(std::string(WZISSUE) + " pack", &out, true), 2);
}

}  // namespace
