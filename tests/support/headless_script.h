// An input script for the headless host, parsed inside a test: a script that
// does not parse fails the test with the parser's message.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/headless.h"

namespace wz_test {

inline std::vector<host::ScriptEvent> Script(const std::string& text) {
  std::vector<host::ScriptEvent> events;
  std::string error;
  EXPECT_TRUE(host::ParseScript(text, events, &error)) << error;
  return events;
}

}  // namespace wz_test
