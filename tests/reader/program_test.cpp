// The whole reader with the issue's own data, run by the headless host from
// scripts of timed input, and the menu background of the issue.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "content/issue_tables.h"
#include "content/item_loader.h"
#include "graphics/framebuffer.h"
#include "graphics/pcx.h"
#include "graphics/text.h"
#include "host/headless.h"
#include "issue/issue_data.h"
#include "platform/display_kit.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "screens/picture.h"
#include "shell/startup.h"
#include "tools/common/pcx.h"
#include "tools/issuetool/issuefile.h"
#include "tests/support/headless_script.h"

namespace {

// The RGB pixels of a PNG written by the project's PNG writer (one IDAT of
// stored deflate blocks, filter 0 on every row).
std::vector<uint8_t> PngPixels(const std::vector<uint8_t>& png, int width, int height) {
  std::vector<uint8_t> raw;
  size_t at = 8;
  while (at + 8 <= png.size()) {
    uint32_t length = png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) {
      size_t p = at + 8 + 2;  // past the zlib header
      for (;;) {
        uint8_t final = png[p] & 1;
        uint16_t n = static_cast<uint16_t>(png[p + 1] | png[p + 2] << 8);
        raw.insert(raw.end(), png.begin() + p + 5, png.begin() + p + 5 + n);
        p += 5 + n;
        if (final) break;
      }
    }
    at += 12 + length;
  }
  std::vector<uint8_t> rgb;
  size_t stride = 1 + width * 3;
  if (raw.size() < stride * height) return rgb;
  for (int y = 0; y < height; ++y) rgb.insert(rgb.end(), raw.begin() + y * stride + 1, raw.begin() + (y + 1) * stride);
  return rgb;
}

// Does the text cell show glyph g in pure yellow (TextColour) on every set bit?
bool CellShowsYellow(const std::vector<uint8_t>& rgb, int column, int row, uint8_t g) {
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 8; ++c) {
      if (!(Font8x16[g * 16 + r] & (0x80 >> c))) continue;
      const uint8_t* px = &rgb[((row * 16 + r) * 640 + column * 8 + c) * 3];
      if (px[0] < 240 || px[1] < 240 || px[2] > 15) return false;
    }
  }
  return true;
}

using wz_test::Script;

// A folder holding (a link to) the built issue file, as the reader's
// current folder; empty when the issue has not been built.
std::string IssueFolder() {
  namespace fs = std::filesystem;
  const fs::path issue = fs::path(WZ_ISSUE_DIR) / "RU#42.EXE";
  if (!fs::exists(issue)) return {};
  struct Folder {
    fs::path dir;
    explicit Folder(const fs::path& issue) {
      dir = fs::path(::testing::TempDir()) / ("wz_program_run_" + std::to_string(::getpid()));
      fs::remove_all(dir);
      fs::create_directories(dir);
      fs::create_symlink(fs::absolute(issue), dir / "RU#42.EXE");
    }
    ~Folder() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  };
  static const Folder folder(issue);
  return folder.dir.string();
}

// Music question "n", card "a", a click on the title picture, the menu, the
// right arrow twice, the DOS button.
const char kMenuScript[] = R"(
at 100ms key 0x31 'n'
at 200ms key 0x1E 'a'
at 1500ms down left
at 1600ms up left
at 3500ms capture page1
at 3600ms mouse 100 450
at 3700ms down left
at 3800ms up left
at 5500ms capture page2
at 5600ms down left
at 5700ms up left
at 7500ms capture page3
at 7600ms mouse 370 450
at 7700ms down left
at 7800ms up left
)";

TEST(ProgramRun, MenuPagesAndTheDosButton) {
  if (IssueFolder().empty()) GTEST_SKIP() << "the issue file has not been built";
  host::HeadlessOptions options;
  options.machine.directory = IssueFolder();
  options.events = Script(kMenuScript);
  options.keepPng = true;
  host::RunResult first = host::RunHeadless(options);
  host::RunResult second = host::RunHeadless(options);
  for (const host::RunResult* run : {&first, &second}) {
    EXPECT_TRUE(run->exited);
    EXPECT_FALSE(run->closedByHost);
    EXPECT_FALSE(run->timedOut);
    EXPECT_EQ(run->exitCode, 0);
  }
  ASSERT_EQ(first.captures.size(), second.captures.size());
  ASSERT_EQ(first.captures.size(), 4u);  // three pages and the end
  for (size_t i = 0; i < first.captures.size(); ++i) {
    EXPECT_EQ(first.captures[i].hash, second.captures[i].hash) << first.captures[i].name;
  }
  EXPECT_NE(first.captures[0].hash, first.captures[1].hash);
  EXPECT_NE(first.captures[1].hash, first.captures[2].hash);
  EXPECT_EQ(first.captures[3].mode, pc::Mode::kText3);

  // Before the DOS button the header reads "page 3/7": the digit cell
  // (column 73, row 5) shows the glyph of "3" and no other digit.
  const host::Capture& page3 = first.captures[2];
  ASSERT_EQ(page3.name, "page3");
  ASSERT_EQ(page3.mode, pc::Mode::kSvga101);
  std::vector<uint8_t> rgb = PngPixels(page3.png, page3.width, page3.height);
  ASSERT_EQ(rgb.size(), 640u * 480 * 3);
  EXPECT_TRUE(CellShowsYellow(rgb, 73, 5, '3'));
  for (uint8_t digit : {'1', '2', '4', '5', '6', '7'}) EXPECT_FALSE(CellShowsYellow(rgb, 73, 5, digit)) << digit;
  EXPECT_TRUE(CellShowsYellow(rgb, 75, 5, '7'));
  std::vector<uint8_t> rgb1 = PngPixels(first.captures[0].png, 640, 480);
  ASSERT_EQ(rgb1.size(), 640u * 480 * 3);
  EXPECT_TRUE(CellShowsYellow(rgb1, 73, 5, '1'));
}

