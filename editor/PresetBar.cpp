/*
 * Draws the current preset's name between two arrow boxes and turns clicks, keys and popup-menu
 * choices into calls on the PresetSession, then shows the outcome. Each session call returns a
 * Result that goes through loaded or report, which opens a warning dialog on failure; refresh then
 * re-reads the name. showMenu stores the listed entries in menuEntries, and perform maps a chosen
 * item id back to one of them, so an id is only meaningful against the list it was built from.
 * Every dialog is owned by the dialogs vector, runs modally without blocking, and removes itself
 * asynchronously once its answer has been read.
 */
#include "PresetBar.h"

#include "FactoryPresets.h"
#include "VComponent.h"
#include "WindowSize.h"

#include <algorithm>
#include <map>

namespace
{
const juce::Colour kField(0xFF1C1C1C), kEdge(0xFF3A3A3A), kText(0xFFB9B9B9);
// Width of each arrow box. For a 200 px bar, previous is 0–24, next is 176–200 and the name field
// is 26–174, leaving a 2 px gap on each side.
constexpr int kArrowWidth = 24;

// A user file that is no loadable preset, in the menu: its name greyed and marked; while
// the pointer is on it, the reason instead. Choosing it does nothing.
class DamagedPresetItem : public juce::PopupMenu::CustomComponent
{
  public:
    // Passing false stops the menu from triggering the item and closing when it is clicked.
    DamagedPresetItem(const juce::String& presetName, const juce::String& why)
        : juce::PopupMenu::CustomComponent(false), name(presetName), reason(why)
    {
    }

    void getIdealSize(int& width, int& height) override
    {
        const juce::Font font(15.0f);
        // The 40 px is the 20 px inset used in paint on each side; the width is capped at 420, so
        // a 150 px label asks for 190 px.
        width = juce::jmin(420, 40 + font.getStringWidth(label()));
        height = 22;
    }

    void paint(juce::Graphics& g) override
    {
        // When highlighted, the reason is drawn in a smaller font; drawFittedText keeps it on one
        // line, squeezing it to 80% width before truncating.
        const auto text = isItemHighlighted() ? reason : label();
        g.setColour(findColour(juce::PopupMenu::textColourId).withAlpha(0.45f));
        g.setFont(juce::Font(isItemHighlighted() ? 13.0f : 15.0f));
        g.drawFittedText(text, getLocalBounds().reduced(20, 0), juce::Justification::centredLeft, 1,
                         0.8f);
    }

  private:
    juce::String label() const { return name + " (damaged)"; }

    juce::String name, reason;
};

// Fills an 8 by 10 px triangle centred in area, with its tip on the left or right side.
void drawArrow(juce::Graphics& g, juce::Rectangle<int> area, bool pointsLeft)
{
    const auto c = area.toFloat().getCentre();
    juce::Path arrow;
    const float w = 4.0f, h = 5.0f;
    if (pointsLeft)
        arrow.addTriangle(c.x - w, c.y, c.x + w, c.y - h, c.x + w, c.y + h);
    else
        arrow.addTriangle(c.x + w, c.y, c.x - w, c.y - h, c.x - w, c.y + h);
    g.fillPath(arrow);
}
} // namespace

PresetBar::PresetBar(PresetSession& s) : session(s)
{
    setTooltip("Presets: click the name for the library, your own presets and saving; the "
               "arrows step through them.");
    takeKeyboardFocus();
    // Fills text before the first paint, so the name shows at once.
    refresh();
}

bool PresetBar::keyPressed(const juce::KeyPress& key)
{
    // Keys that IsPlainKey rejects return false, so they pass on to other components.
    if (!IsPlainKey(key))
        return false;
    if (key.isKeyCode(juce::KeyPress::leftKey) || key.isKeyCode(juce::KeyPress::rightKey))
    {
        // The result goes through loaded, so a failed step shows its reason and the name still
        // updates.
        loaded(session.step(key.isKeyCode(juce::KeyPress::leftKey) ? -1 : 1));
        return true;
    }
    // Enter only: in the app the space bar plays and stops, wherever the focus is.
    if (key.isKeyCode(juce::KeyPress::returnKey))
    {
        showMenu();
        return true;
    }
    return false;
}

