// A small issue file for the reader's tests: "RU#42.EXE" in a folder of its
// own, a stand-in executable followed by an archive as long as the stand-in
// tables say, with picture items imploded at the offsets a test gives. And
// the picture items themselves, made with the project's PCX encoder.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/issue_tables.h"
#include "tools/common/pcx.h"
#include "tools/implode/implode.h"

namespace wztest {

struct FixtureItem {
  uint32_t offset;
  std::vector<uint8_t> bytes;  // decompressed
};

// A folder of its own for the running test (ctest runs cases side by side).
inline std::filesystem::path TestFolder(const std::string& what) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) /
                              ("wz_" + what + "_" + (info ? std::string(info->name()) : std::string("none")) + "_" +
                               std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

// Writes dir/RU#42.EXE with the items in its archive; items must be given in
// the order of their offsets and must not overlap once compressed.
inline void WriteIssueFile(const std::filesystem::path& dir, const std::vector<FixtureItem>& items) {
  const size_t archiveLength = static_cast<size_t>(-static_cast<int64_t>(ArchiveLengthValue()));
  std::vector<uint8_t> archive(archiveLength, 0);
  size_t end = 0;
  for (const FixtureItem& item : items) {
    std::vector<uint8_t> packed = wz::Implode(item.bytes.data(), item.bytes.size(), wz::LiteralCoding::kBinary, 6);
    ASSERT_GE(item.offset, end) << "items overlap";
    ASSERT_LE(item.offset + packed.size(), archive.size()) << "item past the archive";
    std::copy(packed.begin(), packed.end(), archive.begin() + item.offset);
    end = item.offset + packed.size();
  }
  std::ofstream out(dir / "RU#42.EXE", std::ios::binary | std::ios::trunc);
  const std::string executable(4096, 'M');
  out << executable;
  out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
}

// A test picture: horizontal bands of 40 pixels whose colours change every
// 30 rows (so that it compresses well), with a palette of its own.
inline wz::IndexedPicture BandPicture(int width, int height, uint8_t seed) {
  wz::IndexedPicture p;
  p.width = width;
  p.height = height;
  p.pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      p.pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(x / 40 + (y / 30) * 16 + seed);
    }
  }
  p.palette.resize(768);
  for (int i = 0; i < 768; ++i) p.palette[i] = static_cast<uint8_t>(i * 7 + seed * 3 + 1);
  return p;
}

// The picture as a PCX item, with literal bytes of colour 05h between the
// pixel data and the 0Ch marker so that the item has exactly `length` bytes
// (0: no surplus). The surplus decodes past the picture's last pixel.
inline std::vector<uint8_t> PictureItem(const wz::IndexedPicture& picture, size_t length = 0) {
  std::vector<uint8_t> file = wz::EncodePcx(picture);
  if (length != 0) {
    EXPECT_GE(length, file.size());
    file.insert(file.end() - 769, length - file.size(), 0x05);
  }
  return file;
}

}  // namespace wztest
