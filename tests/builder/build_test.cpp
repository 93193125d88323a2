// The built issue: determinism, the table layout, and the archive order.
#include <gtest/gtest.h>

#include "tests/builder/fixture.h"
#include "tools/builder/builder.h"

namespace {

using wz::test::ReadAll;
using wz::test::BuiltWorkspace;
using wz::test::Workspace;
namespace fs = std::filesystem;

// Little-endian read: 70h 29h 00h 00h gives 2970h = 10608. The top byte is cast before the shift
// because a promoted int would run into its sign bit from 80h on.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Builds the same workspace twice into separate folders, first with one thread and then with four,
// and compares three of the written files byte for byte.
TEST(Builder, TheSameSourcesGiveTheSameBytes) {
  Workspace w;
  std::string first[3];
  for (int run = 0; run < 2; ++run) {
    wz::build::Options o = w.options();
    o.threads = run == 0 ? 1 : 4;  // the thread count must not matter
    wz::build::Content c;
    wz::build::Diagnostics d;
    ASSERT_TRUE(wz::build::ReadContent(o, c, d));
    const wz::build::Archive a = wz::build::Compress(c, o.threads);
    const fs::path out = w.root() / ("out" + std::to_string(run));
    ASSERT_TRUE(wz::build::WriteOutputs(c, a, out.string(), d));
    const std::string now[3] = {ReadAll(out / "issue_data.cpp"), ReadAll(out / "archive.bin"),
                                ReadAll(out / "items/000-a.bin")};
    for (int k = 0; k < 3; ++k) {
      // The first run only records its files; the second is compared with them.
      if (run == 0) {
        first[k] = now[k];
      } else {
        EXPECT_EQ(first[k], now[k]) << k;
      }
    }
    // A path in the source would make the output depend on the folder it was built in.
    EXPECT_EQ(first[0].find(w.root().string()), std::string::npos) << "no paths in the generated source";
  }
}

TEST(Builder, TablesFollowTheLayoutRules) {
  BuiltWorkspace w;
  ASSERT_TRUE(w.Build());
  const wz::build::Content& c = w.read;
  const wz::build::Archive& a = w.archive;
  const std::vector<uint8_t>& t = w.tables;
  // 252 menu entries of 42 bytes take 10584 bytes, and 24 more follow them.
  ASSERT_EQ(t.size(), 10608u);
  uint32_t next = 0;
  size_t item = 0;
  for (int i = 0; i < 252; ++i) {
    const uint8_t* e = t.data() + i * 42;
    EXPECT_EQ(e[31], 0x00);
    EXPECT_EQ(e[32], 0xFE);
    // Entries lie back to back in the archive: each offset is the previous offset plus the
    // previous size. A row without an item has size 0, so it repeats the offset at which the next
    // item begins.
    EXPECT_EQ(Le32(e + 34), next) << i;
    next = Le32(e + 34) + Le32(e + 38);
    // Only kinds 1 and 2 own an item, so item moves on here alone and stays in step with the
    // archive order.
    if (e[33] == 1 || e[33] == 2) {
      EXPECT_EQ(Le32(e + 34), a.offsets[item]);
      EXPECT_EQ(Le32(e + 38), a.sizes[item]);
      EXPECT_EQ(a.bytes[a.offsets[item]], e[33] == 1 ? 1 : 0) << "literal coding";
      // The dictionary size is 64 shifted left by this byte: 64 << 6 = 4,096.
      EXPECT_EQ(a.bytes[a.offsets[item] + 1], 6) << "dictionary 4,096";
      ++item;
    } else {
      EXPECT_EQ(Le32(e + 38), 0u) << i;
    }
  }
  // The last five items have no menu entry, so the walk has to end five short of the full count.
  EXPECT_EQ(item + 5, c.items.size());
  EXPECT_EQ(Le32(t.data() + 10584), next) << "the title picture follows the menu items";
  // The archive is appended to the reader, so its negated size, counted from the end of the issue
  // file, leads to the archive's first byte.
  EXPECT_EQ(static_cast<int32_t>(Le32(t.data() + 10604)), -static_cast<int32_t>(a.bytes.size()));
  // Heading, underline and blank rows.
  const std::string heading(reinterpret_cast<const char*>(t.data()), 31);
  const std::string underline(reinterpret_cast<const char*>(t.data() + 42), 31);
  // Titles are padded with spaces to 31 characters: here 9 of text and 22 spaces.
  EXPECT_EQ(heading, std::string(" BEVEZET\x99") + std::string(22, ' '));
  EXPECT_EQ(underline, std::string(10, '=') + std::string(21, ' '));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.data() + 4 * 42), 31), std::string(31, ' '));
  // The empty article is the 4-byte stream; the articles end as the sources say.
  bool sawEmpty = false;
  // The 5 is added to i rather than taken from size(), which is unsigned and would wrap round with
  // fewer than five items.
  for (size_t i = 0; i + 5 < c.items.size(); ++i) {
    const wz::build::Item& it = c.items[i];
    if (!it.ascii) continue;
    if (it.bytes.empty()) {
      sawEmpty = true;
      // Even an empty text has a stream with its two leading bytes, so its size differs from the 0
      // of a heading.
      EXPECT_EQ(a.sizes[i], 4u);
    } else if (it.source == "articles/levelek.txt") {
      EXPECT_EQ(std::string(it.bytes.end() - 4, it.bytes.end()), "\r\n\r\n");
    } else {
      // 1Ah is the end-of-text byte at which the article reader stops drawing.
      EXPECT_EQ(std::string(it.bytes.end() - 3, it.bytes.end()), "\r\n\x1A");
    }
  }
  EXPECT_TRUE(sawEmpty);
  // The setup text: 24 lines with CR LF, the last with CR, then "$".
  const std::string setup(c.setupText.begin(), c.setupText.end());
  size_t crlf = 0;
  // The search resumes behind both bytes of a match. The last line ends in a CR without LF, so it
  // is not counted.
  for (size_t p = setup.find("\r\n"); p != std::string::npos; p = setup.find("\r\n", p + 2)) ++crlf;
  EXPECT_EQ(crlf, 24u);
  // The tail is 21 bytes long, counting the CR and the "$" that ends a DOS string.
  EXPECT_EQ(setup.substr(setup.size() - 21), "Akarsz zen\x82t? (I/N)\r$");
  // MenuPalette: the background's palette >> 2, entry 255 the menu's dark blue.
  EXPECT_EQ(c.menuPalette[253 * 3], 59);
  EXPECT_EQ(c.menuPalette[254 * 3 + 2], 0);
  // Entry 255 begins at 255 * 3 = 765, so these three values are its red, green and blue on the 0
  // to 63 scale.
  EXPECT_EQ(c.menuPalette[765], 0);
  EXPECT_EQ(c.menuPalette[766], 6);
  EXPECT_EQ(c.menuPalette[767], 16);
}

}  // namespace

