#include "PresetSession.h"

#include "FactoryPresets.h"

#include <algorithm>
#include <cstring>

namespace
{
PresetFiles::Result error(std::string message)
{
    return {PresetFiles::Result::Status::Error, std::move(message)};
}

const char* const kNoFolder = "There is no folder for your presets on this system.";
} // namespace

PresetSession::PresetSession(VantlerAudioProcessor& p, std::filesystem::path userFolder)
    : processor(p), folder(std::move(userFolder))
{
}

std::vector<PresetSession::Entry> PresetSession::entries() const
{
    std::vector<Entry> list;
    list.push_back({Entry::Kind::Default, VantlerAudioProcessor::kProgramName, {}, -1, {}});
    for (int i = 0; i < FactoryPresets::Count(); ++i)
        list.push_back({Entry::Kind::Factory,
                        FactoryPresets::At(i).name,
                        FactoryPresets::At(i).category,
                        i,
                        {}});
    if (!folder.empty())
        for (auto& name : PresetFiles::List(folder))
        {
            // A whole read of each file: a preset is under 15 kB, and a folder of a few
            // hundred reads in a few milliseconds, once per menu or arrow press.
            PresetRecord record;
            auto result = PresetFiles::Load(folder, name, record);
            list.push_back({Entry::Kind::User, std::move(name), {}, -1, std::move(result.message)});
        }
    return list;
}

bool PresetSession::answerForeignLoad()
{
    const uint32_t newest = processor.getLastForeignLoad();
    if (newest == processor.answeredForeignLoad)
        return false;
    processor.answeredForeignLoad = newest;
    processor.getCurveHistory().clear();
    nameLoadedState();
    return true;
}

void PresetSession::loadRecord(const PresetRecord& record, const Entry& entry)
{
    // A project loaded since the window last looked is answered first, so the history it
    // starts again keeps this step.
    answerForeignLoad();
    const auto& shown = processor.getPresetSelection();
    CurveHistory::Step step;
    step.action = "load " + entry.name;
    const PresetRecord before = processor.currentState();
    step.before.state.assign(before.begin(), before.end());
    step.before.presetName = shown.name;
    step.before.userPreset = shown.userPreset;
    // An edited sound goes back with the preset it was an edit of, so undo shows the mark.
    if (!processor.soundEquals(shown.loaded))
        step.before.presetRecord.assign(shown.loaded.begin(), shown.loaded.end());
    step.after.state.assign(record.begin(), record.end());
    step.after.presetName = entry.name;
    step.after.userPreset = entry.kind == Entry::Kind::User;

    VantlerAudioProcessor::PresetSelection selection;
    selection.name = entry.name;
    selection.userPreset = step.after.userPreset;
    selection.loaded = record;
    processor.loadStateFromWindow(record, selection);
    processor.getCurveHistory().record(std::move(step));
}

PresetFiles::Result PresetSession::load(const Entry& entry)
{
    PresetRecord record{};
    switch (entry.kind)
    {
    case Entry::Kind::Default:
        record = VPresetsData();
        break;
    case Entry::Kind::Factory:
        record = FactoryPresets::Record(entry.factoryIndex);
        break;
    case Entry::Kind::User:
    {
        if (folder.empty())
            return error(kNoFolder);
        const auto result = PresetFiles::Load(folder, entry.name, record);
        if (!result.ok())
            return result;
        break;
    }
    }
    loadRecord(record, entry);
    return {};
}

int PresetSession::currentIndex(const std::vector<Entry>& list) const
{
    const auto& shown = processor.getPresetSelection();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == shown.name && (list[i].kind == Entry::Kind::User) == shown.userPreset)
            return static_cast<int>(i);
    return -1;
}

