/*
 * Tests where presets are kept, which names they may have, and how they are loaded, listed, saved,
 * renamed and deleted. Each record is built by decoding a random valid record, changing its
 * contents and encoding it again, so a test can plant any value, bad ones included. FolderSyncs
 * hooks into AtomicFile to observe each folder sync and run test code at that moment.
 * PresetFilesTest gives each test a fresh temporary root, with a preset folder path beneath it
 * that is not yet made, so saves must create it.
 */
#include "AtomicFile.h"
#include "Environment.h"
#include "PresetFiles.h"
#include "StateRecord.h"
#include "TemporaryFolder.h"
#include "TestRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <sys/resource.h>
#endif

namespace fs = std::filesystem;
using namespace PresetFiles;

namespace
{
// The result is whatever EncodeWhole makes of the changed contents, out-of-range values included,
// which is what the refusal cases below depend on; `seed` picks which random valid record is the
// starting point.
PresetRecord recordWith(const std::function<void(StateRecord::Contents&)>& change,
                        uint32_t seed = 1)
{
    // The same seed gives the same noise and so the same starting record, which keeps each case
    // repeatable from run to run.
    testsignals::Noise noise(seed);
    const auto bytes = testrecords::RandomValidRecord(noise);
    auto contents = std::make_unique<StateRecord::Contents>();
    StateRecord::Decode(bytes.data(), *contents);
    change(*contents);
    const PresetRecord record = StateRecord::EncodeWhole(*contents);
    return record;
}

// Tests use a different seed for each record they need to tell apart once it is on disk, for
// example 4 and 5 for a first and a second save.
PresetRecord validRecord(uint32_t seed)
{
    return recordWith([](StateRecord::Contents&) {}, seed);
}

// Creates or truncates the file and writes the bytes as they are; a size of 0 leaves an empty
// file, which the sparse 4 GiB case then grows.
void writeBytes(const fs::path& file, const void* data, size_t size)
{
    std::ofstream out(file, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::vector<uint8_t> readBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Turns a record into the same byte vector type that readBytes returns, so the two can be compared
// directly.
std::vector<uint8_t> bytesOf(const PresetRecord& record)
{
    return {record.begin(), record.end()};
}

// Every name in the folder, temporary files included.
std::vector<std::string> entries(const fs::path& folder)
{
    // Only the names are kept, so that expected lists can be written as plain file names.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted, because the order of directory_iterator is unspecified and would otherwise make
    // comparisons depend on the file system.
    std::sort(names.begin(), names.end());
    return names;
}

// While it lives, records every folder AtomicFile syncs after a rename, with the sync's
// result, and runs `atSync` at that moment: after the new file is in place, before the
// caller goes on.
class FolderSyncs
{
  public:
    // Only one instance can be active, because `current` is a single static pointer: a second
    // instance would take the hook over, and destroying either one clears it.
    explicit FolderSyncs(std::function<void()> atSync = {}) : during(std::move(atSync))
    {
        current = this;
        AtomicFile::folderSyncedForTesting = &record;
    }
    ~FolderSyncs()
    {
        // Clearing the hook first means no sync after this point can reach an instance that is
        // being destroyed.
        AtomicFile::folderSyncedForTesting = nullptr;
        current = nullptr;
    }
    // Copying is deleted, so exactly one object registers the hook and later removes it.
    FolderSyncs(const FolderSyncs&) = delete;
    FolderSyncs& operator=(const FolderSyncs&) = delete;

    std::vector<std::pair<fs::path, int>> synced;

  private:
    // Static, so that its address can be installed as the hook; it reaches the live instance
    // through `current`. An error of 0 is what the tests expect from a sync that succeeded.
    static void record(const std::string& folder, int error)
    {
        // The folder arrives as a UTF-8 string and is stored as a path, so it compares equal to
        // the fixture's `folder`.
        current->synced.emplace_back(fs::u8path(folder), error);
        if (current->during)
            current->during();
    }
    static inline FolderSyncs* current = nullptr;
    std::function<void()> during;
};

// Every test gets its own empty temporary root, so presets saved by one test never reach another.
class PresetFilesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // ASSERT here ends the test before it runs if no temporary folder could be made.
        ASSERT_FALSE(root.empty());
        // SetUp does not create the folder, so tests see both cases: a folder not made yet, and
        // Save making it together with its parents.
        folder = root / "Tarvel" / "Presets";
    }

    // Names are UTF-8, which a plain path would read in Windows' ANSI code page.
    fs::path file(const std::string& name) const { return folder / fs::u8path(name + kExtension); }

    // Must stay declared before `root`, which binds to this member's path during construction;
    // reversing the order would bind `root` to an object not yet built.
    testfiles::TemporaryFolder temporary{"tarvel-presets"};
    const fs::path& root = temporary.path();
    fs::path folder;
};
} // namespace

