// The window's pictures: every one present at its size, and transparent where the
// window needs to see through.
#include "BinaryData.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Looks up the embedded resource by name and decodes it. An unknown name returns a null pointer,
// which yields an invalid, empty image, so the callers' isValid checks report a missing picture.
juce::Image load(const char* name)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource(name, size);
    return data != nullptr ? juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size))
                           : juce::Image();
}

// Returns true only when every pixel has alpha zero. An invalid 0×0 image has no pixels and so
// also returns true.
bool transparent(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() != 0)
                return false;
    return true;
}

// One embedded picture's name with its expected width and height at one pixel per point.
struct Expected
{
    const char* name;
    int width, height;
};
} // namespace

TEST(Artwork, AllFortyOneImagesAtTheirSizesAndTwice)
{
    // Nine individually sized pictures. With the sixteen length buttons at 54×25 and the sixteen
    // grid buttons at 40×20 added below, this gives 9 + 16 + 16 = 41 entries.
    std::vector<Expected> expected = {
        {"background_alt_png", 853, 600},   {"btn_dunm_empty_png", 81, 29},
        {"param_title_volume_png", 65, 13}, {"param_title_hicut_png", 56, 13},
        {"param_title_locut_png", 54, 13},  {"param_title_glitch_png", 53, 13},
        {"param_title_delay_png", 48, 13},  {"envelope_off_png", 56, 53},
        {"envelope_on_png", 56, 53},
    };
    static const char* const lengthNames[] = {
        "envlength_1_png",        "envlength_2_png",        "envlength_3_png",
        "envlength_4_png",        "envlength_5_png",        "envlength_6_png",
        "envlength_7_png",        "envlength_8_png",        "envlength_1_active_png",
        "envlength_2_active_png", "envlength_3_active_png", "envlength_4_active_png",
        "envlength_5_active_png", "envlength_6_active_png", "envlength_7_active_png",
        "envlength_8_active_png"};
    for (const char* name : lengthNames)
        expected.push_back({name, 54, 25});
    static const char* const gridNames[] = {
        "grid_off_off_png", "grid_off_on_png", "grid32_off_png", "grid32_on_png",
        "grid24_off_png",   "grid24_on_png",   "grid16_off_png", "grid16_on_png",
        "grid12_off_png",   "grid12_on_png",   "grid8_off_png",  "grid8_on_png",
        "grid6_off_png",    "grid6_on_png",    "grid4_off_png",  "grid4_on_png"};
    for (const char* name : gridNames)
        expected.push_back({name, 40, 20});

    // 41 pictures, each with a doubled variant, make 82 resources in all.
    ASSERT_EQ(expected.size(), 41u);
    // Each picture also at twice its size, for displays and scaled windows with more than
    // one pixel per point.
    EXPECT_EQ(BinaryData::namedResourceListSize, 82);
    for (const auto& e : expected)
    {
        const auto image = load(e.name);
        ASSERT_TRUE(image.isValid()) << e.name;
        EXPECT_EQ(image.getWidth(), e.width) << e.name;
        EXPECT_EQ(image.getHeight(), e.height) << e.name;

        // The doubled resource is named by inserting "_2x" before the "_png" suffix, so
        // "grid16_on_png" becomes "grid16_on_2x_png".
        auto doubledName = juce::String(e.name).replace("_png", "_2x_png");
        const auto doubled = load(doubledName.toRawUTF8());
        ASSERT_TRUE(doubled.isValid()) << doubledName;
        EXPECT_EQ(doubled.getWidth(), 2 * e.width) << doubledName;
        EXPECT_EQ(doubled.getHeight(), 2 * e.height) << doubledName;
    }
}

TEST(Artwork, BackgroundIsOpaqueExceptOverTheEnvelopeEditor)
{
    const auto background = load("background_alt_png");
    // The rectangle is (x, y, width, height), covering columns 90 to 825 and rows 61 to 334.
    // Bottom-right minus (1, 1) is (825, 334), the last pixel inside.
    const juce::Rectangle<int> editor(90, 61, 736, 274);
    for (const auto p : {editor.getTopLeft(), editor.getCentre(),
                         editor.getBottomRight() - juce::Point<int>(1, 1)})
        EXPECT_EQ(background.getPixelAt(p.x, p.y).getAlpha(), 0) << p.toString();
    // Each probe lies one pixel outside an edge of the editor (89, 826, row 335, row 60) or at an
    // image corner, where the background must be fully opaque.
    for (const auto p :
         {juce::Point<int>(0, 0), juce::Point<int>(852, 599), juce::Point<int>(89, 200),
          juce::Point<int>(826, 200), juce::Point<int>(400, 335), juce::Point<int>(400, 60)})
        EXPECT_EQ(background.getPixelAt(p.x, p.y).getAlpha(), 255) << p.toString();
}

