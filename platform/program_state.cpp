#include "platform/program_state.h"

#include <cstdlib>

namespace {

struct Registered {
  void (*reset)(void*);
  void* record;
};
// Constant-initialised, so records may register from any static constructor.
constexpr int kMaxRecords = 64;
Registered gRecords[kMaxRecords] = {};
int gRecordCount = 0;

}  // namespace

void RegisterProgramState(void (*reset)(void*), void* record) {
  if (gRecordCount == kMaxRecords) std::abort();  // raise kMaxRecords
  gRecords[gRecordCount++] = {reset, record};
}

void ResetAllProgramState() {
  for (int i = 0; i < gRecordCount; ++i) gRecords[i].reset(gRecords[i].record);
}
