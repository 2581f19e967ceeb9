// The clipboard form of a curve: what copies between lanes and instances, and what a paste
// refuses.
#include "CurveEditSession.h"

#include <gtest/gtest.h>

#include <string>

TEST(CurveClipboard, ACopiedCurveReadsBackExactly)
{
    const auto sine = CurveEditing::ShapePoints(CurveEditing::Shape::Sine, 736, {}, 0);
    CurveEditing::Points read;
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
        CurveEditing::Points read{0.75f};
        EXPECT_FALSE(CurveEditSession::CurveFromText(c.text, 736, read)) << c.name;
        EXPECT_EQ(read, CurveEditing::Points{0.75f}) << c.name << ": nothing read";
    }
}