void PresetBar::closeDialogs()
{
    // Answered with "cancel" (0): nothing they would have done happens.
    for (auto& window : dialogs)
        if (window->isCurrentlyModal())
            window->exitModalState(0);
    // Clearing destroys the windows; any pending removal callbacks then find no matching pointer
    // and erase nothing.
    dialogs.clear();
}

juce::AlertWindow* PresetBar::openDialogWindow() const
{
    // Searches from the newest dialog. Dialogs already answered but not yet removed are no longer
    // modal, so they are skipped.
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
        if ((*it)->isCurrentlyModal())
            return it->get();
    return nullptr;
}

juce::Rectangle<int> PresetBar::previousArea() const
{
    return getLocalBounds().removeFromLeft(kArrowWidth);
}

juce::Rectangle<int> PresetBar::nextArea() const
{
    return getLocalBounds().removeFromRight(kArrowWidth);
}

juce::Rectangle<int> PresetBar::nameArea() const
{
    // The name field sits between the arrows with a 2 px gap on each side.
    return getLocalBounds().reduced(kArrowWidth + 2, 0);
}

void PresetBar::refresh()
{
    // Names are kept as UTF-8 std::string and must be converted for JUCE.
    auto shown = juce::String::fromUTF8(session.currentName().c_str());
    if (session.isEdited())
        shown += " *";
    // Returning early skips the repaint, so repeated calls cost nothing when neither the name nor
    // the edited mark changed.
    if (shown == text)
        return;
    text = shown;
    repaint();
}

void PresetBar::paint(juce::Graphics& g)
{
    const auto field = nameArea().toFloat();
    g.setColour(kField);
    g.fillRoundedRectangle(field, 4.0f);
    g.setColour(kEdge);
    g.drawRoundedRectangle(field.reduced(0.5f), 4.0f, 1.0f);
    for (const auto& area : {previousArea(), nextArea()})
    {
        g.setColour(kField);
        g.fillRoundedRectangle(area.toFloat(), 4.0f);
        g.setColour(kEdge);
        g.drawRoundedRectangle(area.toFloat().reduced(0.5f), 4.0f, 1.0f);
    }
    g.setColour(kText);
    drawArrow(g, previousArea(), true);
    drawArrow(g, nextArea(), false);
    g.setFont(juce::Font(13.0f));
    g.drawFittedText(text, nameArea().reduced(8, 0), juce::Justification::centred, 1);
    if (showsFocusRing())
        DrawFocusRing(g, nameArea().toFloat().expanded(1.0f), false);
}

void PresetBar::mouseUp(const juce::MouseEvent& e)
{
    // A popup-menu click anywhere opens the menu; a release outside the bounds, after dragging
    // away, does nothing.
    if (e.mods.isPopupMenu() || !getLocalBounds().contains(e.getPosition()))
    {
        if (e.mods.isPopupMenu())
            showMenu();
        return;
    }
    // A release in either 2 px gap matches none of the three areas and is ignored.
    if (previousArea().contains(e.getPosition()))
        loaded(session.step(-1));
    else if (nextArea().contains(e.getPosition()))
        loaded(session.step(1));
    else if (nameArea().contains(e.getPosition()))
        showMenu();
}

