// wz-implode: compress or decompress one file in the implode format.
//
//   wz-implode [--ascii | --binary] [--dict 4|5|6] INPUT OUTPUT
//   wz-implode --explode INPUT OUTPUT
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/explode/explode.h"
#include "tools/implode/implode.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: wz-implode [--ascii | --binary] [--dict 4|5|6] INPUT OUTPUT\n"
               "       wz-implode --explode INPUT OUTPUT\n");
  // Status 2 marks a wrong command line; main returns 1 for files that cannot be read, written or
  // exploded.
  return 2;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // Closed before the state is tested, so that a failure to flush the last buffered bytes counts
  // too.
  out.close();
  return static_cast<bool>(out);
}

// The context handed through the explode to both callbacks; at is the read position and stays
// within in->size().
struct Streams {
  const std::vector<uint8_t>* in;
  size_t at;
  std::vector<uint8_t>* out;
};

// count is the most the buffer takes. A 5,000-byte input asked for 2,048 at a time yields 2,048,
// 2,048, 904 and then 0, which tells the end of the input.
uint16_t ReadChunk(uint8_t* buffer, uint16_t& count, void* context) {
  auto* s = static_cast<Streams*>(context);
  size_t n = std::min<size_t>(count, s->in->size() - s->at);
  std::memcpy(buffer, s->in->data() + s->at, n);
  s->at += n;
  return static_cast<uint16_t>(n);
}

void WriteChunk(uint8_t* buffer, uint16_t& count, void* context) {
  auto* s = static_cast<Streams*>(context);
  s->out->insert(s->out->end(), buffer, buffer + count);
}

}  // namespace

int main(int argc, char** argv) {
  wz::LiteralCoding coding = wz::LiteralCoding::kBinary;
  int dictionaryBits = 6;
  bool explode = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--ascii") {
      coding = wz::LiteralCoding::kAscii;
    } else if (a == "--binary") {
      coding = wz::LiteralCoding::kBinary;
    } else if (a == "--explode") {
      explode = true;
    } else if (a == "--dict" && i + 1 < argc) {
      // Reached only when an argument follows. A closing --dict without a value falls through to
      // the '-' test and ends in the usage text.
      std::string v = argv[++i];
      if (v != "4" && v != "5" && v != "6") return Usage();
      dictionaryBits = v[0] - '0';
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) return Usage();

  std::vector<uint8_t> input;
  if (!ReadFile(files[0], input)) {
    std::fprintf(stderr, "wz-implode: cannot read %s\n", files[0].c_str());
    return 1;
  }
  std::vector<uint8_t> output;
  // The literal coding and dictionary size matter only when compressing; with --explode they are
  // accepted and ignored.
  if (explode) {
    std::vector<uint8_t> work(explode_kit::kWorkAreaSize);
    Streams s{&input, 0, &output};
    uint16_t result = explode_kit::ExplodeWithContext(ReadChunk, WriteChunk, &s, work.data());
    // Tested before the output is written, so a failed explode leaves an existing output file as
    // it was.
    if (result != explode_kit::kOk) {
      std::fprintf(stderr, "wz-implode: %s: explode failed with result %u\n", files[0].c_str(),
                   static_cast<unsigned>(result));
      return 1;
    }
  } else {
    // The option loop has already limited the dictionary to 4, 5 or 6, as Implode demands. An
    // empty input is allowed and gives just the header and the end code.
    output = wz::Implode(input.data(), input.size(), coding, dictionaryBits);
  }
  if (!WriteFile(files[1], output)) {
    std::fprintf(stderr, "wz-implode: cannot write %s\n", files[1].c_str());
    return 1;
  }
  return 0;
}
