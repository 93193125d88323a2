// The install as a new user gets it: `cmake --install` into a fresh prefix,
// then the installed launcher started twice on a private X server with a
// fresh home: the reader runs in the data folder both times, keeps its files
// there (the issue file copied once, files of the first run still there
// for the second), and the host's keys work on the way (a screenshot equal to the
// headless capture, the menu's titles copied to the clipboard).
//
// Arguments: --build DIR (the build folder to install from). Parts skip when
// desktop-file-validate, Xvfb, xdotool or xclip are missing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/headless.h"
#include "host/screen_text.h"
#include "issue/issue_data.h"
#include "platform/display_kit.h"
#include "content/issue_tables.h"
#include "content/item_loader.h"
#include "screens/article.h"
#include "screens/menu_screen.h"
#include "shell/startup.h"
#include "tests/support/real_window.h"

namespace fs = std::filesystem;

namespace {

// One installation and one home folder serve the whole suite: main takes the build folder, the
// suite setup names both folders, and the first test to call Install fills the prefix. The tests
// then act from outside, through shell commands, spawned processes, simulated keys and clicks, and
// judge by exit codes, log lines, files and the clipboard. Expected pictures and texts come from
// headless runs inside the test process. PrivateX and Launch own their child processes and end
// them in their destructors, also when an ASSERT leaves a test early.
std::string gBuild;
fs::path gPrefix, gHome;

using wz_test::OnPath;
using wz_test::Shell;
using wz_test::WaitFor;
std::string Read(const fs::path& p) { return wz_test::ReadFile(p); }

class InstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gPrefix = fs::temp_directory_path() / ("wz-install-" + std::to_string(getpid()));
    // The home lies beside the prefix and not in it, so the data folder never mixes with installed
    // files.
    gHome = gPrefix.string() + "-home";
    fs::remove_all(gPrefix);
    fs::remove_all(gHome);
    fs::create_directories(gHome);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(gPrefix, ec);
    fs::remove_all(gHome, ec);
  }
  void Install() {
    // Each test calls Install so that it can also run alone; an installed launcher means the work
    // is done.
    if (fs::exists(gPrefix / "bin/wobrix-zine-42")) return;
    std::string out;
    ASSERT_EQ(Shell("cmake --install '" + gBuild + "' --prefix '" + gPrefix.string() + "'", &out), 0) << out;
  }
};

