#include "Artwork.h"

#include "BinaryData.h"

namespace
{
juce::Image compiledIn(const juce::String& resourceName)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource(resourceName.toRawUTF8(), size);
    if (data == nullptr)
        return {};
    return juce::ImageCache::getFromMemory(data, size);
}
} // namespace

Artwork Artwork::Named(const juce::String& name)
{
    Artwork artwork;
    artwork.normal = compiledIn(name + "_png");
    artwork.doubled = compiledIn(name + "_2x_png");
    return artwork;
}

void Artwork::drawAt(juce::Graphics& g, int x, int y) const
{
    if (doubled.isValid() && g.getInternalContext().getPhysicalPixelScaleFactor() > 1.0f)
    {
        g.drawImage(doubled, juce::Rectangle<int>(x, y, getWidth(), getHeight()).toFloat());
        return;
    }
    if (g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f)
    {
        g.drawImageAt(normal, x, y);
        return;
    }
    g.drawImage(normal, juce::Rectangle<int>(x, y, getWidth(), getHeight()).toFloat());
}

void ArtworkView::setArtwork(Artwork picture)
{
    artwork = std::move(picture);
    setBounds(getX(), getY(), artwork.getWidth(), artwork.getHeight());
    repaint();
}
