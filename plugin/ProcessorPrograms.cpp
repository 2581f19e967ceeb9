#include "ProcessorPrograms.h"

#include "ProcessorState.h"
#include "StateRecord.h"

#include <juce_core/juce_core.h>

#include <mutex>

int ProcessorPrograms::count() const
{
    return kNumPrograms;
}

int ProcessorPrograms::current() const
{
    const int program = currentProgram.load();
    return program == -1 ? 0 : program;
}

void ProcessorPrograms::select(int index)
{
    const std::lock_guard<std::recursive_mutex> guard(state.lock());
    if (index == currentProgram.load())
        return;
    // Some hosts select a program right after restoring a project; a program change that
    // follows a state load within 200 ms would overwrite the project, so it is ignored.
    // The difference is taken unsigned so that it survives the counter's wrap-around.
    const uint32_t elapsed = juce::Time::getMillisecondCounter() - state.lastLoadMs();
    if (elapsed < 200u)
        return;
    if (index < 0 || index >= kNumPrograms)
        return;
    currentProgram.store(index);
    state.load(VPresetsData().data(), static_cast<int>(VPresetsData().size()));
}
