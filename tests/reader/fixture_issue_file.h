// The items of the stand-in issue file that start-up needs: the tiny
// modules and the intro picture the tests put at the fixed items' offsets
// (title picture, intro tune, two tunes, intro picture), and a fixture that
// runs start-up up to the unpacked tunes.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/issue_tables.h"
#include "issue/issue_data.h"
#include "issue_file_fixture.h"

namespace wztest {

using Bytes = std::vector<uint8_t>;

// A ProTracker "M.K." module of the given song positions, position i playing
// pattern i: one looped square-wave sample, a note on channel 0 at row 0 of
// every pattern (each position its own pitch) and the speed set on channel 1.
// jumpBackAt >= 0 puts a jump to position 0 on the last row of that position.
// At speed 6 and the default tempo a position lasts 7.68 s.
inline Bytes TinyMod(int positions, int speed = 6, int jumpBackAt = -1) {
  const int patterns = positions;
  Bytes m(1084 + 1024 * patterns + 64, 0);
  const char title[] = "fixture";
  std::copy(title, title + sizeof title - 1, m.begin());
  for (int s = 0; s < 31; ++s) {
    uint8_t* h = &m[20 + 30 * s];
    if (s == 0) {
      h[22] = 0, h[23] = 32;  // 64 bytes
      h[25] = 64;             // volume
      h[26] = 0, h[27] = 0;   // loop from the start
      h[28] = 0, h[29] = 32;  // over the whole sample
    } else {
      h[29] = 1;  // unused: repeat length 1
    }
  }
  m[950] = static_cast<uint8_t>(positions);
  m[951] = 0x7F;
  for (int i = 0; i < positions; ++i) m[952 + i] = static_cast<uint8_t>(i);
  m[1080] = 'M', m[1081] = '.', m[1082] = 'K', m[1083] = '.';
  static const uint16_t kPeriods[] = {428, 381, 339, 320, 285, 254, 226, 214};
  for (int p = 0; p < patterns; ++p) {
    uint8_t* pattern = &m[1084 + 1024 * p];
    const uint16_t period = kPeriods[p % 8];
    pattern[0] = static_cast<uint8_t>(period >> 8);  // sample 1: high nibble 0
    pattern[1] = static_cast<uint8_t>(period);
    pattern[2] = 0x10;
    pattern[4 + 2] = 0x0F;  // channel 1: Fxx speed
    pattern[4 + 3] = static_cast<uint8_t>(speed);
    if (p == jumpBackAt) {
      uint8_t* cell = &pattern[63 * 16 + 4];
      cell[2] = 0x0B;  // Bxx: position jump to 0
      cell[3] = 0;
    }
  }
  uint8_t* sample = &m[1084 + 1024 * patterns];
  for (int i = 0; i < 64; ++i) sample[i] = static_cast<uint8_t>(i < 32 ? 48 : -48);
  return m;
}

// An intro picture of 64,800 bytes: a 32-byte header, a 6-bit palette, and
// 320x200 pixels in a pattern that differs from row to row.
inline Bytes IntroCel(uint8_t seed = 0) {
  Bytes cel(32 + 768 + 64000);
  cel[0] = 0x19, cel[1] = 0x91, cel[2] = 0x40, cel[3] = 0x01, cel[4] = 0xC8;  // magic, 320 x 200
  for (int i = 0; i < 768; ++i) cel[32 + i] = static_cast<uint8_t>((i * 7 + seed) % 64);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) cel[800 + y * 320 + x] = static_cast<uint8_t>((x ^ (y * 3)) + seed);
  }
  return cel;
}

// The items start-up unpacks (the tunes and the intro picture) and the
// title picture, each at its fixed offset.
struct FixtureItems {
  Bytes titlePicture = PictureItem(BandPicture(640, 480, 7));
  Bytes introTune = TinyMod(4);
  Bytes tune1 = TinyMod(3);
  Bytes tune2 = TinyMod(5);
  Bytes introPicture = IntroCel();
  // In the order of their offsets, for WriteIssueFile.
  std::vector<FixtureItem> List() const {
    std::vector<FixtureItem> items = {{FixedItemOffset(kTitlePicture), titlePicture},
                                      {FixedItemOffset(kIntroTune), introTune},
                                      {FixedItemOffset(kTune1), tune1},
                                      {FixedItemOffset(kTune2), tune2},
                                      {FixedItemOffset(kIntroPicture), introPicture}};
    std::sort(items.begin(), items.end(), [](const FixtureItem& x, const FixtureItem& y) { return x.offset < y.offset; });
    return items;
  }
};

}  // namespace wztest

#include "platform/machine.h"
#include "shell/startup.h"

namespace wztest {

// The MCBs from the one behind the reader to the end of the chain.
inline std::vector<pc::McbInfo> ChainBehindTheReader() {
  std::vector<pc::McbInfo> behind;
  for (const pc::McbInfo& m : pc::McbChain()) {
    if (m.segment >= NextMcbSegment) behind.push_back(m);
  }
  return behind;
}
inline bool SameChain(const std::vector<pc::McbInfo>& a, const std::vector<pc::McbInfo>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].segment != b[i].segment || a[i].type != b[i].type || a[i].owner != b[i].owner || a[i].size != b[i].size) {
      return false;
    }
  }
  return true;
}

// Keys as a user types them: scan code and character (Esc is 01h, 1Bh).
inline void Type(const std::string& keys) {
  for (char k : keys) pc::PressKey(k == 0x1B ? 0x01 : 0x10, static_cast<uint8_t>(k));
}

// The start-up steps up to CheckVga on a machine without a VGA BIOS, which
// ends the run there with exit code 1: the memory is shrunk and the header
// behind it saved, the setup screen answered with the given keys, the tune
// files written and the intro picture in the ItemBuffer.
class UnpackedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TestFolder("unpacked");
    WriteIssueFile(dir_, items_.List());
    if (HasFatalFailure()) return;
    pc::MachineConfig config;
    config.vgaBios = false;
    config.directory = dir_.string();
    pc::ResetMachine(config);
    ResetProgramState();
    Type(setupKeys_);
    int code = -1;
    try {
      ProgramMain();
    } catch (const pc::ProgramExit& e) {
      code = e.code;
    }
    ASSERT_EQ(code, 1);
    afterShrink_ = ChainBehindTheReader();
    ASSERT_EQ(afterShrink_.size(), 1u);  // one free block up to A000h
  }
  void TearDown() override {
    pc::SetRetraceHook(nullptr, nullptr);
    std::filesystem::remove_all(dir_);
  }
  FixtureItems items_;
  // Music on: a Sound Blaster Pro at 220h, IRQ 5, 44,100 Hz.
  std::string setupKeys_ = "i621c";
  std::filesystem::path dir_;
  std::vector<pc::McbInfo> afterShrink_;
};

}  // namespace wztest
