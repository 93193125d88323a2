// Our explode: crafted streams that no encoder here makes on its own,
// damaged streams, and the read and write protocol the item loader relies on.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/explode/explode.h"
#include "tests/codec/codec_peers.h"
#include "tests/codec/corpus.h"
#include "tests/codec/stream_writer.h"
#include "tools/implode/implode.h"

namespace {

using codec_test::StreamWriter;
namespace fmt = implode_format;

// One stream as a recipe. The tokens function drives a StreamWriter, which builds the stream and
// the bytes expected from it side by side, so no expected output is stored here.
struct Crafted {
  const char* name;
  uint8_t coding;
  uint8_t k;
  std::function<void(StreamWriter&)> tokens;
};

const Crafted kCrafted[] = {
    {"lengths 518 and 517 as runs", 0, 6,
     [](StreamWriter& w) { w.Literal('x').Match(518, 1).Match(517, 1).Literal('y').Match(518, 2); }},
    {"lengths 518 and 517 at the dictionary limit", 0, 6,
     [](StreamWriter& w) {
       // 4,096 is the farthest distance with 6 low bits: 4,095 >> 6 = 63, the last high part, with
       // all low bits set. The literals must come first, as a match may not reach back past the
       // start of the output.
       w.Literals(codec_corpus::RandomBytes(4096, 11)).Match(518, 4096).Match(517, 4096);
     }},
    {"length 2 at distance 256", 0, 6,
     [](StreamWriter& w) { w.Literals(codec_corpus::RandomBytes(256, 12)).Match(2, 256).Match(2, 1); }},
    {"distance 1,024 with dictionary 4", 0, 4,
     [](StreamWriter& w) {
       // With 4 low bits the reach ends at 1,024, since 1,023 >> 4 = 63. Length 2 has 2 low bits
       // whatever the dictionary, so its own limit is 256: 255 >> 2 = 63.
       w.Literals(codec_corpus::RandomBytes(1024, 13)).Match(3, 1024).Match(518, 1024).Match(2, 256);
     }},
    {"distance 2,048 with dictionary 5", 0, 5,
     [](StreamWriter& w) {
       w.Literals(codec_corpus::RandomBytes(2048, 14)).Match(3, 2048).Match(517, 2048);
     }},
    {"every length and every distance high part", 0, 6,
     [](StreamWriter& w) {
       w.Literals(codec_corpus::RandomBytes(4096, 15));
       // Length 2 needs its own formula because its distance ends at 256. The multipliers scatter
       // the distances: length 2 gets 195, length 3 gets 994.
       for (int len = 2; len <= 518; ++len) w.Match(len, len == 2 ? 1 + (len * 97) % 256 : 1 + (len * 331) % 4096);
       // The part added to h << 6 stays below 64 before the 1, so (distance - 1) >> 6 gives h
       // back. For h = 63 the distance is 4,084, still within the dictionary.
       for (int h = 0; h < 64; ++h) w.Match(5, (h << 6) + 1 + (h * 13) % 64);
     }},
    // Matches are copied in steps of 8 and 16 bytes, short distances from a
    // repeated pattern; literal runs of 0 to 13 bytes lie between them.
    {"short distances across the copy steps, binary", 0, 6,
     [](StreamWriter& w) {
       // 40 bytes are enough for the longest distance below, 33, to be valid from the first match
       // on.
       w.Literals(codec_corpus::RandomBytes(40, 16));
       int run = 0;
       for (int distance = 1; distance <= 33; ++distance)
         for (int length : {2, 3, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 32, 33, 100, 518}) {
           w.Literals(codec_corpus::RandomBytes(static_cast<size_t>(run), static_cast<uint32_t>(distance)));
           // 16 lengths against a cycle of 14 run sizes shift the pairing by two for each new
           // distance, so a length meets seven different run sizes instead of the same one each
           // time.
           run = (run + 1) % 14;
           w.Match(length, distance);
         }
     }},
    {"short distances across the copy steps, ASCII", 1, 4,
     [](StreamWriter& w) {
       w.Literals(codec_corpus::RandomBytes(40, 17));
       for (int distance = 1; distance <= 33; ++distance)
         for (int length : {2, 7, 8, 9, 16, 17, 25, 518}) w.Literal('a').Match(length, distance);
     }},
    {"ASCII literals of every byte value", 1, 6,
     [](StreamWriter& w) {
       for (int b = 0; b < 256; ++b) w.Literal(static_cast<uint8_t>(b));
       // The match is longer than its distance: it repeats all 256 values and then the first 44 of
       // them again, which it has just written itself.
       w.Match(300, 256).Literal(0xFF).Literal(0x00);
     }},
};

class CraftedStream : public ::testing::TestWithParam<int> {};

TEST_P(CraftedStream, EveryDecoderGivesTheSameBytes) {
  const Crafted& c = kCrafted[GetParam()];
  StreamWriter w(c.coding, c.k);
  c.tokens(w);
  // The end code has to be in before Bytes() is taken, because Bytes() pads the last partial byte
  // and returns a copy.
  w.End();
  std::vector<uint8_t> stream = w.Bytes();
  std::vector<uint8_t> out;
  // A failed decode stops the test here, so the comparison below runs on the output of a decode
  // that reported success.
  ASSERT_EQ(codec_peers::OursExplode(stream, out), 0u);
  EXPECT_TRUE(out == w.Plain()) << "ours";
  ASSERT_EQ(codec_peers::StormExplode(stream.data(), stream.size(), out), 0u);
  EXPECT_TRUE(out == w.Plain()) << "StormLib";
  if (c.coding == fmt::kBinaryCoding) {
    ASSERT_EQ(codec_peers::DynamiteExplode(stream.data(), stream.size(), out, w.Plain().size() + 1),
              DYNAMITE_SUCCESS);
    EXPECT_TRUE(out == w.Plain()) << "libdynamite";
  }
}

// The parameter is an index into kCrafted, and the range follows the table's size, so a new entry
// is run without a change here.
INSTANTIATE_TEST_SUITE_P(Streams, CraftedStream,
                         ::testing::Range(0, static_cast<int>(std::size(kCrafted))));

// Records what explode asks of its callbacks.
struct Recorder {
  std::vector<uint8_t> input;
  size_t at = 0;
  size_t firstReadLimit = SIZE_MAX;  // bytes the first read delivers at most
  size_t readLimit = SIZE_MAX;       // ... and every later one
  std::vector<uint16_t> asked;
  std::vector<size_t> chunks;
  std::vector<uint8_t> output;

