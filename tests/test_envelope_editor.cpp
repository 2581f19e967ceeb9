#include "ControlBuffer.h"
#include "ControlHarness.h"
#include "EnvelopeEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Counts the bracketing calls and checks that they always come in pairs.
struct BracketRecorder : EnvelopeCallback
{
    void envelopeDataWillChangeFromUI(EnvelopeModel::EnvelopeData*, EnvelopeEditor*) override
    {
        EXPECT_FALSE(open) << "a write began inside another";
        open = true;
        ++pairs;
    }
    void envelopeDataDidChangeFromUI(EnvelopeModel::EnvelopeData*, EnvelopeEditor*) override
    {
        EXPECT_TRUE(open) << "a write ended that never began";
        open = false;
    }
    void envelopeStrokeBegan(EnvelopeEditor*) override { ++strokesBegun; }
    void envelopeStrokeEnded(EnvelopeEditor*) override { ++strokesEnded; }
    void envelopeMenuRequested(EnvelopeEditor*) override { ++menus; }
    bool open = false;
    int pairs = 0;
    int strokesBegun = 0, strokesEnded = 0, menus = 0;
};

class EnvelopeEditorTest : public ::testing::Test
{
  protected:
    EnvelopeEditorTest()
        : curve(EnvelopeModel::CreateEnvelopeData(736, EnvelopeModel::EnvelopeType::Half))
    {
        CB_Init(&levels, 736, 736);
        editor.setBounds(0, 0, 736, 274);
        editor.envelopeData = curve.get();
        editor.callback = &brackets;
        editor.audioUIContent = &levels;
        curve->changed = false;
    }
    ~EnvelopeEditorTest() override
    {
        EXPECT_FALSE(brackets.open);
        CB_CleanUp(&levels);
        EnvelopeModel::DestroyEnvelopeData(curve.release());
    }

    float point(int i) const { return curve->values[i]; }

    std::unique_ptr<EnvelopeModel::EnvelopeData> curve;
    CB_Buffer levels{};
    EnvelopeEditor editor;
    BracketRecorder brackets;
};
} // namespace

TEST_F(EnvelopeEditorTest, ClickWritesThePointUnderTheMouse)
{
    struct Case
    {
        int x, y, index;
        float value;
    };
    for (const Case c : {Case{0, 0, 0, 1.0f}, Case{400, 273, 400, 1.0f / 274.0f},
                         Case{735, 137, 735, 0.5f}, Case{900, 0, 735, 1.0f}, Case{-20, 0, 0, 1.0f},
                         Case{10, 500, 10, 0.0f}, Case{11, -50, 11, 1.0f}})
    {
        curve->changed = false;
        mouse::press(editor, static_cast<float>(c.x), static_cast<float>(c.y));
        EXPECT_NEAR(point(c.index), c.value, 1e-6f) << "click at " << c.x << ", " << c.y;
        EXPECT_TRUE(curve->changed);
    }
    EXPECT_EQ(brackets.pairs, 7);
}

TEST_F(EnvelopeEditorTest, GridClickFillsTheWholeCell)
{
    editor.gridType = 7; // four cells
    mouse::press(editor, 200, 206);
    const float v = 1.0f - 206.0f / 274.0f;
    for (int i = 0; i < 736; ++i)
        ASSERT_EQ(point(i), i >= 184 && i < 368 ? v : 0.5f) << "point " << i;
}

TEST_F(EnvelopeEditorTest, TwentyFourCellsCoverEveryPointOnce)
{
    editor.gridType = 2;
    for (int k = 0; k < 24; ++k)
    {
        const float x = (static_cast<float>(k) + 0.5f) * 736.0f / 24.0f;
        mouse::press(editor, x, static_cast<float>(k + 1)); // a value per cell
    }
    int previousCell = -1, width = 0;
    for (int i = 0; i < 736; ++i)
    {
        const int cell = static_cast<int>(std::round((1.0f - point(i)) * 274.0f)) - 1;
        ASSERT_GE(cell, previousCell) << "cells in order, point " << i;
        if (cell != previousCell)
        {
            if (previousCell >= 0)
            {
                EXPECT_TRUE(width == 30 || width == 31) << "cell " << previousCell << ": " << width;
            }
            previousCell = cell;
            width = 0;
        }
        ++width;
    }
    EXPECT_EQ(previousCell, 23);
}