TEST(Artwork, HotSpotsAreInvisibleAndTheSelectionMarkSitsAtTheBottom)
{
    EXPECT_TRUE(transparent(load("envelope_off_png")));
    EXPECT_TRUE(transparent(load("btn_dunm_empty_png")));
    const auto on = load("envelope_on_png");
    // Starting at the height means "no visible pixel yet". The check at the end fails if the mark
    // image is entirely transparent.
    int topmost = on.getHeight();
    for (int y = 0; y < on.getHeight(); ++y)
        for (int x = 0; x < on.getWidth(); ++x)
            if (on.getPixelAt(x, y).getAlpha() != 0)
                topmost = std::min(topmost, y);
    // In the 53-row image the first visible row must be row 40 or later, so nothing shows above
    // the bottom 13 rows.
    EXPECT_GE(topmost, 40) << "only a bar near the bottom edge";
    EXPECT_LT(topmost, on.getHeight());
}

TEST(Artwork, SelectorLabelsAreLightWhenOffAndDarkWhenOn)
{
    // Brightness range of the opaque pixels around the label in the middle of a button.
    struct Range
    {
        // The bounds start inverted so the first opaque pixel sets both. If no pixel qualifies,
        // brightest stays 0 and the light-label checks fail.
        float darkest = 1.0f, brightest = 0.0f;
    };
    auto labelRange = [](const juce::Image& image)
    {
        Range range;
        // Samples a 13×9 window around the centre. For a 54×25 button that is columns 21–33 and
        // rows 8–16; for a 40×20 button it is columns 14–26 and rows 6–14.
        const int cx = image.getWidth() / 2, cy = image.getHeight() / 2;
        for (int y = cy - 4; y <= cy + 4; ++y)
            for (int x = cx - 6; x <= cx + 6; ++x)
            {
                const auto c = image.getPixelAt(x, y);
                // Pixels with alpha below 200 are skipped, so soft edges and transparent gaps do
                // not skew the range.
                if (c.getAlpha() < 200)
                    continue;
                range.darkest = std::min(range.darkest, c.getBrightness());
                range.brightest = std::max(range.brightest, c.getBrightness());
            }
        return range;
    };
    for (const auto& [off, on] : {std::pair{"envlength_4_png", "envlength_4_active_png"},
                                  std::pair{"grid16_off_png", "grid16_on_png"},
                                  std::pair{"grid_off_off_png", "grid_off_on_png"}})
    {
        const auto offRange = labelRange(load(off)), onRange = labelRange(load(on));
        EXPECT_GT(offRange.brightest, 0.6f) << off << ": a light label";
        EXPECT_LT(onRange.darkest, 0.3f) << on << ": a dark label";
        EXPECT_GT(onRange.brightest, 0.7f) << on << ": on a light pill";
    }
}

// Every text the pictures hold is at least 11 px at 100 %, so at least 8 px in the
// smallest window (75 %); the pictures are rendered from these sources.
TEST(Artwork, NoTextSmallerThanEightPixelsInTheSmallestWindow)
{
    // Reads only the top level of the directory and keeps only files matching *.svg.
    const juce::File sources(TARVEL_ARTWORK_SVG_DIR);
    const auto files = sources.findChildFiles(juce::File::findFiles, false, "*.svg");
    // One SVG source per picture.
    ASSERT_EQ(files.size(), 41);
    int texts = 0;
    for (const auto& file : files)
    {
        const auto svg = juce::XmlDocument::parse(file);
        ASSERT_NE(svg, nullptr) << file.getFileName();
        // Held in a std::function so the lambda can call itself on every child, walking the whole
        // element tree.
        std::function<void(const juce::XmlElement&)> visit = [&](const juce::XmlElement& e)
        {
            if (e.hasTagName("text"))
            {
                ++texts;
                // A missing font-size attribute reads as 0. The check below then fails, so every
                // text element must carry its own size.
                const double size = e.getDoubleAttribute("font-size");
                // The 75 % window scales sizes by 0.75. An 11 px text gives 8.25 and passes, while
                // a 10 px text gives 7.5 and fails.
                EXPECT_GE(size * 0.75, 8.0) << file.getFileName() << ": \"" << e.getAllSubText()
                                            << "\" at " << size << " px";
            }
            for (auto* child : e.getChildIterator())
                visit(*child);
        };
        visit(*svg);
    }
    // Guards against the walk passing vacuously, for example if text elements were named
    // differently.
    EXPECT_GT(texts, 30) << "the labels were not found";
}
