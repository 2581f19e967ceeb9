#include "ProcessorState.h"

#include "PluginProcessor.h"
#include "ProcessorPrograms.h"
#include "StateRecord.h"

#include <algorithm>
#include <cstring>
#include <memory>

using ParameterMapping::kAppendedParameterCount;
using ParameterMapping::kHostParameterCount;
using ParameterMapping::kParameterCount;

ProcessorState::ProcessorState(VantlerAudioProcessor& ownerToUse, ProcessorPrograms& programsToUse)
    : owner(ownerToUse), programs(programsToUse)
{
    for (int i = 0; i < kHostParameterCount; ++i)
        lastState[i].store(ParameterMapping::HostParameterDefault(i));
}

void ProcessorState::announceParameters(uint32_t mask)
{
    // Before the parameter objects exist (the constructor's preset load) nobody listens.
    if (owner.getParameters().size() != kHostParameterCount)
        return;
    // A load the window made is the user's edit: a host records edits only inside gestures
    // (JUCE's VST3 wrapper otherwise passes them on as bare edits), so each change is one.
    // A host's own load is no edit and comes without them. The host hears them while the
    // state lock is held (the window's load holds it); hosts answer gestures on this same
    // message thread and never call back into a state load from them.
    const bool asEdits = owner.loadingFromWindow;
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
    for (int i = 0; i < kHostParameterCount; ++i)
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
            contents->lanes[t] = owner.lanePoints[t];
        }
    }
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
    for (int i = 0; i < kParameterCount; ++i)
        contents->parameters[i] = owner.getParameter(i);
    for (int i = 0; i < kAppendedParameterCount; ++i)
        contents->appended[i] = owner.getParameter(kParameterCount + i);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    const UISettings& uiSettings = owner.getUISettings();
    contents->gridType = uiSettings.gridType.load();
    contents->selectedTarget = uiSettings.selectedTarget.load();
    contents->reserved = uiSettings.reserved.load();
    contents->midiChannel = owner.getMidiTriggerChannel();

    // The record first, exactly as older releases write it, so that they open this state
    // with everything they know; the appended parameters follow in the extension.
    const auto whole = StateRecord::EncodeWhole(*contents);
    destData.append(whole.data(), whole.size());
}

void ProcessorState::load(const void* data, int sizeInBytes)
{
    const std::lock_guard<std::recursive_mutex> guard(stateLock);
    stateTimestampMs.store(juce::Time::getMillisecondCounter());
    if (data == nullptr || sizeInBytes < StateRecord::kSize)
        return;

    auto contents = std::make_unique<StateRecord::Contents>();
    const auto read = StateRecord::DecodeWhole(static_cast<const uint8_t*>(data),
                                               static_cast<size_t>(sizeInBytes), *contents);
    // A host project must open whatever happened to its bytes: the record loads, and the
    // log says what was dropped. Bytes after a whole extension are no setting of any
    // release; they are ignored, and said so too.
    if (StateRecord::IsDamaged(read.status))
        juce::Logger::writeToLog(juce::String("Tarvel: the saved state's extension is dropped (") +
                                 StateRecord::Describe(read.status) +
                                 "); the settings it held are at their defaults.");
    else if (read.trailingBytes != 0)
        juce::Logger::writeToLog(
            "Tarvel: " + juce::String(static_cast<juce::uint64>(read.trailingBytes)) +
            " bytes after the saved state's extension are ignored.");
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
            // The curve as stored is what sounds; a points lane's points only edit it.
            owner.lanePoints[t] = contents->lanes[t];
        }
    }

    const int32_t program = programs.selection();
    uint32_t changed = 0;
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
    for (int i = 0; i < kHostParameterCount; ++i)
    {
        const float value =
            i < kParameterCount ? contents->parameters[i] : contents->appended[i - kParameterCount];
        const float before = owner.getParameter(i);
        lastState[i].store(value);
        owner.setParameter(i, value);
        if (std::memcmp(&before, &value, sizeof before) != 0)
            changed |= 1u << i;
    }
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    programs.restoreSelection(program);

    UISettings& uiSettings = owner.getUISettings();
    uiSettings.gridType.store(contents->gridType);
    uiSettings.selectedTarget.store(contents->selectedTarget);
    uiSettings.reserved.store(contents->reserved);
    owner.midiTriggerChannel.store(contents->midiChannel);
    owner.countStateLoad();

    // Parameter listeners (the host wrappers among them) hear of every value the load
    // changed, on the loading thread as JUCE's wrappers expect: the VST3 wrapper ignores
    // them while it restores a state itself, the LV2 wrapper queues them for its host. An
    // LV2 host hears all of them, because after a reopen it shows 0 for any value it was
    // never sent, even one the load left unchanged.
    announceParameters(owner.wrapperType == juce::AudioProcessor::wrapperType_LV2
                           ? (1u << kHostParameterCount) - 1u
                           : changed);
}
