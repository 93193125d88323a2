// The picture viewer on small picture items in a stand-in issue file: what
// is seen at every retrace from the menu's fade-out to the click, the
// picture and its palette, the way back to the menu, and the pointer.
#include "screens/picture.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "content/item_loader.h"
#include "graphics/palette.h"
#include "graphics/pcx.h"
#include "input/cursor.h"
#include "issue/issue_data.h"
#include "issue_file_fixture.h"
#include "reader_test_support.h"
#include "shell/menu.h"

namespace {

constexpr uint32_t kMenuPictureEntry = 3;  // page 0, entry 3: a picture title

bool FrameIsBlack() {
  static std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  pc::RenderFrame(rgb, w, h);
  return std::all_of(rgb.begin(), rgb.end(), [](uint8_t v) { return v == 0; });
}

std::vector<uint8_t> Indices() {
  std::vector<uint8_t> indices;
  int w = 0, h = 0;
  pc::RenderIndexed(indices, w, h);
  return indices;
}

// The screen a picture must show: its pixels (rows 349 and below black for a
// 350-row picture) and its palette in 6 bits.
struct Expected {
  std::vector<uint8_t> indices;
  uint8_t dac[768];
};
Expected ExpectedView(const wz::IndexedPicture& picture, uint16_t rowsField) {
  Expected e;
  e.indices = picture.pixels;
  if (rowsField == 350) {
    e.indices.resize(640 * 480, 0);
    std::fill(e.indices.begin() + 349 * 640, e.indices.end(), 0);
  }
  for (int i = 0; i < 768; ++i) e.dac[i] = picture.palette[i] >> 2;
  return e;
}

// Does the frame show the picture, except where the pointer has been drawn
// over it since it was painted?
bool ShowsOutsideThePointer(const std::vector<uint8_t>& now, const std::vector<uint8_t>& picture) {
  if (now.size() != picture.size()) return false;
  if (SaveUnderStale == 1) return now == picture;
  const bool linear = now.size() == 64000;
  const int width = linear ? 320 : 640;
  const int x = linear ? PointerX / 2 : PointerX, y = linear ? PointerY * 200 / 480 : PointerY;
  for (size_t a = 0; a < now.size(); ++a) {
    const int r = static_cast<int>(a / width) - y, c = static_cast<int>(a % width) - x;
    if (r >= 0 && r < 16 && c >= 0 && c < 16) continue;
    if (now[a] != picture[a]) return false;
  }
  return true;
}

// Watches every retrace of one view. Until the picture shows, a visible frame
// must be the screen before (fading out) or the complete picture in its own
// colours; once it shows, the watch may move the mouse, then clicks at a
// spot and lets go.
struct ViewWatch {
  const Expected* expected = nullptr;
  std::vector<uint8_t> before;      // indices of the screen before the view
  int clickX = 0, clickY = 0;       // pixels of the 640x480 screen
  std::vector<std::pair<int, int>> moves;  // pointer positions to visit first
  void (*onMove)(ViewWatch&, size_t) = nullptr;  // check after each move
  enum { kBefore, kShown, kMoving, kClicked, kReleased } phase = kBefore;
  size_t move = 0;
  int partialFrames = 0;
  uint64_t deadline = 0;
  int shownMode = 0;
  std::vector<uint8_t> shownMemory;  // display memory when the picture first showed