void PresetBar::showMenu()
{
    // The snapshot lets perform resolve ids against exactly the entries shown, even if the folder
    // changes while the menu is open.
    menuEntries = session.entries();
    const auto& current = session.currentName();
    std::map<std::string, juce::PopupMenu> byCategory;
    juce::PopupMenu user;
    juce::PopupMenu menu;
    for (size_t i = 0; i < menuEntries.size(); ++i)
    {
        const auto& entry = menuEntries[i];
        // The entry at index 3 gets id 1003, well above the size ids that start at 100.
        const int id = kFirstEntry + static_cast<int>(i);
        const auto name = juce::String::fromUTF8(entry.name.c_str());
        const bool ticked = entry.name == current;
        switch (entry.kind)
        {
        // The default entry goes at the top level, followed by a separator.
        case PresetSession::Entry::Kind::Default:
            menu.addItem(id, name, true, ticked);
            menu.addSeparator();
            break;
        case PresetSession::Entry::Kind::Factory:
            // std::map would order categories alphabetically, so the loop below adds them in
            // kCategories order instead.
            byCategory[entry.category].addItem(id, name, true, ticked);
            break;
        case PresetSession::Entry::Kind::User:
            if (entry.damage.empty())
                user.addItem(id, name, true, ticked);
            else
                user.addCustomItem(id,
                                   std::make_unique<DamagedPresetItem>(
                                       name, juce::String::fromUTF8(entry.damage.c_str())),
                                   nullptr, name + " (damaged)");
            break;
        }
    }
    // A category with no presets gets no submenu, and one missing from kCategories is never shown.
    for (const char* category : FactoryPresets::kCategories)
        if (auto it = byCategory.find(category); it != byCategory.end())
            menu.addSubMenu(category, it->second);
    menu.addSeparator();
    if (user.getNumItems() == 0)
        user.addItem(-1, "None saved yet", false);
    menu.addSubMenu("Your presets", user);
    menu.addSeparator();
    menu.addItem(kSaveAs, juce::String::fromUTF8("Save as\u2026"));
    // Rename and delete are enabled only for a user preset.
    const bool own = session.currentIsUserPreset();
    menu.addItem(kRename, juce::String::fromUTF8("Rename\u2026"), own);
    menu.addItem(kDelete, juce::String::fromUTF8("Delete\u2026"), own);
    // Both callbacks must be set; otherwise the size submenu is left out.
    if (getScale && setScale)
    {
        menu.addSeparator();
        menu.addSubMenu("Window size", WindowSize::Menu(getScale(), kFirstScale));
    }

    // The menu answers asynchronously. If the bar is deleted first, nothing happens, and id 0
    // means the menu was dismissed.
    juce::Component::SafePointer<PresetBar> safe(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this),
                       [safe](int itemId)
                       {
                           if (safe != nullptr && itemId != 0)
                               safe->perform(itemId);
                       });
}

bool PresetBar::perform(int itemId)
{
    if (itemId >= kFirstEntry)
    {
        // Lets perform work without a menu having been shown, using a fresh list.
        if (menuEntries.empty())
            menuEntries = session.entries();
        const size_t index = static_cast<size_t>(itemId - kFirstEntry);
        // An id past the end of the list is refused rather than indexing out of range.
        if (index >= menuEntries.size())
            return false;
        loaded(session.load(menuEntries[index]));
        return true;
    }
    // A nonzero percent means the id belongs to the window size submenu.
    if (const int percent = WindowSize::PercentFor(itemId, kFirstScale))
    {
        if (setScale)
            setScale(percent);
        return true;
    }
    // Rename and delete act on the preset the dialog was opened for, even if a project or
    // a host's program changes what the bar shows before the answer comes.
    const std::string current = session.currentName();
    const auto name = juce::String::fromUTF8(current.c_str());
    switch (itemId)
    {
    case kSaveAs:
        // The current name, selected: Enter saves over one's own preset (after asking),
        // typing replaces it with a new name.
        askName("Save preset", name, "Save", [this](std::string typed) { save(typed, false); });
        return true;
    case kRename:
        // Checked again, since the preset on view may have changed since the menu was built.
        if (!session.currentIsUserPreset())
            return false;
        askName("Rename preset", name, "Rename",
                [this, current](std::string typed)
                {
                    report(session.rename(current, typed));
                    refresh();
                });
        return true;
    case kDelete:
        if (!session.currentIsUserPreset())
            return false;
        askYesNo("Delete preset",
                 juce::String::fromUTF8("Delete \u201c") + name +
                     juce::String::fromUTF8("\u201d from your presets? The sound stays as it is."),
                 "Delete",
                 [this, current]
                 {
                     report(session.remove(current));
                     refresh();
                 });
        return true;
    default:
        return false;
    }
}

void PresetBar::save(const std::string& name, bool overwrite)
{
    // For example, saving "Pad" over an existing "Pad" writes nothing and asks first; Replace
    // calls save again with overwrite set, and that result is reported.
    const auto result = session.saveAs(name, overwrite);
    if (result.status == PresetFiles::Result::Status::Exists)
    {
        askYesNo("Replace preset",
                 juce::String::fromUTF8(result.message.c_str()) + "\n\nReplace it?", "Replace",
                 [this, name] { save(name, true); });
        return;
    }
    report(result);
    refresh();
}

