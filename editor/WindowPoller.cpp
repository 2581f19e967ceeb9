#include "WindowPoller.h"

WindowPoller::WindowPoller(VantlerAudioProcessor& p, EnvelopeEditor& area, Client& c)
    : processor(p), curveArea(area), client(c)
{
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
        if (beat != shownBeatFactor)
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

    if (processor.hasParamChanges())
        for (const Param& change : processor.getParamChanges())
            client.parameterChangedByHost(change.index, change.value);

    if (processor.consumeStateChanged())
        client.stateLoaded();

    client.polled();
}
