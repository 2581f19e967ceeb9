// tarvel-snapshot: builds the real editor on a processor with a demonstration state (or a
// factory preset), renders a few seconds of audio through it so the level display has
// something to show, and paints the window into a PNG.
//
//     tarvel-snapshot [OUT.png [PRESET [SCALE %]]]        (default out/tarvel-snapshot.png)

#include "FactoryPresets.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "SongPlayHead.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace
{

// A demonstration session: a two-beat loop with every curve shaped.
void shapeCurves(VantlerAudioProcessor& p)
{
    using EnvelopeModel::EnvelopeType;
    auto set = [&](EnvelopeTarget t, auto shape)
    {
        auto* curve = p.getEnvelopeData(t);
        for (int i = 0; i < curve->count; ++i)
            curve->values[i] = shape(static_cast<float>(i) / static_cast<float>(curve->count));
    };
    const float pi = juce::MathConstants<float>::pi;
    // Volume is a points lane: four ducks, each a bent rise from the beat back to full and
    // a short fall into the next beat.
    PointCurve::Curve ducks;
    ducks.count = 8;
    for (int k = 0; k < 4; ++k)
    {
        const float beat = static_cast<float>(k) / 4.0f;
        ducks.points[static_cast<size_t>(2 * k)] = {beat, 0.3f, 0.7f};
        ducks.points[static_cast<size_t>(2 * k + 1)] = {beat + 0.2f, 0.94f, -0.5f};
    }
    p.setLanePoints(EnvelopeTarget::Volume, {StateRecord::LaneMode::Points, ducks});
    set(EnvelopeTarget::Highcut, [&](float t) { return 0.55f + 0.4f * std::sin(2.0f * pi * t); });
    set(EnvelopeTarget::Lowcut, [&](float t) { return 0.15f + 0.1f * std::sin(4.0f * pi * t); });
    set(EnvelopeTarget::Glitch, [&](float t) { return t > 0.75f ? 0.3f : 1.0f; });
    set(EnvelopeTarget::Delay,
        [&](float t) { return std::fmod(t * 2.0f, 1.0f) > 0.75f ? 0.8f : 0.0f; });
    p.getParameters()[ParameterMapping::EnvelopeLength]->setValue(1.0f / 7.0f);
    p.getParameters()[ParameterMapping::HighcutResonance]->setValue(0.45f);
    p.getUISettings().gridType = 5;
}
} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile(
        argc > 1 ? argv[1] : "out/tarvel-snapshot.png");
    out.getParentDirectory().createDirectory();

    VantlerAudioProcessor processor;
    if (argc > 2)
    {
        const int preset = FactoryPresets::Find(argv[2]);
        if (preset < 0)
        {
            std::cerr << "tarvel-snapshot: no factory preset is called \"" << argv[2] << "\"\n";
            return 2;
        }
        VantlerAudioProcessor::PresetSelection selection;
        selection.name = FactoryPresets::At(preset).name;
        selection.loaded = FactoryPresets::Record(preset);
        processor.loadStateFromWindow(selection.loaded, selection);
    }
    else
        shapeCurves(processor);
    SongPlayHead playHead;
    processor.setPlayHead(&playHead);
    processor.setRateAndBufferSizeDetails(48000.0, 512);
    processor.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> block(2, 512);
    juce::MidiBuffer midi;
    juce::Random random(3);
    const int blocks = 48000 * 3 / 512 + 37; // ends part-way through the loop
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < 512; ++i)
        {
            const double t = static_cast<double>(b * 512 + i) / 48000.0;
            const float beat = static_cast<float>(std::exp(-std::fmod(t, 0.25) * 18.0));
            const float x = 0.6f * beat * (random.nextFloat() * 2.0f - 1.0f) +
                            0.2f * static_cast<float>(std::sin(2.0 * M_PI * 110.0 * t));
            block.setSample(0, i, x);
            block.setSample(1, i, x);
        }
        playHead.position = b * 512;
        const juce::ScopedLock lock(processor.getCallbackLock());
        processor.processBlock(block, midi);
    }

    // The trigger strip with the most to show: the audio trigger's source, threshold and
    // hold. Chosen after the render, so the demonstration's loop still follows the song.
    processor.getParameters()[ParameterMapping::Trigger]->setValue(1.0f);
    processor.getParameters()[ParameterMapping::OneShot]->setValue(1.0f);
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
    if (auto* window = dynamic_cast<VantlerAudioProcessorEditor*>(editor.get()))
    {
        // The size asked for, never the one the user last chose.
        window->setScalePercent(argc > 3 ? std::atoi(argv[3]) : 100);
        window->poller.poll(); // take the play position and levels, as the first tick does
        window->envelopeEditor.selection.set(2); // one point shown selected
        window->envelopeEditor.repaint();
    }
    const auto picture = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    processor.editorBeingDeleted(editor.get());
    editor.reset();

    out.deleteFile();
    juce::FileOutputStream stream(out);
    juce::PNGImageFormat png;
    if (stream.failedToOpen() || !png.writeImageToStream(picture, stream))
    {
        std::cerr << "tarvel-snapshot: cannot write " << out.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "wrote " << out.getFullPathName() << "\n";
    return 0;
}
