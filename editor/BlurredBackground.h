#pragma once

#include "EnvelopeModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The curves that are not being edited, stroked thinly and blurred, behind the edited one:
// the other lanes stay in sight for lining up a stroke without competing with it. A blur
// of the whole area is too dear to run per frame, so the layer is an image rebuilt only
// when a curve, the edited lane or the window's scale changes; it is built at the
// display's resolution so a scaled window shows it as sharp as at 100 %.
class BlurredBackground : public juce::Component
{
  public:
    using CurveSource = std::function<EnvelopeModel::EnvelopeData*(EnvelopeTarget)>;

    explicit BlurredBackground(CurveSource curvesToShow);

    // Draws every lane but `edited` again.
    void rebuild(EnvelopeTarget edited);

    void paint(juce::Graphics& g) override;

    const juce::Image& image() const { return layer; }
    // How often the layer was rebuilt; for tests and measurements.
    int rebuilds = 0;

  private:
    float pixelScale() const;

    CurveSource curves;
    juce::Image layer;
};
