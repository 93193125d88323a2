// Whole inputs through the encoders and decoders: ours to ours, ours to
// StormLib's explode and libdynamite, StormLib's implode to ours.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>
#include <tuple>

#include "tests/codec/codec_peers.h"
#include "tests/codec/corpus.h"
#include "tools/implode/implode.h"

namespace {

using codec_corpus::PictureLike;
using codec_corpus::RandomBytes;
using codec_corpus::TextLike;

struct Input {
  const char* name;
  std::function<std::vector<uint8_t>()> make;
};

std::vector<uint8_t> AllByteValues() {
  std::vector<uint8_t> v(512);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 37 + (i >> 8));
  return v;
}

// Runs of every length from 1 to 1,300 of changing bytes: long matches at
// distance 1, lengths 517 and 518 among them.
std::vector<uint8_t> LongRuns() {
  std::vector<uint8_t> v;
  for (int len = 1; len <= 1300; len += (len < 20 ? 1 : 37))
    v.insert(v.end(), static_cast<size_t>(len), static_cast<uint8_t>(len * 7));
  v.insert(v.end(), 20000, 0xAA);
  return v;
}

// Blocks repeated from exactly 4,096, 2,048, 1,024 and 256 bytes back.
std::vector<uint8_t> FarRepeats() {
  std::vector<uint8_t> v = RandomBytes(4096, 7);
  for (size_t back : {4096u, 2048u, 1024u, 256u, 4096u}) {
    size_t from = v.size() - back;
    for (size_t i = 0; i < 600; ++i) v.push_back(v[from + i]);
  }
  return v;
}

// Like tracker pattern data: runs of zeros between a few note bytes, the
// runs long and many within one window.
std::vector<uint8_t> ZeroRunsAndNotes() {
  codec_corpus::Lcg rng(9);
  std::vector<uint8_t> v;
  for (size_t i = 0; i < 30000; ++i) v.push_back(static_cast<uint8_t>((i % 61) < 4 ? rng.Below(64) : 0));
  return v;
}

const Input kInputs[] = {
    {"Empty", [] { return std::vector<uint8_t>{}; }},
    {"OneByte", [] { return std::vector<uint8_t>{0x41}; }},
    {"Text4096", [] { return TextLike(4096, 1); }},
    {"Text4097", [] { return TextLike(4097, 2); }},
    {"Text65005", [] { return TextLike(65005, 3); }},
    {"AllByteValues", AllByteValues},
    {"LongRuns", LongRuns},
    {"FarRepeats", FarRepeats},
    {"ZeroRunsAndNotes", ZeroRunsAndNotes},
    {"Random", [] { return RandomBytes(6000, 4); }},
    {"Picture", [] { return PictureLike(320, 200, 5); }},
};

using Param = std::tuple<int /*input*/, wz::LiteralCoding, int /*dictionary bits*/>;

class RoundTrip : public ::testing::TestWithParam<Param> {
 protected:
  std::vector<uint8_t> data_ = kInputs[std::get<0>(GetParam())].make();
  wz::LiteralCoding coding_ = std::get<1>(GetParam());
  int k_ = std::get<2>(GetParam());
};

TEST_P(RoundTrip, OursDecodesWithEveryDecoder) {
  std::vector<uint8_t> stream = wz::Implode(data_.data(), data_.size(), coding_, k_);
  ASSERT_GE(stream.size(), 4u);
  EXPECT_EQ(stream[0], static_cast<uint8_t>(coding_));
  EXPECT_EQ(stream[1], k_);

  // In the archive the next item follows; the empty item needs it to pass
  // the first read, which must deliver more than 4 bytes.
  stream.push_back(0xEE);
  std::vector<uint8_t> out;
  ASSERT_EQ(codec_peers::OursExplode(stream, out), 0u);
  EXPECT_TRUE(out == data_) << "ours -> ours differs";
  ASSERT_EQ(codec_peers::StormExplode(stream.data(), stream.size(), out), 0u);
  EXPECT_TRUE(out == data_) << "ours -> StormLib differs";
  if (coding_ == wz::LiteralCoding::kBinary) {
    ASSERT_EQ(codec_peers::DynamiteExplode(stream.data(), stream.size(), out, data_.size() + 1),
              DYNAMITE_SUCCESS);
    EXPECT_TRUE(out == data_) << "ours -> libdynamite differs";
  }
}

