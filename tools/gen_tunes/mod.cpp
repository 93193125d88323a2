/*
 * Serialises a Module into one byte vector. WriteModule checks the order list and the samples
 * first, because they decide the size of the zero-filled buffer, then fills it front to back:
 * header, pattern cells, sample bytes. The Put helpers write in place and do not grow the buffer,
 * so it must have its full size before they run. A value that fails a check throws, and the caller
 * gets no partial result.
 */
#include "tools/gen_tunes/mod.h"

#include <stdexcept>

namespace tunes {

const std::array<uint16_t, kPeriodCount> kPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// Index 12 (period 428) gives about 8,287 Hz; at() throws std::out_of_range outside 0..35.
double RateOfIndex(int index) { return 3546894.6 / kPeriods.at(index); }

namespace {

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  out[at] = static_cast<uint8_t>(value >> 8);
  out[at + 1] = static_cast<uint8_t>(value);
}

void PutText(std::vector<uint8_t>& out, size_t at, const std::string& text, size_t width) {
  if (text.size() > width) throw std::runtime_error("text too long: " + text);
  for (size_t i = 0; i < text.size(); ++i) out[at + i] = static_cast<uint8_t>(text[i]);
}

void CheckSample(const Sample& s) {
  if (s.data.size() % 2 != 0 || s.data.size() > 2u * 0xFFFF)
    throw std::runtime_error("bad sample length: " + s.name);
  // A two-byte loop is refused because WriteModule writes one word to mean "no loop".
  if (s.loopStart % 2 != 0 || s.loopLength % 2 != 0 || s.loopLength == 2 ||
      s.loopStart + s.loopLength > s.data.size())
    throw std::runtime_error("bad sample loop: " + s.name);
  if (s.volume > 64 || s.finetune < -8 || s.finetune > 7)
    throw std::runtime_error("bad sample volume or finetune: " + s.name);
}

}  // namespace

std::vector<uint8_t> WriteModule(const Module& m) {
  if (m.orders.empty() || m.orders.size() > 128) throw std::runtime_error("bad song length");
  size_t highest = 0;
  for (uint8_t o : m.orders) highest = std::max<size_t>(highest, o);
  // The header holds no pattern count, so it has to follow from the highest order: orders 0, 1, 3
  // need exactly 4 patterns.
  if (highest + 1 != m.patterns.size()) throw std::runtime_error("orders do not use every pattern");

  size_t total = kHeaderSize + m.patterns.size() * kPatternSize;
  for (const Sample& s : m.samples) {
    CheckSample(s);
    total += s.data.size();
  }
  std::vector<uint8_t> out(total, 0);
  PutText(out, 0, m.title, 20);
  for (int i = 0; i < kSampleSlots; ++i) {
    const Sample& s = m.samples[i];
    // Each header takes 30 bytes, so the 31 slots end at 950, where the song length goes.
    const size_t at = 20 + 30 * i;
    PutText(out, at, s.name, 22);
    Put16(out, at + 22, static_cast<uint32_t>(s.data.size() / 2));
    out[at + 24] = static_cast<uint8_t>(s.finetune & 0x0F);
    out[at + 25] = s.data.empty() ? 0 : s.volume;
    Put16(out, at + 26, s.loopLength ? s.loopStart / 2 : 0);
    Put16(out, at + 28, s.loopLength ? s.loopLength / 2 : 1);
  }
  out[950] = static_cast<uint8_t>(m.orders.size());
  out[951] = 0x7F;
  for (size_t i = 0; i < m.orders.size(); ++i) out[952 + i] = m.orders[i];
  out[1080] = 'M';
  out[1081] = '.';
  out[1082] = 'K';
  out[1083] = '.';

  size_t at = kHeaderSize;
  for (const Pattern& p : m.patterns) {
    for (const auto& row : p.rows) {
      for (const Cell& c : row) {
        if (c.sample > kSampleSlots) throw std::runtime_error("bad sample number");
        if (c.period != 0 && (c.period < kPeriods.back() || c.period > kPeriods.front()))
          throw std::runtime_error("period out of range");
        if (c.effect > 0xF) throw std::runtime_error("bad effect");
        // The sample number is split around the 12-bit period: sample 0x11, period 428 (0x1AC),
        // effect C, parameter 0x20 become 11 AC 1C 20.
        out[at] = static_cast<uint8_t>((c.sample & 0xF0) | (c.period >> 8));
        out[at + 1] = static_cast<uint8_t>(c.period);
        out[at + 2] = static_cast<uint8_t>(((c.sample & 0x0F) << 4) | c.effect);
        out[at + 3] = c.param;
        at += 4;
      }
    }
  }
  for (const Sample& s : m.samples) {
    for (int8_t v : s.data) out[at++] = static_cast<uint8_t>(v);
  }
  return out;
}

}  // namespace tunes
