// Synthetic inputs for the codec tests and the codec benchmark: text like an
// article (CP437 words, CR LF lines of at most 72 characters) and data like a
// 256-colour PCX picture (run-length rows of shapes and dithered gradients).
// Deterministic: the same seed gives the same bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace codec_corpus {

class Lcg {
 public:
  explicit Lcg(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  uint32_t Below(uint32_t n) { return Next() % n; }

 private:
  uint32_t state_;
};

inline std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
  Lcg rng(seed);
  std::vector<uint8_t> out(size);
  for (auto& b : out) b = static_cast<uint8_t>(rng.Next());
  return out;
}

// Words built from syllables, with CP437 accented letters, punctuation and
// paragraphs.
inline std::vector<uint8_t> TextLike(size_t size, uint32_t seed) {
  static const char* const kSyllables[] = {
      "a",   "e",  "i",  "o",  "sz", "meg", "ho", "gy", "ne", "ke", "t\x82", "l\x94",
      "v\xa0", "ra", "ba", "ny", "zs", "\x81l", "ki", "ma", "el", "cs", "de",  "se",
      "to",  "fe", "j\xa2", "ta", "ko", "ly", "in", "at", "en", "ha", "mi", "\x93"};
  constexpr size_t kCount = sizeof(kSyllables) / sizeof(kSyllables[0]);
  Lcg rng(seed);
  std::vector<std::string> words;
  for (int w = 0; w < 400; ++w) {
    std::string word;
    int parts = 1 + static_cast<int>(rng.Below(4));
    for (int p = 0; p < parts; ++p) word += kSyllables[rng.Below(kCount)];
    words.push_back(word);
  }
  std::vector<uint8_t> out;
  std::string line;
  auto endLine = [&] {
    out.insert(out.end(), line.begin(), line.end());
    out.push_back('\r');
    out.push_back('\n');
    line.clear();
  };
  while (out.size() < size) {
    // Zipf-like choice: common words come often.
    uint32_t r = rng.Below(400);
    std::string word = words[(r * r) / 400];
    if (line.empty() && rng.Below(3) == 0) word[0] = static_cast<char>(word[0] & ~0x20);
    if (line.size() + 1 + word.size() > 72) endLine();
    if (!line.empty()) line += ' ';
    line += word;
    uint32_t p = rng.Below(24);
    if (p == 0) line += '.';
    if (p == 1) line += ',';
    if (p == 2) {
      line += '.';
      endLine();
      endLine();
    }
  }
  out.resize(size);
  return out;
}

// A 256-colour PCX file of width x height: header, run-length rows, palette.
inline std::vector<uint8_t> PictureLike(int width, int height, uint32_t seed) {
  Lcg rng(seed);
  std::vector<uint8_t> out(128, 0);
  out[0] = 10;
  out[1] = 5;
  out[2] = 1;
  out[3] = 8;
  out[8] = static_cast<uint8_t>((width - 1) & 0xFF);
  out[9] = static_cast<uint8_t>((width - 1) >> 8);
  out[10] = static_cast<uint8_t>((height - 1) & 0xFF);
  out[11] = static_cast<uint8_t>((height - 1) >> 8);
  out[65] = 1;
  out[66] = static_cast<uint8_t>(width & 0xFF);
  out[67] = static_cast<uint8_t>(width >> 8);
  struct Disc {
    int x, y, r, colour;
  };
  std::vector<Disc> discs;
  for (int i = 0; i < 12; ++i)
    discs.push_back({static_cast<int>(rng.Below(width)), static_cast<int>(rng.Below(height)),
                     20 + static_cast<int>(rng.Below(90)), 16 + static_cast<int>(rng.Below(200))});
  std::vector<uint8_t> row(width);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Sky gradient with ordered dither, discs of flat colour, a noisy band.
      int shade = (y * 48) / height + (((x ^ y) & 3) == 0 ? 1 : 0);
      int c = 200 + shade % 48;
      for (const Disc& d : discs) {
        int dx = x - d.x, dy = y - d.y;
        if (dx * dx + dy * dy < d.r * d.r) c = d.colour + ((dx * dx + dy * dy) * 4) / (d.r * d.r);
      }
      if (y > height * 3 / 4) c = 100 + static_cast<int>(rng.Below(6));
      row[x] = static_cast<uint8_t>(c);
    }
    for (int x = 0; x < width;) {
      int run = 1;
      while (x + run < width && run < 63 && row[x + run] == row[x]) ++run;
      if (run > 1 || row[x] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
      out.push_back(row[x]);
      x += run;
    }
  }
  out.push_back(12);
  for (int i = 0; i < 256; ++i) {
    out.push_back(static_cast<uint8_t>(i));
    out.push_back(static_cast<uint8_t>(255 - i));
    out.push_back(static_cast<uint8_t>((i * 7) & 0xFF));
  }
  return out;
}

}  // namespace codec_corpus
