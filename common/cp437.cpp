/*
 * Text is converted between UTF-8 and code page 437 through two tables, one for bytes below 20h
 * and one for bytes from 80h up, while printable ASCII maps to itself. MapText decodes one
 * character at a time with Next, looks it up with FromUnicode and collects a problem with its
 * position instead of stopping. ToUtf8 goes the other way, from byte to code point to AppendUtf8.
 * The two directions are not exact inverses: several characters can share one byte, and that byte
 * reads back as just one of them.
 */
#include "common/cp437.h"

#include <cstdio>

namespace wz::cp437 {
namespace {

// Bytes 00h-1Fh as the font shows them; 07h, 09h, 0Ah and 0Dh are handled
// apart (bell symbol, tab, line ends), 00h has no character.
constexpr char16_t kLow[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2407,
    0x25D8, 0x0009, 0x000A, 0x2642, 0x2640, 0x000D, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Bytes 80h-FFh.
constexpr char16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Hungarian letters that code page 437 does not have as such.
struct Extra {
  char32_t c;
  uint8_t b;
};
// Searched after the main tables, so these entries only add characters and displace none. ô and ő
// both give 93h, which reads back as ő; Ő and Ö both give 99h, which reads back as Ö.
constexpr Extra kHungarian[] = {
    {0x0151, 0x93},  // ő as ô
    {0x0171, 0x96},  // ű as û
    {0x00C1, 0x8F},  // Á as Å
    {0x0150, 0x99},  // Ő as Ö
    {0x0170, 0x9A},  // Ű as Ü
    {0x00CD, 'I'},   // Í
    {0x00D3, 'O'},   // Ó
    {0x00DA, 'U'},   // Ú
};

// The lead byte carries the length mark and the top bits, each following byte six more bits.
// U+0151 gives C5h (C0h with 5) and 91h (80h with 11h).
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Control characters are given by number alone, so that a message never contains a raw one.
std::string Describe(char32_t c) {
  char buf[48];
  if (c >= 0x20 && c != 0x7F) {
    std::string s = "'";
    AppendUtf8(s, c);
    std::snprintf(buf, sizeof buf, "' (U+%04X)", static_cast<unsigned>(c));
    return s + buf;
  }
  std::snprintf(buf, sizeof buf, "control character U+%04X", static_cast<unsigned>(c));
  return buf;
}

// Decodes one UTF-8 sequence at text[i]; advances i. Returns nothing for a
// malformed one (i then moves past its first byte).
std::optional<char32_t> Next(const std::string& text, size_t& i) {
  // The caller must make sure that i is inside the text, as the first byte is read without a
  // check.
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t b0 = byte(i++);
  if (b0 < 0x80) return b0;
  int more;
  char32_t c;
  // C0h and C1h are left out because they could only start overlong forms of ASCII; a stray
  // continuation byte or a lead above F4h falls through to the malformed case.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    more = 1;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    more = 2;
    c = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    more = 3;
    c = b0 & 0x07;
  } else {
    return std::nullopt;
  }
  for (int k = 0; k < more; ++k) {
    // The offending byte is not consumed, so decoding resumes with it: in E2h 82h 41h the first
    // two bytes are one malformed sequence and the 41h is still read as "A".
    if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (byte(i++) & 0x3F);
  }
  const bool overlong = (more == 2 && c < 0x800) || (more == 3 && c < 0x10000);
  // Overlong forms such as E0h 80h 80h, surrogates and values above 10FFFFh pass the bit pattern
  // test above and are caught only here.
  if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  return c;
}

}  // namespace

std::optional<uint8_t> FromUnicode(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<uint8_t>(c);
  // Byte 7Fh shows as a house (U+2302) in this code page; the control character U+007F itself gets
  // no byte.
  if (c == 0x2302) return 0x7F;
  // Starts at 1 because the zero in the table's first place marks a missing character; otherwise
  // U+0000 would be mapped to a byte.
  for (int b = 1; b < 32; ++b) {
    if (b == 0x0A || b == 0x0D) continue;
    if (kLow[b] == c) return static_cast<uint8_t>(b);
  }
  for (int b = 0; b < 128; ++b) {
    if (kHigh[b] == c) return static_cast<uint8_t>(0x80 + b);
  }
  for (const Extra& e : kHungarian) {
    if (e.c == c) return e.b;
  }
  return std::nullopt;
}

std::string ToUtf8(uint8_t b) {
  std::string out;
  char32_t c;
  // These three bytes are tested before the high table, which would give ô, û and Å for them.
  if (b == 0x93) {
    c = 0x0151;
  } else if (b == 0x96) {
    c = 0x0171;
  } else if (b == 0x8F) {
    c = 0x00C1;
  } else if (b >= 0x80) {
    c = kHigh[b - 0x80];
  } else if (b == 0x7F) {
    c = 0x2302;
  } else if (b >= 0x20) {
    c = b;
  } else if (b == 0) {
    // One way only: FromUnicode has no byte for U+2400.
    c = 0x2400;  // the symbol for NUL
  } else {
    c = kLow[b];
  }
  AppendUtf8(out, c);
  return out;
}

std::string ToUtf8(const std::vector<uint8_t>& bytes) {
  std::string out;
  for (uint8_t b : bytes) out += ToUtf8(b);
  return out;
}

std::vector<uint8_t> MapText(const std::string& utf8, std::vector<Problem>& problems) {
  std::vector<uint8_t> out;
  // Each character takes at least one byte of UTF-8 and yields at most one byte, so the input size
  // is enough.
  out.reserve(utf8.size());
  int line = 1;
  int column = 1;
  size_t i = 0;
  while (i < utf8.size()) {
    const std::optional<char32_t> c = Next(utf8, i);
    if (!c) {
      problems.push_back({line, column, "malformed UTF-8"});
    } else if (*c == U'\n') {
      out.push_back(0x0A);
      ++line;
      // The increment at the end of the loop makes this 1 for the first character of the next
      // line.
      column = 0;
    } else if (*c == U'\r') {
      // The CR is dropped but still counts as a column; the LF after it, if there is one, is
      // handled as usual.
      problems.push_back({line, column, "carriage return (CR): lines end with LF alone"});
    } else if (const std::optional<uint8_t> b = FromUnicode(*c)) {
      out.push_back(*b);
    } else {
      problems.push_back({line, column, Describe(*c) + " has no code page 437 character"});
    }
    ++column;
  }
  return out;
}

}  // namespace wz::cp437