TEST_P(RoundTrip, OursIsNeverLargerThanStormLibs) {
  std::vector<uint8_t> ours = wz::Implode(data_.data(), data_.size(), coding_, k_);
  std::vector<uint8_t> theirs = codec_peers::StormImplode(
      data_.data(), data_.size(), static_cast<unsigned>(coding_), 64u << k_);
  EXPECT_LE(ours.size(), theirs.size());
}

TEST_P(RoundTrip, StormLibsImplodeDecodesWithOurs) {
  std::vector<uint8_t> stream = codec_peers::StormImplode(
      data_.data(), data_.size(), static_cast<unsigned>(coding_), 64u << k_);
  ASSERT_GE(stream.size(), 4u);
  ASSERT_EQ(stream[1], k_);
  if (stream.size() == 4) stream.push_back(0);  // the first read must deliver 5 bytes
  std::vector<uint8_t> out;
  ASSERT_EQ(codec_peers::OursExplode(stream, out), 0u);
  EXPECT_TRUE(out == data_);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, RoundTrip,
    ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kInputs))),
                       ::testing::Values(wz::LiteralCoding::kBinary, wz::LiteralCoding::kAscii),
                       ::testing::Values(4, 5, 6)),
    [](const ::testing::TestParamInfo<Param>& info) {
      return std::string(kInputs[std::get<0>(info.param)].name) +
             (std::get<1>(info.param) == wz::LiteralCoding::kAscii ? "Ascii" : "Binary") +
             "Dict" + std::to_string(std::get<2>(info.param));
    });

// Exact sizes where the fewest-bits parse is known.
TEST(ImplodeParse, TakesTheCheapestTokens) {
  std::vector<uint8_t> perm(256);
  std::iota(perm.begin(), perm.end(), 0);
  for (size_t i = 0; i < perm.size(); ++i) std::swap(perm[i], perm[(i * 101 + 17) % 256]);

  std::vector<uint8_t> run(1 + 4 * 518, 'r');
  std::vector<uint8_t> near = perm;  // the first two bytes again from 256 back
  near.push_back(perm[0]);
  near.push_back(perm[1]);
  std::vector<uint8_t> far = perm;  // ... and from 257 back: out of reach
  far.push_back(0x5A);
  far.push_back(perm[0]);
  far.push_back(perm[1]);

  struct Case {
    const char* name;
    const std::vector<uint8_t>& data;
    size_t bits;  // flag and code bits of all tokens and the end code
  } cases[] = {
      // literal + four length-518 matches at distance 1 (1+7+8, 2+6 bits)
      {"run", run, 9 + 4 * (1 + 15 + 8) + 16},
      // 256 literals + one length-2 match (1+3, 8+2 bits)
      {"length 2 at 256", near, 256 * 9 + 14 + 16},
      {"length 2 at 257", far, 259 * 9 + 16},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> stream = wz::Implode(c.data.data(), c.data.size(), wz::LiteralCoding::kBinary);
    EXPECT_EQ(stream.size(), 2 + (c.bits + 7) / 8) << c.name;
    std::vector<uint8_t> out;
    ASSERT_EQ(codec_peers::OursExplode(stream, out), 0u) << c.name;
    EXPECT_TRUE(out == c.data) << c.name;
  }
}

TEST(ImplodeParse, RejectsBadArguments) {
  uint8_t byte = 0;
  EXPECT_THROW(wz::Implode(&byte, 1, wz::LiteralCoding::kBinary, 3), std::invalid_argument);
  EXPECT_THROW(wz::Implode(&byte, 1, wz::LiteralCoding::kBinary, 7), std::invalid_argument);
  EXPECT_THROW(wz::Implode(&byte, 1, static_cast<wz::LiteralCoding>(2), 6), std::invalid_argument);
  EXPECT_THROW(wz::Implode(nullptr, 1, wz::LiteralCoding::kBinary, 6), std::invalid_argument);
}

}  // namespace