TEST_F(InstallTest, InstallGivesLauncherIssueFileMenuEntryIconsAndManualPages) {
  Install();
  EXPECT_TRUE(fs::exists(gPrefix / "bin/wobrix-zine-42"));
  EXPECT_TRUE(fs::exists(gPrefix / "bin/wzissue"));
  fs::path issue = gPrefix / "libexec/wobrix-zine-42/RU#42.EXE";
  ASSERT_TRUE(fs::exists(issue));
  EXPECT_TRUE((fs::status(issue).permissions() & fs::perms::owner_exec) != fs::perms::none);
  EXPECT_EQ(Read(issue), Read(fs::path(gBuild) / "issue/RU#42.EXE"));
  std::string out;
  EXPECT_EQ(Shell("'" + (gPrefix / "bin/wzissue").string() + "' verify '" + issue.string() + "'", &out), 0) << out;

  fs::path entry = gPrefix / "share/applications/wobrix-zine-42.desktop";
  ASSERT_TRUE(fs::exists(entry));
  // The entry has to name the launcher by its full path under this prefix. The line break in the
  // search text makes sure that nothing follows the path.
  EXPECT_NE(Read(entry).find("Exec=" + (gPrefix / "bin/wobrix-zine-42").string() + "\n"), std::string::npos);
  EXPECT_NE(Read(entry).find("Icon=wobrix-zine-42\n"), std::string::npos);
  if (OnPath("desktop-file-validate")) {
    EXPECT_EQ(Shell("desktop-file-validate '" + entry.string() + "'", &out), 0) << out;
    EXPECT_EQ(out, "") << "warnings from desktop-file-validate";
  }
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    std::string s = std::to_string(size);
    std::string png = Read(gPrefix / ("share/icons/hicolor/" + s + "x" + s + "/apps/wobrix-zine-42.png"));
    // A PNG starts with 8 signature bytes and a 25-byte header chunk, 33 in all. The check must
    // come before the fixed offsets below are read.
    ASSERT_GT(png.size(), 33u) << size;
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // PNG numbers have the high byte first; width and height stand at offsets 16 and 20.
    auto be32 = [&](size_t at) {
      return static_cast<uint32_t>(static_cast<uint8_t>(png[at]) << 24 | static_cast<uint8_t>(png[at + 1]) << 16 |
                                   static_cast<uint8_t>(png[at + 2]) << 8 | static_cast<uint8_t>(png[at + 3]));
    };
    EXPECT_EQ(be32(16), static_cast<uint32_t>(size));
    EXPECT_EQ(be32(20), static_cast<uint32_t>(size));
  }
  for (const char* page : {"wobrix-zine-42.1", "wzissue.1"}) {
    std::string text = Read(gPrefix / "share/man/man1" / page);
    EXPECT_EQ(text.rfind(".TH ", 0), 0u) << page;
    // An @ left in the page would be a template variable that the build did not fill in.
    EXPECT_EQ(text.find('@'), std::string::npos) << page << " keeps a placeholder";
  }
  std::string manual = Read(gPrefix / "share/man/man1/wobrix-zine-42.1");
  for (const char* key : {"F12", "Shift+F12", "Ctrl+C"}) EXPECT_NE(manual.find(key), std::string::npos) << key;
}

// The installed issue tool finds the installed reader for `pack`.
TEST_F(InstallTest, InstalledIssueToolPacksWithTheInstalledReader) {
  Install();
  const std::string tool = "'" + (gPrefix / "bin/wzissue").string() + "'";
  const fs::path issue = gPrefix / "libexec/wobrix-zine-42/RU#42.EXE", tree = gHome / "tree", out = gHome / "x.exe";
  std::string log;
  ASSERT_EQ(Shell(tool + " unpack '" + issue.string() + "' -o '" + tree.string() + "'", &log), 0) << log;
  ASSERT_EQ(Shell(tool + " pack '" + tree.string() + "' -o '" + out.string() + "'", &log), 0) << log;
  EXPECT_EQ(Read(out), Read(issue));
  EXPECT_NE(Read(gPrefix / "share/man/man1/wzissue.1").find("\n.SH EXIT STATUS\n"), std::string::npos);
  fs::remove_all(tree);
  fs::remove(out);
}

TEST_F(InstallTest, LauncherPrintsHelpAndVersionAndRefusesOtherArguments) {
  Install();
  std::string launcher = "HOME='" + gHome.string() + "' '" + (gPrefix / "bin/wobrix-zine-42").string() + "'";
  std::string out;
  ASSERT_EQ(Shell(launcher + " --help", &out), 0);
  for (const char* text : {"F12", "Shift+F12", "Ctrl+C", "--version", "/.local/share/wobrix-zine-42", "--record FILE",
                           "--replay FILE", "--resume", "last-session.txt"})
    EXPECT_NE(out.find(text), std::string::npos) << text << " missing in:\n" << out;
  ASSERT_EQ(Shell(launcher + " --version", &out), 0);
  EXPECT_EQ(out.rfind("wobrix-zine-42 ", 0), 0u) << out;
  for (const char* args : {"--bogus", "article", "--help extra", "-x", "--resume --resume", "--replay a --resume"}) {
    EXPECT_EQ(Shell(launcher + " " + args, &out), 2) << args;
    EXPECT_NE(out.find("unknown argument"), std::string::npos) << out;
  }
  for (const char* args : {"--record", "--replay"}) {
    EXPECT_EQ(Shell(launcher + " " + args, &out), 2) << args;
    EXPECT_NE(out.find("needs a file"), std::string::npos) << out;
  }
  EXPECT_FALSE(fs::exists(gHome / ".local")) << "an option made the data folder";
}

