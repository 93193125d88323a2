// Stand-in assets for building the issue before the generated ones exist
// (and for the builder's tests): every file the builder reads from the asset
// folders, small, deterministic and valid by the rules.
#pragma once
#include <string>

namespace wz::build {

// Writes font8x16.bin, arrow_cursor.bin, disk_cursor.bin, background.pcx,
// intro.cel, title.pcx, pictures/pic01.pcx ... pic41.pcx (pic39-pic41 are
// 320x200, pic07 carries surplus run-length data as the one damaged
// picture) and tunes/intro.mod, tune1.mod, tune2.mod into dir.
bool WriteStandinAssets(const std::string& dir, std::string& error);

}  // namespace wz::build