namespace {

TEST(Builder, WritesTheItemsFolderAndTheIssueFile) {
  BuiltWorkspace w;
  ASSERT_TRUE(w.Build());
  const wz::build::Content& c = w.read;
  const wz::build::Archive& a = w.archive;
  wz::build::Diagnostics d;
  const fs::path out = w.root() / "out";
  fs::create_directories(out / "items");
  // A leftover with a valid name but an index beyond the items: WriteOutputs must remove it, or
  // the folder would mix two builds.
  wz::test::WriteAll(out / "items/999-a.bin", "stale");
  ASSERT_TRUE(wz::build::WriteOutputs(c, a, out.string(), d));
  EXPECT_FALSE(fs::exists(out / "items/999-a.bin"));
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(out / "items")) {
    const std::string name = e.path().filename().string();
    const size_t index = std::stoul(name.substr(0, 3));
    // Fatal on failure, because the index is used on c.items right below.
    ASSERT_LT(index, c.items.size());
    EXPECT_EQ(name.substr(3), c.items[index].ascii ? "-a.bin" : "-b.bin");
    EXPECT_EQ(ReadAll(e.path()), std::string(c.items[index].bytes.begin(), c.items[index].bytes.end()));
    ++n;
  }
  // The loop sees only files that exist; the count catches an item that was not written.
  EXPECT_EQ(n, c.items.size());

  // The literal is split because E is a hex digit and would otherwise be read as part of the \x7F
  // escape.
  wz::test::WriteAll(w.root() / "reader", "\x7F" "ELF stand-in reader");
  const fs::path issue = w.root() / "RU#42.EXE";
  ASSERT_TRUE(wz::build::MakeIssueFile((w.root() / "reader").string(), (out / "archive.bin").string(), issue.string(), d));
  EXPECT_EQ(ReadAll(issue), "\x7F" "ELF stand-in reader" + ReadAll(out / "archive.bin"));
  EXPECT_NE(fs::status(issue).permissions() & fs::perms::owner_exec, fs::perms::none);

  // Failures are reported, not crashed on.
  EXPECT_FALSE(wz::build::MakeIssueFile((w.root() / "missing").string(), (out / "archive.bin").string(), issue.string(), d));
  // reader is a regular file, so no output folder can be made beneath it.
  EXPECT_FALSE(wz::build::WriteOutputs(c, a, (w.root() / "reader/sub").string(), d));
  EXPECT_FALSE(d.errors.empty());
}

}  // namespace
