// Codec benchmark over the items of the issue.
//
// Decoding: every item's stream (as our implode makes it for the archive) is
// exploded by ours, by StormLib's explode and, for the binary items, by
// libdynamite; all outputs are checked byte for byte against the item before
// any timing. Encoding: every item is imploded by ours and by StormLib's
// implode with the item's coding at dictionary 4,096. A summary at the end
// gives MB/s of output per decoder, the ratio to StormLib, and the total
// compressed sizes.
//
// Items: the files NNN-a.bin (ASCII coding) and NNN-b.bin (binary coding) of
// the built issue's items folder, or of the folder named by --items=DIR or
// the environment variable WZ_ITEMS_DIR. Without items a synthetic corpus
// stands in, and the output says so.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/codec/codec_peers.h"
#include "tests/codec/corpus.h"
#include "tools/implode/implode.h"

#ifndef WZ_ITEMS_DIR
// Applies when the build passes no definition of its own. The macro gives main its first choice of
// folder, which the environment variable of the same name and then --items can replace.
#define WZ_ITEMS_DIR ""
#endif

namespace {

// One corpus entry with its input and both encoders' results. The loaders leave ours and storm
// empty and CheckEverything fills them, so it has to run before anything decodes or adds up sizes.
struct Item {
  std::string name;
  wz::LiteralCoding coding;
  std::vector<uint8_t> data;
  // Holds one byte more than the compressed stream, because WithTrailer appends to it; size sums
  // must subtract 1.
  std::vector<uint8_t> ours;   // our implode, dictionary 4,096
  // Kept without a trailer byte, so its size() is the compressed size as it stands.
  std::vector<uint8_t> storm;  // StormLib's implode, same coding and dictionary
};

// Shared by all benchmarks and the summary. Nothing changes it once CheckEverything returns, so
// every contender works on the same bytes.
std::vector<Item> gItems;
std::string gCorpusName;

// Fills gItems from the folder and returns false if that yields no item, which makes main fall
// back to the synthetic corpus.
bool LoadItems(const std::string& dir) {
  namespace fs = std::filesystem;
  // With an error code, a missing or unreadable folder is reported as a result and does not throw.
  std::error_code ec;
  if (dir.empty() || !fs::is_directory(dir, ec)) return false;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string n = e.path().filename().string();
    // The length test comes first because it makes substr(3) and n[4] valid. For "017-a.bin", nine
    // characters, n[4] is 'a' and the tail "-a.bin" matches; the three leading characters are not
    // checked for being digits.
    if (n.size() == 9 && n.substr(3) == (n[4] == 'a' ? "-a.bin" : "-b.bin")) files.push_back(e.path());
  }
  // Directory iteration has no guaranteed order, so sorting keeps the item order the same from run
  // to run.
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    Item item;
    item.name = f.filename().string();
    item.coding = item.name[4] == 'a' ? wz::LiteralCoding::kAscii : wz::LiteralCoding::kBinary;
    item.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    gItems.push_back(std::move(item));
  }
  return !gItems.empty();
}

// Articles, pictures, a module-like item and an intro-like picture, in
// roughly the proportions of an issue.
void SyntheticItems() {
  // The fixed seed repeats the same corpus on every run. The text sizes and the module's bytes
  // draw from this one generator in turn, so adding or removing a draw changes everything
  // generated after it.
  codec_corpus::Lcg rng(42);
  for (int i = 0; i < 102; ++i) {
    size_t size = 1500 + rng.Below(30000);
    gItems.push_back({"text-" + std::to_string(i), wz::LiteralCoding::kAscii,
                      codec_corpus::TextLike(size, 100 + i), {}, {}});
  }
  for (int i = 0; i < 12; ++i)
    gItems.push_back({"picture-" + std::to_string(i), wz::LiteralCoding::kBinary,
                      codec_corpus::PictureLike(640, 480, 200 + i), {}, {}});
  // Builds 1,084 zero bytes, then 65,536 sparse ones, then eight waves of 8,000 samples: 130,620
  // bytes in all.
  std::vector<uint8_t> module(1084, 0);
  // Gives runs of zeros with a period of 61: at i = 61 to 64 the remainder is 0 to 3 and a random
  // value is drawn, then from i = 65 to 121 the bytes are zero.
  for (size_t i = 0; i < 64 * 1024; ++i) module.push_back(static_cast<uint8_t>((i % 61) < 4 ? rng.Below(64) : 0));
  for (int s = 0; s < 8; ++s)
    for (int i = 0; i < 8000; ++i)
      module.push_back(static_cast<uint8_t>(100 * __builtin_sin(i * (0.05 + s * 0.01)) + rng.Below(3)));
  gItems.push_back({"module", wz::LiteralCoding::kBinary, module, {}, {}});
  std::vector<uint8_t> intro = codec_corpus::PictureLike(320, 200, 300);
  gItems.push_back({"intro", wz::LiteralCoding::kBinary, intro, {}, {}});
}

