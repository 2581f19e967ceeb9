#pragma once

#include <atomic>
#include <cstdint>

class ProcessorState;

// The host's program interface: the one factory program, which program is selected, and
// loading a program as a state. Any parameter edit deselects the program (-1); a state load
// keeps the selection it found.
class ProcessorPrograms
{
  public:
    explicit ProcessorPrograms(ProcessorState& stateToUse) : state(stateToUse) {}

    static constexpr const char* kProgramName = "Default preset";

    int count() const;
    // The selected program, 0 while none is.
    int current() const;
    // Loads program `index` as a whole state, under the state lock.
    void select(int index);
    const char* name() const { return kProgramName; }

    // An edit of a parameter: the sound is no longer the program's.
    void deselect() { currentProgram.store(-1); }
    // What a state load keeps while its parameter writes deselect the program.
    int32_t selection() const { return currentProgram.load(); }
    void restoreSelection(int32_t program) { currentProgram.store(program); }

  private:
    ProcessorState& state;
    std::atomic<int32_t> currentProgram{0};
};