PresetFiles::Result PresetSession::step(int direction)
{
    const auto list = entries();
    const int count = static_cast<int>(list.size());
    const int here = currentIndex(list);
    const int move = direction > 0 ? 1 : -1;
    // From a state that is no entry ("Custom"), forward starts at the first entry.
    int next = here < 0 ? (move > 0 ? 0 : count - 1) : here + move;
    PresetFiles::Result refused;
    for (int tries = 0; tries < count; ++tries, next += move)
    {
        const auto& entry = list[static_cast<size_t>((next % count + count) % count)];
        if (!entry.damage.empty())
            continue;
        const auto result = load(entry);
        // A file damaged between the listing and the load is passed over like the others.
        if (result.ok())
            return result;
        refused = result;
    }
    return refused;
}

const std::string& PresetSession::currentName() const
{
    return processor.getPresetSelection().name;
}

bool PresetSession::currentIsUserPreset() const
{
    return processor.getPresetSelection().userPreset;
}

bool PresetSession::shows(const std::string& userPresetName) const
{
    const auto& shown = processor.getPresetSelection();
    return shown.userPreset && shown.name == userPresetName;
}

bool PresetSession::isEdited()
{
    return !processor.soundEquals(processor.getPresetSelection().loaded);
}

PresetFiles::Result PresetSession::saveAs(const std::string& typedName, bool overwrite)
{
    if (folder.empty())
        return error(kNoFolder);
    std::string name;
    if (auto check = PresetFiles::CheckName(typedName, name); !check.ok())
        return check;
    PresetRecord record = processor.currentState();
    // A project from a damaged file may hold a view no window can show; the preset opens
    // on the first lane without a grid instead of being refused.
    const auto view = [&record](int offset, int32_t count)
    {
        int32_t value;
        std::memcpy(&value, record.data() + offset, sizeof value);
        if (value < 0 || value >= count)
        {
            value = 0;
            std::memcpy(record.data() + offset, &value, sizeof value);
        }
    };
    view(StateRecord::kGridTypeOffset, 8);
    view(StateRecord::kSelectedTargetOffset, kEnvelopeTargetCount);
    auto result = PresetFiles::Save(folder, name, record, overwrite);
    if (result.ok())
    {
        // The saved file is now the preset on view, unedited.
        auto& selection = processor.getPresetSelection();
        selection.name = name;
        selection.userPreset = true;
        selection.loaded = record;
    }
    return result;
}

PresetFiles::Result PresetSession::rename(const std::string& name, const std::string& typedName)
{
    if (folder.empty())
        return error(kNoFolder);
    std::string newName;
    if (auto check = PresetFiles::CheckName(typedName, newName); !check.ok())
        return check;
    auto result = PresetFiles::Rename(folder, name, newName);
    if (!result.ok())
        return result;
    if (shows(name))
        processor.getPresetSelection().name = newName;
    processor.getCurveHistory().renameUserPreset(name, newName, kCustomName);
    return result;
}

PresetFiles::Result PresetSession::remove(const std::string& name)
{
    if (folder.empty())
        return error(kNoFolder);
    auto result = PresetFiles::Delete(folder, name);
    if (!result.ok())
        return result;
    // The sound stays as it is; it is no longer a preset of that name.
    if (shows(name))
    {
        auto& selection = processor.getPresetSelection();
        selection.name = kCustomName;
        selection.userPreset = false;
    }
    processor.getCurveHistory().renameUserPreset(name, {}, kCustomName);
    return result;
}

void PresetSession::nameLoadedState()
{
    auto& selection = processor.getPresetSelection();
    selection.loaded = processor.currentState();
    for (const auto& entry : entries())
    {
        PresetRecord record{};
        if (entry.kind == Entry::Kind::Default)
            record = VPresetsData();
        else if (entry.kind == Entry::Kind::Factory)
            record = FactoryPresets::Record(entry.factoryIndex);
        else if (!PresetFiles::Load(folder, entry.name, record).ok())
            continue;
        if (processor.soundEquals(record))
        {
            selection.name = entry.name;
            selection.userPreset = entry.kind == Entry::Kind::User;
            return;
        }
    }
    selection.name = kCustomName;
    selection.userPreset = false;
}
