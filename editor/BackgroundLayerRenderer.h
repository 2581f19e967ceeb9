#pragma once

#include "EnvelopeModel.h"

#include <juce_graphics/juce_graphics.h>

// Strokes one curve thinly across a width × height area, kept 3 pixels off the top and
// bottom edges, for the blurred layer of the curves that are not being edited.
struct BackgroundLayerRenderer
{
    static void paint(juce::Graphics& g, juce::Colour colour, EnvelopeModel::EnvelopeData* data,
                      float width, float height);
};
