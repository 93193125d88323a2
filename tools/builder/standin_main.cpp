// wz-standin DIR: writes the stand-in assets (see standin.h) into DIR.
#include <cstdio>

#include "tools/builder/standin.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wz-standin DIR\n");
    return 2;
  }
  std::string error;
  if (!wz::build::WriteStandinAssets(argv[1], error)) {
    std::fprintf(stderr, "wz-standin: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
