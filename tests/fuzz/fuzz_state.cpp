// Arbitrary bytes offered as a saved state, then a few blocks and a save.
#include "FuzzSupport.h"
#include "ProcessorHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& p = fuzzsupport::processor();
    static TestPlayHead playHead;
    p.setPlayHead(&playHead);
    p.setStateInformation(data, static_cast<int>(size));

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    juce::Random random(static_cast<juce::int64>(size));
    for (int block = 0; block < 3; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample(c, i, random.nextFloat() * 2.0f - 1.0f);
        playHead.position += 512;
        {
            const juce::ScopedLock lock(p.getCallbackLock());
            p.processBlock(buffer, midi);
        }
        fuzzsupport::expectFinite(buffer);
    }
    fuzzsupport::expectSaneState(p);
    return 0;
}
