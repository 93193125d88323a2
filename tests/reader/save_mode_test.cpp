// The save mode on the stand-in menu table (entry 0 heading, 1 underline,
// 2 article, 3 picture, 4 inert, 5 an unknown kind, the rest blank or filler
// rows of kind 0): file names, the clicks that do nothing, page turns, and
// the pointer on the way in and out. Saving real items: program_test.cpp.
#include "screens/save_mode.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "input/cursor.h"
#include "issue/issue_data.h"
#include "reader_test_support.h"
#include "screens/menu_screen.h"

namespace {

namespace fs = std::filesystem;
using wztest::At;

std::string Str(const uint8_t* name) { return reinterpret_cast<const char*>(name); }

class SaveModeTest : public wztest::ReaderTest {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("wz_save_mode_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    pc::MachineConfig config;
    config.directory = dir_.string();
    Start(config);
    ShowMenuScreen();
  }
  void TearDown() override {
    ReaderTest::TearDown();
    fs::remove_all(dir_);
  }
  bool FolderEmpty() const { return fs::is_empty(dir_); }
  // A click in the mode that must change nothing: no file, no fade, no
  // drawing, same page, the mode goes on.
  void ExpectNothing(ClickCode code) {
    wztest::ExpectClickChangesNothing(code, CurrentPage, 640 * 480,
                                      [](ClickCode c) { EXPECT_TRUE(SaveModeCommand(c)) << c; });
    EXPECT_TRUE(FolderEmpty()) << code;
  }
  fs::path dir_;
};

TEST_F(SaveModeTest, FileNamesCarryTheTablePositionInThreeDigits) {
  struct Case {
    uint8_t kind;
    uint16_t number;
    const char* name;
  };
  const Case cases[] = {
      {kItemArticle, 77, "WZ42TEXT.077"},   // page 2, entry 5
      {kItemPicture, 251, "WZ42G251.PCX"},  // page 6, entry 35
      {kItemArticle, 0, "WZ42TEXT.000"},    // page 0, entry 0
      {kItemPicture, 0, "WZ42G000.PCX"},
      {kItemArticle, 109, "WZ42TEXT.109"},
      {kItemPicture, 5, "WZ42G005.PCX"},
  };
  for (const Case& c : cases) {
    const uint8_t* name = SavedFileName(c.kind, c.number);
    ASSERT_NE(name, nullptr) << c.name;
    EXPECT_EQ(Str(name), c.name);
  }
  // The digits stay in each template until the next name of its own kind.
  SavedFileName(kItemArticle, 77);
  SavedFileName(kItemPicture, 251);
  EXPECT_EQ(Str(TextFileTemplate), "WZ42TEXT.077");
  EXPECT_EQ(Str(PictureFileTemplate), "WZ42G251.PCX");
  for (uint8_t kind : {uint8_t{kItemHeading}, uint8_t{kItemInert}, uint8_t{4}, uint8_t{0xFF}}) {
    EXPECT_EQ(SavedFileName(kind, 12), nullptr) << int{kind};
  }
  EXPECT_EQ(Str(TextFileTemplate), "WZ42TEXT.077");
}

TEST_F(SaveModeTest, ClicksThatSaveAndDrawNothing) {
  for (ClickCode code : wztest::kClicksOnNoItem) ExpectNothing(code);
  for (ClickCode code : {ClickUpArrow, ClickSpeaker, ClickDos, ClickCredits, ClickNothing}) ExpectNothing(code);
  for (ClickCode code : {ClickCode{8}, ClickCode{0x1234}}) ExpectNothing(code);
  EXPECT_EQ(pc::CurrentMode(), pc::Mode::kSvga101);  // the DOS button did not quit
}

TEST_F(SaveModeTest, ArrowsTurnPagesWithTheDiskPointerKept) {
  CurrentCursorImage = DiskCursor;
  ExpectNothing(ClickLeftArrow);  // page 1
  for (uint16_t expected = 1; expected <= 6; ++expected) {
    const uint64_t now = pc::Now();
    EXPECT_TRUE(SaveModeCommand(ClickRightArrow));
    EXPECT_EQ(CurrentPage, expected);
    EXPECT_GT(pc::Now() - now, 600'000'000u);  // two full fades
  }
  EXPECT_EQ(PageHeaderLine[41], '7');
  ExpectNothing(ClickRightArrow);  // page 7
  EXPECT_TRUE(SaveModeCommand(ClickLeftArrow));
  EXPECT_EQ(CurrentPage, 5);
  EXPECT_EQ(CurrentCursorImage, DiskCursor);
  EXPECT_FALSE(SaveModeCommand(ClickDisk));
  EXPECT_EQ(CurrentPage, 5);
}

TEST_F(SaveModeTest, HeldFloppyButtonLeavesAgainAfterThePause) {
  // In through the menu, with the button still down on the floppy disk when
  // the 23 retraces after the disk pointer have passed: that counts as the
  // second click, and the mode ends at once. Each pointer change moves the
  // pointer one pixel to the left.
  struct Hook {
    std::vector<const uint8_t*> images;
    uint32_t retraces = 0;
    static void Run(void* self) {
      Hook& h = *static_cast<Hook*>(self);
      ++h.retraces;
      if (h.images.empty() || h.images.back() != CurrentCursorImage) h.images.push_back(CurrentCursorImage);
      if (pc::Now() > 60'000'000'000) throw std::runtime_error("the save mode did not end");
    }
  } hook;
  pc::SetMousePosition(2 * 300, 2 * 450);
  pc::SetMouseButtons(1);
  ASSERT_EQ(WaitClick(), ClickDisk);
  ASSERT_EQ(PointerX, 300);
  const uint16_t page = CurrentPage;
  pc::SetRetraceHook(&Hook::Run, &hook);
  SaveMode();
  pc::SetRetraceHook(nullptr, nullptr);
  EXPECT_EQ(hook.images, (std::vector<const uint8_t*>{DiskCursor, ArrowCursor}));
  EXPECT_GE(hook.retraces, 46u);
  EXPECT_LT(hook.retraces, 50u);
  EXPECT_EQ(CurrentCursorImage, ArrowCursor);
  EXPECT_EQ(PointerX, 298);
  EXPECT_EQ(PointerY, 450);
  EXPECT_EQ(CurrentPage, page);
  EXPECT_TRUE(FolderEmpty());
}

}  // namespace