  static void Hook(void* self) {
    ViewWatch& w = *static_cast<ViewWatch*>(self);
    // A view that never ends stops the test instead of hanging it.
    if (pc::Now() > w.deadline) throw std::runtime_error("the view did not end in time");
    switch (w.phase) {
      case kBefore: {
        if (!pc::RefreshOn() || FrameIsBlack()) return;
        std::vector<uint8_t> now = Indices();
        if (now == w.before) return;  // the menu fading out
        if (ShowsOutsideThePointer(now, w.expected->indices) && std::memcmp(pc::Dac(), w.expected->dac, 768) == 0) {
          w.phase = kShown;
          w.shownMode = static_cast<int>(pc::CurrentMode());
          w.shownMemory.assign(pc::DisplayMemory(), pc::DisplayMemory() + pc::kDisplayMemorySize);
          w.Next();
          return;
        }
        ++w.partialFrames;
        return;
      }
      case kMoving:
        if (w.onMove) w.onMove(w, w.move);
        ++w.move;
        w.Next();
        return;
      case kClicked:
        pc::SetMouseButtons(0);
        w.phase = kReleased;
        return;
      default: return;
    }
  }
  void Next() {
    if (move < moves.size()) {
      pc::SetMousePosition(2 * moves[move].first, 2 * moves[move].second);
      phase = kMoving;
      return;
    }
    pc::SetMousePosition(2 * clickX, 2 * clickY);
    pc::SetMouseButtons(1);
    phase = kClicked;
  }
};

class PictureTest : public wztest::ReaderTest {
 protected:
  void SetUp() override {
    dir_ = wztest::TestFolder("picture");
    pc::MachineConfig config;
    config.directory = dir_.string();
    Start(config);
  }
  void TearDown() override {
    ReaderTest::TearDown();
    std::filesystem::remove_all(dir_);
  }
  // The menu screen of a page, as ShowMenuScreen leaves it.
  std::vector<uint8_t> MenuOf(uint16_t page) {
    CurrentPage = page;
    ShowMenuScreen();
    return Indices();
  }
  // Runs the viewer on the item at the menu picture's offset under the watch.
  void View(const std::vector<uint8_t>& item, ViewWatch& watch) {
    wztest::WriteIssueFile(dir_, {{ItemOffsetOf(EntryOf(0, kMenuPictureEntry)), item}});
    Watched(watch, [] { PictureViewer(ItemOffsetOf(EntryOf(0, kMenuPictureEntry))); });
  }
  // Runs f under the watch, with a deadline of 30 s of virtual time; f must
  // return (a quit is a failure).
  template <typename F>
  static void Watched(ViewWatch& watch, F&& f) {
    watch.deadline = pc::Now() + 30'000'000'000;
    pc::SetRetraceHook(&ViewWatch::Hook, &watch);
    try {
      EXPECT_EQ(wztest::ExitCodeOf(f), -1) << "the program ended";
    } catch (const std::runtime_error& e) {
      ADD_FAILURE() << e.what() << " (phase " << watch.phase << ", " << watch.partialFrames << " partial frames)";
    }
    pc::SetRetraceHook(nullptr, nullptr);
  }
  std::filesystem::path dir_;
};

TEST_F(PictureTest, EachKindShowsWholeInItsColoursAndTheMenuPageComesBack) {
  // How the item ends: padded so that its last chunk is 48 bytes
  // or empty, or with surplus bytes decoded beyond the picture.
  enum Tail { kLastChunk48, kEmptyLastChunk, kSurplus };
  struct Case {
    const char* what;
    int width, height;
    Tail tail;
    pc::Mode mode;
    int clickX, clickY;
  } cases[] = {
      // The DOS button only ends the view.
      {"640x480, the last chunk 48 bytes", 640, 480, kLastChunk48, pc::Mode::kSvga101, 370, 450},
      {"640x480, an empty last chunk", 640, 480, kEmptyLastChunk, pc::Mode::kSvga101, 100, 100},
      // 9,000 bytes decoded beyond the picture, off-screen.
      {"640x480 with a surplus", 640, 480, kSurplus, pc::Mode::kSvga101, 600, 470},
      // Its tail runs past the 64 KB window into bank 1, never onto the picture.
      {"320x200 in mode 13h with a surplus", 320, 200, kSurplus, pc::Mode::kVga13, 370, 450},
      // Its surplus falls on rows 350 and below, which are cleared with row 349.
      {"640x350 with a surplus", 640, 350, kSurplus, pc::Mode::kSvga101, 10, 10},
  };
  uint8_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const wz::IndexedPicture picture = wztest::BandPicture(c.width, c.height, seed++);
    const size_t natural = wz::EncodePcx(picture).size();
    const size_t length = c.tail == kLastChunk48     ? (natural / 4096 + 1) * 4096 + 48
                          : c.tail == kEmptyLastChunk ? (natural / 4096 + 1) * 4096
                                                      : natural + (c.height == 200 ? 6000 : 9000);
    const std::vector<uint8_t> item = wztest::PictureItem(picture, length);
    const Expected expected = ExpectedView(picture, static_cast<uint16_t>(c.height));

    const uint16_t page = 2;
    ViewWatch watch;
    watch.expected = &expected;
    watch.before = MenuOf(page);
    // As in the menu, the pointer was last drawn where the driver has it.
    PointerX = pc::MouseState().x / 2;
    PointerY = pc::MouseState().y / 2;
    watch.clickX = c.clickX;
    watch.clickY = c.clickY;
    View(item, watch);

    EXPECT_EQ(watch.partialFrames, 0) << "a frame showed a picture not yet complete or not in its colours";
    ASSERT_GE(watch.phase, ViewWatch::kClicked) << "the picture never showed";
    EXPECT_EQ(watch.shownMode, static_cast<int>(c.mode));
    EXPECT_EQ(PcxStreamState.chunkLength, item.size() % 4096);
    // Back: the 640x480 mode, the same menu page, its colours.
    EXPECT_EQ(pc::CurrentMode(), pc::Mode::kSvga101);
    EXPECT_TRUE(pc::RefreshOn());
    EXPECT_EQ(PictureInMode13h, 0);
    EXPECT_EQ(CurrentPage, page);
    EXPECT_TRUE(Indices() == watch.before) << "not the menu page of before";
    EXPECT_EQ(std::memcmp(pc::Dac(), MenuPalette, 768), 0);
    EXPECT_EQ(std::memcmp(TargetPalette, MenuPalette, 768), 0);
  }
}

