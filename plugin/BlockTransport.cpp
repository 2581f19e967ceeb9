#include "BlockTransport.h"

void BlockTransport::beginBlock(juce::AudioPlayHead* hostPlayHead) noexcept
{
    HostTransport reported;
    const HostTransport* transportInfo = nullptr;
    if (ownTransport.load(std::memory_order_relaxed))
    {
        reported = standaloneTransport.beginBlock();
        transportInfo = &reported;
    }
    else if (hostPlayHead != nullptr)
    {
        transportInfo = &reported;
        if (const auto position = hostPlayHead->getPosition())
        {
            reported.hasPosition = true;
            reported.isPlaying = position->getIsPlaying();
            if (const auto samples = position->getTimeInSamples())
            {
                reported.hasTimeInSamples = true;
                reported.timeInSamples = *samples;
            }
            if (const auto bpm = position->getBpm())
            {
                reported.hasBpm = true;
                reported.bpm = *bpm;
            }
        }
    }
    transport.beginBlock(transportInfo);
    loopTempo.store(transport.bpm(), std::memory_order_relaxed);
}

void BlockTransport::endBlock(int numSamples) noexcept
{
    transport.endBlock(numSamples);
    standaloneTransport.endBlock(numSamples);
}
