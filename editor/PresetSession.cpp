#include "PresetSession.h"

#include "FactoryPresets.h"

#include <algorithm>
#include <cstring>

namespace
{
// Curves and parameters: what a preset sounds like, without the view it was saved with.
bool sameSound(const PresetRecord& a, const PresetRecord& b)
{
    return std::memcmp(a.data(), b.data(), StateRecord::kGridTypeOffset) == 0;
}

PresetFiles::Result error(std::string message)
{
    return {PresetFiles::Result::Status::Error, std::move(message)};
}
} // namespace

PresetSession::PresetSession(VantlerAudioProcessor& p, std::filesystem::path userFolder)
    : processor(p), folder(std::move(userFolder))
{
}

std::vector<PresetSession::Entry> PresetSession::entries() const
{
    std::vector<Entry> list;
    list.push_back({Entry::Kind::Default, VantlerAudioProcessor::kProgramName, {}, -1});
    for (int i = 0; i < FactoryPresets::Count(); ++i)
        list.push_back(
            {Entry::Kind::Factory, FactoryPresets::At(i).name, FactoryPresets::At(i).category, i});
    if (!folder.empty())
        for (auto& name : PresetFiles::List(folder))
            list.push_back({Entry::Kind::User, std::move(name), {}, -1});
    return list;
}

void PresetSession::loadRecord(const PresetRecord& record, const std::string& name)
{
    auto& selection = processor.getPresetSelection();
    CurveHistory::Step step;
    step.action = "load " + name;
    const PresetRecord before = processor.currentState();
    step.stateBefore.assign(before.begin(), before.end());
    step.stateAfter.assign(record.begin(), record.end());
    step.nameBefore = selection.name;
    step.nameAfter = name;
    processor.loadStateFromWindow(record, name);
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
            return error("There is no folder for your presets on this system.");
        const auto result = PresetFiles::Load(folder, entry.name, record);
        if (!result.ok())
            return result;
        break;
    }
    }
    loadRecord(record, entry.name);
    return {};
}

int PresetSession::currentIndex(const std::vector<Entry>& list) const
{
    const auto& name = processor.getPresetSelection().name;
    // A user preset named like a factory one is found by the arrows after the factory's.
    for (size_t i = list.size(); i-- > 0;)
        if (list[i].name == name)
            return static_cast<int>(i);
    return -1;
}

PresetFiles::Result PresetSession::step(int direction)
{
    const auto list = entries();
    const int count = static_cast<int>(list.size());
    const int here = currentIndex(list);
    // From a state that is no entry ("Custom"), forward starts at the first entry.
    const int next = here < 0 ? (direction > 0 ? 0 : count - 1)
                              : ((here + (direction > 0 ? 1 : -1)) % count + count) % count;
    return load(list[static_cast<size_t>(next)]);
}

const std::string& PresetSession::currentName() const
{
    return processor.getPresetSelection().name;
}

bool PresetSession::currentIsUserPreset() const
{
    const auto list = entries();
    const int here = currentIndex(list);
    return here >= 0 && list[static_cast<size_t>(here)].kind == Entry::Kind::User;
}

bool PresetSession::isEdited()
{
    return !sameSound(processor.currentState(), processor.getPresetSelection().loaded);
}

PresetFiles::Result PresetSession::saveAs(const std::string& typedName, bool overwrite)
{
    if (folder.empty())
        return error("There is no folder for your presets on this system.");
    std::string name;
    if (auto check = PresetFiles::CheckName(typedName, name); !check.ok())
        return check;
    const PresetRecord record = processor.currentState();
    auto result = PresetFiles::Save(folder, name, record, overwrite);
    if (result.ok())
    {
        // The saved file is now the preset on view, unedited.
        auto& selection = processor.getPresetSelection();
        selection.name = name;
        selection.loaded = record;
    }
    return result;
}

PresetFiles::Result PresetSession::renameCurrent(const std::string& typedName)
{
    if (!currentIsUserPreset())
        return error("Only your own presets can be renamed.");
    std::string name;
    if (auto check = PresetFiles::CheckName(typedName, name); !check.ok())
        return check;
    auto result = PresetFiles::Rename(folder, currentName(), name);
    if (result.ok())
        processor.getPresetSelection().name = name;
    return result;
}

PresetFiles::Result PresetSession::deleteCurrent()
{
    if (!currentIsUserPreset())
        return error("Only your own presets can be deleted.");
    auto result = PresetFiles::Delete(folder, currentName());
    // The sound stays as it is; it is no longer a preset of that name.
    if (result.ok())
        processor.getPresetSelection().name = kCustomName;
    return result;
}

void PresetSession::nameLoadedState()
{
    auto& selection = processor.getPresetSelection();
    const PresetRecord state = processor.currentState();
    selection.loaded = state;
    selection.windowLoad = processor.getStateGeneration();
    for (const auto& entry : entries())
    {
        PresetRecord record{};
        if (entry.kind == Entry::Kind::Default)
            record = VPresetsData();
        else if (entry.kind == Entry::Kind::Factory)
            record = FactoryPresets::Record(entry.factoryIndex);
        else if (!PresetFiles::Load(folder, entry.name, record).ok())
            continue;
        if (sameSound(record, state))
        {
            selection.name = entry.name;
            return;
        }
    }
    selection.name = kCustomName;
}