TEST(ProgramRun, WindowCloseInTheMenuQuits) {
  if (IssueFolder().empty()) GTEST_SKIP() << "the issue file has not been built";
  host::HeadlessOptions options;
  options.machine.directory = IssueFolder();
  options.events = Script("at 100ms key 0x31 'n'\nat 200ms key 0x1E 'a'\nat 1500ms down left\nat 1600ms up left\n"
                          "at 4s close\n");
  host::RunResult run = host::RunHeadless(options);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.captures.back().mode, pc::Mode::kText3);
}

// The whole reader with pictures: the title picture, then the last page
// (7/7, which holds all three kinds) and three of its pictures, each opened
// from its title and left with a click elsewhere: a 640x480 one, a 320x200
// one and the one whose run-length data is damaged. Each picture as captured
// is the item as the issue tool decodes it, in the colours the DAC gives its
// palette; after each the menu page is back with the pointer on the title.
struct PictureVisit {
  int entry;         // on page 6
  int x, y;          // where its title is clicked
  int width, height;  // as shown
};
const PictureVisit kVisits[] = {
    {2, 40, 152, 640, 480},    // "Gömbök sakktáblán"
    {23, 400, 200, 320, 200},  // "Tűzeffekt"
    {29, 400, 296, 640, 480},  // "Moiré", the damaged one
};

std::string PictureScript() {
  std::string s =
      "at 100ms key 0x31 'n'\nat 200ms key 0x1E 'a'\n"
      "at 1500ms capture title\nat 1600ms down left\nat 1700ms up left\n"
      "at 3000ms mouse 100 450\n";
  // Six page turns with the right arrow, one every 1.5 s.
  for (int i = 0; i < 6; ++i) {
    const int t = 3000 + i * 1500;
    s += "at " + std::to_string(t) + "ms down left\nat " + std::to_string(t + 100) + "ms up left\n";
  }
  s += "at 12000ms capture page7\n";
  int t = 12500;
  for (const PictureVisit& v : kVisits) {
    const std::string n = std::to_string(v.entry);
    s += "at " + std::to_string(t) + "ms mouse " + std::to_string(v.x) + " " + std::to_string(v.y) + "\n";
    s += "at " + std::to_string(t) + "ms down left\nat " + std::to_string(t + 100) + "ms up left\n";
    s += "at " + std::to_string(t + 1500) + "ms capture picture" + n + "\n";
    s += "at " + std::to_string(t + 2000) + "ms mouse 600 60\n";
    s += "at " + std::to_string(t + 2000) + "ms down left\nat " + std::to_string(t + 2100) + "ms up left\n";
    s += "at " + std::to_string(t + 3500) + "ms capture menu" + n + "\n";
    t += 4000;
  }
  return s;
}

// The RGB the screen shows for an indexed picture with an 8-bit palette:
// the DAC keeps the top 6 bits, and a frame widens them to 8 again.
std::vector<uint8_t> ShownRgb(const wz::IndexedPicture& p) {
  std::vector<uint8_t> rgb;
  rgb.reserve(p.pixels.size() * 3);
  for (uint8_t index : p.pixels) {
    for (int k = 0; k < 3; ++k) {
      const uint8_t v = p.palette[index * 3 + k] >> 2;
      rgb.push_back(static_cast<uint8_t>(v << 2 | v >> 4));
    }
  }
  return rgb;
}