// The screen stays off from the end of the first fade until the picture and
// its palette are complete, wherever the retraces fall: the view starts at
// every millisecond of a frame, so that some retrace lands between any two
// steps that take a few milliseconds (loading the palette takes about 5).
TEST_F(PictureTest, NoRetraceShowsAPartOfThePictureWhateverItsPhase) {
  struct Case {
    int width, height;
  } cases[] = {{640, 350}, {320, 200}};
  for (const Case& c : cases) {
    const wz::IndexedPicture picture = wztest::BandPicture(c.width, c.height, 5);
    const std::vector<uint8_t> item = wztest::PictureItem(picture, wz::EncodePcx(picture).size() + 700);
    const Expected expected = ExpectedView(picture, static_cast<uint16_t>(c.height));
    for (uint64_t phase = 0; phase < 17; ++phase) {
      SCOPED_TRACE(std::to_string(c.height) + " rows, phase " + std::to_string(phase) + " ms");
      SetUp();
      ViewWatch watch;
      watch.expected = &expected;
      watch.before = MenuOf(0);
      PointerX = pc::MouseState().x / 2;
      PointerY = pc::MouseState().y / 2;
      pc::AdvanceTime(phase * 1'000'000);
      View(item, watch);
      EXPECT_EQ(watch.partialFrames, 0);
      EXPECT_GE(watch.phase, ViewWatch::kClicked);
    }
  }
}