enum Subset { kAll, kAsciiOnly, kBinaryOnly };

bool InSubset(const Item& item, Subset s) {
  if (s == kAsciiOnly) return item.coding == wz::LiteralCoding::kAscii;
  if (s == kBinaryOnly) return item.coding == wz::LiteralCoding::kBinary;
  return true;
}

// Counts uncompressed bytes, the basis of every MB/s figure here for decoding and encoding alike.
// A subset without items gives 0.
size_t SubsetBytes(Subset s) {
  size_t n = 0;
  for (const Item& item : gItems)
    if (InSubset(item, s)) n += item.data.size();
  return n;
}

// A stream as it lies in the archive: the next item's bytes follow it.
std::vector<uint8_t> WithTrailer(const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> s = stream;
  s.push_back(0);
  return s;
}

enum Decoder { kOurs, kStorm, kDynamite };

// Common entry to the three decoders, so that checks and timings take the same path.
// CheckEverything accepts only 0 as success. The work area is used by ours alone and expectedSize
// by libdynamite alone.
unsigned Decode(Decoder d, const std::vector<uint8_t>& stream, std::vector<uint8_t>& out,
                uint8_t* work, size_t expectedSize) {
  switch (d) {
    case kOurs:
      return codec_peers::OursExplode(stream.data(), stream.size(), out, work);
    case kStorm:
      return codec_peers::StormExplode(stream.data(), stream.size(), out);
    case kDynamite:
      return static_cast<unsigned>(
          codec_peers::DynamiteExplode(stream.data(), stream.size(), out, expectedSize));
  }
  // Not reached for the three enumerators; being nonzero, it would count as a failure in
  // CheckEverything.
  return 99;
}

// Compresses each item with both encoders, then proves the decoders on the results. The first
// mismatch ends the program with exit code 1, so no speed is printed for a decoder that gives
// wrong output.
void CheckEverything() {
  std::vector<uint8_t> out;
  std::vector<uint8_t> work(explode_kit::kWorkAreaSize);
  for (Item& item : gItems) {
    // No dictionary size is passed here, while StormImplode gets 4,096 explicitly; the size
    // comparison is fair only as long as the two agree.
    item.ours = WithTrailer(wz::Implode(item.data.data(), item.data.size(), item.coding));
    item.storm = codec_peers::StormImplode(item.data.data(), item.data.size(),
                                           static_cast<unsigned>(item.coding), 4096);
    for (Decoder d : {kOurs, kStorm, kDynamite}) {
      // libdynamite is compared on binary items only, which is why main registers it for that
      // subset alone.
      if (d == kDynamite && item.coding != wz::LiteralCoding::kBinary) continue;
      if (Decode(d, item.ours, out, work.data(), item.data.size()) != 0 || out != item.data) {
        std::fprintf(stderr, "codec_bench: decoder %d gives other bytes for %s\n", d, item.name.c_str());
        std::exit(1);
      }
    }
    // Cross-check of our decoder on the other encoder's stream. The trailer goes on a local copy
    // so that item.storm keeps its true size.
    std::vector<uint8_t> storm = WithTrailer(item.storm);
    if (codec_peers::OursExplode(storm.data(), storm.size(), out, work.data()) != 0 || out != item.data) {
      std::fprintf(stderr, "codec_bench: ours cannot decode StormLib's stream of %s\n", item.name.c_str());
      std::exit(1);
    }
  }
}

// One iteration decodes the whole subset once. Every decoder gets item.ours, so the speeds compare
// decoders on identical input.
void BM_Explode(benchmark::State& state, Decoder d, Subset s) {
  std::vector<uint8_t> out;
  // The output and work buffers live outside the timed loop, so their set-up is not measured.
  out.reserve(1 << 20);
  std::vector<uint8_t> work(explode_kit::kWorkAreaSize);
  for (auto _ : state) {
    for (const Item& item : gItems) {
      if (!InSubset(item, s)) continue;
      unsigned r = Decode(d, item.ours, out, work.data(), item.data.size());
      // Without these two calls the optimizer could drop work whose result nobody reads.
      benchmark::DoNotOptimize(r);
      benchmark::DoNotOptimize(out.data());
    }
  }
  // Ten iterations over a subset of 3,000,000 bytes count as 30,000,000 bytes; the library divides
  // by the time.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SubsetBytes(s)));
}

