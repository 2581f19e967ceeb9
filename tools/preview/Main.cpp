// tarvel-preview: paints the window's artwork with every control at its place into one
// PNG, so the look can be reviewed without a host.
//
//     tarvel-preview [OUT.png]        (default out/tarvel-preview.png)

#include "BinaryData.h"
#include "DelayFilterView.h"
#include "VKnob.h"
#include "VRadioButtons.h"
#include "VSwitchButton.h"
#include "WBUICallback.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>

namespace
{
// Looks up an embedded resource by name and decodes it through JUCE's image cache, so a name asked
// for twice, as the logo's is, is decoded only once.
juce::Image image(const char* name)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource(name, size);
    return juce::ImageCache::getFromMemory(data, size);
}

// One colour per envelope target, picked by the `target` field of the knob places and by paint():
// index 0 is the edited curve, 1 to 4 the faint ones behind it.
const juce::Colour kTargetColours[] = {juce::Colour(0xFFDF4C5F), juce::Colour(0xFF59C788),
                                       juce::Colour(0xFF8864AD), juce::Colour(0xFFF2A840),
                                       juce::Colour(0xFF31ABE8)};

// Builds the window's controls at fixed pixel places over the background artwork, with callbacks
// that do nothing, so that only the look matters.
class PreviewWindow : public juce::Component, public WBUICallback
{
  public:
    PreviewWindow()
    {
        // The same 853 by 600 pixels as the background, which fills the whole window and lets
        // clicks pass through.
        setSize(853, 600);
        background.setImage(image("background_alt_png"));
        background.setBounds(0, 0, 853, 600);
        background.setInterceptsMouseClicks(false, false);
        addAndMakeVisible(background);

        const auto titleImage = image("param_title_volume_png");
        title.setImage(titleImage);
        title.setBounds(90, 35, titleImage.getWidth(), titleImage.getHeight());
        addAndMakeVisible(title);

        envelopeSelector.spacing = 66;
        // Five buttons sharing one off/on image pair, laid out 66 pixels apart from (89, 343).
        envelopeSelector.setup(std::vector<VRadioButtonImages>(
                                   5, {image("envelope_off_png"), image("envelope_on_png")}),
                               89, 343, -1, 0.0f, this);
        addAndMakeVisible(envelopeSelector);

        std::vector<VRadioButtonImages> lengths;
        // Eight length buttons, envlength_1 to envlength_8, each with its _active image, stacked
        // in a column 10 pixels apart.
        for (int k = 1; k <= 8; ++k)
            lengths.push_back(
                {image(("envlength_" + juce::String(k) + "_png").toRawUTF8()),
                 image(("envlength_" + juce::String(k) + "_active_png").toRawUTF8())});
        lengthSelector.vertical = true;
        lengthSelector.spacing = 10;
        lengthSelector.setup(lengths, 16, 64, 0, 3.0f / 7.0f, this);
        addAndMakeVisible(lengthSelector);

        // Eight grid choices, each with _off and _on images. The row's x of 826 - 320 = 506 puts
        // it 320 pixels left of the envelope area's right edge, which is 90 + 736 in paint().
        std::vector<VRadioButtonImages> grids;
        for (const char* name :
             {"grid_off", "grid32", "grid24", "grid16", "grid12", "grid8", "grid6", "grid4"})
            grids.push_back({image((juce::String(name) + "_off_png").toRawUTF8()),
                             image((juce::String(name) + "_on_png").toRawUTF8())});
        // Right-aligned with the envelope editor, so all eight buttons are inside the window.
        gridSelector.setup(grids, 826 - 320, 29, -2, 3.0f / 7.0f, this);
        addAndMakeVisible(gridSelector);

        // A knob's square bounds, which entry of kTargetColours it takes, and its starting value.
        struct KnobPlace
        {
            int x, y, size, target;
            float value;
        };
        // Read as places[i] for each knob, so there must be at least as many entries as `knobs`
        // holds.
        const KnobPlace places[] = {{88, 399, 59, 0, 0.8f},   {575, 399, 59, 4, 0.25f},
                                    {575, 479, 59, 4, 0.35f}, {332, 399, 59, 2, 0.5f},
                                    {337, 489, 46, 2, 0.3f},  {209, 399, 59, 1, 0.55f},
                                    {215, 489, 46, 1, 0.6f},  {455, 399, 59, 3, 0.45f}};
        for (size_t i = 0; i < knobs.size(); ++i)
        {
            const auto& p = places[i];
            knobs[i].setBounds(p.x, p.y, p.size, p.size);
            knobs[i].colour = kTargetColours[p.target];
            knobs[i].setValue(p.value, false);
            knobs[i].setCallback(this);
        }
        knobs[1].steps = 8;
        // Children paint in the order they are added, so knobs 0 to 2 lie under the filter view
        // and 3 to 7 over it; the loop after the filter view adds the rest.
        addAndMakeVisible(knobs[0]);
        addAndMakeVisible(knobs[1]);
        addAndMakeVisible(knobs[2]);
        filterView.setBounds(673, 397, 154, 73);
        addAndMakeVisible(filterView);
        for (size_t i = 3; i < knobs.size(); ++i)
            addAndMakeVisible(knobs[i]);

        // One image for both states, so the button looks the same pressed or not.
        logo.setImages(image("btn_dunm_empty_png"), image("btn_dunm_empty_png"));
        logo.setTopLeftPosition(764, 567);
        addAndMakeVisible(logo);
    }

