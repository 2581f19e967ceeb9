/*
 * Draws alert windows in place of the stock look. It paints a rounded, outlined box, then an icon
 * shape with its character cut out for any alert type other than NoIcon, and then the text. The
 * text is moved right past the icon when there is one.
 */
#include "DialogLook.h"

// The icon is a square kIconSize wide, set kIconMargin in from the box's top-left corner.
juce::Rectangle<int> DialogLook::IconArea(juce::Rectangle<int> bounds)
{
    return {bounds.getX() + kIconMargin, bounds.getY() + kIconMargin, kIconSize, kIconSize};
}

void DialogLook::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert,
                              const juce::Rectangle<int>&, juce::TextLayout& textLayout)
{
    constexpr float cornerSize = 4.0f;
    g.setColour(alert.findColour(juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle(alert.getLocalBounds().toFloat(), cornerSize, 2.0f);
    // The fill is inset by one pixel and drawn after the 2-pixel outline, so it covers the
    // outline's inner half.
    const auto bounds = alert.getLocalBounds().reduced(1);
    g.setColour(alert.findColour(juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle(bounds.toFloat(), cornerSize);

    // The text starts where the stock look starts it, so the dialog's layout (sized by
    // JUCE for that text) stays as it is.
    constexpr int iconSpace = 80;
    int textLeft = bounds.getX();
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        const auto area = IconArea(bounds).toFloat();
        juce::Path icon;
        juce::juce_wchar character;
        juce::Colour colour;
        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            character = '!';
            icon.addTriangle(area.getCentreX(), area.getY(), area.getRight(), area.getBottom(),
                             area.getX(), area.getBottom());
            icon = icon.createPathWithRoundedCorners(4.0f);
            colour = juce::Colour(0x66ff2a00);
        }
        else
        {
            // The info type shows 'i' and every other non-warning type shows '?', each one on a
            // circle.
            character = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse(area);
            colour = juce::Colour(0xff00b0b9).withAlpha(0.4f);
        }
        juce::GlyphArrangement glyph;
        // The character is fitted at 70% of the icon's height, in the icon's lower 90%.
        glyph.addFittedText({area.getHeight() * 0.7f, juce::Font::bold},
                            juce::String::charToString(character), area.getX(),
                            area.getY() + area.getHeight() * 0.1f, area.getWidth(),
                            area.getHeight() * 0.9f, juce::Justification::centred, 1);
        glyph.createPath(icon);
        // With even-odd filling, the character's outline cuts a hole through the icon shape
        // instead of being filled over it.
        icon.setUsingNonZeroWinding(false);
        g.setColour(colour);
        g.fillPath(icon);
        textLeft += iconSpace;
    }

    g.setColour(alert.findColour(juce::AlertWindow::textColourId));
    // The text starts at a fixed 30 pixels from the top. It stops 20 pixels above the buttons'
    // row.
    const juce::Rectangle<int> textBounds(textLeft, 30, bounds.getWidth(),
                                          bounds.getHeight() - getAlertWindowButtonHeight() - 20);
    textLayout.draw(g, textBounds.toFloat());
}
