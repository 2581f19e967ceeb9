#pragma once

#include "PluginProcessor.h"
#include "SongPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <vector>

// A play head a test can steer block by block, like a host's transport.
using TestPlayHead = SongPlayHead;

// Drives a processor the way a host wrapper does: prepare, then blocks rendered under the
// callback lock.
struct ProcessorHarness
{
    explicit ProcessorHarness(double rate = 44100.0, int blockSize = 512, bool withPlayHead = true)
    {
        prepare(rate, blockSize);
        if (withPlayHead)
            processor.setPlayHead(&playHead);
    }

    void prepare(double rate, int blockSize)
    {
        processor.setRateAndBufferSizeDetails(rate, blockSize);
        processor.prepareToPlay(rate, blockSize);
    }

    // Renders one block of `input` (the same on both channels unless `right` is given) and
    // returns the output channels. `midi` goes with the block; `sidechain` fills both of the
    // sidechain's channels where the layout has it enabled.
    juce::AudioBuffer<float> render(const std::vector<float>& left,
                                    const std::vector<float>* right = nullptr,
                                    juce::MidiBuffer* midi = nullptr,
                                    const std::vector<float>* sidechain = nullptr)
    {
        const int channels =
            juce::jmax(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        const int mainInputs = processor.getMainBusNumInputChannels();
        juce::AudioBuffer<float> buffer(channels, static_cast<int>(left.size()));
        buffer.clear();
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            buffer.setSample(0, i, left[static_cast<size_t>(i)]);
            if (channels > 1 && mainInputs > 1)
                buffer.setSample(1, i,
                                 right != nullptr ? (*right)[static_cast<size_t>(i)]
                                                  : left[static_cast<size_t>(i)]);
            for (int c = mainInputs;
                 sidechain != nullptr && c < processor.getTotalNumInputChannels(); ++c)
                buffer.setSample(c, i, (*sidechain)[static_cast<size_t>(i)]);
        }
        juce::MidiBuffer none;
        const juce::ScopedLock lock(processor.getCallbackLock());
        processor.processBlock(buffer, midi != nullptr ? *midi : none);
        return buffer;
    }

    juce::AudioBuffer<float> renderSilence(int frames)
    {
        return render(std::vector<float>(static_cast<size_t>(frames), 0.0f));
    }

    VantlerAudioProcessor processor;
    TestPlayHead playHead;
};
