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
// A newer release's preset may carry sections this one skips; none comes near a megabyte.
constexpr size_t kLongestFile = size_t{1} << 20;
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

// Unicode's simple case folding, as runs of code points that fold by the same distance:
// every code point from `first` to `last`, or every second one where `stride` is 2.
struct FoldRun
{
    char32_t first, last;
    int32_t delta;
    char32_t stride;
};

// Generated by tools/make-case-folding.py from Unicode 15.0.0's CaseFolding.txt.
// clang-format off
constexpr FoldRun kFoldRuns[] = {
    {0x00041, 0x0005A, 32, 1}, {0x000B5, 0x000B5, 775, 1}, {0x000C0, 0x000D6, 32, 1},
    {0x000D8, 0x000DE, 32, 1}, {0x00100, 0x0012E, 1, 2}, {0x00132, 0x00136, 1, 2},
    {0x00139, 0x00147, 1, 2}, {0x0014A, 0x00176, 1, 2}, {0x00178, 0x00178, -121, 1},
    {0x00179, 0x0017D, 1, 2}, {0x0017F, 0x0017F, -268, 1}, {0x00181, 0x00181, 210, 1},
    {0x00182, 0x00184, 1, 2}, {0x00186, 0x00186, 206, 1}, {0x00187, 0x00187, 1, 1},
    {0x00189, 0x0018A, 205, 1}, {0x0018B, 0x0018B, 1, 1}, {0x0018E, 0x0018E, 79, 1},
    {0x0018F, 0x0018F, 202, 1}, {0x00190, 0x00190, 203, 1}, {0x00191, 0x00191, 1, 1},
    {0x00193, 0x00193, 205, 1}, {0x00194, 0x00194, 207, 1}, {0x00196, 0x00196, 211, 1},
    {0x00197, 0x00197, 209, 1}, {0x00198, 0x00198, 1, 1}, {0x0019C, 0x0019C, 211, 1},
    {0x0019D, 0x0019D, 213, 1}, {0x0019F, 0x0019F, 214, 1}, {0x001A0, 0x001A4, 1, 2},
    {0x001A6, 0x001A6, 218, 1}, {0x001A7, 0x001A7, 1, 1}, {0x001A9, 0x001A9, 218, 1},
    {0x001AC, 0x001AC, 1, 1}, {0x001AE, 0x001AE, 218, 1}, {0x001AF, 0x001AF, 1, 1},
    {0x001B1, 0x001B2, 217, 1}, {0x001B3, 0x001B5, 1, 2}, {0x001B7, 0x001B7, 219, 1},
    {0x001B8, 0x001B8, 1, 1}, {0x001BC, 0x001BC, 1, 1}, {0x001C4, 0x001C4, 2, 1},
    {0x001C5, 0x001C5, 1, 1}, {0x001C7, 0x001C7, 2, 1}, {0x001C8, 0x001C8, 1, 1},
    {0x001CA, 0x001CA, 2, 1}, {0x001CB, 0x001DB, 1, 2}, {0x001DE, 0x001EE, 1, 2},
    {0x001F1, 0x001F1, 2, 1}, {0x001F2, 0x001F4, 1, 2}, {0x001F6, 0x001F6, -97, 1},
    {0x001F7, 0x001F7, -56, 1}, {0x001F8, 0x0021E, 1, 2}, {0x00220, 0x00220, -130, 1},
    {0x00222, 0x00232, 1, 2}, {0x0023A, 0x0023A, 10795, 1}, {0x0023B, 0x0023B, 1, 1},
    {0x0023D, 0x0023D, -163, 1}, {0x0023E, 0x0023E, 10792, 1}, {0x00241, 0x00241, 1, 1},
    {0x00243, 0x00243, -195, 1}, {0x00244, 0x00244, 69, 1}, {0x00245, 0x00245, 71, 1},
    {0x00246, 0x0024E, 1, 2}, {0x00345, 0x00345, 116, 1}, {0x00370, 0x00372, 1, 2},
    {0x00376, 0x00376, 1, 1}, {0x0037F, 0x0037F, 116, 1}, {0x00386, 0x00386, 38, 1},
    {0x00388, 0x0038A, 37, 1}, {0x0038C, 0x0038C, 64, 1}, {0x0038E, 0x0038F, 63, 1},
    {0x00391, 0x003A1, 32, 1}, {0x003A3, 0x003AB, 32, 1}, {0x003C2, 0x003C2, 1, 1},
    {0x003CF, 0x003CF, 8, 1}, {0x003D0, 0x003D0, -30, 1}, {0x003D1, 0x003D1, -25, 1},
    {0x003D5, 0x003D5, -15, 1}, {0x003D6, 0x003D6, -22, 1}, {0x003D8, 0x003EE, 1, 2},
    {0x003F0, 0x003F0, -54, 1}, {0x003F1, 0x003F1, -48, 1}, {0x003F4, 0x003F4, -60, 1},
    {0x003F5, 0x003F5, -64, 1}, {0x003F7, 0x003F7, 1, 1}, {0x003F9, 0x003F9, -7, 1},
    {0x003FA, 0x003FA, 1, 1}, {0x003FD, 0x003FF, -130, 1}, {0x00400, 0x0040F, 80, 1},
    {0x00410, 0x0042F, 32, 1}, {0x00460, 0x00480, 1, 2}, {0x0048A, 0x004BE, 1, 2},
    {0x004C0, 0x004C0, 15, 1}, {0x004C1, 0x004CD, 1, 2}, {0x004D0, 0x0052E, 1, 2},
    {0x00531, 0x00556, 48, 1}, {0x010A0, 0x010C5, 7264, 1}, {0x010C7, 0x010C7, 7264, 1},
    {0x010CD, 0x010CD, 7264, 1}, {0x013F8, 0x013FD, -8, 1}, {0x01C80, 0x01C80, -6222, 1},
    {0x01C81, 0x01C81, -6221, 1}, {0x01C82, 0x01C82, -6212, 1}, {0x01C83, 0x01C84, -6210, 1},
    {0x01C85, 0x01C85, -6211, 1}, {0x01C86, 0x01C86, -6204, 1}, {0x01C87, 0x01C87, -6180, 1},
    {0x01C88, 0x01C88, 35267, 1}, {0x01C90, 0x01CBA, -3008, 1}, {0x01CBD, 0x01CBF, -3008, 1},
    {0x01E00, 0x01E94, 1, 2}, {0x01E9B, 0x01E9B, -58, 1}, {0x01E9E, 0x01E9E, -7615, 1},
    {0x01EA0, 0x01EFE, 1, 2}, {0x01F08, 0x01F0F, -8, 1}, {0x01F18, 0x01F1D, -8, 1},
    {0x01F28, 0x01F2F, -8, 1}, {0x01F38, 0x01F3F, -8, 1}, {0x01F48, 0x01F4D, -8, 1},
    {0x01F59, 0x01F5F, -8, 2}, {0x01F68, 0x01F6F, -8, 1}, {0x01F88, 0x01F8F, -8, 1},
    {0x01F98, 0x01F9F, -8, 1}, {0x01FA8, 0x01FAF, -8, 1}, {0x01FB8, 0x01FB9, -8, 1},
    {0x01FBA, 0x01FBB, -74, 1}, {0x01FBC, 0x01FBC, -9, 1}, {0x01FBE, 0x01FBE, -7173, 1},
    {0x01FC8, 0x01FCB, -86, 1}, {0x01FCC, 0x01FCC, -9, 1}, {0x01FD8, 0x01FD9, -8, 1},
    {0x01FDA, 0x01FDB, -100, 1}, {0x01FE8, 0x01FE9, -8, 1}, {0x01FEA, 0x01FEB, -112, 1},
    {0x01FEC, 0x01FEC, -7, 1}, {0x01FF8, 0x01FF9, -128, 1}, {0x01FFA, 0x01FFB, -126, 1},
    {0x01FFC, 0x01FFC, -9, 1}, {0x02126, 0x02126, -7517, 1}, {0x0212A, 0x0212A, -8383, 1},
    {0x0212B, 0x0212B, -8262, 1}, {0x02132, 0x02132, 28, 1}, {0x02160, 0x0216F, 16, 1},
    {0x02183, 0x02183, 1, 1}, {0x024B6, 0x024CF, 26, 1}, {0x02C00, 0x02C2F, 48, 1},
    {0x02C60, 0x02C60, 1, 1}, {0x02C62, 0x02C62, -10743, 1}, {0x02C63, 0x02C63, -3814, 1},
    {0x02C64, 0x02C64, -10727, 1}, {0x02C67, 0x02C6B, 1, 2}, {0x02C6D, 0x02C6D, -10780, 1},
    {0x02C6E, 0x02C6E, -10749, 1}, {0x02C6F, 0x02C6F, -10783, 1}, {0x02C70, 0x02C70, -10782, 1},
    {0x02C72, 0x02C72, 1, 1}, {0x02C75, 0x02C75, 1, 1}, {0x02C7E, 0x02C7F, -10815, 1},
    {0x02C80, 0x02CE2, 1, 2}, {0x02CEB, 0x02CED, 1, 2}, {0x02CF2, 0x02CF2, 1, 1},
    {0x0A640, 0x0A66C, 1, 2}, {0x0A680, 0x0A69A, 1, 2}, {0x0A722, 0x0A72E, 1, 2},
    {0x0A732, 0x0A76E, 1, 2}, {0x0A779, 0x0A77B, 1, 2}, {0x0A77D, 0x0A77D, -35332, 1},
    {0x0A77E, 0x0A786, 1, 2}, {0x0A78B, 0x0A78B, 1, 1}, {0x0A78D, 0x0A78D, -42280, 1},
    {0x0A790, 0x0A792, 1, 2}, {0x0A796, 0x0A7A8, 1, 2}, {0x0A7AA, 0x0A7AA, -42308, 1},
    {0x0A7AB, 0x0A7AB, -42319, 1}, {0x0A7AC, 0x0A7AC, -42315, 1}, {0x0A7AD, 0x0A7AD, -42305, 1},
    {0x0A7AE, 0x0A7AE, -42308, 1}, {0x0A7B0, 0x0A7B0, -42258, 1}, {0x0A7B1, 0x0A7B1, -42282, 1},
    {0x0A7B2, 0x0A7B2, -42261, 1}, {0x0A7B3, 0x0A7B3, 928, 1}, {0x0A7B4, 0x0A7C2, 1, 2},
    {0x0A7C4, 0x0A7C4, -48, 1}, {0x0A7C5, 0x0A7C5, -42307, 1}, {0x0A7C6, 0x0A7C6, -35384, 1},
    {0x0A7C7, 0x0A7C9, 1, 2}, {0x0A7D0, 0x0A7D0, 1, 1}, {0x0A7D6, 0x0A7D8, 1, 2},
    {0x0A7F5, 0x0A7F5, 1, 1}, {0x0AB70, 0x0ABBF, -38864, 1}, {0x0FF21, 0x0FF3A, 32, 1},
    {0x10400, 0x10427, 40, 1}, {0x104B0, 0x104D3, 40, 1}, {0x10570, 0x1057A, 39, 1},
    {0x1057C, 0x1058A, 39, 1}, {0x1058C, 0x10592, 39, 1}, {0x10594, 0x10595, 39, 1},
    {0x10C80, 0x10CB2, 64, 1}, {0x118A0, 0x118BF, 32, 1}, {0x16E40, 0x16E5F, 32, 1},
    {0x1E900, 0x1E921, 34, 1},
};
// clang-format on
// End of the generated table.

