#pragma once

#include "StateRecord.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The producer's own presets: one file per preset in a folder of the user's, the file
// holding the state as the plug-in saves it (the record and its extension) and named after
// the preset. An older release's file, the bare record, loads with the newer settings at
// their defaults. Names and messages are
// UTF-8. Nothing here throws: every operation reports through a Result whose message can be
// shown to the producer as it is.
namespace PresetFiles
{

constexpr const char* kExtension = ".tarvelpreset";
constexpr int kMaxNameLength = 64; // characters, not bytes

enum class Platform
{
    Linux,
    MacOS,
    Windows,
};

// The value of an environment variable, or nothing when it is not set.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;

// Where presets and the settings file live: $XDG_DATA_HOME/Tarvel (or ~/.local/share/Tarvel)
// on Linux, ~/Library/Application Support/Tarvel on macOS, %APPDATA%\Tarvel on Windows.
// Empty when the environment names no usable (absolute) folder; the overloads without
// arguments read this build's platform and the process's environment.
std::filesystem::path UserPresetFolder(Platform platform, const Environment& environment);
std::filesystem::path UserPresetFolder();
std::filesystem::path UserSettingsFile(Platform platform, const Environment& environment);
std::filesystem::path UserSettingsFile();

struct Result
{
    enum class Status
    {
        Ok,
        Exists, // the name is taken (ignoring case); the message says by which preset
        Error,
    };
    Status status = Status::Ok;
    std::string message;

    bool ok() const { return status == Status::Ok; }
};

// The name a producer typed, without surrounding spaces, in `name`; or why it cannot name a
// preset file on every system the plug-in runs on.
Result CheckName(const std::string& typed, std::string& name);

// Why a record is not one this plug-in writes (a value out of range, a NaN, an unknown grid
// or curve, a damaged extension), or an empty string.
std::string RecordProblem(const PresetRecord& record);

// The presets in `folder`, sorted ignoring case; none when the folder is missing.
std::vector<std::string> List(const std::filesystem::path& folder);

// Leaves `record` untouched unless the whole file is a valid preset: a bare record, or a
// record and an extension of this version or a later one with nothing after it. A damaged
// extension is refused rather than loaded without it, so that the file is not overwritten
// with less than it held.
Result Load(const std::filesystem::path& folder, const std::string& name, PresetRecord& record);

// Replaces an existing preset of the same name (ignoring case) only when `overwrite` is set;
// returns Exists otherwise. A record that Load would refuse is not saved. A replaced preset
// whose name differs in case is removed; where that fails the result is an Error that says
// so, although the new preset is saved.
Result Save(const std::filesystem::path& folder, const std::string& typedName,
            const PresetRecord& record, bool overwrite);

// Refused with Exists when another preset has the new name; changing only the case of a
// name is allowed.
Result Rename(const std::filesystem::path& folder, const std::string& name,
              const std::string& typedNewName);

Result Delete(const std::filesystem::path& folder, const std::string& name);

} // namespace PresetFiles
