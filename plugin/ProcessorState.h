#pragma once

#include "ParameterMapping.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <mutex>

class ProcessorPrograms;
class VantlerAudioProcessor;

// The processor's saved state: writing it as a record and its extension for the host,
// loading one into the curves, parameters and view settings, and telling the parameters'
// listeners what a load changed. A bare record (every state saved before the extension)
// loads with the appended parameters at their defaults; a damaged extension is dropped,
// said so in the log, and the record loads alone.
class ProcessorState
{
  public:
    ProcessorState(VantlerAudioProcessor& ownerToUse, ProcessorPrograms& programsToUse);

    // The host's getStateInformation and setStateInformation.
    void save(juce::MemoryBlock& destData);
    void load(const void* data, int sizeInBytes);

    // Parameter `index` as the last load set it; the index must be in range.
    float lastLoaded(int index) const { return lastState[index].load(); }
    // When the last load began, in juce::Time's millisecond counter.
    uint32_t lastLoadMs() const { return stateTimestampMs.load(); }

    // Sends the parameters in `mask` (bit i: parameter i) to their listeners.
    void announceParameters(uint32_t mask);

    // Serialises the state and program operations of hosts that call them from several
    // threads. Only host threads take it, never the audio thread, and it is always taken
    // before the callback lock.
    std::recursive_mutex& lock() { return stateLock; }

  private:
    VantlerAudioProcessor& owner;
    ProcessorPrograms& programs;
    std::atomic<uint32_t> stateTimestampMs{0};
    std::atomic<float> lastState[ParameterMapping::kHostParameterCount];
    std::recursive_mutex stateLock;
};