std::string gMenuText;
void MenuScreenText() {
  display_kit::SetSvgaMode(0x101);
  ShowMenuScreen();
  gMenuText = host::ScreenText(Font8x16);
}

// The first page of the first article of menu page 1 (entry 2), as the
// reader draws it, read back.
std::string gArticleText;
// Loading needs the issue file in the emulated current folder, so the caller has to point the
// headless machine at a folder that holds one.
void ArticlePageText() {
  display_kit::SetSvgaMode(0x101);
  LoadItemToBuffer(ItemOffsetOf(EntryOf(0, 2)));
  BuildPageStarts();
  ShowBackground();
  DrawArticlePage();
  gArticleText = host::ScreenText(Font8x16);
}

std::string Clipboard(const std::string& display) {
  std::string clip;
  // The clipboard is served by the program that copied, and xclip waits for its answer; the
  // timeout keeps a silent owner from blocking the test. A failure gives an empty text, and the
  // callers try again.
  FILE* p = popen(("DISPLAY=" + display + " timeout 5 xclip -o -selection clipboard 2>/dev/null").c_str(), "r");
  if (p) {
    char buf[512];
    size_t got = 0;
    while ((got = fread(buf, 1, sizeof buf, p)) > 0) clip.append(buf, got);
    pclose(p);
  }
  return clip;
}

// Ctrl+C in the window, pressed again each second (for at most 15 s) until
// the clipboard holds the expected text; the last clipboard in clip.
bool CopiedText(const std::string& id, const std::string& display, const std::string& expected, std::string& clip) {
  return WaitFor(
      [&] {
        Shell("DISPLAY=" + display + " xdotool windowfocus --sync " + id + " key ctrl+c");
        return WaitFor([&] { return (clip = Clipboard(display)) == expected; }, std::chrono::seconds(1));
      },
      std::chrono::seconds(15));
}

// Runs the reader headless on its own copy of the issue file, so the data folder under test stays
// as it is. An empty result means that no capture named card was taken, which the caller has to
// check for.
std::vector<uint8_t> HeadlessCardCapture() {
  host::HeadlessOptions o;
  o.keepPng = true;
  o.machine.directory = (fs::temp_directory_path() / ("wz-install-card-" + std::to_string(getpid()))).string();
  fs::create_directories(o.machine.directory);
  fs::copy_file(fs::path(gBuild) / "issue/RU#42.EXE", fs::path(o.machine.directory) / "RU#42.EXE",
                fs::copy_options::overwrite_existing);
  std::string error;
  host::ParseScript("at 500ms key 0x31 'n'\nat 3s capture card\n", o.events, &error);
  o.settleTime = 0;
  host::RunResult r = host::RunHeadless(o);
  fs::remove_all(o.machine.directory);
  for (const host::Capture& c : r.captures)
    if (c.name == "card") return c.png;
  return {};
}

