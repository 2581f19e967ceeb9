// Bytes read as what a host does: parameter writes with any float (NaN included), program
// changes, state loads whole or cut short, blocks of any size at any rate and tempo,
// editors opening and closing.
#include "FuzzSupport.h"
#include "ProcessorHarness.h"

#include <cstring>

namespace
{
class Reader
{
  public:
    Reader(const uint8_t* d, size_t n) : data(d), size(n) {}
    bool empty() const { return position >= size; }
    uint8_t byte() { return position < size ? data[position++] : 0; }
    uint16_t word() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
    uint32_t dword()
    {
        return static_cast<uint32_t>(word() | (static_cast<uint32_t>(word()) << 16));
    }
    float anyFloat()
    {
        const uint32_t bits = dword();
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // Up to `wanted` bytes of what is left.
    const uint8_t* take(size_t wanted, size_t& got)
    {
        got = std::min(wanted, size - std::min(size, position));
        const uint8_t* at = data + std::min(size, position);
        position += got;
        return at;
    }

  private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

const double kRates[] = {8000, 22050, 44100, 48000, 96000, 192000, 384000, 11025};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& p = fuzzsupport::processor();
    static TestPlayHead playHead;
    static juce::AudioBuffer<float> buffer(2, 4096);
    static double rate = 48000.0;
    p.setPlayHead(&playHead);
    juce::MidiBuffer midi;
    Reader in(data, size);
    juce::Random random(1);

    for (int op = 0; op < 64 && !in.empty(); ++op)
    {
        switch (in.byte() % 8)
        {
        case 0:
            p.getParameters()[in.byte() % 13]->setValue(in.anyFloat());
            break;
        case 1:
        {
            JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
            p.setParameter(static_cast<int8_t>(in.byte()), in.anyFloat());
            JUCE_END_IGNORE_WARNINGS_GCC_LIKE
            break;
        }
        case 2:
            p.setCurrentProgram(static_cast<int8_t>(in.byte()));
            break;
        case 3:
        {
            size_t got = 0;
            const uint8_t* record = in.take(in.word() % 16000, got);
            p.setStateInformation(record, static_cast<int>(got));
            break;
        }
        case 4:
        {
            const int frames = 1 + in.word() % 4096;
            playHead.bpm = static_cast<double>(in.anyFloat());
            playHead.position = static_cast<int32_t>(in.dword());
            const uint8_t flags = in.byte();
            playHead.playing = (flags & 1) != 0;
            playHead.reportsPosition = (flags & 2) == 0;
            juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), 2, 0, frames);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < frames; ++i)
                    block.setSample(c, i, random.nextFloat() * 2.0f - 1.0f);
            {
                const juce::ScopedLock lock(p.getCallbackLock());
                p.processBlock(block, midi);
            }
            fuzzsupport::expectFinite(block);
            break;
        }
        case 5:
            rate = kRates[in.byte() % 8];
            p.releaseResources();
            p.setRateAndBufferSizeDetails(rate, 4096);
            p.prepareToPlay(rate, 4096);
            break;
        case 6:
            p.setUIPresent((in.byte() & 1) != 0);
            break;
        default:
            if (p.hasParamChanges())
                p.getParamChanges();
            p.consumeStateChanged();
            break;
        }
    }
    fuzzsupport::expectSaneState(p);
    return 0;
}