TEST_F(PictureTest, AMenuPictureBringsThePointerBackTheTitlePictureLeavesItToTheReset) {
  const wz::IndexedPicture picture = wztest::BandPicture(640, 480, 9);
  const std::vector<uint8_t> item = wztest::PictureItem(picture);
  const Expected expected = ExpectedView(picture, 480);
  // The title picture (offset 0) and the menu picture in one issue file.
  wztest::WriteIssueFile(dir_, {{FixedItemOffset(kTitlePicture), item},
                                {ItemOffsetOf(EntryOf(0, kMenuPictureEntry)), wztest::PictureItem(picture)}});

  ViewWatch title;
  title.expected = &expected;
  title.before = Indices();
  title.clickX = 500;
  title.clickY = 300;
  Watched(title, [] { ShowTitlePicture(); });
  ASSERT_GE(title.phase, ViewWatch::kClicked);
  EXPECT_EQ(pc::MouseState().x, 640);  // the middle of the screen, where the reset puts it
  EXPECT_EQ(pc::MouseState().y, 480);
  EXPECT_EQ(CurrentPage, 0);

  // The menu: the pointer on the picture's title, a click there opens it; in
  // the picture the click comes somewhere else.
  const std::vector<uint8_t> menu = Indices();
  pc::SetMousePosition(2 * 40, 2 * (112 + 16 * kMenuPictureEntry + 4));
  pc::SetMouseButtons(1);
  const ClickCode code = WaitClick();
  ASSERT_EQ(code, kMenuPictureEntry * 256);
  pc::SetMouseButtons(0);
  ViewWatch view;
  view.expected = &expected;
  view.before = Indices();
  view.clickX = 600;
  view.clickY = 20;
  Watched(view, [code] { MenuCommand(code); });
  ASSERT_GE(view.phase, ViewWatch::kClicked);
  EXPECT_EQ(pc::MouseState().x, 2 * 40);
  EXPECT_EQ(pc::MouseState().y, 2 * (112 + 16 * kMenuPictureEntry + 4));
  EXPECT_TRUE(Indices() == menu);
  UpdateMouseCursor();
  EXPECT_EQ(PointerX, 40);
  EXPECT_EQ(PointerY, 112 + 16 * kMenuPictureEntry + 4);
}

// No issue file, or an item the decompressor refuses: the program ends from
// inside the viewer, through its way out.
TEST_F(PictureTest, AnItemThatCannotBeReadEndsTheProgram) {
  for (bool withFile : {false, true}) {
    SCOPED_TRACE(withFile ? "an archive of zeros" : "no issue file");
    SetUp();
    if (withFile) wztest::WriteIssueFile(dir_, {});
    MenuOf(0);
    EXPECT_EQ(wztest::ExitCodeOf([] { PictureViewer(ItemOffsetOf(EntryOf(0, kMenuPictureEntry))); }), 0);
    EXPECT_EQ(pc::CurrentMode(), pc::Mode::kText3);
  }
}

// The pointer over a 320x200 picture: drawn where the user points (the
// 640x480 position halved across, times 200/480 down), 16x16 pixels of that
// mode, cut off at the edges; it puts back what it covered when it moves on,
// and it writes nothing but its box of the visible screen.
TEST_F(PictureTest, PointerOverA320x200PictureFollowsTheMouseAndLeavesNoTrace) {
  const wz::IndexedPicture picture = wztest::BandPicture(320, 200, 4);
  const Expected expected = ExpectedView(picture, 200);
  ViewWatch watch;
  watch.expected = &expected;
  watch.before = MenuOf(0);
  PointerX = pc::MouseState().x / 2;
  PointerY = pc::MouseState().y / 2;
  watch.moves = {{100, 100}, {101, 100}, {300, 50}, {623, 472}, {0, 0}, {623, 0}, {0, 472}, {320, 240}};
  watch.onMove = [](ViewWatch& w, size_t k) {
    const auto [px, py] = w.moves[k];
    const int x = px / 2, y = py * 200 / 480;
    const uint8_t* m = pc::DisplayMemory();
    int differing = 0;
    for (uint32_t a = 0; a < pc::kDisplayMemorySize; ++a) {
      const int r = static_cast<int>(a / 320) - y, c = static_cast<int>(a % 320) - x;
      const bool inBox = a < 64000 && r >= 0 && r < 16 && c >= 0 && c < 16;
      const uint8_t under = w.shownMemory[a];
      const uint8_t want = inBox && CurrentCursorImage[r * 16 + c] != 0 ? CurrentCursorImage[r * 16 + c] : under;
      if (m[a] != want && differing++ < 3) ADD_FAILURE() << "move " << k << " byte " << a;
    }
    EXPECT_EQ(differing, 0) << "move " << k << " to (" << px << ", " << py << ")";
  };
  // Its tail runs past the 64 KB window into bank 1.
  View(wztest::PictureItem(picture, wz::EncodePcx(picture).size() + 6000), watch);
  EXPECT_EQ(watch.partialFrames, 0);
  EXPECT_EQ(PcxStreamState.bank, 1);
  EXPECT_EQ(watch.move, watch.moves.size());
  EXPECT_EQ(pc::CurrentMode(), pc::Mode::kSvga101);
}

}  // namespace
