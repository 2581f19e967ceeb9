// Arbitrary bytes offered as a saved state, then a few blocks and a save.
#include "FuzzSupport.h"
#include "ProcessorHarness.h"
#include "StateRecord.h"

#include <vector>

namespace
{
// A fuzzer next to never guesses a CRC-32, so the extension's fields behind the check would
// go untried: an input whose extension's length fits it is offered a second time with the
// CRC made right.
void loadSealed(VantlerAudioProcessor& p, const uint8_t* data, size_t size)
{
    constexpr size_t kRecord = static_cast<size_t>(StateRecord::kSize);
    if (size < kRecord + StateRecord::kExtensionHeaderSize + 4)
        return;
    std::vector<uint8_t> sealed(data, data + size);
    uint8_t* extension = sealed.data() + kRecord;
    const uint64_t length =
        static_cast<uint64_t>(extension[8]) | (static_cast<uint64_t>(extension[9]) << 8) |
        (static_cast<uint64_t>(extension[10]) << 16) | (static_cast<uint64_t>(extension[11]) << 24);
    if (StateRecord::kExtensionHeaderSize + length + 4 > size - kRecord)
        return;
    const size_t checked = StateRecord::kExtensionHeaderSize + static_cast<size_t>(length);
    const uint32_t crc = StateRecord::Crc32(extension, checked);
    for (int i = 0; i < 4; ++i)
        extension[checked + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
    p.setStateInformation(sealed.data(), static_cast<int>(sealed.size()));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& p = fuzzsupport::processor();
    static TestPlayHead playHead;
    p.setPlayHead(&playHead);
    p.setStateInformation(data, static_cast<int>(size));
    loadSealed(p, data, size);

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
