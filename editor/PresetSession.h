#pragma once

#include "PluginProcessor.h"
#include "PresetFiles.h"

#include <filesystem>
#include <string>
#include <vector>

// The window's presets, on the message thread: the library a producer browses (the
// default state, the factory presets by category, the user's own files), loading one as a
// single undo step, saving, renaming and deleting the user's, and the name the preset bar
// shows. The choice itself lives in the processor, so it outlives the window.
class PresetSession
{
  public:
    explicit PresetSession(VantlerAudioProcessor& processor,
                           std::filesystem::path userFolder = PresetFiles::UserPresetFolder());

    struct Entry
    {
        enum class Kind
        {
            Default,
            Factory,
            User,
        };
        Kind kind;
        std::string name;
        std::string category; // factory presets only
        int factoryIndex = -1;
        // Why a user file cannot be loaded (too short, not a preset, unreadable), or empty.
        // Such a file is listed, greyed, so the user sees it, but never stepped onto.
        std::string damage;
    };

    // Everything a producer can load, in the order the arrows step through it: the default
    // state, the factory presets by category, then the user's presets by name, each file
    // checked. The user's folder is read again on every call, so files added by hand show
    // up.
    std::vector<Entry> entries() const;

    // Loads an entry as one undo step; a user file that cannot be loaded changes nothing.
    PresetFiles::Result load(const Entry& entry);
    // Loads the entry after (1) or before (-1) the current one, wrapping around. A damaged
    // user file is passed over silently, so the arrows never stop on it.
    PresetFiles::Result step(int direction);

    const std::string& currentName() const;
    bool currentIsUserPreset() const;
    // True when the curves or the parameters differ from the loaded preset (the lane and
    // grid on view are not part of a sound).
    bool isEdited();

    // The current state as a user preset; Exists (nothing written) when the name is taken
    // and `overwrite` is not set.
    PresetFiles::Result saveAs(const std::string& typedName, bool overwrite);
    // Rename or delete the user preset `name` (the one a dialog was opened for, even if
    // another preset has been loaded since); the bar follows when it shows that preset.
    PresetFiles::Result rename(const std::string& name, const std::string& typedName);
    PresetFiles::Result remove(const std::string& name);

    // After a load the window did not make (a project reopened, a host's program): names
    // the state after the preset it equals, or "Custom".
    void nameLoadedState();
    // Answers a load the window did not make, once: the undo history starts again (its
    // steps would write the old curves into the loaded state) and the state is named.
    // False when there was none since the last answer.
    bool answerForeignLoad();

    const std::filesystem::path& userFolder() const { return folder; }

    static constexpr const char* kCustomName = "Custom";

  private:
    void loadRecord(const PresetRecord& record, const Entry& entry);
    int currentIndex(const std::vector<Entry>& list) const;
    bool shows(const std::string& userPresetName) const;

    VantlerAudioProcessor& processor;
    std::filesystem::path folder;
};
