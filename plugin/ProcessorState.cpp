#include "ProcessorState.h"

#include "PluginProcessor.h"
#include "ProcessorPrograms.h"
#include "StateRecord.h"

#include <algorithm>
#include <cstring>
#include <memory>

using ParameterMapping::kParameterCount;

ProcessorState::ProcessorState(VantlerAudioProcessor& ownerToUse, ProcessorPrograms& programsToUse)
    : owner(ownerToUse), programs(programsToUse)
{
    for (int i = 0; i < kParameterCount; ++i)
        lastState[i].store(ParameterMapping::DefaultValue(i));
}

void ProcessorState::announceParameters(uint32_t mask)
{
    // Before the parameter objects exist (the constructor's preset load) nobody listens.
    if (owner.getParameters().size() != kParameterCount)
        return;
    // A load the window made is the user's edit: a host records edits only inside gestures
    // (JUCE's VST3 wrapper otherwise passes them on as bare edits), so each change is one.
    // A host's own load is no edit and comes without them. The host hears them while the
    // state lock is held (the window's load holds it); hosts answer gestures on this same
    // message thread and never call back into a state load from them.
    const bool asEdits = owner.loadingFromWindow;
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
    for (int i = 0; i < kParameterCount; ++i)
        if ((mask & (1u << i)) != 0)
        {
            auto* parameter = owner.getParameters()[i];
            if (asEdits)
                parameter->beginChangeGesture();
            owner.sendParamChangeMessageToListeners(i, owner.getParameter(i));
            if (asEdits)
                parameter->endChangeGesture();
        }
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

void ProcessorState::save(juce::MemoryBlock& destData)
{
    const std::lock_guard<std::recursive_mutex> guard(stateLock);
    auto contents = std::make_unique<StateRecord::Contents>();
    {
        // The editor rewrites curves under the callback lock; copy them whole.
        const juce::ScopedLock lock(owner.getCallbackLock());
        for (int t = 0; t < kEnvelopeTargetCount; ++t)
        {
            const auto* curve = owner.getEnvelopeData(static_cast<EnvelopeTarget>(t));
            std::copy(curve->values, curve->values + kEnvelopePointCount, contents->curves[t]);
        }
    }
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
    for (int i = 0; i < kParameterCount; ++i)
        contents->parameters[i] = owner.getParameter(i);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    const UISettings& uiSettings = owner.getUISettings();
    contents->gridType = uiSettings.gridType.load();
    contents->selectedTarget = uiSettings.selectedTarget.load();
    contents->reserved = uiSettings.reserved.load();

    uint8_t record[StateRecord::kSize];
    StateRecord::Encode(*contents, record);
    destData.append(record, sizeof record);
}

void ProcessorState::load(const void* data, int sizeInBytes)
{
    const std::lock_guard<std::recursive_mutex> guard(stateLock);
    stateTimestampMs.store(juce::Time::getMillisecondCounter());
    if (data == nullptr || sizeInBytes < StateRecord::kSize)
        return;

    auto contents = std::make_unique<StateRecord::Contents>();
    StateRecord::Decode(static_cast<const uint8_t*>(data), *contents);
    StateRecord::Sanitise(*contents);

    {
        const juce::ScopedLock lock(owner.getCallbackLock());
        for (int t = 0; t < kEnvelopeTargetCount; ++t)
        {
            auto* curve = owner.getEnvelopeData(static_cast<EnvelopeTarget>(t));
            // The window paints curves without the lock; it reads them as relaxed atomics,
            // so they are written the same way.
            EnvelopeModel::StorePoints(curve, contents->curves[t]);
            curve->changed = true;
        }
    }

    const int32_t program = programs.selection();
    uint32_t changed = 0;
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
    for (int i = 0; i < kParameterCount; ++i)
    {
        const float before = owner.getParameter(i);
        lastState[i].store(contents->parameters[i]);
        owner.setParameter(i, contents->parameters[i]);
        if (std::memcmp(&before, &contents->parameters[i], sizeof before) != 0)
            changed |= 1u << i;
    }
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    programs.restoreSelection(program);

    UISettings& uiSettings = owner.getUISettings();
    uiSettings.gridType.store(contents->gridType);
    uiSettings.selectedTarget.store(contents->selectedTarget);
    uiSettings.reserved.store(contents->reserved);
    owner.countStateLoad();

    // Parameter listeners (the host wrappers among them) hear of every value the load
    // changed, on the loading thread as JUCE's wrappers expect: the VST3 wrapper ignores
    // them while it restores a state itself, the LV2 wrapper queues them for its host. An
    // LV2 host hears all of them, because after a reopen it shows 0 for any value it was
    // never sent, even one the load left unchanged.
    announceParameters(owner.wrapperType == juce::AudioProcessor::wrapperType_LV2
                           ? (1u << kParameterCount) - 1u
                           : changed);
}
