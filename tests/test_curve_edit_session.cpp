// The clipboard form of a curve: what copies between lanes and instances, and what a paste
// refuses.
#include "CurveEditSession.h"

#include <gtest/gtest.h>

#include <string>

TEST(CurveClipboard, ACopiedCurveReadsBackExactly)
{
    const auto sine = CurveEditing::ShapePoints(CurveEditing::Shape::Sine, 736, {}, 0);
    CurveEditing::Points read;
    // The read is compared with exact float equality, so the text form must keep every value's
    // bits through CurveToText and back.
    ASSERT_TRUE(CurveEditSession::CurveFromText(CurveEditSession::CurveToText(sine), 736, read));
    EXPECT_EQ(read, sine) << "every float comes back with its bits";
}

TEST(CurveClipboard, AnythingElseIsRefusedAndReadsNothing)
{
    const std::string good = CurveEditSession::CurveToText(CurveEditing::Points(736, 0.25f));
    struct Case
    {
        const char* name;
        std::string text;
    };
    // The splices after a header rely on the offset past the newline dropping the first 0.25 value
    // and its separator, so that 1.5 or nan takes its place.
    const Case cases[] = {
        {"empty", ""},
        {"some other text", "Hello, producer"},
        {"another plug-in's header", "Other curve 736\n0.5"},
        {"a curve of another length",
         CurveEditSession::CurveToText(CurveEditing::Points(512, 0.5f))},
        {"cut short", good.substr(0, good.size() / 2)},
        {"a value above 1",
         "Tarvel curve 736\n" + std::string("1.5 ") + good.substr(good.find('\n') + 6)},
        {"not a number", "Tarvel curve 736\nnan " + good.substr(good.find('\n') + 6)},
        {"two curves", good + good},
    };
    for (const Case& c : cases)
    {
        // read starts as a one-element vector, so any partial write by a refused read would show
        // in the comparison below.
        CurveEditing::Points read{0.75f};
        EXPECT_FALSE(CurveEditSession::CurveFromText(c.text, 736, read)) << c.name;
        EXPECT_EQ(read, CurveEditing::Points{0.75f}) << c.name << ": nothing read";
    }
}

// A points lane's copy carries its points after the curve: a paste makes the same points
// lane, to the bit; a reader that takes no points refuses it, and damaged points are refused
// whole.
TEST(CurveClipboard, APointsLanesCopyCarriesItsPoints)
{
    PointCurve::Curve curve;
    curve.count = 3;
    // Each point is position, value and bend; the negative bend and the seven-digit position test
    // that the points section round-trips exactly.
    curve.points[0] = {0.0f, 0.1f, 0.3f};
    curve.points[1] = {0.3333333f, 0.9f, -0.7f};
    curve.points[2] = {1.0f, 0.25f, 0.0f};
    const auto table = CurveEditing::Points(736, 0.5f);
    // Given a curve pointer, CurveToText appends a points section after the 736-value table.
    const std::string text = CurveEditSession::CurveToText(table, &curve);

    CurveEditing::Points read;
    StateRecord::LanePoints lane{};
    // With a LanePoints pointer the reader takes the points section, sets the lane to Points mode
    // and copies each point, checked below with exact equality.
    ASSERT_TRUE(CurveEditSession::CurveFromText(text, 736, read, &lane));
    EXPECT_EQ(read, table);
    ASSERT_EQ(lane.mode, StateRecord::LaneMode::Points);
    ASSERT_EQ(lane.curve.count, 3);
    for (int k = 0; k < 3; ++k)
    {
        const auto& p = lane.curve.points[static_cast<size_t>(k)];
        const auto& q = curve.points[static_cast<size_t>(k)];
        EXPECT_TRUE(p.position == q.position && p.value == q.value && p.bend == q.bend)
            << "point " << k;
    }

    // A copy without points, read through a lane pointer, sets that lane to Drawn.
    ASSERT_TRUE(
        CurveEditSession::CurveFromText(CurveEditSession::CurveToText(table), 736, read, &lane));
    EXPECT_EQ(lane.mode, StateRecord::LaneMode::Drawn) << "a drawn lane's copy";

    const std::string curvePart = CurveEditSession::CurveToText(table);
    struct Case
    {
        const char* name;
        std::string text;
    };
    // Refused points sections: positions not ascending, a bend of 2, fewer lines than the stated
    // count, a count of 0, and a second curve header instead of points.
    const Case refused[] = {
        {"points out of order", curvePart + "\nTarvel points 2\n0.5 0.5 0\n0.25 0.5 0\n"},
        {"a bend past 1", curvePart + "\nTarvel points 1\n0 0.5 2\n"},
        {"fewer points than stated", curvePart + "\nTarvel points 3\n0 0.5 0\n"},
        {"no points", curvePart + "\nTarvel points 0\n"},
        {"something else after the curve", curvePart + "\nTarvel curve 736\n"},
    };
    for (const Case& c : refused)
    {
        // Each case starts from Drawn, so an unchanged Drawn shows that the failed read wrote
        // nothing to the lane.
        lane.mode = StateRecord::LaneMode::Drawn;
        EXPECT_FALSE(CurveEditSession::CurveFromText(c.text, 736, read, &lane)) << c.name;
        EXPECT_EQ(lane.mode, StateRecord::LaneMode::Drawn) << c.name << ": nothing read";
    }
    // Text carrying points fails when no lane pointer is passed.
    EXPECT_FALSE(CurveEditSession::CurveFromText(text, 736, read))
        << "a reader that takes no points";
}
