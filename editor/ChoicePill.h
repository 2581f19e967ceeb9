#pragma once

#include "VComponent.h"

// A rounded pill that names one of a few choices: the loop mode above the BEATS column, and
// the trigger, its source and its MIDI channel in the strip beside it. A click on a pill of
// more than two choices opens them to choose from; a pill of two flips to the other one.
// The arrows step through the choices while it has the keys, Enter and space do what a
// click does. Each choice is one complete change for the owner, as a value in steps of
// 1 / (choices - 1), the way a stepped host parameter holds it.
//
// Shown as a switch (One shot), the pill holds off and on and shows only its caption, lit
// while on.
class ChoicePill : public VSingleValueComponent
{
  public:
    ChoicePill();

    // The choices as the pill shows them (upper-cased), and a dim word before the choice
    // ("TRIGGER"), none when the choices speak for themselves.
    void setChoices(const juce::StringArray& names, const juce::String& caption = {});
    void showAsSwitch(const juce::String& caption);

    // A choice this instance cannot act on (the LV2 takes no MIDI and has no sidechain):
    // the menu shows it greyed with `why`, and the arrows and a click pass over it.
    void setUnavailable(int index, const juce::String& why);

    int choice() const;
    int choiceCount() const { return choices.size(); }
    void choose(int index);

    void mouseUp(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void paint(juce::Graphics& g) override;
    void resized() override {}

  private:
    void activate();
    // The nearest available choice from `from` in `direction` (+1 or -1), or `from`.
    int step(int from, int direction) const;

    juce::StringArray choices;
    juce::StringArray unavailableWhy; // empty where a choice is available
    juce::String captionText;
    bool isSwitch = false;
};
