#pragma once

#include "ControlBuffer.h"
#include "CurveEditing.h"
#include "EnvelopeCallback.h"
#include "EnvelopeModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

// The grid choices, by grid type 0..7: the width of a cell as a fraction of the cycle and
// the number of cells (0: no grid).
extern const float __VGridTypeFactors[8];
extern const int __VGridTypeCount[8];

// The drawing surface: one curve, redrawn free-hand, snapped to grid cells, or nudged up
// and down in a soft-edged region with Alt held. The writing itself is CurveEditing's;
// this class turns mouse events into its calls. Behind the curve it draws the input level
// at each position of the cycle, the grid and the play position.
//
// Every write into the curve is one mouse event's worth, bracketed by the two
// EnvelopeCallback calls; the owner holds the processor's callback lock in between, so a
// block never hears half a stroke.
class EnvelopeEditor : public juce::Component
{
  public:
    EnvelopeEditor();

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override {}

    EnvelopeTarget target = EnvelopeTarget::Volume;
    int gridType = 0;
    double beats = 4.0; // the loop's length: a stronger line marks each beat
    int nudgeRadius = 60;
    float currentBeatFactor = 0.0f;
    int lastX = 0;
    int lastY = 0;
    float lastYNormalised = 0.0f;
    bool altDown = false;
    bool menuClick = false; // a right-click: its drags and release draw nothing
    EnvelopeModel::EnvelopeData* envelopeData = nullptr;
    EnvelopeCallback* callback = nullptr;
    CB_Buffer* audioUIContent = nullptr;

    // Each trigger leaves a short tick at the top and bottom edges where the loop stood when
    // it came, on the play line's track, fading out over a second; the latest eight are
    // kept. The poller adds them and sets the clock they fade by.
    static constexpr int kMarksKept = 8;
    static constexpr double kMarkFadeMs = 1000.0;
    void addTriggerMark(float phase, double nowMs);
    double clockMs = 0.0;
    // Mark k's strength at `atMs`: 1 as it comes, down to 0 when it is gone.
    float markOpacity(int k, double atMs) const;
    float markPhase(int k) const { return marks[static_cast<size_t>(k)].phase; }
    // The columns mark k covers, to repaint as it fades.
    juce::Range<int> markColumns(int k) const;
    // A one-shot loop holding still: the play line is drawn dim, tagged HOLD.
    bool playHeld = false;

  private:
    struct TriggerMark
    {
        float phase = 0.0f;
        double bornMs = -1.0e12; // long gone
    };
    std::array<TriggerMark, kMarksKept> marks;
    int nextMark = 0;
    // The HOLD tag's letters, laid out once: painting only draws them.
    juce::GlyphArrangement holdLetters;
    float holdLettersWidth = 0.0f;
    void paintPlayLine(juce::Graphics& g, float W, float H);

    // The grid type, or 0 when a damaged project left it outside the table.
    int safeGridType() const;
    CurveEditing::Grid grid() const;

    // The curve's fill and outline and the grid lines change only when the curve, the
    // target, the grid or the size does; they are drawn once into this layer and composited
    // over the level bars on every paint. Source-over is associative, so the picture is the
    // one drawn directly, up to 8-bit rounding (1 in 255 where fill, lines and level bars
    // overlap), at a fraction of the cost of stroking the curve 60 times a second.
    void paintCurveAndGrid(juce::Graphics& g);
    bool curveLayerIsCurrent() const;
    bool layerMatchesCurve() const;
    juce::Image curveLayer;
    std::vector<float> layerPoints;
    EnvelopeTarget layerTarget = EnvelopeTarget::Volume;
    int layerGridType = -1;
    double layerBeats = 0.0;
    float layerScale = 0.0f;
    int layerWidth = 0;
    int layerHeight = 0;
};