TEST_F(EnvelopeEditorTest, DragDrawsEveryPointBetweenTwoEvents)
{
    mouse::press(editor, 100, 137);
    mouse::drag(editor, 300, 137);
    curve->changed = false;
    mouse::press(editor, 100, 68);
    mouse::drag(editor, 300, 68);
    const float v = 1.0f - 68.0f / 274.0f;
    for (int i = 100; i <= 300; ++i)
        ASSERT_NEAR(point(i), v, 1e-6f) << "point " << i;
    EXPECT_EQ(point(99), 0.5f);
    EXPECT_EQ(point(301), 0.5f);
    EXPECT_TRUE(curve->changed);
}

TEST_F(EnvelopeEditorTest, DragLeftDrawsASlope)
{
    mouse::press(editor, 300, 0);
    mouse::drag(editor, 100, 274);
    EXPECT_NEAR(point(300), 1.0f, 1e-6f);
    EXPECT_NEAR(point(200), 0.5f, 0.01f);
    EXPECT_LT(point(101), 0.02f);
}

TEST_F(EnvelopeEditorTest, DragBackToTheSameColumnWritesOnePoint)
{
    mouse::press(editor, 50, 137);
    mouse::drag(editor, 50, 0);
    EXPECT_EQ(point(50), 1.0f);
    EXPECT_EQ(point(49), 0.5f);
    EXPECT_EQ(point(51), 0.5f);
}

TEST_F(EnvelopeEditorTest, GridDragFillsTheCellUnderThePointerAndEveryCellOnTheWay)
{
    // Grid 8 (92 points a cell): a press low in cell 3, one quick move high into cell 6 and
    // a release. Cell 3 keeps the press; cells 4 and 5 take the line between the two
    // events; cell 6 takes the pointer's value.
    editor.gridType = 5;
    mouse::press(editor, 3 * 92 + 40, 274); // cell 3, value 0
    mouse::drag(editor, 6 * 92 + 40, 0);    // cell 6, value 1
    mouse::release(editor, 6 * 92 + 40, 0);
    struct Cell
    {
        int index;
        float value;
    };
    for (const Cell c : {Cell{2, 0.5f}, Cell{3, 0.0f}, Cell{4, 1.0f / 3.0f}, Cell{5, 2.0f / 3.0f},
                         Cell{6, 1.0f}, Cell{7, 0.5f}})
        for (int i = c.index * 92; i < (c.index + 1) * 92; ++i)
            ASSERT_NEAR(point(i), c.value, 1e-6f) << "cell " << c.index << ", point " << i;

    // Back left within one cell: only that cell changes.
    mouse::press(editor, 6 * 92 + 10, 137);
    mouse::drag(editor, 6 * 92 + 5, 274);
    EXPECT_EQ(point(6 * 92), 0.0f);
    EXPECT_NEAR(point(5 * 92), 2.0f / 3.0f, 1e-6f);
}

TEST_F(EnvelopeEditorTest, AltPressAloneChangesNothing)
{
    mouse::press(editor, 300, 10, mouse::alt);
    mouse::release(editor, 300, 10, mouse::alt);
    EXPECT_EQ(brackets.pairs, 0);
    EXPECT_FALSE(curve->changed);
    for (int i = 0; i < 736; ++i)
        ASSERT_EQ(point(i), 0.5f);
}

TEST_F(EnvelopeEditorTest, AltDragNudgesABellShapedRegion)
{
    mouse::press(editor, 300, 137, mouse::alt);
    mouse::drag(editor, 300, 127, mouse::alt); // 10 pixels up
    EXPECT_NEAR(point(300) - 0.5f, 0.125f * 10.0f / 274.0f, 1e-5f) << "the middle of the bell";
    EXPECT_GT(point(270), 0.5f);
    EXPECT_LT(point(270), point(300));
    EXPECT_EQ(point(240), 0.5f) << "60 pixels away: the bell's edge";
    EXPECT_EQ(point(360), 0.5f);
    EXPECT_EQ(point(200), 0.5f);
    EXPECT_EQ(brackets.pairs, 1);

    // Near the left edge only the part of the bell inside the editor applies.
    mouse::press(editor, 10, 137, mouse::alt);
    mouse::drag(editor, 10, 127, mouse::alt);
    EXPECT_NEAR(point(10) - 0.5f, 0.125f * 10.0f / 274.0f, 2e-5f);
    EXPECT_GT(point(0), 0.5f);
}