  static uint16_t Read(uint8_t* buffer, uint16_t& count, void* context) {
    auto* r = static_cast<Recorder*>(context);
    // The request is stored before the limit is chosen, so a size of 1 in the next line means that
    // this is the first read.
    r->asked.push_back(count);
    size_t limit = r->asked.size() == 1 ? r->firstReadLimit : r->readLimit;
    // At the end of the input this comes to 0, and the callback then reports 0 bytes without
    // moving on.
    size_t n = std::min({static_cast<size_t>(count), limit, r->input.size() - r->at});
    std::copy_n(r->input.data() + r->at, n, buffer);
    r->at += n;
    return static_cast<uint16_t>(n);
  }
  static void Write(uint8_t* buffer, uint16_t& count, void* context) {
    auto* r = static_cast<Recorder*>(context);
    // Calls with a count of 0 are recorded too; the chunk test relies on seeing the empty last
    // call.
    r->chunks.push_back(count);
    r->output.insert(r->output.end(), buffer, buffer + count);
  }
  // Position and records are not reset, so a Recorder serves for one run. The work area is new for
  // each call.
  unsigned Run() {
    std::vector<uint8_t> work(explode_kit::kWorkAreaSize);
    return explode_kit::ExplodeWithContext(Read, Write, this, work.data());
  }
};

std::vector<uint8_t> TextStream(size_t size, wz::LiteralCoding coding = wz::LiteralCoding::kAscii) {
  // Tests that decode this stream build the expected text again with the same seed, 21, so the two
  // must change together.
  std::vector<uint8_t> text = codec_corpus::TextLike(size, 21);
  return wz::Implode(text.data(), text.size(), coding);
}

TEST(ExplodeDamage, EveryDamagedStreamFails) {
  std::vector<uint8_t> good = TextStream(20000);
  auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
  auto with = [&](size_t index, uint8_t value) {
    std::vector<uint8_t> s = good;
    s[index] = value;
    return s;
  };
  struct Case {
    std::string name;
    std::vector<uint8_t> stream;
    size_t firstReadLimit;
    unsigned expected;
  };
  // Three rules show in the expected codes: with both header bytes bad, the dictionary is what
  // gets reported; a first read of 4 bytes or fewer fails whatever it holds; and input that runs
  // out before the end code aborts. The last case has 1 + 7 * 518 = 3,627 bytes of output and asks
  // for distance 3,628.
  const Case cases[] = {
      {"literal coding 2", with(0, 2), SIZE_MAX, explode_kit::kBadLiteralCoding},
      {"literal coding FFh", with(0, 0xFF), SIZE_MAX, explode_kit::kBadLiteralCoding},
      {"dictionary 3", with(1, 3), SIZE_MAX, explode_kit::kBadDictionary},
      {"dictionary 7", with(1, 7), SIZE_MAX, explode_kit::kBadDictionary},
      {"both header bytes bad", {9, 9, 0x01, 0xFF, 0x00}, SIZE_MAX, explode_kit::kBadDictionary},
      {"nothing to read", {}, SIZE_MAX, explode_kit::kShortFirstRead},
      {"first read of 4 bytes", good, 4, explode_kit::kShortFirstRead},
      {"the empty item alone", {0x00, 0x06, 0x01, 0xFF}, SIZE_MAX, explode_kit::kShortFirstRead},
      {"truncated after 5 bytes", cut(5), SIZE_MAX, explode_kit::kAborted},
      {"truncated inside the first read", cut(1000), SIZE_MAX, explode_kit::kAborted},
      {"truncated at a read boundary", cut(2048), SIZE_MAX, explode_kit::kAborted},
      {"truncated inside a later read", cut(5000), SIZE_MAX, explode_kit::kAborted},
      {"last byte missing", cut(good.size() - 1), SIZE_MAX, explode_kit::kAborted},
      {"distance before the start",
       StreamWriter(0, 6).Literal('a').Literal('b').Match(3, 3).End().Bytes(), SIZE_MAX,
       explode_kit::kAborted},
      {"length 2 before the start", StreamWriter(0, 4).Match(2, 1).End().Bytes(), SIZE_MAX,
       explode_kit::kAborted},
      {"distance one past the output",
       StreamWriter(1, 6).Literal(' ').Match(518, 1).Match(518, 1).Match(518, 1).Match(518, 1)
           .Match(518, 1).Match(518, 1).Match(518, 1).Match(3, 3628).End().Bytes(),
       SIZE_MAX, explode_kit::kAborted},
  };
  for (const Case& c : cases) {
    Recorder r;
    r.input = c.stream;
    r.firstReadLimit = c.firstReadLimit;
    EXPECT_EQ(r.Run(), c.expected) << c.name;
    // Only whole chunks go out before a failure, and no last call.
    for (size_t n : r.chunks) EXPECT_EQ(n, explode_kit::kChunkSize) << c.name;
  }
}

// A distance of exactly the output so far reaches its first byte.
TEST(ExplodeDamage, DistanceOfTheWholeOutputSoFarIsFine) {
  StreamWriter w(1, 6);
  // The output grows from 2 to 4 to 8 bytes, and each match starts at its very first byte.
  w.Literal('a').Literal('b').Match(2, 2).Match(4, 4).End();
  Recorder r;
  r.input = w.Bytes();
  ASSERT_EQ(r.Run(), 0u);
  EXPECT_EQ(std::string(r.output.begin(), r.output.end()), "abababab");
  StreamWriter longer(1, 6);
  longer.Literal(' ');
  // 1 + 7 * 518 = 3,627 bytes stand in the output, so the match that follows has the largest
  // distance allowed there. One more is the last case of the damage test.
  for (int i = 0; i < 7; ++i) longer.Match(518, 1);
  longer.Match(3, 3627).End();
  Recorder r2;
  r2.input = longer.Bytes();
  ASSERT_EQ(r2.Run(), 0u);
  EXPECT_TRUE(r2.output == longer.Plain());
}

TEST(ExplodeProtocol, ChunksOf4096ThenOneLastCallAlsoWhenEmpty) {
  // Text in both codings, and random bytes (long runs of binary literals
  // that end right at a chunk's end, just before the end code); the stream
  // alone, or followed by the next item's bytes as in the issue file.
  for (wz::LiteralCoding coding : {wz::LiteralCoding::kAscii, wz::LiteralCoding::kBinary}) {
    for (bool random : {false, true}) {
      for (size_t behind : {1u, 64u}) {
        // The sizes lie on and around multiples of the 4,096-byte chunk, where a missing, doubled
        // or split last call would show.
        for (size_t size : {0u, 1u, 4090u, 4095u, 4096u, 4097u, 4101u, 8192u, 12289u, 65005u}) {
          std::vector<uint8_t> data = random ? codec_corpus::RandomBytes(size, 22) : codec_corpus::TextLike(size, 22);
          Recorder r;
          r.input = wz::Implode(data.data(), data.size(), coding);
          r.input.insert(r.input.end(), behind, 0);  // also lets the empty item pass the first-read check
          ASSERT_EQ(r.Run(), 0u) << size;
          // Round brackets matter here: they make size / 4096 elements of value 4,096. Size 4,097
          // expects 4,096 and 1, size 8,192 expects 4,096 twice and then 0, and size 0 expects a
          // single 0.
          std::vector<size_t> expected(size / 4096, 4096);
          expected.push_back(size % 4096);
          EXPECT_EQ(r.chunks, expected) << size << " coding " << static_cast<int>(coding) << " random " << random
                                        << " behind " << behind;
          EXPECT_TRUE(r.output == data) << size;
        }
      }
    }
  }
}

TEST(ExplodeProtocol, AsksFor2048AndReadsNothingBehindTheEndCode) {
  std::vector<uint8_t> stream = TextStream(30000);
  size_t streamSize = stream.size();
  // 3,000 bytes are more than one whole read, so a decoder that read on past the end code would
  // show up as an extra request.
  for (size_t junk : {0u, 1u, 3000u}) {
    Recorder r;
    r.input = stream;
    r.input.insert(r.input.end(), junk, 0x55);
    ASSERT_EQ(r.Run(), 0u) << junk;
    EXPECT_EQ(r.output, codec_corpus::TextLike(30000, 21)) << junk;
    // The stream size divided by 2,048, rounded up: 4,096 bytes take 2 reads and 4,097 take 3. The
    // junk is left out of the sum on purpose.
    EXPECT_EQ(r.asked.size(), (streamSize + 2047) / 2048) << junk;
    for (uint16_t n : r.asked) EXPECT_EQ(n, explode_kit::kReadSize);
  }
}

TEST(ExplodeProtocol, ShortReadsAreJoined) {
  for (size_t limit : {1u, 3u, 7u, 1000u}) {
    Recorder r;
    r.input = TextStream(10000, wz::LiteralCoding::kBinary);
    // 5 bytes are the least the first read may deliver. Later reads may be as short as one byte
    // without being taken for the end of the input.
    r.firstReadLimit = 5;
    r.readLimit = limit;
    ASSERT_EQ(r.Run(), 0u) << limit;
    EXPECT_EQ(r.output, codec_corpus::TextLike(10000, 21)) << limit;
  }
}

TEST(ExplodeProtocol, StaysInsideAnUnalignedWorkArea) {
  std::vector<uint8_t> text = codec_corpus::TextLike(20000, 23);
  std::vector<uint8_t> stream = wz::Implode(text.data(), text.size(), wz::LiteralCoding::kAscii);
  constexpr size_t kGuard = 64;
  for (size_t offset : {1u, 3u, 8u}) {
    // Guard and offset lie before the work area and another guard behind it, all filled with A5h.
    // The loops below check every byte outside the work area, the offset bytes included.
    std::vector<uint8_t> area(kGuard + offset + explode_kit::kWorkAreaSize + kGuard, 0xA5);
    std::vector<uint8_t> out;
    codec_peers::Job job{{stream.data(), stream.size()}, {&out, SIZE_MAX}};
    ASSERT_EQ(explode_kit::ExplodeWithContext(codec_peers::OursRead, codec_peers::OursWrite, &job,
                                              area.data() + kGuard + offset),
              0u);
    EXPECT_TRUE(out == text);
    for (size_t i = 0; i < kGuard + offset; ++i) ASSERT_EQ(area[i], 0xA5) << "before, " << i;
    for (size_t i = area.size() - kGuard; i < area.size(); ++i) ASSERT_EQ(area[i], 0xA5) << "after";
  }
}

// A second explode run from inside the first one's write callback, on its
// own work area: nothing is shared between calls.
TEST(ExplodeProtocol, NestedCallsOnTwoWorkAreasDoNotMix) {
  struct Nest {
    Recorder outer;
    Recorder inner;
    bool innerDone = false;
    static uint16_t Read(uint8_t* buffer, uint16_t& count, void* context) {
      return Recorder::Read(buffer, count, &static_cast<Nest*>(context)->outer);
    }
    static void Write(uint8_t* buffer, uint16_t& count, void* context) {
      auto* n = static_cast<Nest*>(context);
      // The inner run happens once, inside the outer's first write. The outer has 9,000 bytes, so
      // it stands after its first 4,096 and still has to decode 4,096 and 808 more.
      if (!n->innerDone) {
        n->innerDone = true;
        EXPECT_EQ(n->inner.Run(), 0u);
      }
      // The outer chunk is copied only after the inner run has ended, so its buffer must have come
      // through that run unchanged.
      Recorder::Write(buffer, count, &n->outer);
    }
  } nest;
  nest.outer.input = TextStream(9000);
  nest.inner.input = TextStream(7000, wz::LiteralCoding::kBinary);
  std::vector<uint8_t> work(explode_kit::kWorkAreaSize);
  ASSERT_EQ(explode_kit::ExplodeWithContext(Nest::Read, Nest::Write, &nest, work.data()), 0u);
  // Without this check the test could pass with the write callback not having started the inner
  // run.
  EXPECT_TRUE(nest.innerDone);
  EXPECT_EQ(nest.outer.output, codec_corpus::TextLike(9000, 21));
  EXPECT_EQ(nest.inner.output, codec_corpus::TextLike(7000, 21));
}

// The kit's own entry, with plain callbacks as the item loader has them.
std::vector<uint8_t> gKitInput;
// The plain callbacks take no context argument, so their input, position and output have to live
// outside the test.
size_t gKitAt = 0;
std::vector<uint8_t> gKitOutput;

uint16_t KitRead(uint8_t* buffer, uint16_t& count) {
  size_t n = std::min<size_t>(count, gKitInput.size() - gKitAt);
  std::copy_n(gKitInput.data() + gKitAt, n, buffer);
  gKitAt += n;
  return static_cast<uint16_t>(n);
}
void KitWrite(uint8_t* buffer, uint16_t& count) { gKitOutput.insert(gKitOutput.end(), buffer, buffer + count); }

TEST(ExplodeKit, PlainCallbacks) {
  std::vector<uint8_t> data = codec_corpus::PictureLike(200, 120, 24);
  gKitInput = wz::Implode(data.data(), data.size(), wz::LiteralCoding::kBinary);
  // Globals outlive a test run, so when the test is repeated in one process, an old position or
  // old output would spoil the result.
  gKitAt = 0;
  gKitOutput.clear();
  std::vector<uint8_t> work(explode_kit::kWorkAreaSize);
  EXPECT_EQ(explode_kit::Explode(KitRead, KitWrite, work.data()), explode_kit::kOk);
  EXPECT_TRUE(gKitOutput == data);
}

}  // namespace
