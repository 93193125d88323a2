// Converts the font and pointer sources into the reader's binary layouts:
//   convert_sources font    <font8x16.txt> <font8x16.bin>
//   convert_sources cursors <cursors.txt>  <arrow_cursor.bin> <disk_cursor.bin>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/pcx.h"
#include "tools/gen_visuals/sources.h"

namespace {

// Status 2 marks a wrong command line; unreadable input, a parse error or a failed write ends in
// 1.
int Usage() {
  std::fprintf(stderr,
               "usage: convert_sources font <font8x16.txt> <font8x16.bin>\n"
               "       convert_sources cursors <cursors.txt> <arrow_cursor.bin> <disk_cursor.bin>\n");
  return 2;
}

bool Write(const std::string& path, const uint8_t* data, size_t size) {
  if (wz::WriteFileBytes(path, std::vector<uint8_t>(data, data + size))) return true;
  std::fprintf(stderr, "%s: cannot write\n", path.c_str());
  return false;
}

// True when the source parsed; its fault on stderr otherwise.
bool Parsed(const wz::ParseResult& r) {
  if (!r.ok) std::fprintf(stderr, "%s\n", r.error.c_str());
  return r.ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  const std::string mode = argv[1];
  std::string text;
  if (!wz::ReadTextFile(argv[2], text)) {
    std::fprintf(stderr, "%s: cannot read\n", argv[2]);
    return 1;
  }
  if (mode == "font" && argc == 4) {
    wz::FontBits font;
    if (!Parsed(wz::ParseFontSource(text, argv[2], font))) return 1;
    return Write(argv[3], font.data(), font.size()) ? 0 : 1;
  }
  if (mode == "cursors" && argc == 5) {
    wz::CursorSet set;
    if (!Parsed(wz::ParseCursorSource(text, argv[2], set))) return 1;
    return Write(argv[3], set.arrow.data(), 256) && Write(argv[4], set.disk.data(), 256) ? 0 : 1;
  }
  return Usage();
}