// The disks that ignore case (macOS, Windows) fold it much as Unicode's simple folding
// does, and two presets whose names would be one file there are one preset everywhere. One
// code point for one, every script with case (Latin, Greek, Cyrillic, Armenian, Georgian,
// Cherokee, Deseret, the fullwidth forms...), and none of the Turkish mappings, so that
// I-dot (U+0130) and dotless i (U+0131) are letters of their own, not forms of i.
char32_t foldCase(char32_t c)
{
    // The run that starts last at or before `c`; runs never overlap.
    const auto after =
        std::upper_bound(std::begin(kFoldRuns), std::end(kFoldRuns), c,
                         [](char32_t code, const FoldRun& run) { return code < run.first; });
    if (after == std::begin(kFoldRuns))
        return c;
    const FoldRun& run = *(after - 1);
    if (c > run.last || (c - run.first) % run.stride != 0)
        return c;
    return static_cast<char32_t>(static_cast<int32_t>(c) + run.delta);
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

// Names Windows keeps for devices, in any case and with any extension: CON, PRN, AUX, NUL,
// CONIN$, CONOUT$, and COM and LPT with a digit, the superscripts ¹ ² ³ counting as digits.
// A file of that name cannot be made there, and presets travel between systems, so they
// are refused everywhere. Windows looks at the name up to its first dot, without the spaces
// before it, so "CON .pad" and "CON." are the device too.
bool isWindowsDeviceName(const std::string& name)
{
    std::u32string base;
    decodeUtf8(name.substr(0, name.find('.')), base);
    while (!base.empty() && base.back() == U' ')
        base.pop_back();
    for (char32_t& c : base)
        if (c >= U'a' && c <= U'z')
            c = c - U'a' + U'A';
    for (const char32_t* device : {U"CON", U"PRN", U"AUX", U"NUL", U"CONIN$", U"CONOUT$"})
        if (base == device)
            return true;
    if (base.size() != 4 || (base.compare(0, 3, U"COM") != 0 && base.compare(0, 3, U"LPT") != 0))
        return false;
    const char32_t port = base[3];
    return (port >= U'0' && port <= U'9') || port == 0xB9 || port == 0xB2 || port == 0xB3;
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
    if (isWindowsDeviceName(trimmed))
        return failed(inQuotes(trimmed) +
                      " cannot be a preset name: Windows keeps it for a device.");
    // Windows drops a final dot from a file name, so the file would not match the name.
    if (trimmed.back() == '.')
        return failed("A preset name cannot end in a dot.");
    if (characters.size() > static_cast<size_t>(kMaxNameLength))
        return failed("A preset name can have at most " + std::to_string(kMaxNameLength) +
                      " characters; this one has " + std::to_string(characters.size()) + ".");
    if (trimmed.size() > kMaxNameBytes)
        return failed("This name is too long for a file name; use fewer characters.");
    name = trimmed;
    return {};
}

std::string RecordProblem(const PresetRecord& record)
{
    auto stored = std::make_unique<StateRecord::Contents>();
    const auto read = StateRecord::DecodeWhole(record.data(), record.size(), *stored);
    if (read.status != StateRecord::ExtensionStatus::Read)
        return std::string(StateRecord::Describe(read.status)) + ".";
    auto repaired = std::make_unique<StateRecord::Contents>(*stored);
    // Sanitise rewrites exactly what this plug-in never writes: a NaN, an infinity or a
    // value outside 0..1, a switch between on and off.
    StateRecord::Sanitise(*repaired);
    if (std::memcmp(stored->curves, repaired->curves, sizeof stored->curves) != 0)
        return "one of its curves holds a point out of range.";
    if (std::memcmp(stored->parameters, repaired->parameters, sizeof stored->parameters) != 0 ||
        std::memcmp(stored->appended, repaired->appended, sizeof stored->appended) != 0 ||
        stored->midiChannel != repaired->midiChannel)
        return "one of its controls holds a value out of range.";
    for (int t = 0; t < kEnvelopeTargetCount; ++t)
        if (stored->lanes[t].mode != repaired->lanes[t].mode)
            return "one of its lanes holds points out of order or out of range.";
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
    // One byte more than the longest preset tells a too long file from one that fits
    // without reading it all; unbuffered, so that not even stdio reads ahead. This
    // version's size is read first, so that listing a folder reads no more than its files.
    std::setvbuf(file, nullptr, _IONBF, 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(StateRecord::kWholeSize) + 1);
    size_t count = std::fread(bytes.data(), 1, bytes.size(), file);
    if (count == bytes.size())
    {
        bytes.resize(kLongestFile + 1);
        count += std::fread(bytes.data() + count, 1, bytes.size() - count, file);
    }
    const int readError = std::ferror(file) != 0 ? errno : 0;
    std::fclose(file);
    if (readError != 0)
        return failed(inQuotes(name) + " cannot be read: " + describe(readError) + ".");

    const auto notAPreset = inQuotes(name) + " is not a Tarvel preset: ";
    if (count == 0)
        return failed(notAPreset + "it is empty.");
    if (count < static_cast<size_t>(StateRecord::kSize))
        return failed(notAPreset + "it holds " + byteCount(count) + ", a preset holds at least " +
                      std::to_string(StateRecord::kSize) + ".");
    if (count > kLongestFile)
    {
        const auto size = fs::file_size(path, error);
        return failed(
            notAPreset + "it holds " +
            (!error && size >= count ? byteCount(size) : "more than " + byteCount(kLongestFile)) +
            ", more than any preset.");
    }
    // A preset of an older release (the bare record) takes every newer setting's default; a
    // newer release's gives the settings this one knows. Either is held as this version
    // writes it.
    auto contents = std::make_unique<StateRecord::Contents>();
    const auto read = StateRecord::DecodeWhole(bytes.data(), count, *contents);
    if (StateRecord::IsDamaged(read.status))
        return failed(notAPreset + StateRecord::Describe(read.status) + ".");
    if (read.trailingBytes != 0)
        return failed(notAPreset + "it holds " + byteCount(read.trailingBytes) +
                      " after its extension.");
    const PresetRecord candidate = StateRecord::EncodeWhole(*contents);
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
    Result result;
    for (const auto& [otherName, otherPath] : existing)
    {
        if (fs::equivalent(otherPath, target, error))
        {
            respell(otherPath, target);
            continue;
        }
        // One that stays is a second preset of this name, and would be one file with the
        // new one on a disk that ignores case: the producer has to hear of it, although the
        // save itself is done.
        if (!fs::remove(otherPath, error) && error && result.ok())
            result = failed(inQuotes(name) + " is saved, but the preset it replaces, " +
                            inQuotes(otherName) + ", cannot be removed: " + error.message() + ".");
    }
    return result;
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
