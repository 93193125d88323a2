// Closing the window ends the reader through its Quit from every screen:
// the setup text wait, the card dialogue, a fade, the title picture and the
// menu. The reader runs in the headless host on a copy of the built issue.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "host/headless.h"
#include "host/recording.h"

namespace {

class ReaderCloseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::path issue = std::filesystem::path(WZ_ISSUE_DIR) / "RU#42.EXE";
    if (!std::filesystem::exists(issue)) GTEST_SKIP() << "the issue file is not built";
    dir_ = std::filesystem::temp_directory_path() / ("wz-close-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    std::filesystem::copy_file(issue, dir_ / "RU#42.EXE", std::filesystem::copy_options::overwrite_existing);
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path dir_;
};

TEST_F(ReaderCloseTest, CloseFromEveryScreenEndsWithCodeZeroInTextMode) {
  // Keys: the music question "n" at 0.5 s, card "a" at 1 s; a click at 3 s
  // leaves the title picture (fade out, menu, fade in).
  const char* kInput =
      "at 500ms key 0x31 'n'\n"
      "at 1s key 0x1E 'a'\n"
      "at 3s mouse 320 240\n"
      "at 3s down left\n"
      "at 3.1s up left\n";
  struct Case { const char* screen; const char* closeAt; } cases[] = {
      {"setup text wait", "200ms"},  {"card dialogue", "800ms"}, {"title picture", "2500ms"},
      {"fade after the click", "3.2s"}, {"menu", "6s"},
  };
  for (const Case& c : cases) {
    host::HeadlessOptions options;
    options.machine.directory = dir_.string();
    std::string script = std::string(kInput) + "at " + c.closeAt + " capture before\nat " + c.closeAt + " close\n";
    std::string error;
    ASSERT_TRUE(host::ParseScript(script, options.events, &error)) << error;
    options.settleTime = 30'000'000'000;  // only the scripted close ends the run
    host::RunResult r = host::RunHeadless(options);
    EXPECT_TRUE(r.exited) << c.screen;
    EXPECT_TRUE(r.closedByHost) << c.screen;
    EXPECT_EQ(r.exitCode, 0) << c.screen;
    ASSERT_EQ(r.captures.size(), 2u) << c.screen;
    EXPECT_EQ(r.captures.back().mode, pc::Mode::kText3) << c.screen;
    // Quit fades out (64 passes of DAC writes, about 0.4 s) before it ends.
    uint64_t closeTime = r.captures.front().time;
    EXPECT_GE(r.endTime, closeTime + 300'000'000u) << c.screen;
    EXPECT_LT(r.endTime, closeTime + 2'000'000'000u) << c.screen;
  }
}

// A recording of another issue file is refused before anything runs.
TEST_F(ReaderCloseTest, ARecordingOfAnotherIssueFileIsRefusedAtOnce) {
  host::HeadlessOptions options;
  std::string error;
  ASSERT_TRUE(host::ParseScript("issue 0x0123456789abcdef\nat 1s key 0x31 'n'\n", options.events, &error,
                                &options.setup));
  options.machine.directory = dir_.string();
  const host::RunResult r = host::RunHeadless(options);
  EXPECT_EQ(r.status, host::kStatusOtherIssue);
  EXPECT_EQ(r.failure, "recorded with another RU#42.EXE");
  EXPECT_EQ(r.endTime, 0u) << "the reader ran";
  // Its own checksum is accepted.
  options.setup.issueChecksum = host::IssueChecksum((dir_ / "RU#42.EXE").string());
  options.settleTime = 0;
  EXPECT_NE(host::RunHeadless(options).status, host::kStatusOtherIssue);
}

}  // namespace
