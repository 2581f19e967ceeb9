#include "PresetFiles.h"

#include "AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace PresetFiles
{
namespace
{
constexpr int kGridTypeCount = 8;
// A preset's file name is the name, the extension and, while it is written, the temporary
// file's ".xxxxxxxx.part"; most file systems allow 255 bytes in one name.
constexpr size_t kMaxNameBytes = 255 - 13 - 14;
static_assert(sizeof(".tarvelpreset") - 1 == 13, "the extension's length above");

#if defined(_WIN32)
constexpr Platform kThisPlatform = Platform::Windows;
#elif defined(__APPLE__)
constexpr Platform kThisPlatform = Platform::MacOS;
#else
constexpr Platform kThisPlatform = Platform::Linux;
#endif

std::optional<std::string> processVariable(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

bool isSeparator(Platform platform, char c)
{
    return c == '/' || (platform == Platform::Windows && c == '\\');
}

// A relative base would put presets wherever the host happens to be running from.
bool isAbsolute(Platform platform, const std::string& path)
{
    if (platform != Platform::Windows)
        return !path.empty() && path.front() == '/';
    const bool drive = path.size() >= 3 &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                       path[1] == ':' && isSeparator(platform, path[2]);
    const bool network =
        path.size() >= 2 && isSeparator(platform, path[0]) && isSeparator(platform, path[1]);
    return drive || network;
}

// Built as text with the platform's own separator, so that every platform's folder can be
// checked on any machine.
std::string join(Platform platform, std::string base, std::initializer_list<const char*> names)
{
    const char separator = platform == Platform::Windows ? '\\' : '/';
    while (base.size() > 1 && isSeparator(platform, base.back()))
        base.pop_back();
    for (const char* name : names)
    {
        if (!isSeparator(platform, base.back()))
            base += separator;
        base += name;
    }
    return base;
}

// The Tarvel folder of the user's application data, or an empty string.
std::string tarvelFolder(Platform platform, const Environment& environment)
{
    const auto absolute = [&](const char* variable) -> std::string
    {
        const auto value = environment ? environment(variable) : std::nullopt;
        return value && isAbsolute(platform, *value) ? *value : std::string();
    };
    switch (platform)
    {
    case Platform::Linux:
        if (const auto data = absolute("XDG_DATA_HOME"); !data.empty())
            return join(platform, data, {"Tarvel"});
        if (const auto home = absolute("HOME"); !home.empty())
            return join(platform, home, {".local", "share", "Tarvel"});
        return {};
    case Platform::MacOS:
        if (const auto home = absolute("HOME"); !home.empty())
            return join(platform, home, {"Library", "Application Support", "Tarvel"});
        return {};
    case Platform::Windows:
        if (const auto data = absolute("APPDATA"); !data.empty())
            return join(platform, data, {"Tarvel"});
        return {};
    }
    return {};
}

fs::path inTarvelFolder(Platform platform, const Environment& environment, const char* name)
{
    const auto folder = tarvelFolder(platform, environment);
    return folder.empty() ? fs::path() : fs::u8path(join(platform, folder, {name}));
}

// Decodes UTF-8 into code points. A byte that starts no valid sequence becomes U+DC00 plus
// the byte, which no valid text decodes to, so that file names that are not UTF-8 still
// compare and sort. Returns whether the text was valid.
bool decodeUtf8(const std::string& text, std::u32string& out)
{
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000}; // no overlong forms
    out.clear();
    bool valid = true;
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80             ? 1
                              : (lead & 0xE0) == 0xC0 ? 2
                              : (lead & 0xF0) == 0xE0 ? 3
                              : (lead & 0xF8) == 0xF0 ? 4
                                                      : 0;
        char32_t c = length == 1 ? lead : lead & (0xFFu >> (length + 1));
        bool ok = length > 0 && i + length <= text.size();
        for (size_t k = 1; ok && k < length; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + k]);
            ok = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3Fu);
        }
        ok = ok && c >= kSmallest[length] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
        if (!ok)
        {
            out.push_back(0xDC00 + lead);
            valid = false;
            ++i;
            continue;
        }
        out.push_back(c);
        i += length;
    }
    return valid;
}