// Pixels of rgb that differ from want, outside the 16x16 pointer boxes at
// the given top-left corners.
int Differing(const std::vector<uint8_t>& rgb, const std::vector<uint8_t>& want, int width,
              std::initializer_list<std::pair<int, int>> boxes = {}) {
  int n = 0;
  for (size_t i = 0; i < want.size() / 3; ++i) {
    const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
    bool covered = false;
    for (const auto& [bx, by] : boxes) covered = covered || (x >= bx && x < bx + 16 && y >= by && y < by + 16);
    if (!covered) n += std::memcmp(&rgb[i * 3], &want[i * 3], 3) != 0;
  }
  return n;
}

// Does the menu capture show the arrow pointer with its top-left at (x, y)?
bool ArrowAt(const std::vector<uint8_t>& rgb, int x, int y) {
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      const uint8_t index = ArrowCursor[r * 16 + c];
      if (index == 0) continue;
      const uint8_t* px = &rgb[((y + r) * 640 + x + c) * 3];
      for (int k = 0; k < 3; ++k) {
        const uint8_t v = MenuPalette[index * 3 + k];
        if (px[k] != static_cast<uint8_t>(v << 2 | v >> 4)) return false;
      }
    }
  }
  return true;
}

TEST(ProgramRun, TitlePictureThenThreePicturesOfTheLastPage) {
  if (IssueFolder().empty()) GTEST_SKIP() << "the issue file has not been built";
  wz::issue::IssueFile issue;
  std::string error;
  ASSERT_TRUE(wz::issue::OpenIssue(std::string(WZ_ISSUE_DIR) + "/RU#42.EXE", issue, error)) << error;
  auto toolPicture = [&issue](uint32_t offset) {
    const wz::issue::Decoded d = wz::issue::Decode(issue, offset);
    EXPECT_EQ(d.result, 0);
    return wz::DecodePcx(d.bytes);
  };

  host::HeadlessOptions options;
  options.machine.directory = IssueFolder();
  options.events = Script(PictureScript());
  options.keepPng = true;
  options.settleTime = 500'000'000;
  const host::RunResult first = host::RunHeadless(options);
  const host::RunResult second = host::RunHeadless(options);
  for (const host::RunResult* run : {&first, &second}) {
    EXPECT_TRUE(run->closedByHost);
    EXPECT_FALSE(run->timedOut);
    EXPECT_EQ(run->exitCode, 0);
  }
  ASSERT_EQ(first.captures.size(), 2u + 2 * std::size(kVisits) + 1);
  ASSERT_EQ(second.captures.size(), first.captures.size());
  for (size_t i = 0; i < first.captures.size(); ++i) {
    EXPECT_EQ(first.captures[i].hash, second.captures[i].hash) << first.captures[i].name;
  }
  auto capture = [&first](const std::string& name) -> const host::Capture& {
    for (const host::Capture& c : first.captures) {
      if (c.name == name) return c;
    }
    ADD_FAILURE() << "no capture " << name;
    return first.captures.back();
  };

  // The title picture, in its colours; the pointer stands over it where the
  // driver's reset put it (the middle), since it has not been drawn before.
  {
    const host::Capture& c = capture("title");
    auto picture = toolPicture(FixedItemOffset(kTitlePicture));
    ASSERT_TRUE(picture.has_value());
    ASSERT_EQ(c.mode, pc::Mode::kSvga101);
    const std::vector<uint8_t> rgb = PngPixels(c.png, 640, 480);
    ASSERT_EQ(rgb.size(), 640u * 480 * 3);
    EXPECT_EQ(Differing(rgb, ShownRgb(*picture), 640, {{320, 240}}), 0);
  }
  const std::vector<uint8_t> page7 = PngPixels(capture("page7").png, 640, 480);
  ASSERT_EQ(page7.size(), 640u * 480 * 3);
  EXPECT_TRUE(CellShowsYellow(page7, 73, 5, '7'));

  for (const PictureVisit& v : kVisits) {
    const std::string n = std::to_string(v.entry);
    SCOPED_TRACE("entry " + n);
    const MenuEntry& entry = EntryOf(6, v.entry);
    ASSERT_EQ(KindOf(entry), kItemPicture);
    auto picture = toolPicture(ItemOffsetOf(entry));
    ASSERT_TRUE(picture.has_value());
    ASSERT_EQ(picture->width, v.width);
    ASSERT_EQ(picture->height, v.height);
    const host::Capture& shown = capture("picture" + n);
    EXPECT_EQ(shown.mode, v.height == 200 ? pc::Mode::kVga13 : pc::Mode::kSvga101);
    ASSERT_EQ(shown.width, v.width);
    const std::vector<uint8_t> rgb = PngPixels(shown.png, v.width, v.height);
    ASSERT_EQ(rgb.size(), static_cast<size_t>(v.width) * v.height * 3);
    // Nothing moved the pointer since the title was clicked: nothing over it.
    EXPECT_EQ(Differing(rgb, ShownRgb(*picture), v.width), 0);

    // The same page again, the pointer on the title that opened the picture.
    const host::Capture& menu = capture("menu" + n);
    ASSERT_EQ(menu.mode, pc::Mode::kSvga101);
    const std::vector<uint8_t> back = PngPixels(menu.png, 640, 480);
    ASSERT_EQ(back.size(), 640u * 480 * 3);
    EXPECT_TRUE(CellShowsYellow(back, 73, 5, '7'));
    EXPECT_TRUE(ArrowAt(back, v.x, v.y));
    // Before, the pointer stood on the right arrow.
    EXPECT_EQ(Differing(back, page7, 640, {{v.x, v.y}, {100, 450}}), 0) << "not the menu page of before";
  }
}