// The expected folder comes from one rule per platform: on Linux an absolute XDG_DATA_HOME,
// otherwise HOME/.local/share; on macOS HOME/Library/Application Support, with XDG ignored; on
// Windows an absolute APPDATA, either a drive path or a share path. A relative or empty base gives
// no folder.
TEST(PresetFolder, FollowsEachPlatformsRule)
{
    using Variables = std::map<std::string, std::string>;
    // Each case lists only the variables it sets; a variable that is absent differs from one set
    // to "", and both kinds appear in the table.
    const struct
    {
        Platform platform;
        Variables variables;
        std::string folder; // empty: no usable base
    } cases[] = {
        {Platform::Linux,
         {{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/ann"}},
         "/data/Tarvel/Presets"},
        {Platform::Linux, {{"XDG_DATA_HOME", "/data/"}}, "/data/Tarvel/Presets"},
        {Platform::Linux,
         {{"XDG_DATA_HOME", "data"}, {"HOME", "/home/ann"}},
         "/home/ann/.local/share/Tarvel/Presets"}, // a relative XDG_DATA_HOME is ignored
        {Platform::Linux,
         {{"XDG_DATA_HOME", ""}, {"HOME", "/home/ann"}},
         "/home/ann/.local/share/Tarvel/Presets"},
        {Platform::Linux, {{"HOME", "/"}}, "/.local/share/Tarvel/Presets"},
        {Platform::Linux, {{"HOME", "home/ann"}}, ""},
        {Platform::Linux, {{"HOME", ""}}, ""},
        {Platform::Linux, {{"APPDATA", "C:\\Users\\Ann"}}, ""},
        {Platform::MacOS,
         {{"HOME", "/Users/ann"}, {"XDG_DATA_HOME", "/data"}},
         "/Users/ann/Library/Application Support/Tarvel/Presets"},
        {Platform::MacOS, {}, ""},
        {Platform::Windows,
         {{"APPDATA", "C:\\Users\\Ann\\AppData\\Roaming"}, {"HOME", "/home/ann"}},
         "C:\\Users\\Ann\\AppData\\Roaming\\Tarvel\\Presets"},
        {Platform::Windows, {{"APPDATA", "C:\\"}}, "C:\\Tarvel\\Presets"},
        {Platform::Windows,
         {{"APPDATA", "\\\\server\\profiles\\ann\\"}},
         "\\\\server\\profiles\\ann\\Tarvel\\Presets"},
        {Platform::Windows, {{"APPDATA", "AppData\\Roaming"}}, ""},
        {Platform::Windows, {{"HOME", "C:\\Users\\Ann"}}, ""},
    };
    for (const auto& c : cases)
    {
        // Stands in for the process environment: a name missing from the case's map returns
        // nullopt, and a name mapped to "" returns an empty string.
        const Environment environment = [&](const std::string& name) -> std::optional<std::string>
        {
            const auto found = c.variables.find(name);
            return found != c.variables.end() ? std::optional<std::string>(found->second)
                                              : std::nullopt;
        };
        // Built once and streamed after both expectations, so a failure in either one shows the
        // platform and the expected folder.
        const auto where = ::testing::Message() << "platform " << static_cast<int>(c.platform)
                                                << ", expected \"" << c.folder << "\"";
        EXPECT_EQ(UserPresetFolder(c.platform, environment).u8string(), c.folder) << where;
        // The settings file sits beside the presets folder: dropping the 7 characters of "Presets"
        // and adding "Settings.txt" turns "/data/Tarvel/Presets" into "/data/Tarvel/Settings.txt".
        // No folder means no settings file either.
        const std::string settings =
            c.folder.empty() ? "" : c.folder.substr(0, c.folder.size() - 7) + "Settings.txt";
        EXPECT_EQ(UserSettingsFile(c.platform, environment).u8string(), settings) << where;
    }
}

TEST(PresetFolder, TheShortFormReadsTheProcessEnvironment)
{
#if defined(_WIN32)
    const char* variable = "APPDATA";
    const std::string data = "C:\\somewhere\\data";
#else
    const char* variable = "XDG_DATA_HOME";
    const std::string data = "/somewhere/data";
#endif
    // The current value is saved so that it can be restored afterwards and later tests see the
    // environment as they found it.
    const char* previous = std::getenv(variable);
    const std::optional<std::string> saved =
        previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
    testenv::set(variable, data.c_str());
    // EXPECT rather than ASSERT, so that a failure still reaches the restore below.
    EXPECT_EQ(UserPresetFolder(), fs::path(data) / "Tarvel" / "Presets");
    EXPECT_EQ(UserSettingsFile(), fs::path(data) / "Tarvel" / "Settings.txt");
    if (saved)
        testenv::set(variable, saved->c_str());
    else
        testenv::unset(variable);
}

TEST(PresetNames, AcceptWhatEverySystemCanStoreAndExplainTheRest)
{
    // 64 characters is the limit, so this name is accepted and the same name with one more letter
    // is refused.
    const std::string sixtyFour(64, 'a');
    std::string accented, emoji;
    // 64 characters of two bytes each make 128 bytes and are still accepted: the limit counts
    // characters, not bytes.
    for (int i = 0; i < 64; ++i)
        accented += "\u00E9"; // two bytes each
    // 60 characters of four bytes each make 240 bytes: within the character limit, but refused
    // because they are too long for a file name.
    for (int i = 0; i < 60; ++i)
        emoji += "\U0001F3B9"; // four bytes each: within 64 characters, too long for a file
    // Accepted names are trimmed of outer spaces, and a message quotes the trimmed name, as with
    // "lpt9 ". Device names are refused in any case, with an extension, or followed by a space and
    // a dot; superscript 1 to 3 count as port digits and superscript 4 does not.
    const struct
    {
        std::string typed;
        std::string name;    // when accepted
        std::string message; // when refused
    } cases[] = {
        {"  Warm Pad  ", "Warm Pad", ""},
        {"Ünïcödé 音 Pad", "Ünïcödé 音 Pad", ""},
        {".hidden", ".hidden", ""},
        {sixtyFour, sixtyFour, ""},
        {accented, accented, ""},
        {"COM10", "COM10", ""},
        {"Console", "Console", ""},
        {"CON X", "CON X", ""},
        {"CONIN", "CONIN", ""},
        {"COM\u2074", "COM\u2074", ""}, // a superscript 4 is no port
        {"LPT", "LPT", ""},
        {"", "", "A preset needs a name."},
        {"    ", "", "A preset needs a name."},
        {".", "", "“.” cannot be a preset name."},
        {" .. ", "", "“..” cannot be a preset name."},
        {"a/b", "", "A preset name cannot hold “/”."},
        {"a\\b", "", "A preset name cannot hold “\\”."},
        {"Lead: bright", "", "A preset name cannot hold “:”."},
        {"<x>", "", "A preset name cannot hold “<”."},
        {"x>", "", "A preset name cannot hold “>”."},
        {"say \"hi\"", "", "A preset name cannot hold “\"”."},
        {"a|b", "", "A preset name cannot hold “|”."},
        {"why?", "", "A preset name cannot hold “?”."},
        {"*new*", "", "A preset name cannot hold “*”."},
        {"tab\there", "",
         "A preset name cannot hold control characters such as tabs or line breaks."},
        {"line\nbreak", "",
         "A preset name cannot hold control characters such as tabs or line breaks."},
        {"del\x7F", "",
         "A preset name cannot hold control characters such as tabs or line breaks."},
        {"next\u0085line", "",
         "A preset name cannot hold control characters such as tabs or line breaks."},
        {"Pad.", "", "A preset name cannot end in a dot."},
        {"Pad .", "", "A preset name cannot end in a dot."},
        {sixtyFour + "b", "", "A preset name can have at most 64 characters; this one has 65."},
        {emoji, "", "This name is too long for a file name; use fewer characters."},
        {"bad \xFF\xFE bytes", "",
         "A preset name must be text; this one holds bytes that are not."},
        {"overlong \xC0\xAF", "", "A preset name must be text; this one holds bytes that are not."},
        {"CON", "", "“CON” cannot be a preset name: Windows keeps it for a device."},
        {"nul.pad", "", "“nul.pad” cannot be a preset name: Windows keeps it for a device."},
        {"Com1", "", "“Com1” cannot be a preset name: Windows keeps it for a device."},
        {"lpt9 ", "", "“lpt9” cannot be a preset name: Windows keeps it for a device."},
        {"CONIN$", "", "“CONIN$” cannot be a preset name: Windows keeps it for a device."},
        {"conout$.pad", "",
         "“conout$.pad” cannot be a preset name: Windows keeps it for a device."},
        {"COM\u00B9", "", "“COM\u00B9” cannot be a preset name: Windows keeps it for a device."},
        {"lpt\u00B2.x.y", "",
         "“lpt\u00B2.x.y” cannot be a preset name: Windows keeps it for a device."},
        {"Lpt\u00B3", "", "“Lpt\u00B3” cannot be a preset name: Windows keeps it for a device."},
        {"AUX .pad", "", "“AUX .pad” cannot be a preset name: Windows keeps it for a device."},
        {"Prn.", "", "“Prn.” cannot be a preset name: Windows keeps it for a device."},
    };
    for (const auto& c : cases)
    {
        // Preset to a sentinel value, so that a refused name can be shown to leave the caller's
        // string untouched.
        std::string name = "untouched";
        const auto result = CheckName(c.typed, name);
        if (c.message.empty())
        {
            EXPECT_TRUE(result.ok()) << c.typed << ": " << result.message;
            EXPECT_EQ(name, c.name) << c.typed;
        }
        else
        {
            EXPECT_EQ(result.status, Result::Status::Error) << c.typed;
            EXPECT_EQ(result.message, c.message) << c.typed;
            EXPECT_EQ(name, "untouched") << c.typed;
        }
    }
}

TEST_F(PresetFilesTest, LoadsOnlyWhatThisPlugInWrites)
{
    fs::create_directories(folder);
    // Each maker takes the preset path and puts something there; the cases below only pick which
    // maker to use.
    const auto writeRecord = [](const PresetRecord& record)
    { return [record](const fs::path& f) { writeBytes(f, record.data(), record.size()); }; };
    const auto changed = [&](const std::function<void(StateRecord::Contents&)>& change)
    { return writeRecord(recordWith(change)); };
    // A file of `size` zero bytes: it is long enough to test the size checks but holds no record.
    const auto sized = [](size_t size)
    {
        return [size](const fs::path& f)
        {
            const std::vector<uint8_t> bytes(size, 0);
            writeBytes(f, bytes.data(), bytes.size());
        };
    };
    const auto bytesWritten = [](std::vector<uint8_t> bytes)
    { return [bytes](const fs::path& f) { writeBytes(f, bytes.data(), bytes.size()); }; };
    const auto valid = bytesOf(validRecord(2));
    // The first `size` bytes of `valid`: kSize bytes give the record alone, while kWholeSize - 1
    // cuts the extension short by one byte.
    const auto cut = [&](size_t size)
    {
        return bytesWritten(
            std::vector<uint8_t>(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(size)));
    };
    // Flips bit 4 of one byte: at kSize it damages the extension tag, and at kSize + 30 it damages
    // a value the checksum covers.
    const auto damaged = [&](size_t at)
    {
        auto bytes = valid;
        bytes[at] ^= 0x10;
        return bytesWritten(bytes);
    };
    // One byte past the whole record, which Load reports as a byte after the extension.
    auto longer = valid;
    longer.push_back(0);
    // A later version's: one parameter more in the block, within its length and CRC (every
    // lane drawn, so the sections after the values are zeros wherever they start).
    auto newer = std::vector<uint8_t>(valid.begin(), valid.end() - 4);
    // Writes the word little-endian, lowest byte first, so 0x01020304 becomes 04 03 02 01.
    const auto putWord = [](std::vector<uint8_t>& b, size_t at, uint32_t word)
    {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(word >> (8 * i));
    };
    // The last 4 bytes of `valid` were dropped above; these 8 zero bytes add one more parameter of
    // zeros and leave 4 bytes at the end for the new checksum.
    newer.insert(newer.end(), {0, 0, 0, 0, 0, 0, 0, 0});
    // The newer block holds the parameter block, the MIDI channel and one header per lane, plus 4
    // bytes for the extra parameter; no point data is counted, since every lane is drawn.
    constexpr int newerLength = StateRecord::kParameterBlockSize + StateRecord::kMidiChannelSize +
                                kEnvelopeTargetCount * StateRecord::kLaneHeaderSize + 4;
    // The extension header follows the record: its tag is at kSize, with the version, the block
    // length and the appended parameter count 4, 8 and 12 bytes after it.
    putWord(newer, StateRecord::kSize + 4, StateRecord::kExtensionVersion + 1);
    putWord(newer, StateRecord::kSize + 8, newerLength);
    putWord(newer, StateRecord::kSize + 12, ParameterMapping::kAppendedParameterCount + 1);
    // The checksum covers 12 bytes from kSize onward plus the block itself, so the file stays
    // valid with the raised version, length and count.
    putWord(newer, newer.size() - 4,
            StateRecord::Crc32(newer.data() + StateRecord::kSize, 12 + newerLength));
    // `index` is a parameter index; appended values start at kParameterCount, so kParameterCount +
    // 2 sets appended[2].
    const auto withAppended = [&](int index, float value)
    {
        return changed([index, value](auto& c)
                       { c.appended[index - ParameterMapping::kParameterCount] = value; });
    };

    // Every refusal of a file's contents starts with this text; "X" is the name each case loads.
    const std::string notAPreset = "“X” is not a Tarvel preset: ";
    struct Case
    {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::string message; // empty: loads
        // What it loads as, when that is not the file's bytes: this version's whole state.
        std::vector<uint8_t> loaded = {};
    };
    std::vector<Case> cases = {
        {"a record this plug-in wrote", writeRecord(validRecord(2)), ""},
        {"the last grid and the last curve",
         changed(
             [](auto& c)
             {
                 c.gridType = 7;
                 c.selectedTarget = 4;
             }),
         ""},
        {"a negative zero, which the processor keeps",
         changed([](auto& c) { c.curves[1][3] = -0.0f; }), ""},
        {"any reserved value, which the processor carries along",
         changed([](auto& c) { c.reserved = NAN; }), ""},
        {"appended parameters away from their defaults",
         changed(
             [](auto& c)
             {
                 c.appended[0] = 0.3f;
                 c.appended[4] = 0.0f;
                 c.appended[8] = 1.0f;
             }),
         ""},
        {"an older release's preset, the record alone", cut(StateRecord::kSize), "", valid},
        {"a later version's, with a longer extension", bytesWritten(newer), "", valid},
        {"a damaged extension tag", damaged(StateRecord::kSize),
         notAPreset + "the bytes after the record are no extension."},
        {"a damaged extension value", damaged(StateRecord::kSize + 30),
         notAPreset + "its extension's checksum does not match."},
        {"an extension cut short", cut(StateRecord::kWholeSize - 1),
         notAPreset + "its extension is cut short."},
        {"a byte after the extension", bytesWritten(longer),
         notAPreset + "it holds 1 byte after its extension."},
        {"a switch between off and on", withAppended(ParameterMapping::GlitchOn, 0.5f),
         notAPreset + "one of its controls holds a value out of range."},
        {"a NaN mix", withAppended(ParameterMapping::Mix, NAN),
         notAPreset + "one of its controls holds a value out of range."},
        {"an infinite declick", withAppended(ParameterMapping::Declick, INFINITY),
         notAPreset + "one of its controls holds a value out of range."},
        {"a MIDI channel of 17", changed([](auto& c) { c.midiChannel = 17; }),
         notAPreset + "one of its controls holds a value out of range."},
        {"an empty file", sized(0), notAPreset + "it is empty."},
        {"one byte", sized(1), notAPreset + "it holds 1 byte, a preset holds at least 14784."},
        {"a short file", sized(200),
         notAPreset + "it holds 200 bytes, a preset holds at least 14784."},
        {"one byte short", sized(14783),
         notAPreset + "it holds 14783 bytes, a preset holds at least 14784."},
        {"one byte long", sized(14785),
         notAPreset + "the bytes after the record are no extension."},
        // Sparse: only a reader that stops after a record's worth gets through it quickly.
        {"a 4 GiB file",
         [](const fs::path& f)
         {
             // Writes nothing, then resizes to 2^32 = 4294967296 bytes, so the file takes no real
             // space; Load must judge it by its size without reading it all.
             writeBytes(f, "", 0);
             fs::resize_file(f, 1ull << 32);
         },
         notAPreset + "it holds 4294967296 bytes, more than any preset."},
        {"a NaN in a curve", changed([](auto& c) { c.curves[3][700] = NAN; }),
         notAPreset + "one of its curves holds a point out of range."},
        {"a curve point above 1", changed([](auto& c) { c.curves[0][0] = 1.0001f; }),
         notAPreset + "one of its curves holds a point out of range."},
        {"a parameter of 1.5", changed([](auto& c) { c.parameters[4] = 1.5f; }),
         notAPreset + "one of its controls holds a value out of range."},
        {"an infinite parameter", changed([](auto& c) { c.parameters[12] = -INFINITY; }),
         notAPreset + "one of its controls holds a value out of range."},
        {"grid 9", changed([](auto& c) { c.gridType = 9; }),
         notAPreset + "its grid setting (9) is unknown."},
        {"grid -1", changed([](auto& c) { c.gridType = -1; }),
         notAPreset + "its grid setting (-1) is unknown."},
        {"target -1", changed([](auto& c) { c.selectedTarget = -1; }),
         notAPreset + "its selected curve (-1) is unknown."},
        {"target 5", changed([](auto& c) { c.selectedTarget = 5; }),
         notAPreset + "its selected curve (5) is unknown."},
        {"a folder", [](const fs::path& f) { fs::create_directory(f); },
         "“X” is a folder, not a preset."},
        {"missing", [](const fs::path&) {}, "There is no preset “X”."},
    };
#if !defined(_WIN32)
    // Links, FIFOs and /proc are POSIX's (a link on Windows needs a privilege to make).
    cases.push_back({"a link to nothing",
                     [](const fs::path& f) { fs::create_symlink("gone.tarvelpreset", f); },
                     "There is no preset “X”."});
    // Reading one would wait for a writer that never comes.
    cases.push_back(
        {"a FIFO", [](const fs::path& f) { ::mkfifo(f.c_str(), 0600); }, "“X” is not a file."});
    // Opens as a regular file, and every read of it fails.
    cases.push_back({"a file that cannot be read",
                     [](const fs::path& f) { fs::create_symlink("/proc/self/mem", f); },
                     "“X” cannot be read: Input/output error."});
#endif
    // Each case makes the file "X", then loads it into a record that already holds other contents.
    // The record must come out as the expected bytes if the load succeeds, and must be unchanged
    // if it fails.
    for (const auto& c : cases)
    {
        const auto path = file("X");
        c.make(path);
        const PresetRecord before = validRecord(99);
        PresetRecord record = before;
        const auto result = Load(folder, "X", record);
        if (c.message.empty())
        {
            EXPECT_TRUE(result.ok()) << c.what << ": " << result.message;
            EXPECT_EQ(bytesOf(record), c.loaded.empty() ? readBytes(path) : c.loaded) << c.what;
        }
        else
        {
            EXPECT_EQ(result.status, Result::Status::Error) << c.what;
            EXPECT_EQ(result.message, c.message) << c.what;
            EXPECT_EQ(record, before) << c.what << ": the caller's record must stay as it was";
        }
        std::error_code ignored;
        // A case may leave a folder or a link behind; removing it keeps it out of the next case.
        // Errors are ignored because some cases, such as "missing", leave nothing to remove.
        fs::remove_all(path, ignored);
    }
}

TEST_F(PresetFilesTest, ListsPresetsSortedIgnoringCase)
{
    // Listing a folder that does not exist gives no names and no error.
    EXPECT_TRUE(List(folder).empty()) << "a folder not made yet holds no presets";

    // A folder whose name ends in the preset extension is not a preset and must not be listed.
    fs::create_directories(folder / "Sub.tarvelpreset");
    const auto record = validRecord(3);
    for (const char* name : {"bass", "Bass", "a", "Émile", "éclair", "Z", "elsewhere"})
        writeBytes(file(name), record.data(), record.size());
    // Moved out of the folder, so "elsewhere" can be reached only through the "Linked" link made
    // below.
    fs::rename(file("elsewhere"), root / "elsewhere.tarvelpreset");
#if !defined(_WIN32)
    // A link to a preset outside the folder is listed under the link's name, while the dangling
    // link is left out.
    fs::create_symlink(root / "elsewhere.tarvelpreset", file("Linked"));
    fs::create_symlink(root / "gone.tarvelpreset", file("Dangling"));
#endif
    // None of these is listed: the extension must match in case, a temporary ".part" file is
    // skipped, and a bare extension, another extension or no extension at all do not count.
    for (const char* other : {"Loud.TARVELPRESET", "Loud.tarvelpreset.1a2b3c4d.part",
                              ".tarvelpreset", "notes.txt", "Loud"})
        writeBytes(folder / other, record.data(), record.size());

        // By code point once case is folded: "Émile" after "éclair" shows É folded to é, and
        // names differing only in case (possible on this disk) keep a fixed order. Windows
        // ignores case in names, so there "Bass" is written over "bass", and has no links.
#if defined(_WIN32)
    EXPECT_EQ(List(folder), (std::vector<std::string>{"a", "bass", "Z", "éclair", "Émile"}));
#else
    EXPECT_EQ(List(folder),
              (std::vector<std::string>{"a", "Bass", "bass", "Linked", "Z", "éclair", "Émile"}));
#endif
}

TEST_F(PresetFilesTest, SavesAndAsksBeforeReplacingANameInAnyCase)
{
    const auto first = validRecord(4);
    const auto second = validRecord(5);

    // The folder and its parents are made on the first save.
    const auto saved = Save(folder, "  Bass ", first, false);
    // The saved file takes the trimmed name, so "  Bass " becomes "Bass.tarvelpreset".
    ASSERT_TRUE(saved.ok()) << saved.message;
    EXPECT_EQ(readBytes(file("Bass")), bytesOf(first));
    EXPECT_EQ(entries(folder), std::vector<std::string>{"Bass.tarvelpreset"})
        << "no temporary file may be left behind";

    // "bass" differs from "Bass" only in case, so without permission to replace, Save reports
    // Exists and names the spelling already on disk.
    const auto taken = Save(folder, "bass", second, false);
    EXPECT_EQ(taken.status, Result::Status::Exists);
    EXPECT_EQ(taken.message, "A preset named “Bass” already exists.");
    EXPECT_EQ(readBytes(file("Bass")), bytesOf(first)) << "asking must not change the preset";

    // Replacing under the new spelling leaves one preset: two would be one file on a disk
    // that ignores case.
    const auto replaced = Save(folder, "bass", second, true);
    // With replace allowed, the old "Bass" file is removed and the preset is kept under the new
    // spelling.
    ASSERT_TRUE(replaced.ok()) << replaced.message;
    EXPECT_EQ(entries(folder), std::vector<std::string>{"bass.tarvelpreset"});
    EXPECT_EQ(readBytes(file("bass")), bytesOf(second));
    PresetRecord loaded{};
    // Load finds the preset whatever the case of the name it is given.
    ASSERT_TRUE(Load(folder, "BASS", loaded).ok()) << "a preset is found in any case";
    EXPECT_EQ(loaded, second);
}

// Unicode's simple case folding decides which names are one preset: every script with case,
// one letter for one, and the Turkish I's kept apart from I and i.
TEST_F(PresetFilesTest, NamesAreOnePresetWhenTheyDifferOnlyInCase)
{
    const struct
    {
        const char* saved;
        const char* typed;
        bool onePreset;
    } cases[] = {
        {"Bass", "bASS", true},     // ASCII
        {"Émile", "éMILE", true},   // Latin-1
        {"ΒΑΣ", "βας", true},       // Greek, final sigma
        {"ЁЛКА", "ёлка", true},     // Cyrillic
        {"ԱԲ", "աբ", true},         // Armenian
        {"ᲐᲑ", "აბ", true},     // Georgian Mtavruli and Mkhedruli
        {"ᎠᎡ", "ꭰꭱ", true},     // Cherokee
        {"ＰＡＤ", "ｐａｄ", true}, // fullwidth
        {"𐐀", "𐐨", true},           // Deseret
        {"\u212A", "k", true},      // Kelvin sign
        {"ẞ", "ß", true},           // capital sharp s
        {"Ǆ", "ǅ", true},           // capital and title case
        {"İ", "i", false},          // Turkish mappings only
        {"İ", "I", false},          // Turkish mappings only
        {"ı", "I", false},          // Turkish mappings only
        {"ı", "i", false},          // no mapping at all
        {"İ", "ı", false},          // two letters
        {"ß", "ss", false},         // full folding only
        {"ﬀ", "ff", false},         // full folding only
        {"Ａ", "A", false},         // fullwidth is a letter of its own
    };
    const auto record = validRecord(12);
    // Each case saves into its own subfolder, named by its index, so presets from earlier cases
    // cannot collide; Save creates the subfolder.
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& c = cases[i];
        const auto here = folder / std::to_string(i);
        ASSERT_TRUE(Save(here, c.saved, record, false).ok()) << c.saved;
        const auto second = Save(here, c.typed, record, false);
        // A pair that folds to one name must be refused as Exists, and any other pair saves as a
        // second preset.
        EXPECT_EQ(second.status, c.onePreset ? Result::Status::Exists : Result::Status::Ok)
            << c.saved << " / " << c.typed << ": " << second.message;
    }
}

// The rename is an entry in the folder, which reaches the disk with the folder's own sync:
// the sync must come after the rename, or a power cut can still lose the saved name.
TEST_F(PresetFilesTest, SyncsTheFolderOnceTheNewPresetIsInIt)
{
#if defined(_WIN32)
    GTEST_SKIP() << "Windows syncs no folder: its rename writes through";
#else
    const auto first = validRecord(13);
    const auto second = validRecord(14);
    // Snapshots taken inside the sync hook show the state of the folder at the moment it is
    // synced.
    std::vector<std::vector<std::string>> folderAtSync;
    std::vector<std::vector<uint8_t>> presetAtSync;
    FolderSyncs syncs(
        [&]
        {
            folderAtSync.push_back(entries(folder));
            presetAtSync.push_back(readBytes(file("Keys")));
        });
    ASSERT_TRUE(Save(folder, "Keys", first, false).ok());
    ASSERT_TRUE(Save(folder, "Keys", second, true).ok());

    const std::pair<fs::path, int> synced{folder, 0};
    // Each of the two saves syncs the preset folder exactly once, and each sync reports success.
    EXPECT_EQ(syncs.synced, (std::vector<std::pair<fs::path, int>>{synced, synced}));
    const std::vector<std::string> justThePreset{"Keys.tarvelpreset"};
    EXPECT_EQ(folderAtSync, (std::vector<std::vector<std::string>>{justThePreset, justThePreset}))
        << "the folder is synced once the temporary file has its new name";
    // At each sync, the preset file already holds that save's bytes: the first record, then the
    // second.
    EXPECT_EQ(presetAtSync, (std::vector<std::vector<uint8_t>>{bytesOf(first), bytesOf(second)}));
#endif
}

TEST_F(PresetFilesTest, SaysWhenAPresetItReplacesCannotBeRemoved)
{
#if defined(_WIN32)
    GTEST_SKIP() << "a disk that ignores case holds one of two names differing in case";
#else
    const auto old = validRecord(15);
    const auto replacement = validRecord(16);
    // The old preset is "Bass"; on a disk that keeps case, replacing it as "bass" writes a new
    // file and must then remove the old one.
    ASSERT_TRUE(Save(folder, "Bass", old, false).ok());
    // Between the write and the clean-up something that cannot be removed, a folder with
    // a file in it, takes the old preset's name, as another program could put it there.
    FolderSyncs syncs(
        [&]
        {
            // Runs after "bass" has been renamed into place: the old file is swapped for a folder
            // that is not empty, so removing it fails with ENOTEMPTY.
            fs::remove(file("Bass"));
            fs::create_directories(file("Bass") / "inside");
        });
    const auto result = Save(folder, "bass", replacement, true);
    EXPECT_EQ(result.status, Result::Status::Error);
    // The result is an error even though the new preset is on disk, and the message says both that
    // the save worked and that the removal failed.
    EXPECT_EQ(result.message, "“bass” is saved, but the preset it replaces, “Bass”, cannot be "
                              "removed: Directory not empty.");
    EXPECT_EQ(readBytes(file("bass")), bytesOf(replacement));
#endif
}

TEST_F(PresetFilesTest, RefusesToSaveWhatCouldNotBeLoadedOrWritten)
{
    const auto record = validRecord(6);
    // The grid setting 8 is unknown to Load, so Save must refuse to write a record that Load would
    // refuse to read.
    const auto bad = recordWith([](auto& c) { c.gridType = 8; });
    struct Case
    {
        const char* what;
        std::function<void()> prepare;
        std::string name;
        // Holds a reference to records that live in the test body, so the cases must not outlive
        // them.
        const PresetRecord& record;
        std::string message;
    };
    std::vector<Case> cases = {
        {"a bad name", [] {}, "a/b", record, "A preset name cannot hold “/”."},
        {"a record Load would refuse", [] {}, "Grid", bad,
         "“Grid” cannot be saved: its grid setting (8) is unknown."},
        {"a folder in the way", [&] { fs::create_directories(file("Pad")); }, "Pad", record,
         "“Pad” cannot be saved: a folder of that name is in the way."},
    };
#if !defined(_WIN32)
    // A FIFO under the preset's name is not a file, and must be refused rather than written over.
    cases.push_back({"a FIFO in the way", [&] { ::mkfifo(file("Pipe").c_str(), 0600); }, "Pipe",
                     record,
                     "“Pipe” cannot be saved: something that is not a file has that name."});
#endif
    fs::create_directories(folder);
    // Replace is allowed in every case, so the refusal comes from the check itself; the folder's
    // entries must be unchanged afterwards, with no temporary file left behind.
    for (const auto& c : cases)
    {
        c.prepare();
        const auto before = entries(folder);
        const auto result = Save(folder, c.name, c.record, true);
        EXPECT_EQ(result.status, Result::Status::Error) << c.what;
        EXPECT_EQ(result.message, c.message) << c.what;
        EXPECT_EQ(entries(folder), before) << c.what;
    }

    // A regular file stands where a parent folder should be, so the preset folder cannot be
    // created.
    writeBytes(root / "file", "x", 1);
    const auto noFolder = Save(root / "file" / "Presets", "Pad", record, false);
    EXPECT_EQ(noFolder.status, Result::Status::Error);
    // Only the start of the message is checked, because the system's reason that follows can
    // differ; rfind at position 0 returns 0 exactly when the message starts with the expected
    // text.
    EXPECT_EQ(noFolder.message.rfind("The preset folder “" + (root / "file" / "Presets").string() +
                                         "” cannot be made: ",
                                     0),
              0u)
        << noFolder.message;
}

// The new contents go to a temporary file renamed over the preset only once complete: a
// write that fails halfway leaves the old preset whole and no stray file.
TEST_F(PresetFilesTest, AFailedSaveLeavesTheOldPresetWhole)
{
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no file size limit to make a write fail halfway";
#else
    const auto old = validRecord(7);
    ASSERT_TRUE(Save(folder, "Keys", old, false).ok());

    // Any write beyond 1000 bytes fails with EFBIG, for root too.
    rlimit limits{};
    // The current limits are kept so that they can be restored once the save has run.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limits), 0);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the test
    // process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = limits;
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto result = Save(folder, "Keys", validRecord(8), true);
    ::setrlimit(RLIMIT_FSIZE, &limits);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(result.status, Result::Status::Error);
    EXPECT_EQ(result.message, "“Keys” cannot be saved: File too large.");
    // The old preset keeps its bytes, and no temporary file is left in the folder.
    EXPECT_EQ(readBytes(file("Keys")), bytesOf(old));
    EXPECT_EQ(entries(folder), std::vector<std::string>{"Keys.tarvelpreset"});
#endif
}

TEST_F(PresetFilesTest, RenamesAndDeletesByName)
{
    const auto a = validRecord(9);
    const auto b = validRecord(10);
    ASSERT_TRUE(Save(folder, "Alpha", a, false).ok());
    ASSERT_TRUE(Save(folder, "Beta", b, false).ok());

    // The new name is trimmed the same way a saved name is, so "  Gamma " becomes "Gamma".
    ASSERT_TRUE(Rename(folder, "Alpha", "  Gamma ").ok());
    EXPECT_EQ(List(folder), (std::vector<std::string>{"Beta", "Gamma"}));
    EXPECT_EQ(readBytes(file("Gamma")), bytesOf(a));

    // Renaming onto another preset's name in any case gives Exists, names the spelling on disk,
    // and changes nothing.
    const auto taken = Rename(folder, "Gamma", "BETA");
    EXPECT_EQ(taken.status, Result::Status::Exists);
    EXPECT_EQ(taken.message, "A preset named “Beta” already exists.");
    EXPECT_EQ(List(folder), (std::vector<std::string>{"Beta", "Gamma"}));

    // Only the case changes: the preset's own file is no other preset.
    ASSERT_TRUE(Rename(folder, "gamma", "GAMMA").ok());
    // The only preset that folds to the new name is the one being renamed, so the case change is
    // allowed; renaming a preset to its own name also succeeds.
    EXPECT_EQ(List(folder), (std::vector<std::string>{"Beta", "GAMMA"}));
    EXPECT_TRUE(Rename(folder, "GAMMA", "GAMMA").ok());

    const auto badName = Rename(folder, "GAMMA", "G?");
    EXPECT_EQ(badName.message, "A preset name cannot hold “?”.");
    EXPECT_EQ(Rename(folder, "Delta", "Epsilon").message, "There is no preset “Delta”.");

    // Delete matches the name in any case: "beta" removes "Beta".
    ASSERT_TRUE(Delete(folder, "beta").ok());
    EXPECT_EQ(List(folder), std::vector<std::string>{"GAMMA"});
    const auto again = Delete(folder, "Beta");
    EXPECT_EQ(again.status, Result::Status::Error);
    EXPECT_EQ(again.message, "There is no preset “Beta”.");
    // Only the renamed preset's file remains, with no leftover files from the renames.
    EXPECT_EQ(entries(folder), std::vector<std::string>{"GAMMA.tarvelpreset"});
}

TEST_F(PresetFilesTest, NamesNeverReachOutsideTheFolder)
{
    const auto record = validRecord(11);
    ASSERT_TRUE(Save(folder, "Inside", record, false).ok());
    // A valid preset placed one level above the preset folder, where none of the names below may
    // reach it.
    const auto outside = folder.parent_path() / (std::string("Outside") + kExtension);
    writeBytes(outside, record.data(), record.size());

    PresetRecord loaded{};
    // The name is copied as a std::string for each pass; every one of these names, the empty name
    // included, is treated as no preset, whether loading, deleting or renaming.
    for (const std::string name : {"../Outside", "..", "", "a/../../Outside"})
    {
        EXPECT_EQ(Load(folder, name, loaded).message, "There is no preset “" + name + "”.");
        EXPECT_EQ(Delete(folder, name).message, "There is no preset “" + name + "”.");
        EXPECT_EQ(Rename(folder, name, "Moved").message, "There is no preset “" + name + "”.");
    }
    // The name check refuses the slash in the new name before any move is tried.
    EXPECT_EQ(Rename(folder, "Inside", "../Outside").message, "A preset name cannot hold “/”.");
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_EQ(List(folder), std::vector<std::string>{"Inside"});
}

TEST(PresetFilesWithoutAFolder, RefuseEveryChangeWithAClearMessage)
{
    const std::string message = "Tarvel cannot find your user folder (the environment names "
                                "none), so it has nowhere to keep presets.";
    // An empty path stands for having no user folder; each operation must refuse with the same
    // message.
    PresetRecord record = VPresetsData();
    EXPECT_TRUE(List({}).empty());
    EXPECT_EQ(Load({}, "X", record).message, message);
    EXPECT_EQ(Save({}, "X", record, true).message, message);
    EXPECT_EQ(Rename({}, "X", "Y").message, message);
    EXPECT_EQ(Delete({}, "X").message, message);
    // The failed Load left the caller's record as it was.
    EXPECT_EQ(record, VPresetsData());
}

// A preset whose lanes are points keeps them through its file: saved and loaded byte for
// byte, the state's length following its points. Points that break the model's rules are
// no preset this plug-in writes, and are refused rather than loaded drawn.
TEST_F(PresetFilesTest, PointsLanesTravelThroughTheirFile)
{
    // Puts lanes 0 and 3 into points mode with `count` points spaced k/count apart, then overrides
    // the first point's position. It renders each lane into its drawn table, so the table and the
    // points agree.
    const auto withPoints = [](int count, float firstPosition)
    {
        return [=](StateRecord::Contents& c)
        {
            for (int t : {0, 3})
            {
                auto& lane = c.lanes[t];
                lane.mode = StateRecord::LaneMode::Points;
                lane.curve.count = count;
                for (int k = 0; k < count; ++k)
                    lane.curve.points[static_cast<size_t>(k)] = PointCurve::Point{
                        static_cast<float>(k) / static_cast<float>(count), 0.25f, -0.5f};
                lane.curve.points[0].position = firstPosition;
                PointCurve::Render(lane.curve, c.curves[t], kEnvelopePointCount);
            }
        };
    };
    for (int count : {1, 7, PointCurve::kMostPoints})
    {
        SCOPED_TRACE(count);
        const auto record = recordWith(withPoints(count, 0.0f));
        // Each points lane adds its points to the record, so two lanes of 7 points make the record
        // 14 points longer than kWholeSize.
        ASSERT_EQ(record.size(), static_cast<size_t>(StateRecord::kWholeSize) +
                                     2u * static_cast<size_t>(count) * StateRecord::kPointSize);
        ASSERT_TRUE(Save(folder, "Points", record, true).ok());
        PresetRecord loaded;
        // The preset is loaded under a different case and must match the saved record byte for
        // byte.
        ASSERT_TRUE(Load(folder, "points", loaded).ok());
        EXPECT_EQ(loaded, record);
    }

    // The first point after the second: out of order.
    const auto broken = recordWith(withPoints(7, 0.5f));
    // With 7 points, the first one at 0.5 lies after the second at 1/7, which breaks the order the
    // model requires.
    EXPECT_FALSE(RecordProblem(broken).empty());
    EXPECT_FALSE(Save(folder, "Broken", broken, false).ok());
    // Written directly, since Save refused it, so that Load's own check can be tested.
    writeBytes(file("Broken"), broken.data(), broken.size());
    PresetRecord untouched{1, 2, 3};
    EXPECT_FALSE(Load(folder, "Broken", untouched).ok());
    // The refused load leaves the caller's three bytes unchanged.
    EXPECT_EQ(untouched, (PresetRecord{1, 2, 3}));
}
