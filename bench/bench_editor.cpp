// Cost of the editor's drawing: one full paint of the curve area at 736 × 274 and one
// rebuild of the blurred background layer.

#include "PluginEditor.h"

#include <benchmark/benchmark.h>

namespace
{
struct Window
{
    Window() : editor(processor)
    {
        for (int t = 0; t < kEnvelopeTargetCount; ++t)
            EnvelopeModel::ResetToEnvelopeType(
                processor.getEnvelopeData(static_cast<EnvelopeTarget>(t)),
                EnvelopeModel::EnvelopeType::Sine);
        auto* levels = processor.getAudioUIContent();
        for (int i = 0; i < levels->count; ++i)
            levels->values[i] = 0.5f * static_cast<float>(i % 17) / 17.0f;
        editor.envelopeEditor.gridType = 4;
    }
    VantlerAudioProcessor processor;
    VantlerAudioProcessorEditor editor;
};

// What a repaint of the whole curve area costs. `curveMoved` repaints after each change of
// the curve (the layer with its fill and outline is redrawn); otherwise only the level
// bars and the play position are drawn over the kept layer, as while a song plays.
void BM_EnvelopeEditorPaint(benchmark::State& state)
{
    const bool curveMoved = state.range(0) != 0;
    Window w;
    juce::Image image(juce::Image::ARGB, 736, 274, true);
    auto* curve = w.processor.getEnvelopeData(EnvelopeTarget::Volume);
    float nudge = 0.0f;
    for (auto _ : state)
    {
        if (curveMoved)
            curve->values[100] = (nudge += 0.001f);
        juce::Graphics g(image);
        w.editor.envelopeEditor.paint(g);
    }
}
BENCHMARK(BM_EnvelopeEditorPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RepaintEnvelopeBackground(benchmark::State& state)
{
    Window w;
    for (auto _ : state)
        w.editor.repaintEnvelopeBackground();
}
BENCHMARK(BM_RepaintEnvelopeBackground)->Unit(benchmark::kMicrosecond);
} // namespace
