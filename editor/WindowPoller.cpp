#include "WindowPoller.h"

WindowPoller::WindowPoller(VantlerAudioProcessor& p, EnvelopeEditor& area, Client& c)
    : processor(p), curveArea(area), client(c),
      // Triggers that came before the window opened are not marked.
      seenTriggers(p.getTriggerMarks().count.load(std::memory_order_acquire))
{
}

void WindowPoller::takeTriggerMarks(double nowMs)
{
    // Every mark fading at the last tick is repainted (a new mark may take its place) and
    // so is every one fading now: each tick dims them, the tick after one is gone clears it.
    const double lastTick = curveArea.clockMs;
    for (int k = 0; k < EnvelopeEditor::kMarksKept; ++k)
        if (curveArea.markOpacity(k, lastTick) > 0.0f)
            repaintEditorColumns(curveArea.markColumns(k));
    const auto& reported = processor.getTriggerMarks();
    const uint32_t count = reported.count.load(std::memory_order_acquire);
    constexpr uint32_t kept = VantlerAudioProcessor::TriggerMarks::kKept;
    // More triggers since the last tick than are kept: the latest ones.
    for (uint32_t n = count - seenTriggers > kept ? count - kept : seenTriggers; n != count; ++n)
        curveArea.addTriggerMark(reported.phases[n % kept].load(std::memory_order_relaxed), nowMs);
    seenTriggers = count;
    curveArea.clockMs = nowMs;
    for (int k = 0; k < EnvelopeEditor::kMarksKept; ++k)
        if (curveArea.markOpacity(k, nowMs) > 0.0f)
            repaintEditorColumns(curveArea.markColumns(k));
}

juce::Range<int> WindowPoller::movedLevelColumns()
{
    const CB_Buffer* levels = processor.getAudioUIContent();
    int first = -1, last = -1;
    for (int i = 0; i < kEnvelopePointCount; ++i)
    {
        // The audio thread writes the slots as this reads them.
        const float level = RelaxedLoad(&levels->values[i]);
        if (shownLevels[static_cast<size_t>(i)] != level)
        {
            shownLevels[static_cast<size_t>(i)] = level;
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return {};
    // Slot i covers the columns whose factor x / W lands in it.
    const float columnsPerSlot =
        static_cast<float>(curveArea.getWidth()) / static_cast<float>(kEnvelopePointCount);
    return {static_cast<int>(static_cast<float>(first) * columnsPerSlot) - 1,
            static_cast<int>(static_cast<float>(last + 1) * columnsPerSlot) + 2};
}

void WindowPoller::repaintEditorColumns(juce::Range<int> columns)
{
    if (columns.isEmpty())
        return;
    curveArea.repaint(columns.getStart(), 0, columns.getLength(), curveArea.getHeight());
    ++editorRepaints;
}

void WindowPoller::poll()
{
    poll(juce::Time::getMillisecondCounterHiRes());
}

void WindowPoller::poll(double nowMs)
{
    // Only what moved is repainted: the whole curve area when its curve changed, otherwise
    // the columns of the old and new play position and of the level slots that changed.
    // A stopped, untouched window repaints nothing; a playing one a few narrow strips.
    const bool curveChanged =
        curveArea.envelopeData != nullptr && curveArea.envelopeData->changed.exchange(false);
    const float beat = processor.getCurrentBeatFactor();
    curveArea.currentBeatFactor = beat;
    const auto levelColumns = movedLevelColumns();
    if (curveChanged)
    {
        curveArea.repaint();
        ++editorRepaints;
    }
    else
    {
        if (beat != shownBeatFactor && curveArea.playHeld)
        {
            // A held line moves only when the phase offset does; its tag reaches beside it,
            // so the whole area is painted again on this rare change.
            curveArea.repaint();
            ++editorRepaints;
        }
        else if (beat != shownBeatFactor)
        {
            const float width = static_cast<float>(curveArea.getWidth());
            for (const float b : {shownBeatFactor, beat})
                if (b >= 0.0f)
                {
                    const int x = static_cast<int>(width * b);
                    repaintEditorColumns({x - 1, x + 2});
                }
        }
        repaintEditorColumns(levelColumns);
    }
    shownBeatFactor = beat;
    takeTriggerMarks(nowMs);
    const bool held = processor.isLoopHeld();
    if (held != curveArea.playHeld)
    {
        // The held line's tag reaches beside it: the whole area, on this rare change.
        curveArea.playHeld = held;
        curveArea.repaint();
        ++editorRepaints;
    }

    if (processor.hasParamChanges())
        for (const Param& change : processor.getParamChanges())
            client.parameterChangedByHost(change.index, change.value);

    if (processor.consumeStateChanged())
        client.stateLoaded();

    client.polled();
}