// The result vector is created inside the loop for both encoders, so its allocation is part of
// both timings.
void BM_Implode(benchmark::State& state, bool ours) {
  size_t total = 0;
  for (auto _ : state) {
    // Reset on each pass, so the counter shows the compressed size of one pass and not a sum that
    // grows with the iterations.
    total = 0;
    for (const Item& item : gItems) {
      std::vector<uint8_t> z =
          ours ? wz::Implode(item.data.data(), item.data.size(), item.coding)
               : codec_peers::StormImplode(item.data.data(), item.data.size(),
                                           static_cast<unsigned>(item.coding), 4096);
      total += z.size();
      benchmark::DoNotOptimize(z.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SubsetBytes(kAll)));
  state.counters["compressed"] = static_cast<double>(total);
}

// The machine's load can change between two benchmarks, so the summary also
// times two contenders in alternating rounds and keeps each one's best.
template <typename A, typename B>
std::pair<double, double> BestOfAlternating(int rounds, A runA, B runB) {
  // Larger than any real duration, so the first round always replaces it.
  double bestA = 1e30, bestB = 1e30;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    runA();
    // This one reading ends A's time and starts B's.
    auto t1 = std::chrono::steady_clock::now();
    runB();
    auto t2 = std::chrono::steady_clock::now();
    // The minimum drops rounds slowed by other load: 12, 10 and 15 ms give 10 ms.
    bestA = std::min(bestA, std::chrono::duration<double>(t1 - t0).count());
    bestB = std::min(bestB, std::chrono::duration<double>(t2 - t1).count());
  }
  return {bestA, bestB};
}

void DecodeAll(Decoder d, Subset s) {
  // Static, so the buffers keep their capacity across rounds and any growth in an early round
  // falls out of the best time.
  static std::vector<uint8_t> out;
  static std::vector<uint8_t> work(explode_kit::kWorkAreaSize);
  for (const Item& item : gItems)
    if (InSubset(item, s)) benchmark::DoNotOptimize(Decode(d, item.ours, out, work.data(), item.data.size()));
}

void EncodeAll(bool ours) {
  for (const Item& item : gItems) {
    std::vector<uint8_t> z = ours ? wz::Implode(item.data.data(), item.data.size(), item.coding)
                                  : codec_peers::StormImplode(item.data.data(), item.data.size(),
                                                              static_cast<unsigned>(item.coding), 4096);
    benchmark::DoNotOptimize(z.data());
  }
}

void PrintPaired() {
  std::printf("  alternating rounds, best of each (steadier under a changing load):\n");
  const struct {
    const char* name;
    Subset subset;
  } sets[] = {{"all items", kAll}, {"ASCII items", kAsciiOnly}, {"binary items", kBinaryOnly}};
  for (const auto& set : sets) {
    double mb = static_cast<double>(SubsetBytes(set.subset)) / 1e6;
    // Skips a coding the corpus does not contain, which would have no bytes to time.
    if (mb == 0) continue;
    // The results are seconds, so speed is mb / time and the ratio is the times inverted: 10 MB in
    // 0.02 s against 0.05 s prints 500 and 200 MB/s and 2.50x.
    auto [ours, storm] = BestOfAlternating(9, [&] { DecodeAll(kOurs, set.subset); },
                                           [&] { DecodeAll(kStorm, set.subset); });
    std::printf("    explode %-13s ours %8.1f MB/s, StormLib %8.1f MB/s: %.2fx\n", set.name, mb / ours,
                mb / storm, storm / ours);
  }
  double mb = static_cast<double>(SubsetBytes(kAll)) / 1e6;
  auto [ours, storm] = BestOfAlternating(3, [] { EncodeAll(true); }, [] { EncodeAll(false); });
  std::printf("    implode all items       ours %8.1f MB/s, StormLib %8.1f MB/s: %.2fx\n", mb / ours,
              mb / storm, storm / ours);
}