// Lower case for the scripts producers name things in: Latin, Greek and Cyrillic. The disks
// that ignore case (macOS, Windows) fold these letters too, so two presets whose names
// differ only here would be one file there.
char32_t foldCase(char32_t c)
{
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 32;
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    // Latin Extended-A pairs each capital with the small letter after it.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return c | 1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) != 0 ? c + 1 : c;
    if (c == 0x178)
        return 0xFF;
    if (c == 0x3C2) // final sigma
        return 0x3C3;
    return c;
}

std::u32string foldedKey(const std::string& name)
{
    std::u32string key;
    decodeUtf8(name, key);
    for (char32_t& c : key)
        c = foldCase(c);
    return key;
}

std::string inQuotes(const std::string& name)
{
    return "\u201C" + name + "\u201D";
}

std::string describe(int error)
{
    return std::generic_category().message(error != 0 ? error : EIO);
}

std::string byteCount(uintmax_t count)
{
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

Result failed(std::string message)
{
    return {Result::Status::Error, std::move(message)};
}

Result noFolder()
{
    return failed("Tarvel cannot find your user folder (the environment names none), so it "
                  "has nowhere to keep presets.");
}

Result noPreset(const std::string& name)
{
    return failed("There is no preset " + inQuotes(name) + ".");
}

// CON, PRN, AUX, NUL, COM0..9 and LPT0..9 name devices on Windows, with any extension and
// in any case; a file of that name cannot be made there.
bool isWindowsDeviceName(const std::string& name)
{
    std::string base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    for (char& c : base)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL")
        return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '0' && base[3] <= '9';
}

// Whether a name that is looked up (not typed) can name a file in the folder at all: one
// that reaches outside it names no preset.
bool staysInFolder(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

fs::path presetPath(const fs::path& folder, const std::string& name)
{
    return folder / fs::u8path(name + kExtension);
}

// The preset an entry of the folder holds: a regular file, or a link to one, whose name ends
// in the extension. Temporary files end in ".part" and are never presets.
bool presetIn(const fs::directory_entry& entry, std::string& name)
{
    const std::string file = entry.path().filename().u8string();
    const std::string extension = kExtension;
    if (file.size() <= extension.size() ||
        file.compare(file.size() - extension.size(), extension.size(), extension) != 0)
        return false;
    std::error_code error;
    if (!entry.is_regular_file(error))
        return false;
    name = file.substr(0, file.size() - extension.size());
    return true;
}

// The presets whose names equal `name` ignoring case: a disk that ignores case holds one at
// most, any other disk may hold several. Sorted, so that the choice among them is stable.
std::vector<std::pair<std::string, fs::path>> presetsNamed(const fs::path& folder,
                                                           const std::string& name)
{
    const auto key = foldedKey(name);
    std::vector<std::pair<std::string, fs::path>> found;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (std::string other; presetIn(*it, other) && foldedKey(other) == key)
            found.emplace_back(other, it->path());
    std::sort(found.begin(), found.end());
    return found;
}

// The entry for a preset that is looked up: the exact name if anything has it, else a
// preset whose name differs only in case. Empty when there is none.
fs::path locate(const fs::path& folder, const std::string& name)
{
    const auto exact = presetPath(folder, name);
    std::error_code error;
    if (fs::symlink_status(exact, error).type() != fs::file_type::not_found)
        return exact;
    const auto matches = presetsNamed(folder, name);
    return matches.empty() ? fs::path() : matches.front().second;
}

std::string saveFailure(const std::string& name, int error)
{
    const auto start = inQuotes(name) + " cannot be saved: ";
    if (error == EISDIR)
        return start + "a folder of that name is in the way.";
    if (error == AtomicFile::kNotAFile)
        return start + "something that is not a file has that name.";
    return start + describe(error) + ".";
}

// Gives `from` the spelling of `to`, its own name on a disk that ignores case. A direct
// rename leaves the old spelling on some of those (Wine's, for one), so it goes through a
// temporary name.
std::error_code respell(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    if (from.filename() == to.filename())
        return error;
    auto step = from;
    step += ".respell.part";
    fs::rename(from, step, error);
    if (error)
        return error;
    fs::rename(step, to, error);
    if (error)
    {
        std::error_code ignored;
        fs::rename(step, from, ignored);
    }
    return error;
}
} // namespace

fs::path UserPresetFolder(Platform platform, const Environment& environment)
{
    return inTarvelFolder(platform, environment, "Presets");
}

fs::path UserPresetFolder()
{
    return UserPresetFolder(kThisPlatform, processVariable);
}

fs::path UserSettingsFile(Platform platform, const Environment& environment)
{
    return inTarvelFolder(platform, environment, "Settings.txt");
}

fs::path UserSettingsFile()
{
    return UserSettingsFile(kThisPlatform, processVariable);
}

Result CheckName(const std::string& typed, std::string& name)
{
    const auto first = typed.find_first_not_of(' ');
    const std::string trimmed = first == std::string::npos
                                    ? std::string()
                                    : typed.substr(first, typed.find_last_not_of(' ') - first + 1);
    if (trimmed.empty())
        return failed("A preset needs a name.");
    std::u32string characters;
    if (!decodeUtf8(trimmed, characters))
        return failed("A preset name must be text; this one holds bytes that are not.");
    if (trimmed == "." || trimmed == "..")
        return failed(inQuotes(trimmed) + " cannot be a preset name.");
    for (const char32_t c : characters)
    {
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            return failed("A preset name cannot hold control characters such as tabs or line "
                          "breaks.");
        // Path separators, and what Windows refuses in a file name.
        if (c < 0x80 && std::strchr("<>:\"/\\|?*", static_cast<int>(c)) != nullptr)
            return failed("A preset name cannot hold " +
                          inQuotes(std::string(1, static_cast<char>(c))) + ".");
    }
    // Windows drops a final dot from a file name, so the file would not match the name.
    if (trimmed.back() == '.')
        return failed("A preset name cannot end in a dot.");
    if (characters.size() > static_cast<size_t>(kMaxNameLength))
        return failed("A preset name can have at most " + std::to_string(kMaxNameLength) +
                      " characters; this one has " + std::to_string(characters.size()) + ".");
    if (trimmed.size() > kMaxNameBytes)
        return failed("This name is too long for a file name; use fewer characters.");
    if (isWindowsDeviceName(trimmed))
        return failed(inQuotes(trimmed) +
                      " cannot be a preset name: Windows keeps it for a device.");
    name = trimmed;
    return {};
}

std::string RecordProblem(const PresetRecord& record)
{
    auto stored = std::make_unique<StateRecord::Contents>();
    StateRecord::Decode(record.data(), *stored);
    auto repaired = std::make_unique<StateRecord::Contents>(*stored);
    // Sanitise rewrites exactly what this plug-in never writes: a NaN, an infinity or a
    // value outside 0..1.
    StateRecord::Sanitise(*repaired);
    if (std::memcmp(stored->curves, repaired->curves, sizeof stored->curves) != 0)
        return "one of its curves holds a point out of range.";
    if (std::memcmp(stored->parameters, repaired->parameters, sizeof stored->parameters) != 0)
        return "one of its controls holds a value out of range.";
    if (stored->gridType < 0 || stored->gridType >= kGridTypeCount)
        return "its grid setting (" + std::to_string(stored->gridType) + ") is unknown.";
    if (stored->selectedTarget < 0 || stored->selectedTarget >= kEnvelopeTargetCount)
        return "its selected curve (" + std::to_string(stored->selectedTarget) + ") is unknown.";
    return {};
}

std::vector<std::string> List(const fs::path& folder)
{
    std::vector<std::pair<std::u32string, std::string>> found;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (std::string name; presetIn(*it, name))
            found.emplace_back(foldedKey(name), std::move(name));
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    names.reserve(found.size());
    for (auto& entry : found)
        names.push_back(std::move(entry.second));
    return names;
}

Result Load(const fs::path& folder, const std::string& name, PresetRecord& record)
{
    if (folder.empty())
        return noFolder();
    const auto path = staysInFolder(name) ? locate(folder, name) : fs::path();
    std::error_code error;
    const auto status = path.empty() ? fs::file_status() : fs::status(path, error);
    if (path.empty() || status.type() == fs::file_type::not_found)
        return noPreset(name);
    if (error)
        return failed(inQuotes(name) + " cannot be read: " + error.message() + ".");
    if (status.type() == fs::file_type::directory)
        return failed(inQuotes(name) + " is a folder, not a preset.");
    // A FIFO or device would make the read wait or never end.
    if (status.type() != fs::file_type::regular)
        return failed(inQuotes(name) + " is not a file.");

    std::FILE* file = OpenForReading(path.u8string());
    if (file == nullptr)
        return failed(inQuotes(name) + " cannot be read: " + describe(errno) + ".");
    // One byte more than a preset tells a long file from an exact one without reading it all;
    // unbuffered, so that not even stdio reads ahead.
    std::setvbuf(file, nullptr, _IONBF, 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(StateRecord::kSize) + 1);
    const size_t count = std::fread(bytes.data(), 1, bytes.size(), file);
    const int readError = std::ferror(file) != 0 ? errno : 0;
    std::fclose(file);
    if (readError != 0)
        return failed(inQuotes(name) + " cannot be read: " + describe(readError) + ".");

    const auto notAPreset = inQuotes(name) + " is not a Tarvel preset: ";
    const auto expected = ", a preset holds " + std::to_string(StateRecord::kSize) + ".";
    if (count == 0)
        return failed(notAPreset + "it is empty.");
    if (count < static_cast<size_t>(StateRecord::kSize))
        return failed(notAPreset + "it holds " + byteCount(count) + expected);
    if (count > static_cast<size_t>(StateRecord::kSize))
    {
        const auto size = fs::file_size(path, error);
        return failed(notAPreset + "it holds " +
                      (!error && size >= count ? byteCount(size)
                                               : "more than " + byteCount(StateRecord::kSize)) +
                      expected);
    }
    PresetRecord candidate;
    std::copy_n(bytes.begin(), candidate.size(), candidate.begin());
    if (const auto problem = RecordProblem(candidate); !problem.empty())
        return failed(notAPreset + problem);
    record = candidate;
    return {};
}

Result Save(const fs::path& folder, const std::string& typedName, const PresetRecord& record,
            bool overwrite)
{
    std::string name;
    if (auto checked = CheckName(typedName, name); !checked.ok())
        return checked;
    if (folder.empty())
        return noFolder();
    if (const auto problem = RecordProblem(record); !problem.empty())
        return failed(inQuotes(name) + " cannot be saved: " + problem);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return failed("The preset folder " + inQuotes(folder.u8string()) +
                      " cannot be made: " + error.message() + ".");

    const auto existing = presetsNamed(folder, name);
    if (!existing.empty() && !overwrite)
        return {Result::Status::Exists,
                "A preset named " + inQuotes(existing.front().first) + " already exists."};
    const auto target = presetPath(folder, name);
    if (const int failure = WriteFileAtomically(target.u8string(), record.data(), record.size());
        failure != 0)
        return failed(saveFailure(name, failure));
    // The replaced preset may have had its name in another case; on a disk that tells case
    // apart it is still there, and would collide with the new one on a disk that does not.
    // On a disk that does not, the new contents went into it, under its old spelling.
    for (const auto& other : existing)
    {
        if (!fs::equivalent(other.second, target, error) && !error)
            fs::remove(other.second, error);
        else if (!error)
            respell(other.second, target);
    }
    return {};
}

namespace
{
// The file of the existing preset `name` in `path`, or why there is none.
Result existingPreset(const fs::path& folder, const std::string& name, fs::path& path)
{
    if (folder.empty())
        return noFolder();
    path = staysInFolder(name) ? locate(folder, name) : fs::path();
    std::error_code error;
    if (path.empty() || !fs::is_regular_file(path, error))
        return noPreset(name);
    return {};
}
} // namespace

Result Rename(const fs::path& folder, const std::string& name, const std::string& typedNewName)
{
    fs::path path;
    if (auto found = existingPreset(folder, name, path); !found.ok())
        return found;
    std::error_code error;
    std::string newName;
    if (auto checked = CheckName(typedNewName, newName); !checked.ok())
        return checked;
    const auto target = presetPath(folder, newName);
    if (target == path)
        return {};
    for (const auto& [otherName, otherPath] : presetsNamed(folder, newName))
        if (!fs::equivalent(otherPath, path, error))
            return {Result::Status::Exists,
                    "A preset named " + inQuotes(otherName) + " already exists."};
    std::error_code differentFile;
    if (fs::equivalent(path, target, differentFile))
        error = respell(path, target);
    else
        fs::rename(path, target, error);
    if (error)
        return failed(inQuotes(name) + " cannot be renamed: " + error.message() + ".");
    return {};
}

Result Delete(const fs::path& folder, const std::string& name)
{
    fs::path path;
    if (auto found = existingPreset(folder, name, path); !found.ok())
        return found;
    std::error_code error;
    fs::remove(path, error);
    if (error)
        return failed(inQuotes(name) + " cannot be deleted: " + error.message() + ".");
    return {};
}

} // namespace PresetFiles
