#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// One picture of the window's artwork, at its size and at twice its size. It is drawn at
// its size in points; where the display (or a window scaled past 100 %) has more than one
// pixel per point the double-size picture is used, so the artwork stays sharp. At one pixel
// per point the picture is copied pixel for pixel, as it always was.
struct Artwork
{
    Artwork() = default;
    // A picture without a double-size version (tests, generated pictures): drawn scaled.
    Artwork(juce::Image picture) : normal(std::move(picture)) {}

    // The compiled-in picture `name` ("envelope_on" for envelope_on.png and
    // envelope_on_2x.png).
    static Artwork Named(const juce::String& name);

    int getWidth() const { return normal.getWidth(); }
    int getHeight() const { return normal.getHeight(); }
    bool isValid() const { return normal.isValid(); }

    void drawAt(juce::Graphics& g, int x, int y) const;

    juce::Image normal;
    juce::Image doubled;
};

// A component that shows one picture at its size (the window's background, a lane title).
class ArtworkView : public juce::Component
{
  public:
    ArtworkView() { setInterceptsMouseClicks(false, false); }
    // Shows `picture` and sizes the view to it, keeping its position.
    void setArtwork(Artwork picture);
    const Artwork& getArtwork() const { return artwork; }
    void paint(juce::Graphics& g) override { artwork.drawAt(g, 0, 0); }

  private:
    Artwork artwork;
};
