// A private copy of the provisional content set and of the stand-in assets,
// for tests that change or build them.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/builder/builder.h"
#include "tools/builder/standin.h"

namespace wz::test {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string and no error, so a caller that depends on the
// content has to check for that.
inline std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
inline void WriteAll(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The spelling of the capitals code page 437 lacks, as the issue writes them.
inline std::string Folded(std::string s) {
  const char* const pairs[][2] = {{"Ő", "Ö"}, {"Ű", "Ü"}, {"Í", "I"}, {"Ó", "O"}, {"Ú", "U"}};
  for (const auto& p : pairs) {
    for (size_t at = s.find(p[0]); at != std::string::npos; at = s.find(p[0], at)) s.replace(at, std::strlen(p[0]), p[1]);
  }
  return s;
}

// A shell command's exit status (-1 when it did not exit); its output
// (stdout, with stderr unless stdoutOnly) into output.
inline int RunCommand(const std::string& command, std::string* output = nullptr, bool stdoutOnly = false) {
  FILE* p = ::popen((command + (stdoutOnly ? " 2>/dev/null" : " 2>&1")).c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = ::pclose(p);
  if (output) *output = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The configured content and assets, as the build reads them.
inline build::Options IssueSourceOptions() {
  build::Options o;
  o.contentDir = WZ_ISSUE_CONTENT;
  o.visualDir = WZ_VISUAL_DIR;
  o.pictureDir = WZ_PICTURE_DIR;
  o.tuneDir = WZ_TUNE_DIR;
  o.provisional = WZ_PROVISIONAL_BUILD;
  return o;
}

class Workspace {
 public:
  Workspace() {
    // The process id keeps test programs running at the same time apart, and the counter keeps the
    // workspaces of one program apart.
    static int counter = 0;
    root_ = fs::temp_directory_path() /
            ("wz-builder-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A killed process with the same id may have left a directory of this name behind.
    fs::remove_all(root_);
    fs::create_directories(root_);
    fs::copy(fs::path(WZ_SOURCE_DIR) / "tests/fixtures/provisional", content(), fs::copy_options::recursive);
    fs::copy(StandinAssets(), assets(), fs::copy_options::recursive);
  }
  ~Workspace() {
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, which in a destructor
    // would end the program.
    fs::remove_all(root_, ec);
  }
  fs::path root() const { return root_; }
  fs::path content() const { return root_ / "content"; }
  fs::path assets() const { return root_ / "assets"; }
  build::Options options() const {
    build::Options o;
    o.contentDir = content().string();
    o.visualDir = o.pictureDir = o.tuneDir = assets().string();
    o.threads = 2;
    return o;
  }

 private:
  // Written once per test program.
  static fs::path StandinAssets() {
    // A function-local static runs its initialiser once; if that throws, the next call tries
    // again. Each Workspace copies from this directory, so a test that damages assets leaves the
    // master set as it was.
    static const fs::path dir = [] {
      const fs::path d = fs::temp_directory_path() / ("wz-standin-" + std::to_string(::getpid()));
      std::string error;
      if (!build::WriteStandinAssets(d.string(), error)) throw std::runtime_error(error);
      // atexit takes a plain function pointer, so the lambda cannot capture d and builds the path
      // again.
      std::atexit([] {
        std::error_code ec;
        fs::remove_all(fs::temp_directory_path() / ("wz-standin-" + std::to_string(::getpid())), ec);
      });
      return d;
    }();
    return dir;
  }
  fs::path root_;
};

// The workspace's content read and compressed, with its table block.
struct BuiltWorkspace : Workspace {
  wz::build::Content read;
  wz::build::Archive archive;
  std::vector<uint8_t> tables;
  // False when the content does not read cleanly.
  bool Build() {
    wz::build::Diagnostics d;
    if (!wz::build::ReadContent(options(), read, d)) return false;
    archive = wz::build::Compress(read, 2);
    tables = wz::build::TableBlock(read, archive);
    return true;
  }
  // An issue file as the reader finds its data: `head`, the tables inserted
  // at tablesAt, the archive at the end.
  std::string IssueFileBytes(std::string head, size_t tablesAt) const {
    head.insert(tablesAt, std::string(tables.begin(), tables.end()));
    return head + std::string(archive.bytes.begin(), archive.bytes.end());
  }
};

}  // namespace wz::test