TEST_F(EnvelopeEditorTest, NudgeNeverLeavesZeroToOne)
{
    EnvelopeModel::ResetToEnvelopeType(curve.get(), EnvelopeModel::EnvelopeType::Full);
    mouse::press(editor, 300, 200, mouse::alt);
    mouse::drag(editor, 300, -500, mouse::alt);
    for (int i = 0; i < 736; ++i)
        ASSERT_LE(point(i), 1.0f);
    mouse::drag(editor, 300, 5000, mouse::alt);
    for (int i = 0; i < 736; ++i)
        ASSERT_GE(point(i), 0.0f);
}

TEST_F(EnvelopeEditorTest, PaintLayersLevelsCurveGridAndPlayPosition)
{
    EnvelopeModel::ResetToEnvelopeType(curve.get(), EnvelopeModel::EnvelopeType::Zero);
    editor.beats = 1.0; // a one-beat loop has no beat lines to count among the grid's
    auto columnsLit = [&](int gridType, float minimumAlpha)
    {
        editor.gridType = gridType;
        editor.currentBeatFactor = 0.3f; // column 220, clear of every grid line
        const auto image = renderOf(editor);
        int count = 0;
        for (int x = 1; x < 736; ++x)
            if (x != 220 && image.getPixelAt(x, 20).getFloatAlpha() > minimumAlpha)
                ++count;
        return count;
    };
    EXPECT_EQ(columnsLit(0, 0.01f), 63) << "fine lines without a grid";
    EXPECT_EQ(columnsLit(4, 0.01f), 47) << "fine lines with 12 cells";
    EXPECT_EQ(columnsLit(4, 0.08f), 11) << "grid lines with 12 cells";

    editor.currentBeatFactor = 0.5f;
    const auto image = renderOf(editor);
    EXPECT_GT(image.getPixelAt(368, 20).getFloatAlpha(), 0.5f) << "play position at the middle";

    // The level of the input sits behind, centred on the middle row.
    CB_Set_Value(&levels, 0.5f, 100.0f / 736.0f);
    const auto withLevel = renderOf(editor);
    EXPECT_GT(withLevel.getPixelAt(100, 137).getFloatAlpha(), 0.3f);
    EXPECT_GT(withLevel.getPixelAt(100, 100).getFloatAlpha(), 0.3f);
    EXPECT_LT(withLevel.getPixelAt(100, 40).getFloatAlpha(), 0.1f);
}

TEST_F(EnvelopeEditorTest, FillSideFollowsTheTarget)
{
    // A curve at one half: Volume fills below it, Highcut above it.
    editor.target = EnvelopeTarget::Volume;
    auto image = renderOf(editor);
    EXPECT_GT(image.getPixelAt(50, 200).getFloatAlpha(), 0.3f);
    EXPECT_LT(image.getPixelAt(50, 60).getFloatAlpha(), 0.1f);
    editor.target = EnvelopeTarget::Highcut;
    image = renderOf(editor);
    EXPECT_GT(image.getPixelAt(50, 60).getFloatAlpha(), 0.3f);
    EXPECT_LT(image.getPixelAt(50, 200).getFloatAlpha(), 0.1f);
}

TEST_F(EnvelopeEditorTest, AnEditorOfNoWidthWritesNothingAndReturns)
{
    editor.setSize(0, 274);
    for (const auto mods : {mouse::plain, mouse::alt})
    {
        mouse::press(editor, 0, 100, mods);
        mouse::drag(editor, -30, 50, mods); // a leftward drag once never ended here
    }
    editor.gridType = 3;
    mouse::press(editor, 0, 100);
    mouse::drag(editor, 0, 50);
    EXPECT_FALSE(brackets.open);
}