// Prints the usual console table and also remembers each benchmark's rate by name, so main can
// build the summary after the runs.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With repetitions the median stands for the benchmark, else its run.
    for (const Run& run : runs) {
      // Mean, deviation and other aggregates are skipped. Single repetitions are stored too, but
      // the median is reported after them and overwrites their value under the same name.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end()) rate_[run.run_name.str()] = it->second / 1e6;
    }
  }
  // Gives 0.0 for a benchmark that did not run, for example one left out by a filter. The name
  // must match the registered one exactly; an option such as Iterations() adds a suffix to the
  // reported name, and the lookup would then miss.
  double Rate(const std::string& name) const {
    auto it = rate_.find(name);
    return it == rate_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> rate_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string dir = WZ_ITEMS_DIR;
  // A set variable replaces the built-in folder, and --items, read afterwards, replaces both.
  if (const char* env = std::getenv("WZ_ITEMS_DIR")) dir = env;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    // The prefix is 8 characters long, so the folder starts at argv[i] + 8. The option is kept out
    // of args, and if it is repeated the last one wins.
    if (std::strncmp(argv[i], "--items=", 8) == 0)
      dir = argv[i] + 8;
    else
      args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  // Needs the program name in args[0], which the loop above keeps by starting at 0.
  benchmark::Initialize(&n, args.data());

  if (LoadItems(dir)) {
    gCorpusName = "issue items from " + dir;
  } else {
    SyntheticItems();
    gCorpusName = "SYNTHETIC corpus (no items found in \"" + dir + "\")";
  }
  // Has to follow the loading and precede the runs, because the benchmarks decode the streams it
  // stores.
  CheckEverything();
  std::printf("codec_bench: %s: %zu items, %zu bytes (%zu ASCII, %zu binary); all decoders agree\n",
              gCorpusName.c_str(), gItems.size(), SubsetBytes(kAll), SubsetBytes(kAsciiOnly),
              SubsetBytes(kBinaryOnly));

  // These names are also the keys that the summary passes to Rate, so a renamed benchmark must be
  // renamed there as well.
  benchmark::RegisterBenchmark("Explode/Ours/All", BM_Explode, kOurs, kAll)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Explode/StormLib/All", BM_Explode, kStorm, kAll)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Explode/Ours/Ascii", BM_Explode, kOurs, kAsciiOnly)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Explode/StormLib/Ascii", BM_Explode, kStorm, kAsciiOnly)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Explode/Ours/Binary", BM_Explode, kOurs, kBinaryOnly)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Explode/StormLib/Binary", BM_Explode, kStorm, kBinaryOnly)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Explode/Dynamite/Binary", BM_Explode, kDynamite, kBinaryOnly)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Implode/Ours/All", BM_Implode, true)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Implode/StormLib/All", BM_Implode, false)->Unit(benchmark::kMillisecond);

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  size_t ours = 0, storm = 0, oursA = 0, stormA = 0;
  for (const Item& item : gItems) {
    // Takes off the trailer byte: a 1,000-byte stream is held as 1,001.
    ours += item.ours.size() - 1;
    storm += item.storm.size();
    if (item.coding == wz::LiteralCoding::kAscii) {
      oursA += item.ours.size() - 1;
      stormA += item.storm.size();
    }
  }
  // Returns 0.0 when b has no rate, which avoids a division by zero after a filtered run.
  auto ratio = [&](const char* a, const char* b) {
    double rb = reporter.Rate(b);
    return rb > 0 ? reporter.Rate(a) / rb : 0.0;
  };
  std::printf("\nSummary (%s)\n", gCorpusName.c_str());
  std::printf("  explode MB/s of output   ours      StormLib  ratio   libdynamite\n");
  std::printf("    all items            %8.1f  %8.1f  %5.2fx\n", reporter.Rate("Explode/Ours/All"),
              reporter.Rate("Explode/StormLib/All"), ratio("Explode/Ours/All", "Explode/StormLib/All"));
  std::printf("    ASCII items          %8.1f  %8.1f  %5.2fx\n", reporter.Rate("Explode/Ours/Ascii"),
              reporter.Rate("Explode/StormLib/Ascii"), ratio("Explode/Ours/Ascii", "Explode/StormLib/Ascii"));
  std::printf("    binary items         %8.1f  %8.1f  %5.2fx  %8.1f (ours %.1fx)\n",
              reporter.Rate("Explode/Ours/Binary"), reporter.Rate("Explode/StormLib/Binary"),
              ratio("Explode/Ours/Binary", "Explode/StormLib/Binary"), reporter.Rate("Explode/Dynamite/Binary"),
              ratio("Explode/Ours/Binary", "Explode/Dynamite/Binary"));
  // The percentage is the saving against StormLib: 950 bytes against 1,000 print 5.00% smaller,
  // while a larger result gives a negative figure with LARGER.
  std::printf("  implode, dictionary 4,096: ours %zu bytes, StormLib %zu bytes: %.2f%% %s\n", ours, storm,
              storm ? 100.0 * (static_cast<double>(storm) - static_cast<double>(ours)) / storm : 0.0,
              ours <= storm ? "smaller" : "LARGER");
  // The binary totals are the overall sums minus the ASCII ones, which are part of them, so the
  // unsigned subtraction cannot wrap.
  std::printf("    ASCII items: ours %zu, StormLib %zu (%.2f%%); binary items: ours %zu, StormLib %zu (%.2f%%)\n",
              oursA, stormA, stormA ? 100.0 * (double(stormA) - double(oursA)) / stormA : 0.0, ours - oursA,
              storm - stormA,
              storm - stormA ? 100.0 * (double(storm - stormA) - double(ours - oursA)) / (storm - stormA) : 0.0);
  std::printf("  implode MB/s of input: ours %.1f, StormLib %.1f (%.2fx)\n", reporter.Rate("Implode/Ours/All"),
              reporter.Rate("Implode/StormLib/All"), ratio("Implode/Ours/All", "Implode/StormLib/All"));
  // Does its own timing, so it runs in full even when a filter left benchmarks out.
  PrintPaired();
  return 0;
}
