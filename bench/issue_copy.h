// A copy of a built issue file in a fresh folder of its own for one
// benchmark (the reader writes its tunes and saved files there), removed at
// the end; the benchmark is skipped when the file has not been built, or
// when needsDisplay is set and there is no X display.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

struct IssueCopy {
  std::filesystem::path dir;
  bool ok = false;
  IssueCopy(benchmark::State& state, const std::filesystem::path& issueFile, const char* prefix,
            bool needsDisplay) {
    const char* display = std::getenv("DISPLAY");
    if (needsDisplay && (display == nullptr || *display == 0)) {
      state.SkipWithError("needs an X display: run under xvfb-run");
      return;
    }
    if (!std::filesystem::exists(issueFile)) {
      state.SkipWithError("no reader executable: build the issue first");
      return;
    }
    dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(issueFile, dir / "RU#42.EXE", std::filesystem::copy_options::overwrite_existing);
    ok = true;
  }
  IssueCopy(const IssueCopy&) = delete;
  IssueCopy& operator=(const IssueCopy&) = delete;
  ~IssueCopy() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  std::string Program() const { return (dir / "RU#42.EXE").string(); }
};
