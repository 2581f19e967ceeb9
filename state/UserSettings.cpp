/*
 * Keeps the producer's settings as two maps of trimmed key and value strings: values, read from
 * one text file, and changed, the keys set since the last load or save. load replaces values with
 * the file's lines, and set and setNumber write to both maps. save rereads the file, lays changed
 * over what it holds by now, writes the merged text atomically and then takes that text as the new
 * values. get and getNumber read values alone, so they see another instance's writes only after a
 * load or save.
 */
#include "UserSettings.h"

#include "AtomicFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;
using PresetFiles::Result;

namespace
{
// Far more than any version will write; a larger file is not this plug-in's.
constexpr size_t kMaxFileBytes = 64 * 1024;

Result failed(std::string message)
{
    return {Result::Status::Error, std::move(message)};
}

// Only spaces, tabs and carriage returns are stripped, so a file with CRLF line ends still reads
// cleanly: "a = 1\r" gives key "a" and value "1".
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string describe(int error)
{
    // An error of 0 would describe success, so EIO is described instead.
    return std::generic_category().message(error != 0 ? error : EIO);
}

// Reads the whole file into `values`; a missing file gives none.
Result read(const fs::path& file, std::map<std::string, std::string>& values)
{
    values.clear();
    if (file.empty())
        return failed("Tarvel cannot find your user folder (the environment names none), so it "
                      "has nowhere to keep its settings.");
    std::error_code error;
    // The not_found check comes before the error check, since a missing file may also set the
    // error code and is no failure here.
    const auto status = fs::status(file, error);
    if (status.type() == fs::file_type::not_found)
        return {};
    if (error)
        return failed("Tarvel's settings cannot be read: " + error.message() + ".");
    if (status.type() != fs::file_type::regular)
        return failed("Tarvel's settings cannot be read: " + file.u8string() + " is not a file.");

    std::FILE* in = OpenForReading(file.u8string());
    if (in == nullptr)
        return failed("Tarvel's settings cannot be read: " + describe(errno) + ".");
    // Reads at most one byte more than the limit: a file of exactly kMaxFileBytes fits, while any
    // larger one stops at kMaxFileBytes + 1 bytes and is refused below without the rest being
    // read.
    std::string text(kMaxFileBytes + 1, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), in));
    // errno is taken before fclose, which could change it.
    const int readError = std::ferror(in) != 0 ? errno : 0;
    std::fclose(in);
    if (readError != 0)
        return failed("Tarvel's settings cannot be read: " + describe(readError) + ".");
    if (text.size() > kMaxFileBytes)
        return failed("Tarvel's settings cannot be read: " + file.u8string() +
                      " is too large to be its settings file.");

    std::istringstream lines(text);
    // Only the first "=" splits a line, so "a=b=c" gives key "a" and value "b=c". Lines without
    // "=" or with an empty key are dropped, and a later duplicate key replaces the earlier one.
    for (std::string line; std::getline(lines, line);)
    {
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        auto key = trimmed(line.substr(0, equals));
        if (!key.empty())
            values[std::move(key)] = trimmed(line.substr(equals + 1));
    }
    return {};
}
} // namespace

UserSettings::UserSettings(fs::path settingsFile) : file(std::move(settingsFile)) {}

Result UserSettings::load()
{
    changed.clear();
    return read(file, values);
}

Result UserSettings::save()
{
    std::map<std::string, std::string> merged;
    // A file that cannot be read may hold keys that writing now would lose.
    if (auto result = read(file, merged); !result.ok())
        return result;
    // Keys set here win over the file's, while keys found only in the file, such as another
    // instance's or a newer version's, are kept.
    for (const auto& [key, value] : changed)
        merged[key] = value;

    std::error_code error;
    // Makes the folder on the first save; an existing folder is no error.
    fs::create_directories(file.parent_path(), error);
    if (error)
        return failed("Tarvel's settings cannot be saved: " + error.message() + ".");
    // The map is ordered, so the file lists its keys sorted by byte value.
    std::string text;
    for (const auto& [key, value] : merged)
        text += key + "=" + value + "\n";
    if (const int failure = WriteFileAtomically(file.u8string(), text.data(), text.size());
        failure != 0)
        return failed("Tarvel's settings cannot be saved: " +
                      (failure == AtomicFile::kNotAFile ? file.u8string() + " is not a file"
                                                        : describe(failure)) +
                      ".");
    // values now matches the file, including keys that others wrote since the last load.
    values = std::move(merged);
    changed.clear();
    return {};
}

std::string UserSettings::get(const std::string& key, const std::string& fallback) const
{
    const auto found = values.find(key);
    return found != values.end() ? found->second : fallback;
}

double UserSettings::getNumber(const std::string& key, double fallback, double minimum,
                               double maximum) const
{
    const auto found = values.find(key);
    if (found == values.end())
        return fallback;
    // The classic locale: a host running in German must still read "1.5".
    std::istringstream in(found->second);
    in.imbue(std::locale::classic());
    double value = 0.0;
    in >> value;
    // The number must take the whole string apart from trailing whitespace. "1.5" passes, while
    // "1.5x", an empty value and any text that does not parse give the fallback; so does "3" with
    // a range of 0 to 2.
    if (in.fail() || !(in >> std::ws).eof() || !std::isfinite(value) || value < minimum ||
        value > maximum)
        return fallback;
    return value;
}

bool UserSettings::set(const std::string& key, const std::string& value)
{
    const auto cleanKey = trimmed(key);
    const auto cleanValue = trimmed(value);
    // A value may hold "=", since reading splits a line at its first "=" only. A line break in a
    // key or a value would split the entry when it is read back.
    if (cleanKey.empty() || cleanKey.find_first_of("=\n\r") != std::string::npos ||
        cleanValue.find_first_of("\n\r") != std::string::npos)
        return false;
    // values changes at once so that get sees the new value before a save, and changed keeps it
    // for the next save.
    values[cleanKey] = cleanValue;
    changed[cleanKey] = cleanValue;
    return true;
}

bool UserSettings::setNumber(const std::string& key, double value)
{
    if (!std::isfinite(value))
        return false;
    std::ostringstream out;
    out.imbue(std::locale::classic());
    // Fifteen significant digits in the classic locale: 0.1 is written as "0.1", and the text
    // reads back through getNumber whatever the host's locale.
    out.precision(15);
    out << value;
    return set(key, out.str());
}
