#include "FuzzSupport.h"

#include "StateRecord.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace fuzzsupport
{
namespace
{
// One processor for the whole run. It goes before JUCE shuts down at exit, as it would in a
// host: members are destroyed in reverse order, and a processor left behind would still
// hold a timer in JUCE's timer thread while JUCE deletes that thread.
struct Session
{
    Session()
    {
        processor = std::make_unique<VantlerAudioProcessor>();
        processor->setRateAndBufferSizeDetails(48000.0, 512);
        processor->prepareToPlay(48000.0, 512);
    }
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<VantlerAudioProcessor> processor;
};
} // namespace

VantlerAudioProcessor& processor()
{
    static Session session;
    return *session.processor;
}

void fail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    __builtin_trap();
}

void expectFinite(const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(c, i)))
                fail("non-finite output");
}

void expectSaneState(VantlerAudioProcessor& p)
{
    juce::MemoryBlock saved;
    p.getStateInformation(saved);
    auto contents = std::make_unique<StateRecord::Contents>();
    const auto read = StateRecord::DecodeWhole(static_cast<const uint8_t*>(saved.getData()),
                                               saved.getSize(), *contents);
    if (read.status != StateRecord::ExtensionStatus::Read || read.trailingBytes != 0)
        fail("saved extension does not read back");
    // Its length follows the points its lanes hold: exactly one record and its extension.
    if (saved.getSize() != StateRecord::WholeSize(*contents))
        fail("saved state is not one record and its extension");
    for (const auto& lane : contents->lanes)
        if (lane.mode == StateRecord::LaneMode::Points && !PointCurve::IsValid(lane.curve))
            fail("saved points lane breaks the model's rules");
    auto inRange = [](float v) { return v >= 0.0f && v <= 1.0f; };
    for (const auto& curve : contents->curves)
        for (float point : curve)
            if (!inRange(point))
                fail("saved curve point outside 0..1");
    for (float value : contents->parameters)
        if (!inRange(value))
            fail("saved parameter outside 0..1");
    for (float value : contents->appended)
        if (!inRange(value))
            fail("saved appended parameter outside 0..1");
}
} // namespace fuzzsupport