TEST(IssueBackground, DecodesToThePictureAndOneMarkerByte) {
  pc::ResetMachine(pc::MachineConfig{});
  ResetProgramState();
  display_kit::SetSvgaMode(2);
  for (uint8_t bank = 0; bank < 6; ++bank) {
    SelectBank(bank);
    std::memset(vga::Window(), 0xEE, 65536);
  }
  DecodePcxToScreen();
  std::vector<uint8_t> file(MenuBackground, MenuBackground + MenuBackgroundSize);
  auto picture = wz::DecodePcx(file);
  ASSERT_TRUE(picture.has_value());
  ASSERT_EQ(picture->width, 640);
  ASSERT_EQ(picture->height, 480);
  const uint8_t* m = pc::DisplayMemory();
  EXPECT_EQ(std::memcmp(m, picture->pixels.data(), 307200), 0);
  EXPECT_EQ(m[307200], 0x0C);
  EXPECT_EQ(m[307201], 0xEE);
  // 307,201 bytes written: everything else of the five banks kept its value.
  uint32_t untouched = 0;
  for (uint32_t a = 307201; a < 6 * 65536; ++a) untouched += m[a] == 0xEE;
  EXPECT_EQ(untouched, 6u * 65536 - 307201);
}

// Every picture of the issue, drawn as the picture viewer draws it: the
// item exploded through the ScreenSink onto a cleared screen, then its tail
// palette. The screen shows the picture's own pixels and the DAC its palette.
// The same item extracted to a file is the reference.
TEST(IssuePictures, DecodeThroughTheScreenSinkToTheirPixelsAndPalette) {
  namespace fs = std::filesystem;
  const fs::path issue = fs::path(WZ_ISSUE_DIR) / "RU#42.EXE";
  if (!fs::exists(issue)) GTEST_SKIP() << "the issue file has not been built";
  const fs::path dir = fs::path(::testing::TempDir()) / ("wz_issue_pictures_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::create_symlink(fs::absolute(issue), dir / "RU#42.EXE");
  pc::MachineConfig config;
  config.directory = dir.string();

  std::vector<uint32_t> offsets = {FixedItemOffset(kTitlePicture)};
  for (int page = 0; page < kMenuPages; ++page) {
    for (int i = 0; i < kEntriesPerPage; ++i) {
      if (KindOf(EntryOf(page, i)) == kItemPicture) offsets.push_back(ItemOffsetOf(EntryOf(page, i)));
    }
  }
  ASSERT_EQ(offsets.size(), 42u);  // the title picture and 41 pictures
  int shown320 = 0;
  for (uint32_t offset : offsets) {
    pc::ResetMachine(config);
    ResetProgramState();
    display_kit::SetSvgaMode(2);
    const uint8_t name[] = "PICTURE.PCX";
    ExtractItemToFile(offset, name);
    auto file = wz::ReadFileBytes((dir / "PICTURE.PCX").string());
    ASSERT_TRUE(file.has_value()) << offset;
    auto picture = wz::DecodePcx(*file);
    ASSERT_TRUE(picture.has_value()) << offset;

    BuildPicture(offset);

    const bool small = picture->height == 200;
    shown320 += small;
    EXPECT_EQ(pc::CurrentMode(), small ? pc::Mode::kVga13 : pc::Mode::kSvga101) << offset;
    const size_t shown = static_cast<size_t>(picture->width) * picture->height;
    ASSERT_EQ(picture->pixels.size(), shown);
    for (int c = 0; c < 768; ++c) ASSERT_EQ(pc::Dac()[c], picture->palette[c] >> 2) << offset << " " << c;
    const bool same = std::memcmp(pc::DisplayMemory(), picture->pixels.data(), shown) == 0;
    // Two of the 320x200 pictures decode their tail past the 64 KB window
    // into bank 1, which must not reach the visible picture.
    EXPECT_TRUE(same) << "picture at " << offset << ", " << picture->width << "x" << picture->height;
  }
  EXPECT_EQ(shown320, 3);
  fs::remove_all(dir);
}

}  // namespace
