#pragma once

#include "PresetFiles.h"

#include <filesystem>
#include <map>
#include <string>

// The producer's preferences that belong to no project, such as the window's scale and the
// standalone app's tempo: a small text file of "key=value" lines (UTF-8) beside the presets
// folder. Keys this version does not know are kept, so that an older and a newer plug-in can
// share the file.
class UserSettings
{
  public:
    explicit UserSettings(std::filesystem::path file = PresetFiles::UserSettingsFile());

    // Replaces the values with the file's; a missing file holds none, a line that is not
    // "key=value" is skipped. On failure the values are left empty.
    PresetFiles::Result load();

    // Writes the keys set since the last load or save over what the file holds by now, so
    // that two instances changing different keys keep each other's values.
    PresetFiles::Result save();

    std::string get(const std::string& key, const std::string& fallback = {}) const;

    // The value when it is a number within minimum..maximum, else the fallback: a value
    // edited by hand or written by another version must not reach the window as it is.
    double getNumber(const std::string& key, double fallback, double minimum, double maximum) const;

    // Keys and values lose surrounding spaces, as they would when read back. Refused (false)
    // for a key that is empty or holds "=", and for a line break in either.
    bool set(const std::string& key, const std::string& value);
    bool setNumber(const std::string& key, double value);

  private:
    std::filesystem::path file;
    std::map<std::string, std::string> values;
    std::map<std::string, std::string> changed;
};
