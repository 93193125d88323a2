// A freshly reset machine in its own temporary DOS directory.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine.h"

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "wzpc-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    dir_ = buf.data();
    Reset({});
  }
  void TearDown() override {
    pc::ResetMachine({});  // closes files
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void Reset(pc::MachineConfig config) {
    config.directory = dir_;
    pc::SetRetraceHook(nullptr, nullptr);
    pc::SetBeforeExitHook(nullptr, nullptr);
    pc::SetRomFont(TestFont());
    pc::ResetMachine(config);
  }
  // Glyph n: row r = n ^ r (every glyph differs, rows differ).
  static const uint8_t* TestFont() {
    static uint8_t font[4096];
    for (int i = 0; i < 4096; ++i) font[i] = static_cast<uint8_t>((i / 16) ^ (i % 16));
    return font;
  }
  std::string dir_;
};

// DOS names as the reader passes them: NUL-terminated bytes.
inline const uint8_t* DosName(const char* name) { return reinterpret_cast<const uint8_t*>(name); }