TEST_F(InstallTest, LauncherRunsTheReaderInTheDataFolderTwiceWithScreenshotAndCopyThenResumes) {
  if (!OnPath("Xvfb") || !OnPath("xdotool") || !OnPath("xclip")) GTEST_SKIP() << "Xvfb, xdotool or xclip missing";
  Install();
  wz_test::PrivateX x;
  ASSERT_TRUE(x.Start()) << "no private X server";
  setenv("DISPLAY", x.display.c_str(), 1);
  const fs::path data = gHome / ".local/share/wobrix-zine-42";
  const std::vector<std::string> env = {"HOME=" + gHome.string(), "DISPLAY=" + x.display, "SDL_AUDIODRIVER=dummy",
                                        "PATH=/usr/bin:/bin"};
  const std::string xdo = "DISPLAY=" + x.display + " xdotool ";
  Shell(xdo + "mousemove 0 0");  // the pointer away from the window, as headless has it
  fs::file_time_type issueTime{};
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    wz_test::ReaderWindow l;
    ASSERT_TRUE(l.process.Start({(gPrefix / "bin/wobrix-zine-42").string()}, [&] {
      std::vector<std::string> e = env;
      e.push_back("RU42_TRACE_FRAMES=1");
      return e;
    }(), "", gHome / ("run" + std::to_string(run) + ".log")));
    ASSERT_TRUE(l.FindWindow(std::chrono::seconds(40), "^RU#42")) << l.Log();
    const std::string& id = l.id;
    // Docks and task bars match the window to its menu entry by the class the
    // entry names.
    const std::string entry = Read(gPrefix / "share/applications/wobrix-zine-42.desktop");
    const size_t at = entry.find("\nStartupWMClass=");
    ASSERT_NE(at, std::string::npos) << "the menu entry names no window class";
    const std::string wmClass = entry.substr(at + 16, entry.find('\n', at + 16) - at - 16);
    std::string pattern, byClass;
    for (char ch : wmClass) pattern += std::string(std::strchr(".[]()*+?^$|\\", ch) ? "\\" : "") + ch;
    Shell(xdo + "search --class '^" + pattern + "$' 2>/dev/null", &byClass);
    EXPECT_NE(("\n" + byClass).find("\n" + id + "\n"), std::string::npos) << "no window of the class " << wmClass;
    // The reader itself runs in the data folder, on its copy of the issue file.
    char cwd[4096] = {};
    ssize_t n = readlink(("/proc/" + std::to_string(l.process.pid) + "/cwd").c_str(), cwd, sizeof cwd - 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(fs::path(cwd), data);
    ASSERT_TRUE(fs::exists(data / "RU#42.EXE"));
    EXPECT_EQ(Read(data / "RU#42.EXE"), Read(gPrefix / "libexec/wobrix-zine-42/RU#42.EXE"));
    if (run == 0) {
      EXPECT_NE(l.Log().find("keeps its issue file"), std::string::npos) << l.Log();
      EXPECT_NE(l.Log().find(data.string()), std::string::npos) << l.Log();
      issueTime = fs::last_write_time(data / "RU#42.EXE");
    } else {
      EXPECT_EQ(l.Log().find("keeps its issue file"), std::string::npos) << "the first-start notice again";
      EXPECT_EQ(fs::last_write_time(data / "RU#42.EXE"), issueTime) << "an equal issue file copied again";
      EXPECT_TRUE(fs::exists(data / "saved-by-run-1")) << "a file of the first run is gone";
    }
    // No music (where the reader asks), then the card dialogue.
    // Pressed again until the dialogue shows (a key before the question is
    // asked waits in the BIOS buffer; the dialogue ignores "n").
    EXPECT_TRUE(l.KeyUntilMode("n", "0012")) << l.Log();
    if (run == 1) {
      bool shotKept = false;
      for (const auto& e : fs::directory_iterator(data)) shotKept = shotKept || e.path().extension() == ".png";
      EXPECT_TRUE(shotKept) << "the screenshot of the first run is gone";
      EXPECT_TRUE(fs::exists(data / "WZ42TEXT.002")) << "the article saved in the first run is gone";
    }
    if (run == 0) {
      std::ofstream(data / "saved-by-run-1") << "kept\n";
      // F12: the card dialogue as PNG, equal to the headless capture.
      EXPECT_TRUE(l.WaitForStillPicture());
      Shell(xdo + "windowfocus --sync " + id + " key F12");
      fs::path shot;
      EXPECT_TRUE(WaitFor([&] {
        for (const auto& e : fs::directory_iterator(data))
          if (e.path().extension() == ".png") shot = e.path();
        return !shot.empty() && l.Log().find("screenshot saved to " + shot.string()) != std::string::npos;
      }, std::chrono::seconds(10))) << l.Log();
      if (!shot.empty()) {
        std::vector<uint8_t> capture = HeadlessCardCapture();
        std::string bytes = Read(shot);
        EXPECT_TRUE(!capture.empty() && std::string(capture.begin(), capture.end()) == bytes)
            << "the screenshot differs from the headless capture of the card dialogue";
      }
      // A card, then the menu; Ctrl+C copies its titles.
      Shell(xdo + "windowfocus --sync " + id + " key 1");
      EXPECT_TRUE(WaitFor([&] { return l.Frames("0101") > 0; }, std::chrono::seconds(20)));
      EXPECT_TRUE(l.WaitForStillPicture());  // the title picture has faded in
      // A click at a point of the picture, made again until the reader
      // answers it with a new picture; the pointer then leaves the window,
      // as headless has it, and the new picture is waited for to stand.
      auto click = [&](int px, int py) {
        bool answered = l.MoveTo(px, py) && l.ClickUntilFrame();
        Shell(xdo + "mousemove 0 0");
        return l.WaitForStillPicture() && answered;
      };
      // Where the reader shows the title picture first, a click leaves it.
      EXPECT_TRUE(click(320, 240)) << "no menu after a click on the title picture";
      host::HeadlessOptions o;
      o.font = Font8x16;
      o.settleTime = 600'000'000'000;
      host::RunHeadlessProgram(o, &MenuScreenText, &ResetProgramState);
      ASSERT_FALSE(gMenuText.empty());
      std::string clip;
      EXPECT_TRUE(CopiedText(id, x.display, gMenuText, clip)) << "clipboard:\n" << clip << "\nexpected:\n" << gMenuText;
      EXPECT_NE(clip.find("\u0151"), std::string::npos) << "no ő copied";

      // The first article's first page: exactly its lines.
      o.machine.directory = data.string();
      host::RunHeadlessProgram(o, &ArticlePageText, &ResetProgramState);
      ASSERT_FALSE(gArticleText.empty());
      ASSERT_NE(gArticleText, gMenuText);
      EXPECT_TRUE(click(60, 152)) << "no article after a click on its title";
      EXPECT_TRUE(CopiedText(id, x.display, gArticleText, clip))
          << "clipboard:\n" << clip << "\nexpected:\n" << gArticleText;

      // Back to the menu, then save that article: floppy disk, title, floppy disk.
      EXPECT_TRUE(click(160, 450)) << "no menu after the up arrow";
      EXPECT_TRUE(click(300, 450)) << "no disk pointer after the floppy disk";
      l.ClickAt(60, 152);
      EXPECT_TRUE(WaitFor([&] { return fs::exists(data / "WZ42TEXT.002"); }, std::chrono::seconds(15)))
          << "the saved article is not in the data folder";
      EXPECT_TRUE(click(300, 450)) << "no arrow pointer after the floppy disk";
    }
    // Ending it as the desktop does at log-out: the reader's own Quit, code 0.
    kill(l.process.pid, SIGTERM);
    EXPECT_EQ(l.process.Wait(std::chrono::seconds(20)), 0) << l.Log();
  }
  // The last session, closed at the card dialogue, is kept and goes on there.
  const std::string last = Read(data / "last-session.txt");
  EXPECT_NE(last.find(" close\n"), std::string::npos) << last;
  wz_test::ReaderWindow resumed;
  ASSERT_TRUE(resumed.process.Start({(gPrefix / "bin/wobrix-zine-42").string(), "--resume"}, env, "",
                                    gHome / "resume.log"));
  EXPECT_TRUE(WaitFor([&] { return resumed.Log().find("ru42: resumed at ") != std::string::npos; },
                      std::chrono::seconds(30)))
      << resumed.Log();
  kill(resumed.process.pid, SIGTERM);
  EXPECT_EQ(resumed.process.Wait(std::chrono::seconds(20)), 0) << resumed.Log();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Google Test has already removed its own options here. A --build at the very end has no value
  // and is passed over, which leads to the usage message and exit code 2.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--build") gBuild = argv[++i];
  if (gBuild.empty()) {
    std::fprintf(stderr, "usage: desktop_install_tests --build DIR\n");
    return 2;
  }
  return RUN_ALL_TESTS();
}
