// Writes the title picture and its 41 menu pictures as PCX files:
//   gen_pictures <asset dir> [-v] [id ...]
// gives <asset dir>/title.pcx and <asset dir>/pictures/pic01.pcx .. pic41.pcx
// (-v lists sizes and times; ids, 0 for the title, limit the run to those).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <exception>
#include <string>

#include "tools/common/pcx.h"
#include "tools/gen_pictures/pictures.h"

namespace {

// Turns the command line into a list of wanted ids, creates the output directory, then generates,
// encodes and writes one picture at a time, the title first and the rest in table order. The id
// filter is checked before a picture is made, so a limited run costs only what was asked for. The
// first failed write ends the run with status 1 and leaves the earlier files in place; a missing
// directory argument gives 2.
int Run(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gen_pictures <asset dir> [-v] [id ...]\n");
    return 2;
  }
  const std::string dir = argv[1];
  bool verbose = false;
  std::vector<int> only;
  // The switch may stand before, between or after the ids. With no ids `only` stays empty, which
  // wanted() takes as every picture.
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "-v") == 0)
      verbose = true;
    else
      only.push_back(std::atoi(argv[i]));
  }
  auto wanted = [&](int id) { return only.empty() || std::find(only.begin(), only.end(), id) != only.end(); };
  std::error_code ec;
  std::filesystem::create_directories(dir + "/pictures", ec);
  if (ec) {
    std::fprintf(stderr, "gen_pictures: cannot create %s/pictures: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  auto write = [&](const std::string& path, const std::vector<uint8_t>& bytes, double ms) {
    if (!wz::WriteFileBytes(path, bytes)) {
      std::fprintf(stderr, "gen_pictures: cannot write %s\n", path.c_str());
      return false;
    }
    if (verbose) std::printf("%-40s %7zu bytes %7.0f ms\n", path.c_str(), bytes.size(), ms);
    return true;
  };
  using Clock = std::chrono::steady_clock;
  auto t0 = Clock::now();
  // Each call restarts the clock, so a figure covers making and encoding a picture plus the write
  // of the one before it.
  auto elapsed = [&] {
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    t0 = Clock::now();
    return ms;
  };
  if (wanted(0)) {
    const std::vector<uint8_t> bytes = wz::EncodePcx(wz::pic::TitleCover());
    const double ms = elapsed();
    if (!write(dir + "/title.pcx", bytes, ms)) return 1;
  }
  for (const wz::pic::MenuPicture& p : wz::pic::kMenuPictures) {
    if (!wanted(p.id)) continue;
    char name[32];
    std::snprintf(name, sizeof name, "/pictures/pic%02d.pcx", p.id);
    // Picture 41 arrives as finished file bytes, so neither its make function nor EncodePcx is
    // called here.
    const std::vector<uint8_t> bytes = p.id == 41 ? wz::pic::DamagedMoirePcx() : wz::EncodePcx(p.make());
    const double ms = elapsed();
    if (!write(dir + name, bytes, ms)) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {  // e.g. no threads or memory to be had
    std::fprintf(stderr, "gen_pictures: %s\n", e.what());
    return 1;
  }
}
