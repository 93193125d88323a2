// The generated files under test, read once per test binary.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/pcx.h"

namespace wz::test {

inline const std::vector<uint8_t>& Asset(const std::string& name) {
  static std::vector<std::pair<std::string, std::vector<uint8_t>>> cache;
  for (const auto& [n, bytes] : cache)
    if (n == name) return bytes;
  auto bytes = ReadFileBytes(std::string(WZ_ASSET_DIR) + "/" + name);
  cache.emplace_back(name, bytes ? *bytes : std::vector<uint8_t>{});
  return cache.back().second;
}

}  // namespace wz::test
