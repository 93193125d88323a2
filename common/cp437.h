// UTF-8 <-> code page 437, with the Hungarian usage of the issue: ő is
// written as ô (93h), ű as û (96h), capital Á as Å (8Fh). The capitals that
// code page 437 lacks fall back to the nearest letter it has (see tools/builder/README.md).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wz::cp437 {

// The code page 437 byte of one Unicode character, or nothing when it has
// none. LF and CR have none: line ends are the text layer's business.
// U+0009 (tab) gives 09h, U+2407 (the bell symbol) gives 07h.
std::optional<uint8_t> FromUnicode(char32_t c);

// The character of one byte as UTF-8, read as the issue writes it (93h is ő,
// 96h is ű, 8Fh is Á, 07h is U+2407, 09h a tab). 0Ah and 0Dh give "\n", "\r".
std::string ToUtf8(uint8_t b);

struct Problem {
  int line = 0;    // 1-based
  int column = 0;  // 1-based, in characters
  std::string what;
};

// Maps UTF-8 text line by line; LF passes through as 0Ah. Every character
// without a mapping, every malformed sequence and every CR is a problem.
// Returns the bytes mapped (unmappable characters left out).
std::vector<uint8_t> MapText(const std::string& utf8, std::vector<Problem>& problems);

// Bytes back to UTF-8 (ToUtf8 of each).
std::string ToUtf8(const std::vector<uint8_t>& bytes);

}  // namespace wz::cp437
