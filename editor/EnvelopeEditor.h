#pragma once

#include "ControlBuffer.h"
#include "CurveEditing.h"
#include "EnvelopeCallback.h"
#include "EnvelopeModel.h"
#include "PointCurve.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <string>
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
//
// A points lane is edited by its points instead (PointCurve does the arithmetic): a click
// adds a point, a drag moves the points it grabs, a vertical drag on the curve bends that
// segment, Alt-click straightens it, a drag on empty space selects with a rubber band,
// Ctrl-drag scales the selection, a double-click or Delete removes points and the arrows
// nudge them. Shift-drag on empty space draws freehand, which makes the lane drawn. Each
// change goes to the owner through envelopePointsChanged; each gesture, press to release,
// is bracketed by envelopeStrokeBegan and envelopeStrokeEnded, so it is one undo step.
class EnvelopeEditor : public juce::Component
{
  public:
    EnvelopeEditor();

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;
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
    // What the gesture in progress is called, for its undo step ("draw", "move point").
    std::string gesture;
    // Whether the gesture in progress draws into the table by hand.
    bool freehand = false;
    EnvelopeModel::EnvelopeData* envelopeData = nullptr;

    // The lane's points, when it is a points lane: shown as handles and edited here, then
    // handed to the owner. The owner calls showPoints whenever the lane changes otherwise
    // (another lane, undo, a load); the selection survives as long as the count does.
    bool pointsMode = false;
    PointCurve::Curve points;
    PointCurve::Selection selection;
    void showPoints(bool pointsLane, const PointCurve::Curve& lanePoints);
    // The point whose handle is under `at` (the area's coordinates), or -1.
    int pointAt(juce::Point<float> at) const;
    // The point a drag moves, -1 while none is held; the readout follows it.
    int heldPoint = -1;
    // How far from a point's centre its handle takes a press, in pixels across; up and
    // down the reach is the same fraction of the area's height.
    static constexpr float kHandleReach = 12.0f;
    // How near the curve a drag must start to bend its segment, in pixels up or down.
    static constexpr float kBendReach = 8.0f;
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

    // Points mode: what a press started, and where.
    enum class PointGesture
    {
        None,
        AddOrSelect, // on empty space: a click adds a point, a drag draws a rubber band
        AddOrBend,   // on the curve: a click adds a point, a drag bends the segment
        Move,        // one point, on the grid unless Shift is held
        MoveSelection,
        Scale,
    };
    void pointsMouseDown(const juce::MouseEvent& e);
    void pointsMouseDrag(const juce::MouseEvent& e);
    void pointsMouseUp(const juce::MouseEvent& e);
    // A whole change made outside a drag (a key, a double-click): one step of its own.
    template <typename Edit> void pointsStep(const char* name, Edit edit);
    void pointsChanged();
    float positionAt(float x) const;
    float valueAt(float y) const;
    PointGesture pointGesture = PointGesture::None;
    PointCurve::Curve pressPoints; // the points as the press found them
    int justAdded = -1;            // the point the last click added, for the double-click after it
    juce::Point<float> pressAt;
    int bendSegment = -1;
    bool dragged = false;
    juce::Rectangle<float> rubberBand;
    void paintHandles(juce::Graphics& g, float W, float H);
    std::array<juce::Path, 2> handlePaths; // unselected, selected; kept to reuse their memory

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
    bool layerMatchesPoints() const;
    bool layerPointsMode = false;
    PointCurve::Curve layerPointCurve;
    PointCurve::Selection layerSelection;
    juce::Image curveLayer;
    std::vector<float> layerPoints;
    EnvelopeTarget layerTarget = EnvelopeTarget::Volume;
    int layerGridType = -1;
    double layerBeats = 0.0;
    float layerScale = 0.0f;
    int layerWidth = 0;
    int layerHeight = 0;
};
