// gen_tunes OUTDIR: composes the three tunes and writes them as MOD files.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "tools/gen_tunes/tunes.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_tunes OUTDIR\n");
    return 2;
  }
  try {
    // A directory that already exists is not an error, so a rerun replaces the files in place.
    std::filesystem::create_directories(argv[1]);
    for (const tunes::TuneFile& t : tunes::kTuneFiles) {
      const std::vector<uint8_t> bytes = tunes::WriteModule(t.build());
      const std::filesystem::path path = std::filesystem::path(argv[1]) / t.fileName;
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      // Closing first flushes the buffered bytes, so the test below catches a failed final write
      // as well as a failed open.
      out.close();
      if (!out) {
        std::fprintf(stderr, "gen_tunes: cannot write %s\n", path.string().c_str());
        return 1;
      }
    }
  } catch (const std::exception& e) {
    // Exceptions from composing or from creating the directory end here; files already written
    // stay.
    std::fprintf(stderr, "gen_tunes: %s\n", e.what());
    return 1;
  }
  return 0;
}
