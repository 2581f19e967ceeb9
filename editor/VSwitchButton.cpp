#include "VSwitchButton.h"

#include "WBUICallback.h"

namespace
{
// Both ends count as inside, as a release on the button's last pixel row should.
bool releasedInside(const juce::Component& c, const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    return p.x >= 0 && p.x <= c.getWidth() && p.y >= 0 && p.y <= c.getHeight();
}

void sizeToImage(juce::Component& c, const Artwork& image)
{
    c.setBounds(c.getX(), c.getY(), image.getWidth(), image.getHeight());
    c.repaint();
}
} // namespace

void VSwitchButton::setImages(const Artwork& off, const Artwork& on)
{
    offImage = off;
    onImage = on;
    sizeToImage(*this, offImage);
}

void VSwitchButton::mouseDown(const juce::MouseEvent& e)
{
    altPressed = e.mods.isAltDown();
    if (altPressed && callback != nullptr)
        callback->buttonWasPressedWithAltDown(this, paramId, 0.0f);
}

void VSwitchButton::mouseUp(const juce::MouseEvent& e)
{
    if (altPressed || !releasedInside(*this, e))
        return;
    value = value > 0.5f ? 0.0f : 1.0f;
    if (callback != nullptr)
        callback->valueChanged(this, paramId, value);
    repaint();
}

void VSwitchButton::paint(juce::Graphics& g)
{
    (value > 0.5f ? onImage : offImage).drawAt(g, 0, 0);
}

void VPushButton::setImages(const Artwork& up, const Artwork& down)
{
    upImage = up;
    downImage = down;
    sizeToImage(*this, upImage);
}

void VPushButton::mouseDown(const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void VPushButton::mouseUp(const juce::MouseEvent& e)
{
    pressed = false;
    repaint();
    if (releasedInside(*this, e) && callback != nullptr)
        callback->buttonClicked(this);
}

void VPushButton::paint(juce::Graphics& g)
{
    (pressed ? downImage : upImage).drawAt(g, 0, 0);
}