namespace
{
// One stroke on the curve area: a press, drags, a release, with or without Alt.
struct Stroke
{
    std::vector<juce::Point<int>> points; // press at the first, drag through the rest
    bool alt = false;
};

// FNV-1a over the bits of every point: a fingerprint of exactly what a stroke wrote.
uint64_t fingerprint(const EnvelopeModel::EnvelopeData& curve)
{
    uint64_t hash = 1469598103934665603ull;
    for (int i = 0; i < curve.count; ++i)
    {
        uint32_t bits;
        std::memcpy(&bits, &curve.values[i], sizeof bits);
        for (int b = 0; b < 4; ++b)
        {
            hash ^= (bits >> (8 * b)) & 0xffu;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}
} // namespace

TEST_F(EnvelopeEditorTest, StrokesWriteExactlyThePointsTheyAlwaysHave)
{
    // Saved projects hold curves drawn with these rules: free-hand lines in both
    // directions, clicks, grid cells at several grid sizes and Alt nudges near the edges,
    // each pinned to the bit by the fingerprint of the whole curve it leaves. (Grid drags
    // now fill the cell under the pointer and the cells crossed on the way, no longer the
    // cell of the previous event; their fingerprints changed with that mend alone.)
    struct Case
    {
        const char* name;
        int gridType;
        std::vector<Stroke> strokes;
        uint64_t expected;
    };
    const auto stroke = [](std::initializer_list<juce::Point<int>> points, bool alt = false) {
        return Stroke{points, alt};
    };
    const Case cases[] = {
        {"free-hand right",
         0,
         {stroke({{20, 200}, {90, 30}, {400, 260}, {735, 5}})},
         7783230596134574193u},
        {"free-hand left and back",
         0,
         {stroke({{700, 10}, {300, 250}, {310, 100}, {0, 137}})},
         7207247839973214763u},
        {"clicks and a still drag",
         0,
         {stroke({{5, 0}}), stroke({{731, 274}}), stroke({{400, 100}, {400, 20}})},
         16309387228897436337u},
        {"grid 32",
         1,
         {stroke({{10, 200}, {200, 40}, {500, 120}, {735, 270}})},
         8046813908585084863u},
        {"grid 12", 4, {stroke({{700, 30}, {100, 240}}), stroke({{360, 0}})}, 8963384005812457401u},
        {"grid 4", 7, {stroke({{0, 274}, {184, 0}, {552, 137}})}, 497519879847458115u},
        {"nudges",
         0,
         {stroke({{300, 137}, {300, 100}, {330, 160}}, true), stroke({{5, 137}, {5, 60}}, true),
          stroke({{730, 200}, {730, 250}}, true)},
         10007410863139619679u},
    };
    for (const Case& c : cases)
    {
        EnvelopeModel::ResetToEnvelopeType(curve.get(), EnvelopeModel::EnvelopeType::Half);
        editor.gridType = c.gridType;
        for (const Stroke& s : c.strokes)
        {
            const auto mods = s.alt ? mouse::alt : mouse::plain;
            const auto& first = s.points.front();
            mouse::press(editor, static_cast<float>(first.x), static_cast<float>(first.y), mods);
            for (size_t i = 1; i < s.points.size(); ++i)
                mouse::drag(editor, static_cast<float>(s.points[i].x),
                            static_cast<float>(s.points[i].y), mods);
            const auto& last = s.points.back();
            mouse::release(editor, static_cast<float>(last.x), static_cast<float>(last.y), mods);
        }
        EXPECT_EQ(fingerprint(*curve), c.expected) << c.name;
    }
}

TEST_F(EnvelopeEditorTest, RightClickAsksForTheMenuAndNeverDraws)
{
    const juce::ModifierKeys right{juce::ModifierKeys::rightButtonModifier};
    mouse::press(editor, 200, 10, right);
    mouse::drag(editor, 300, 250, right);
    mouse::release(editor, 300, 250, right);
    EXPECT_EQ(brackets.menus, 1);
    EXPECT_EQ(brackets.pairs, 0) << "no write at all";
    EXPECT_EQ(brackets.strokesBegun, 0);
    for (int i = 0; i < 736; ++i)
        ASSERT_EQ(point(i), 0.5f);

    // A stroke, plain or with Alt, is one begin at the press and one end at the release.
    for (const auto mods : {mouse::plain, mouse::alt})
    {
        mouse::press(editor, 100, 100, mods);
        mouse::drag(editor, 150, 120, mods);
        mouse::drag(editor, 200, 140, mods);
        mouse::release(editor, 200, 140, mods);
    }
    EXPECT_EQ(brackets.strokesBegun, 2);
    EXPECT_EQ(brackets.strokesEnded, 2);
}
