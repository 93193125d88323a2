// The reader's program-wide state: every module keeps its fixed data in one
// record, declared as ProgramState<Record>. ResetAllProgramState puts every
// such record back to its start values at once, so that a new field or a new
// module can never be left out of a reset. It sits in the lowest layer, so
// that the data registers the names it rewrites in place as well.
#pragma once

void RegisterProgramState(void (*reset)(void* record), void* record);
void ResetAllProgramState();

template <typename Record>
struct ProgramState : Record {
  ProgramState() {
    RegisterProgramState([](void* r) { static_cast<Record&>(*static_cast<ProgramState*>(r)) = Record{}; },
                         this);
  }
  ProgramState(const ProgramState&) = delete;
  ProgramState& operator=(const ProgramState&) = delete;
};
