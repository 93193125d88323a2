// wobrix-zine-42: starts the installed reader in the user's data folder.
//
// The reader opens its issue file "RU#42.EXE" in the current folder and
// writes its tunes and saved articles and pictures there. The launcher keeps
// that folder in the XDG data home ($XDG_DATA_HOME/wobrix-zine-42, by default
// ~/.local/share/wobrix-zine-42), puts a copy of the installed issue file
// there (again whenever the installed one changes), and starts the installed
// reader in it. On the first start it says where the folder is.
//
// Every session is recorded into last-session.txt there (host/recording.h);
// --resume replays that one, when it ended by a window close, up to where it
// was closed and goes on live. --record FILE and --replay FILE are passed on.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kName = "wobrix-zine-42";
constexpr const char* kIssueFile = "RU#42.EXE";
constexpr const char* kLastSession = "last-session.txt";

fs::path DataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return fs::path(xdg) / kName;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return {};
  return fs::path(home) / ".local" / "share" / kName;
}

// The installed reader: <prefix>/libexec/wobrix-zine-42/RU#42.EXE beside
// <prefix>/bin; in a build folder, <build>/issue/RU#42.EXE.
fs::path InstalledIssueFile() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  fs::path bin = self.parent_path();
  for (const fs::path& candidate : {bin.parent_path() / WZ_LIBEXEC_SUBDIR / kName / kIssueFile,
                                    bin.parent_path() / "issue" / kIssueFile}) {
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return {};
}

std::vector<char> Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), {});
}

// Puts a copy of the issue file into the folder unless an equal one is there.
bool KeepCopy(const fs::path& installed, const fs::path& folder, std::string& error) {
  fs::path target = folder / kIssueFile;
  std::error_code ec;
  if (fs::exists(target, ec) && fs::file_size(target, ec) == fs::file_size(installed, ec) &&
      Contents(target) == Contents(installed))
    return true;
  fs::path part = folder / (std::string(kIssueFile) + ".part");
  fs::copy_file(installed, part, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(part, target, ec);
  if (ec) {
    fs::remove(part);
    error = ec.message();
    return false;
  }
  return true;
}

void Help(const fs::path& folder) {
  std::printf(
      "Usage: %s [--record FILE] [--replay FILE | --resume]\n"
      "       %s --help | --version\n"
      "\n"
      "Reads WOBRIX ZINE #42, a Hungarian disk magazine for MS-DOS PCs, in a\n"
      "window on an emulated PC.\n"
      "\n"
      "The issue file, the tunes and the articles and pictures you save are kept in\n"
      "  %s\n"
      "(the folder wobrix-zine-42 in $XDG_DATA_HOME, by default ~/.local/share).\n"
      "\n"
      "In the reader: I or N at the first screen (music or not), a card key (0-9,\n"
      "A-L) at the card dialogue, then the mouse. Closing the window quits.\n"
      "\n"
      "Keys of the window, never passed to the emulated PC:\n"
      "  F12         screenshot of the emulated screen (PNG at its native size)\n"
      "  Shift+F12   start or stop a WAV recording of what is heard\n"
      "  Ctrl+C      copy the text on the screen to the clipboard (UTF-8)\n"
      "  Alt+Enter   full screen on or off\n"
      "Screenshots and recordings go into the folder above; where each went is\n"
      "printed here and shown in the window title.\n"
      "\n"
      "Every session is recorded into last-session.txt in that folder.\n"
      "\n"
      "Options:\n"
      "  --record FILE  also write the session into FILE when it ends: every input\n"
      "                 at its time and the frames it showed, as plain text\n"
      "  --replay FILE  show a recorded session at its own speed; your input is\n"
      "                 ignored, Esc stops watching\n"
      "  --resume       go on where the last session was closed (the screen, the\n"
      "                 page and the tune); after a DOS quit it starts afresh\n"
      "  --help         print this help and exit\n"
      "  --version      print the version and exit\n",
      kName, kName, folder.empty() ? "(no home folder known)" : folder.c_str());
}

}  // namespace

int Refuse(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kName, message.c_str(), kName);
  return 2;
}

int main(int argc, char** argv) {
  fs::path folder = DataFolder();
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    Help(folder);
    return 0;
  }
  if (argc == 2 && (std::string(argv[1]) == "--version" || std::string(argv[1]) == "-V")) {
    std::printf("%s %s\n", kName, WZ_VERSION);
    return 0;
  }
  // The reader runs in the data folder: files named here are made absolute.
  std::vector<std::string> passOn;
  bool replay = false, resume = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--resume" && !resume && !replay) {
      resume = true;
      continue;
    }
    if ((a == "--record" || (a == "--replay" && !replay && !resume)) && i + 1 < argc) {
      std::error_code ec;
      const fs::path file = fs::absolute(argv[++i], ec);
      if (ec) return Refuse("cannot name the file " + std::string(argv[i]));
      replay = replay || a == "--replay";
      passOn.push_back(a);
      passOn.push_back(file.string());
      continue;
    }
    if (a == "--record" || a == "--replay") return Refuse(a + " needs a file");
    return Refuse("unknown argument '" + a + "' (the options are --record FILE, --replay FILE, --resume, --help, --version)");
  }
  if (folder.empty()) {
    std::fprintf(stderr, "%s: neither XDG_DATA_HOME nor HOME is set: there is no folder to keep the issue in.\n",
                 kName);
    return 1;
  }
  fs::path installed = InstalledIssueFile();
  if (installed.empty()) {
    std::fprintf(stderr, "%s: the reader (%s) is not installed beside this launcher.\n", kName, kIssueFile);
    return 1;
  }
  std::error_code ec;
  bool first = !fs::exists(folder / kIssueFile, ec);
  fs::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "%s: cannot create %s: %s\n", kName, folder.c_str(), ec.message().c_str());
    return 1;
  }
  std::string error;
  if (!KeepCopy(installed, folder, error)) {
    std::fprintf(stderr, "%s: cannot copy the issue file into %s: %s\n", kName, folder.c_str(), error.c_str());
    return 1;
  }
  if (first) {
    std::string notice = "files are kept in " + folder.string();
    std::printf("WOBRIX ZINE #42 keeps its issue file, tunes, saved articles and pictures,\n"
                "screenshots and recordings in\n  %s\n",
                folder.c_str());
    std::fflush(stdout);
    setenv("RU42_NOTICE", notice.c_str(), 1);
  } else {
    unsetenv("RU42_NOTICE");
  }
  if (chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "%s: cannot enter %s: %s\n", kName, folder.c_str(), std::strerror(errno));
    return 1;
  }
  // The installed reader runs (the data folder may not allow programs); it
  // opens the copy in the current folder.
  // Every session but a replay is kept as the last one (the one to resume).
  const std::string last = (folder / kLastSession).string();
  if (resume) passOn.insert(passOn.end(), {"--resume", last});
  if (!replay) passOn.insert(passOn.end(), {"--record", last});
  std::vector<char*> args{const_cast<char*>(kIssueFile)};
  for (std::string& a : passOn) args.push_back(a.data());
  args.push_back(nullptr);
  execv(installed.c_str(), args.data());
  std::fprintf(stderr, "%s: cannot start %s: %s\n", kName, installed.c_str(), std::strerror(errno));
  return 1;
}