void PresetBar::loaded(const PresetFiles::Result& result)
{
    // The window shows the loaded state at its next tick; the bar names it now.
    report(result);
    refresh();
}

void PresetBar::report(const PresetFiles::Result& result)
{
    // Successful results stay silent; only failures open a dialog.
    if (result.ok())
        return;
    auto window = std::make_unique<juce::AlertWindow>(
        "Presets", juce::String::fromUTF8(result.message.c_str()),
        juce::MessageBoxIconType::WarningIcon, this);
    // OK answers 0, which the empty callback ignores.
    window->addButton("OK", 0, juce::KeyPress(juce::KeyPress::returnKey));
    openDialog(std::move(window), [](int) {});
}

void PresetBar::openDialog(std::unique_ptr<juce::AlertWindow> owned, std::function<void(int)> then)
{
    auto* window = owned.get();
    // dialogLook is declared before dialogs, so it outlives every window that uses it.
    window->setLookAndFeel(&dialogLook);
    // Pushed before entering the modal state, so openDialogWindow already sees it.
    dialogs.push_back(std::move(owned));
    juce::Component::SafePointer<PresetBar> safe(this);
    // The last argument, false, leaves deletion to the dialogs vector, which owns the window.
    window->enterModalState(
        true,
        juce::ModalCallbackFunction::create(
            [safe, window, then](int choice)
            {
                if (safe == nullptr)
                    return;
                // then runs while the window still exists, so askName's callback can read its text
                // field.
                then(choice);
                // Deleted after its answer was read, outside the modal manager's own call.
                juce::MessageManager::callAsync(
                    [safe, window]
                    {
                        if (safe == nullptr)
                            return;
                        auto& list = safe->dialogs;
                        list.erase(std::remove_if(list.begin(), list.end(),
                                                  [window](auto& d) { return d.get() == window; }),
                                   list.end());
                    });
            }),
        false);
}

void PresetBar::askName(const juce::String& title, const juce::String& initial,
                        const juce::String& confirm, std::function<void(std::string)> then)
{
    auto window =
        std::make_unique<juce::AlertWindow>(title, "Name:", juce::MessageBoxIconType::NoIcon, this);
    window->addTextEditor("name", initial);
    // Enter confirms with 1; Escape cancels with 0, the same answer closeDialogs gives.
    window->addButton(confirm, 1, juce::KeyPress(juce::KeyPress::returnKey));
    window->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    // A raw pointer is kept because ownership moves into openDialog.
    auto* asking = window.get();
    openDialog(std::move(window),
               [asking, then](int choice)
               {
                   if (choice == 1)
                       then(asking->getTextEditorContents("name").toStdString());
               });
    // Typing goes straight into the name; the field selects all of it as it takes focus.
    if (auto* field = asking->getTextEditor("name"))
        field->grabKeyboardFocus();
}

void PresetBar::askYesNo(const juce::String& title, const juce::String& message,
                         const juce::String& confirm, std::function<void()> then)
{
    auto window = std::make_unique<juce::AlertWindow>(title, message,
                                                      juce::MessageBoxIconType::QuestionIcon, this);
    // Every question here is about deleting or replacing a preset: Enter and Escape both
    // answer Cancel, and only a click on the button does it.
    window->addButton(confirm, 1);
    // Enter and Escape are both bound to Cancel.
    window->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::returnKey),
                      juce::KeyPress(juce::KeyPress::escapeKey));
    // A focused button takes Enter as a click: only Cancel may have the focus.
    juce::Button* cancel = nullptr;
    // Buttons are found by their text; the confirm button cannot take focus, so Enter cannot reach
    // it.
    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child))
        {
            const bool isCancel = button->getButtonText() == "Cancel";
            button->setWantsKeyboardFocus(isCancel);
            if (isCancel)
                cancel = button;
        }
    openDialog(std::move(window),
               [then](int choice)
               {
                   if (choice == 1)
                       then();
               });
    // Cancel takes the focus, so a stray Enter keeps the preset.
    if (cancel != nullptr)
        cancel->grabKeyboardFocus();
}