    // The envelope editor's place shows a demonstration curve: the four other curves faint
    // behind, the edited one filled on its side with a bright outline.
    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colour(0xFF262626));
        const juce::Rectangle<float> area(90, 61, 736, 274);
        // Two sine periods across the 736-pixel width (2t runs from 0 to 2), centred at half
        // height. `depth` is a fraction of the height and `phaseShift` is in periods; one vertex
        // per pixel gives 737 in all.
        auto curve = [&](float phaseShift, float depth)
        {
            juce::Path p;
            for (int x = 0; x <= 736; ++x)
            {
                const float t = static_cast<float>(x) / 736.0f;
                const float v = 0.5f + depth * std::sin(2.0f * juce::MathConstants<float>::pi *
                                                        (2.0f * t + phaseShift));
                // Flips the value so that 0 sits on the area's bottom edge and 1 on its top.
                const float y = area.getBottom() - v * area.getHeight();
                if (x == 0)
                    p.startNewSubPath(area.getX(), y);
                else
                    p.lineTo(area.getX() + static_cast<float>(x), y);
            }
            return p;
        };
        // Curves 1 to 4 shift by 0.13 to 0.52 of a period, with depths from 0.25 to 0.4.
        for (int t = 1; t < 5; ++t)
        {
            g.setColour(kTargetColours[t].withAlpha(0.25f));
            g.strokePath(curve(0.13f * static_cast<float>(t), 0.2f + 0.05f * static_cast<float>(t)),
                         juce::PathStrokeType(2.5f));
        }
        auto edited = curve(0.0f, 0.38f);
        // A copy closed down to both bottom corners, so the fill covers the area under the edited
        // curve and the outline stays open.
        auto filled = edited;
        filled.lineTo(area.getRight(), area.getBottom());
        filled.lineTo(area.getX(), area.getBottom());
        filled.closeSubPath();
        g.setColour(kTargetColours[0].withAlpha(0.22f));
        g.fillPath(filled);
        g.setColour(kTargetColours[0]);
        g.strokePath(edited, juce::PathStrokeType(2.5f));
        g.setColour(juce::Colours::white.withAlpha(0.6f));
        // Integer arithmetic: 736 * 3 / 10 = 220, so the line stands at x 310, three tenths of the
        // way across.
        g.drawVerticalLine(90 + 736 * 3 / 10, area.getY(), area.getBottom());
    }

    // Nothing is ever clicked, so value changes are dropped.
    void valueChanged(VComponent*, int, float) override {}
    void buttonWasPressedWithAltDown(VComponent*, int, float) override {}

  private:
    juce::ImageComponent background, title;
    VRadioButtons envelopeSelector, lengthSelector, gridSelector;
    std::array<VKnob, 8> knobs;
    DelayFilterView filterView;
    VPushButton logo;
};
} // namespace

int main(int argc, char** argv)
{
    // Declared first so JUCE stays initialised until the window and image are destroyed.
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile(
        argc > 1 ? argv[1] : "out/tarvel-preview.png");
    // Creates the default out/ folder when it is not there yet.
    out.getParentDirectory().createDirectory();

    PreviewWindow window;
    // Renders the window and all its children off screen at scale 1, so no window is ever shown.
    const auto picture = window.createComponentSnapshot(window.getLocalBounds(), true, 1.0f);
    // JUCE's FileOutputStream appends to an existing file, so an earlier picture is deleted first.
    out.deleteFile();
    juce::FileOutputStream stream(out);
    juce::PNGImageFormat png;
    // A file that cannot be opened and an encoding that fails get one message and exit code 1.
    if (stream.failedToOpen() || !png.writeImageToStream(picture, stream))
    {
        std::cerr << "tarvel-preview: cannot write " << out.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "wrote " << out.getFullPathName() << "\n";
    return 0;
}
