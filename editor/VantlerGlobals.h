#pragma once

#include "EnvelopeModel.h"

#include <juce_graphics/juce_graphics.h>

namespace VantlerGlobals
{
// Each target's colour, wherever the target is shown: its curve, its knobs, its place in
// the blurred background. Anything else is opaque black.
inline juce::Colour ColorForEnvelopeId(EnvelopeTarget target)
{
    switch (target)
    {
    case EnvelopeTarget::Volume:
        return juce::Colour(0xFFDF4C5F);
    case EnvelopeTarget::Highcut:
        return juce::Colour(0xFF59C788);
    case EnvelopeTarget::Lowcut:
        return juce::Colour(0xFF8864AD);
    case EnvelopeTarget::Glitch:
        return juce::Colour(0xFFF2A840);
    case EnvelopeTarget::Delay:
        return juce::Colour(0xFF31ABE8);
    default:
        return juce::Colour(0xFF000000);
    }
}
} // namespace VantlerGlobals
