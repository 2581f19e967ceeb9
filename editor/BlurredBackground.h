#pragma once

#include "EnvelopeModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The curves that are not being edited, stroked thinly and blurred, behind the edited one:
// the other lanes stay in sight for lining up a stroke without competing with it. A blur
// of the whole area is too dear to run per frame, so the layer is an image rebuilt only
// when a curve or the edited lane changes. It is built at the layout's size whatever the
// window's scale: a blur gains nothing from finer pixels, and at 200 % the rebuild would
// cost 25 times as much (the kernel grows with the scale), a quarter of a second a click.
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
    CurveSource curves;
    juce::Image layer;
};
