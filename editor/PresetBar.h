#pragma once

#include "DialogLook.h"
#include "PresetSession.h"
#include "VComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The preset bar in the window's bottom row: the current preset's name (with "*" once the
// sound was edited), arrows that step through the library, and, on a click on the name,
// the preset menu: the factory presets by category, the user's own, saving, renaming and
// deleting, and the window's size.
class PresetBar : public FocusRingComponent, public juce::SettableTooltipClient
{
  public:
    explicit PresetBar(PresetSession& session);
    ~PresetBar() override { closeDialogs(); }

    // The window's size, for the menu's "Window size" entries.
    std::function<int()> getScale;
    std::function<void(int)> setScale;

    // Shows the current name and edited mark; repaints only when they changed.
    void refresh();
    juce::String shownText() const { return text; }

    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& e) override;
    // While focused: the arrows step through the presets, Enter opens the menu.
    bool keyPressed(const juce::KeyPress& key) override;

    juce::Rectangle<int> previousArea() const;
    juce::Rectangle<int> nextArea() const;
    juce::Rectangle<int> nameArea() const;

    void showMenu();
    // What a menu item does, by its id; false for an id that is no item.
    bool perform(int itemId);

    // Menu item ids: entries of the library from kFirstEntry on, in PresetSession::entries()
    // order; window sizes as kFirstScale + percent.
    enum : int
    {
        kSaveAs = 1,
        kRename,
        kDelete,
        kFirstScale = 100,
        kFirstEntry = 1000,
    };

    // The dialog asking for a name or a confirmation, or telling why something was
    // refused, while one is open (else null).
    juce::AlertWindow* openDialogWindow() const;
    // Closes every dialog unanswered; the window calls it before it goes, so no dialog
    // outlives it.
    void closeDialogs();

  private:
    void loaded(const PresetFiles::Result& result);
    void report(const PresetFiles::Result& result);
    void save(const std::string& name, bool overwrite);
    // Asks for a name (`initial` filled in); `then` gets it when the user confirms.
    void askName(const juce::String& title, const juce::String& initial,
                 const juce::String& confirm, std::function<void(std::string)> then);
    void askYesNo(const juce::String& title, const juce::String& message,
                  const juce::String& confirm, std::function<void()> then);
    void openDialog(std::unique_ptr<juce::AlertWindow> window, std::function<void(int)> then);

    PresetSession& session;
    // Before the dialogs: they use it until they go.
    DialogLook dialogLook;
    juce::String text;
    std::vector<PresetSession::Entry> menuEntries; // the entries the open menu shows
    // Dialogs, the open one last. One answer can open the next (a save asks to replace), so
    // each is closed by itself once its answer was read, never by the next one's opening.
    std::vector<std::unique_ptr<juce::AlertWindow>> dialogs;
};
