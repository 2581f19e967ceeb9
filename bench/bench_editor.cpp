// Cost of the editor's drawing: one full paint of the curve area at 736 × 274 (a drawn lane,
// and a points lane of 256 points), and one rebuild of the blurred background layer.

#include "PluginEditor.h"

#include <benchmark/benchmark.h>

#include <cmath>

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

// A points lane holding the most points it can, 256 bent segments with every fourth point
// selected: a frame at 60 Hz while the song plays (`pointsMoved` 0: the layer with the
// curve and the handles is kept), or while a point is dragged (1: each frame the window
// renders the points into the lane's table, then the layer with curve and handles is
// redrawn).
void BM_EnvelopeEditorPaintPoints(benchmark::State& state)
{
    const bool pointsMoved = state.range(0) != 0;
    Window w;
    PointCurve::Curve curve;
    curve.count = PointCurve::kMostPoints;
    for (int k = 0; k < curve.count; ++k)
        curve.points[static_cast<size_t>(k)] = {
            static_cast<float>(k) / static_cast<float>(curve.count),
            0.5f + 0.4f * std::sin(static_cast<float>(k) * 0.3f), k % 2 == 0 ? 0.6f : -0.4f};
    w.processor.setLanePoints(EnvelopeTarget::Volume, {StateRecord::LaneMode::Points, curve});
    w.editor.curvesChanged();
    for (int k = 0; k < curve.count; k += 4)
        w.editor.envelopeEditor.selection.set(static_cast<size_t>(k));
    auto& shown = w.editor.envelopeEditor.points;
    juce::Image image(juce::Image::ARGB, 736, 274, true);
    float nudge = 0.0f;
    for (auto _ : state)
    {
        if (pointsMoved)
        {
            shown.points[100].value = std::fmod(nudge += 0.001f, 1.0f);
            w.editor.envelopePointsChanged(&w.editor.envelopeEditor);
        }
        juce::Graphics g(image);
        w.editor.envelopeEditor.paint(g);
    }
}
BENCHMARK(BM_EnvelopeEditorPaintPoints)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RepaintEnvelopeBackground(benchmark::State& state)
{
    Window w;
    for (auto _ : state)
        w.editor.repaintEnvelopeBackground();
}
BENCHMARK(BM_RepaintEnvelopeBackground)->Unit(benchmark::kMicrosecond);
} // namespace
