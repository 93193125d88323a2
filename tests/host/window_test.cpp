// ru42 in a real window on a private X server: the window appears at 4:3,
// takes a key, and closing it ends the reader with exit code 0. Without a
// display ru42 says how to get one and fails cleanly.
//
// Arguments: --ru42 PATH (the plain host executable) --issue PATH (RU#42.EXE,
// the reader with the archive appended). Tests skip when Xvfb, xdotool or
// the files are missing.
#include <gtest/gtest.h>
// After gtest: Xlib defines macros (None, Bool) that gtest's headers use as names.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::string gRu42, gIssueFile;

bool OnPath(const char* tool) {
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::string Capture(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// Waits for a child with a deadline; kills it when the deadline passes.
int WaitExit(pid_t pid, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int outFd = -1) {
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (outFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, outFd, 2);
  }
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// A private X server; the display name comes back through a pipe.
struct PrivateX {
  pid_t pid = -1;
  std::string display;
  bool Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::string fd = std::to_string(fds[1]);
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    if (n <= 0) return false;
    display = ":" + std::string(buf, static_cast<size_t>(n));
    while (!display.empty() && (display.back() == '\n' || display.back() == ' ')) display.pop_back();
    return true;
  }
  ~PrivateX() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

void SendWindowClose(Display* x, Window w) {
  Atom protocols = XInternAtom(x, "WM_PROTOCOLS", False);
  Atom del = XInternAtom(x, "WM_DELETE_WINDOW", False);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = protocols;
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(del);
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(x, w, False, NoEventMask, &e);
  XFlush(x);
}

TEST(RealWindowTest, OpensAt4To3TakesAKeyAndClosesWithExitCodeZero) {
  if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  if (gIssueFile.empty() || !std::filesystem::exists(gIssueFile)) GTEST_SKIP() << "no issue file built";
  PrivateX server;
  ASSERT_TRUE(server.Start());
  setenv("DISPLAY", server.display.c_str(), 1);
  Display* x = XOpenDisplay(server.display.c_str());
  ASSERT_NE(x, nullptr);

  // The reader opens its files in the current folder: a copy runs there.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("wz-window-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(gIssueFile, dir / "RU#42.EXE", std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(dir / "RU#42.EXE", std::filesystem::perms::owner_all);
  std::string exe = (dir / "RU#42.EXE").string();
  std::string cwd = std::filesystem::current_path().string();
  std::filesystem::current_path(dir);
  pid_t reader = Spawn({exe}, {"DISPLAY=" + server.display, "SDL_AUDIODRIVER=dummy", "HOME=" + dir.string()});
  std::filesystem::current_path(cwd);
  ASSERT_GT(reader, 0);

  std::string id;
  for (int i = 0; i < 100 && id.empty(); ++i) {
    id = Capture("xdotool search --onlyvisible --name '^RU#42$' 2>/dev/null | head -n 1");
    if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(id.empty()) << "no window";
  Window w = static_cast<Window>(std::stoul(id));
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(x, w, &attributes));
  EXPECT_EQ(attributes.width * 3, attributes.height * 4);
  EXPECT_EQ(attributes.width % 640, 0);

  std::system(("xdotool windowfocus " + id + " key n >/dev/null 2>&1").c_str());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(waitpid(reader, nullptr, WNOHANG), 0) << "the reader ended on its own";
  SendWindowClose(x, w);
  EXPECT_EQ(WaitExit(reader, std::chrono::seconds(15)), 0);
  XCloseDisplay(x);
  std::filesystem::remove_all(dir);
}

TEST(RealWindowTest, WithoutADisplayItSaysSoAndFails) {
  if (gRu42.empty() || !std::filesystem::exists(gRu42)) GTEST_SKIP() << "no ru42 built";
  // SDL's X11 driver failing to start, and SDL left to choose (it falls back
  // to an invisible driver, which ru42 refuses unless asked for).
  std::vector<std::vector<std::string>> environments = {{"SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=x11"}};
  if (!std::filesystem::exists("/dev/dri")) environments.push_back({"SDL_AUDIODRIVER=dummy"});
  for (const std::vector<std::string>& env : environments) {
    std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("wz-nodisplay-" + std::to_string(getpid()));
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    pid_t pid = Spawn({gRu42}, env, fd);
    close(fd);
    ASSERT_GT(pid, 0);
    int code = WaitExit(pid, std::chrono::seconds(15));
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(code, 2) << env.back() << ": " << text;
    EXPECT_NE(text.find("xvfb-run ./run.sh"), std::string::npos) << text;
    std::filesystem::remove(out);
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i + 1 < argc; ++i) {
    std::string a = argv[i];
    if (a == "--ru42") gRu42 = argv[++i];
    else if (a == "--issue") gIssueFile = argv[++i];
  }
  return RUN_ALL_TESTS();
}
