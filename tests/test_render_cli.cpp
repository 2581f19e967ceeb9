// tarvel-render, run as a producer runs it: a real process, real files.
#include "CurveEditing.h"
#include "FactoryPresets.h"
#include "PluginProcessor.h"
#include "PointCurve.h"
#include "ProcessorHarness.h"
#include "Sanitizers.h"
#include "StateRecord.h"
#include "TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
struct RunResult
{
    int exitCode;
    juce::String output;
};

// `wrapper` goes before the tool on the command line: env, sh or setpriv, to run it the way
// a case needs.
RunResult runRender(const juce::StringArray& args, const juce::StringArray& wrapper = {})
{
    juce::StringArray command(wrapper);
    command.add(TARVEL_RENDER_PATH);
    command.addArray(args);
    juce::ChildProcess process;
    if (!process.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {-1, "could not start"};
    const auto text = process.readAllProcessOutput();
    process.waitForProcessToFinish(60000);
    return {static_cast<int>(process.getExitCode()), text};
}

// The disk fills up after `bytes` bytes written by the run.
juce::StringArray diskFullAfter(juce::int64 bytes)
{
    return {"env", "TARVEL_RENDER_TEST_DISK_FULL_AFTER=" + juce::String(bytes)};
}

// The folders under `folder`, not through links, and `folder` itself.
std::vector<fs::path> foldersIn(const fs::path& folder)
{
    std::vector<fs::path> folders{folder};
    for (size_t i = 0; i < folders.size(); ++i)
        for (const auto& entry : fs::directory_iterator(folders[i]))
            if (entry.symlink_status().type() == fs::file_type::directory)
                folders.push_back(entry.path());
    return folders;
}

// Everything under `folder`, links as links: what a run left behind.
std::set<std::string> listTree(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& inside : foldersIn(folder))
        for (const auto& entry : fs::directory_iterator(inside))
            names.insert(entry.path().lexically_relative(folder).string());
    return names;
}

class RenderCli : public ::testing::Test
{
  protected:
    juce::File file(const juce::String& name) const { return folder.getFile().getChildFile(name); }
    std::string path(const juce::String& name) const
    {
        return file(name).getFullPathName().toStdString();
    }

    juce::File writeState(const juce::String& name, const std::vector<uint8_t>& bytes) const
    {
        const auto f = file(name);
        f.replaceWithData(bytes.data(), bytes.size());
        return f;
    }

    std::set<std::string> contents() const { return listTree(path("")); }

    juce::TemporaryFile folder{"tarvel-render-test"};
    void SetUp() override { folder.getFile().createDirectory(); }
    void TearDown() override
    {
        // A folder a test made read-only must be writable again to be emptied.
        for (const auto& inside : foldersIn(path("")))
            fs::permissions(inside, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(path(""));
    }
};

std::unique_ptr<juce::AudioFormatReader> readWav(const juce::File& f)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader>(
        wav.createReaderFor(f.createInputStream().release(), true));
}

bool writeFloatWav(const juce::File& f, const juce::AudioBuffer<float>& audio, double rate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(f.createOutputStream().release(), rate,
                            static_cast<unsigned int>(audio.getNumChannels()), 32, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}

// A 48 kHz PCM WAV whose header promises `dataBytes` of samples that the file does not hold,
// as a damaged or cut-off file does; the reader believes the header.
void writeWavClaiming(const juce::File& f, int channels, int bits, uint32_t dataBytes)
{
    juce::MemoryOutputStream out;
    const int frameBytes = channels * bits / 8;
    out.write("RIFF", 4);
    out.writeInt(-1);
    out.write("WAVEfmt ", 8);
    out.writeInt(16);
    out.writeShort(1);
    out.writeShort(static_cast<short>(channels));
    out.writeInt(48000);
    out.writeInt(48000 * frameBytes);
    out.writeShort(static_cast<short>(frameBytes));
    out.writeShort(static_cast<short>(bits));
    out.write("data", 4);
    out.writeInt(static_cast<int>(dataBytes));
    out.writeRepeatedByte(0, 64);
    f.replaceWithData(out.getData(), out.getDataSize());
}

bool isCharacterDevice(const char* name)
{
    struct stat info
    {
    };
    return ::lstat(name, &info) == 0 && S_ISCHR(info.st_mode);
}

// A broken /dev/null would break everything else running on this machine; should the tool
// ever replace it again, this puts the device back before the test reports the fault.
void restoreDevNull()
{
    if (isCharacterDevice("/dev/null"))
        return;
    ::unlink("/dev/null");
    ::mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3));
    ::chmod("/dev/null", 0666);
}
} // namespace

TEST_F(RenderCli, RefusesBadRequestsAndWritesNothing)
{
    std::vector<uint8_t> damaged(VPresetsData().begin(), VPresetsData().end());
    const float nan = NAN;
    std::memcpy(damaged.data() + StateRecord::kParametersOffset, &nan, 4);
    const auto shortState = writeState("short.state", std::vector<uint8_t>(100, 0));
    const auto badState = writeState("bad.state", damaged);
    std::vector<uint8_t> badExtension(VPresetsData().begin(), VPresetsData().end());
    badExtension.back() ^= 1;
    const auto badCrcState = writeState("bad-crc.state", badExtension);
    std::vector<uint8_t> trailing(VPresetsData().begin(), VPresetsData().end());
    trailing.push_back(0);
    const auto trailingState = writeState("trailing.state", trailing);
    auto betweenSteps = std::make_unique<StateRecord::Contents>();
    StateRecord::Decode(VPresetsData().data(), *betweenSteps);
    betweenSteps->appended[ParameterMapping::DelayOn - ParameterMapping::kParameterCount] = 0.5f;
    std::vector<uint8_t> halfOn(StateRecord::kWholeSize);
    StateRecord::EncodeWhole(*betweenSteps, halfOn.data());
    const auto halfOnState = writeState("half-on.state", halfOn);
    const auto notAudio = file("notes.wav");
    notAudio.replaceWithText("these are not samples");
    const auto threeChannels = file("surround.wav");
    ASSERT_TRUE(writeFloatWav(threeChannels, juce::AudioBuffer<float>(3, 4800), 48000.0));
    // 8-bit mono: four gigabytes of header claim are four billion frames, a day at 48 kHz.
    const auto endless = file("endless.wav");
    writeWavClaiming(endless, 1, 8, 0xFFFFFFF0u);
    file("folder.wav").createDirectory();
    const auto out = file("out.wav").getFullPathName();
    // Names that reach one file: a link, a hard link, a linked folder.
    const auto taken = file("taken.wav");
    taken.replaceWithText("old");
    fs::create_symlink("taken.wav", path("link.wav"));
    fs::create_hard_link(path("taken.wav"), path("hard.wav"));
    fs::create_symlink("new.wav", path("to-new.wav"));
    fs::create_directory(path("sub"));
    fs::create_directory_symlink("sub", path("sub-link"));

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {{"-o", out, "-i", file("missing.wav").getFullPathName()}, 1, "input file not found"},
        {{"-o", out, "-i", file("folder.wav").getFullPathName()}, 1, "input is a directory"},
        {{"-o", out, "-i", notAudio.getFullPathName()}, 1, "cannot read audio"},
        {{"-o", out, "-i", threeChannels.getFullPathName()}, 1, "input has 3 channels"},
        {{"-o", out, "-i", endless.getFullPathName()}, 1, "longer than an hour"},
        {{"-o", out, "--state", shortState.getFullPathName()}, 1, "holds 100 bytes"},
        {{"-o", out, "--state", badState.getFullPathName()}, 1, "malformed"},
        {{"-o", out, "--state", badCrcState.getFullPathName()}, 1, "checksum does not match"},
        {{"-o", out, "--state", trailingState.getFullPathName()}, 1, "bytes follow its extension"},
        {{"-o", out, "--state", halfOnState.getFullPathName()}, 1, "outside their range"},
        {{"-o", out, "--state", file("none.state").getFullPathName()}, 1, "cannot read state"},
        {{"-o", file("folder.wav").getFullPathName()}, 1, "Is a directory"},
        {{"-o", out, "--param", "Delay warmth=0.5"}, 2, "unknown parameter"},
        {{"-o", out, "--param", "Glitch range=1.5"}, 2, "from 0 to 1"},
        {{"-o", out, "--curve", "Volume=Trapezoid"}, 2, "unknown shape"},
        {{"-o", out, "--curve", "Reverb=Sine"}, 2, "unknown curve"},
        {{"-o", out, "--tempo", "fast"}, 2, "--tempo takes a number"},
        {{"-o", out, "--block", "1.5"}, 2, "--block takes a whole number from 1 to 65536"},
        {{"-o", out, "--block", "1e3"}, 2, "--block takes a whole number"},
        {{"-o", out, "--block", "0"}, 2, "--block takes a whole number"},
        {{"-o", out, "--block", "65537"}, 2, "--block takes a whole number"},
        // A file brings its own rate and length, whichever comes first on the line.
        {{"-o", out, "-i", notAudio.getFullPathName(), "--rate", "44100"},
         2,
         "--rate and --seconds"},
        {{"--seconds", "2", "-o", out, "-i", notAudio.getFullPathName()},
         2,
         "--rate and --seconds"},
        {{"-o", out, "--frobnicate"}, 2, "unknown option"},
        {{"-o", out, "--preset", "Sidechain Pimp"}, 2, "no factory preset is called"},
        {{"-o", out, "--preset", "Tape Stop", "--state", shortState.getFullPathName()},
         2,
         "give one"},
        {{"--tempo", "120"}, 2, "no output file"},
        {{"-o", out, "--save-state", out}, 1, "are one file"},
        {{"-o", taken.getFullPathName(), "--save-state", file("link.wav").getFullPathName()},
         1,
         "are one file"},
        {{"-o", file("hard.wav").getFullPathName(), "--save-state", taken.getFullPathName()},
         1,
         "are one file"},
        {{"-o", file("to-new.wav").getFullPathName(), "--save-state",
          file("new.wav").getFullPathName()},
         1,
         "are one file"},
        {{"-o", file("sub/x.wav").getFullPathName(), "--save-state",
          file("sub-link/x.wav").getFullPathName()},
         1,
         "are one file"},
    };
    const auto before = contents();
    for (const Case& c : cases)
    {
        const auto result = runRender(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args.joinIntoString(" ");
        EXPECT_TRUE(result.output.contains(c.message))
            << c.args.joinIntoString(" ") << "\nsaid: " << result.output;
        EXPECT_EQ(contents(), before) << c.args.joinIntoString(" ");
        EXPECT_EQ(taken.loadFileAsString(), "old") << c.args.joinIntoString(" ");
    }
}

TEST_F(RenderCli, RefusesRendersTooLargeForMemory)
{
    if (TARVEL_ADDRESS_SANITIZER)
        GTEST_SKIP() << "AddressSanitizer needs far more address space than the limit set here";
    // Four gigabytes of claimed 16-bit stereo: a billion frames, 8 GB as floats. Under a
    // 4 GB address-space limit the tool must say so before it allocates; without the check
    // it would go on to render 6 hours of silence.
    const auto claimsTooMuch = file("claims.wav");
    writeWavClaiming(claimsTooMuch, 2, 16, 0xFFFFFFF0u);
    const juce::StringArray limited{"sh", "-c", "ulimit -v 4000000 && exec \"$0\" \"$@\""};
    const auto out = file("out.wav").getFullPathName();
    const juce::StringArray cases[] = {
        {"-o", out, "-i", claimsTooMuch.getFullPathName()},
        {"-o", out, "--rate", "384000", "--seconds", "3600"},
    };
    const auto before = contents();
    for (const auto& args : cases)
    {
        const auto result = runRender(args, limited);
        EXPECT_EQ(result.exitCode, 1) << args.joinIntoString(" ") << "\nsaid: " << result.output;
        EXPECT_TRUE(result.output.contains("MB of memory"))
            << args.joinIntoString(" ") << "\nsaid: " << result.output;
        EXPECT_EQ(contents(), before) << args.joinIntoString(" ");
    }
}

TEST_F(RenderCli, RendersTheBuiltInSignalAndSavesTheStateItUsed)
{
    const auto out = file("demo.wav");
    const auto state = file("used.state");
    const auto result =
        runRender({"-o", out.getFullPathName(), "--seconds", "0.5", "--tail", "0.25", "--rate",
                   "44100", "--param", "glitch RANGE=0.75", "--curve", "Highcut=Sine",
                   "--save-state", state.getFullPathName()});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_FALSE(result.output.contains("clipped")) << result.output;
    const auto reader = readWav(out);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->sampleRate, 44100.0);
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_EQ(reader->lengthInSamples, static_cast<juce::int64>(44100 * 0.75));

    juce::MemoryBlock saved;
    ASSERT_TRUE(state.loadFileAsData(saved));
    ASSERT_EQ(saved.getSize(), static_cast<size_t>(StateRecord::kWholeSize));
    auto contents_ = std::make_unique<StateRecord::Contents>();
    StateRecord::Decode(static_cast<const uint8_t*>(saved.getData()), *contents_);
    EXPECT_EQ(contents_->parameters[ParameterMapping::GlitchRange], 0.75f);
    EXPECT_NEAR(contents_->curves[static_cast<int>(EnvelopeTarget::Highcut)][184], 1.0f, 1e-6f)
        << "the Highcut curve was reset to a sine";
    EXPECT_EQ(contents(), (std::set<std::string>{"demo.wav", "used.state"}));
}

TEST_F(RenderCli, ReplacesTheFileALinkNamesAndIgnoresStaleTemporaryFiles)
{
    // Each case runs in a folder of its own. `output` is given to -o; the WAV must land in
    // `written`, and `link`, when there is one, must still be the same link afterwards.
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, const char*>> links; // name, target
        std::vector<const char*> oldFiles;                      // hold "old" beforehand
        const char* output;
        const char* written;
    };
    const Case cases[] = {
        {"a new file", {}, {}, "out.wav", "out.wav"},
        {"an older file", {}, {"out.wav"}, "out.wav", "out.wav"},
        // An earlier version appended to OUT.part, so a leftover one gave a WAV without a
        // RIFF header.
        {"a stale OUT.part", {}, {"out.wav.part"}, "out.wav", "out.wav"},
        {"a link to a file", {{"link.wav", "real.wav"}}, {"real.wav"}, "link.wav", "real.wav"},
        {"a link into a subfolder",
         {{"link.wav", "sub/real.wav"}},
         {"sub/real.wav"},
         "link.wav",
         "sub/real.wav"},
        {"a chain of links",
         {{"a.wav", "b.wav"}, {"b.wav", "real.wav"}},
         {"real.wav"},
         "a.wav",
         "real.wav"},
        {"a link to a file not there yet", {{"link.wav", "new.wav"}}, {}, "link.wav", "new.wav"},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        const fs::path here = path(juce::String(static_cast<int>(i)));
        fs::create_directories(here / "sub");
        for (const char* name : c.oldFiles)
        {
            juce::File((here / name).string()).replaceWithText("old");
            fs::permissions(here / name, fs::perms(0640));
        }
        for (const auto& [name, target] : c.links)
            fs::create_symlink(target, here / name);
        auto expected = listTree(here);
        expected.insert(c.written);

        const auto result = runRender(
            {"-o", (here / c.output).string(), "--seconds", "0.1", "--tail", "0", "--block", "64"});
        ASSERT_EQ(result.exitCode, 0) << c.what << "\nsaid: " << result.output;
        const auto reader = readWav(juce::File((here / c.written).string()));
        ASSERT_NE(reader, nullptr) << c.what;
        EXPECT_EQ(reader->lengthInSamples, 4800) << c.what;
        for (const auto& [name, target] : c.links)
        {
            EXPECT_TRUE(fs::is_symlink(here / name)) << c.what << ": " << name;
            EXPECT_EQ(fs::read_symlink(here / name), target) << c.what << ": " << name;
        }
        EXPECT_EQ(listTree(here), expected) << c.what;
        for (const char* name : c.oldFiles)
        {
            if (std::string(name) == c.written)
            {
                EXPECT_EQ(fs::status(here / name).permissions(), fs::perms(0640))
                    << c.what << ": a replaced file keeps its permissions";
            }
            else
            {
                EXPECT_EQ(juce::File((here / name).string()).loadFileAsString(), "old")
                    << c.what << ": " << name << " is not the tool's to touch";
            }
        }
    }
}

TEST_F(RenderCli, WritesDevicesWhereTheyAre)
{
    struct Case
    {
        const char* device;
        int exitCode;
        const char* message;
    };
    // /dev/full fails every write, as a full disk does.
    const Case cases[] = {
        {"/dev/null", 0, "wrote /dev/null"},
        {"/dev/full", 1, "cannot write /dev/full: No space left on device"},
    };
    for (const Case& c : cases)
    {
        if (!isCharacterDevice(c.device))
        {
            ADD_FAILURE() << c.device << " is missing on this machine";
            continue;
        }
        const auto result = runRender({"-o", c.device, "--seconds", "0.1"});
        const bool stillADevice = isCharacterDevice(c.device);
        restoreDevNull();
        EXPECT_EQ(result.exitCode, c.exitCode) << c.device << "\nsaid: " << result.output;
        EXPECT_TRUE(result.output.contains(c.message)) << c.device << "\nsaid: " << result.output;
        EXPECT_TRUE(stillADevice) << c.device << " was replaced";
    }
}

TEST_F(RenderCli, StreamsIntoAFifoTheSameWavItWritesToAFile)
{
    const auto fifo = path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader(
        [&]
        {
            if (FILE* in = std::fopen(fifo.c_str(), "rb"))
            {
                char buffer[65536];
                for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
                    received.append(buffer, n);
                std::fclose(in);
            }
        });
    // This end stays open until the tool is done, so the reader ends whatever the tool did:
    // had it replaced the FIFO by a file, as it once did, the reader would wait for ever.
    const int heldOpen = ::open(fifo.c_str(), O_WRONLY);
    auto renderTo = [](const juce::String& output) {
        return runRender({"-o", output, "--seconds", "0.3", "--curve", "Delay=RampUp"});
    };
    const auto streamed = renderTo(fifo);
    ::close(heldOpen);
    reader.join();
    ASSERT_EQ(streamed.exitCode, 0) << streamed.output;
    EXPECT_TRUE(fs::is_fifo(fifo));

    const auto written = renderTo(file("file.wav").getFullPathName());
    ASSERT_EQ(written.exitCode, 0) << written.output;
    juce::MemoryBlock expected;
    ASSERT_TRUE(file("file.wav").loadFileAsData(expected));
    ASSERT_EQ(received.size(), expected.getSize());
    EXPECT_EQ(std::memcmp(received.data(), expected.getData(), expected.getSize()), 0)
        << "the FIFO got other bytes than the file";
}

// A rename is an entry in the folder, which reaches the disk with the folder's own sync; until
// then a power cut can bring back the old file. Seen from outside, in the tool's system calls:
// after each rename the folder is opened and synced.
TEST_F(RenderCli, SyncsTheFolderAfterEachRename)
{
    if (std::system("strace -o /dev/null true > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is missing or may not trace here";
    const fs::path trace = path("trace.txt");
    const auto result = runRender({"-o", file("out.wav").getFullPathName(), "--save-state",
                                   file("used.state").getFullPathName(), "--seconds", "0.1"},
                                  {"strace", "-f", "-o", trace.string(), "-e",
                                   "trace=openat,rename,renameat,renameat2,fsync,close"});
    ASSERT_EQ(result.exitCode, 0) << result.output;

    std::vector<std::string> calls;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);)
        calls.push_back(line);
    const std::string here = path("");
    const std::regex succeeded(" = 0$");
    const std::regex opened(R"re(openat\(AT_FDCWD, "(.*)", [^)]*O_DIRECTORY[^)]*\) = (\d+)$)re");
    for (const auto& output : {path("out.wav"), path("used.state")})
    {
        const auto renamed =
            std::find_if(calls.begin(), calls.end(),
                         [&](const std::string& call)
                         {
                             return call.find("rename") != std::string::npos &&
                                    call.find(", \"" + output + "\")") != std::string::npos &&
                                    std::regex_search(call, succeeded);
                         });
        ASSERT_NE(renamed, calls.end()) << output << " was not renamed into place";
        std::smatch match;
        const auto folderOpened =
            std::find_if(renamed, calls.end(),
                         [&](const std::string& call)
                         { return std::regex_search(call, match, opened) && match[1] == here; });
        ASSERT_NE(folderOpened, calls.end()) << "the folder is not opened after " << output;
        // fsync of that descriptor before it is closed (the number is used again later).
        const std::regex synced("fsync\\(" + match[2].str() + "\\) += 0$");
        const std::regex closed("close\\(" + match[2].str() + "\\) ");
        const auto end =
            std::find_if(folderOpened, calls.end(),
                         [&](const std::string& call) { return std::regex_search(call, closed); });
        EXPECT_TRUE(std::any_of(folderOpened, end,
                                [&](const std::string& call)
                                { return std::regex_search(call, synced); }))
            << "the folder is not synced after " << output;
    }
}

// /dev/stdout and /dev/fd/N lead through /proc to a pipe's "pipe:[1234]", which names no
// file: the pipe itself has to be opened, through the link.
TEST_F(RenderCli, WritesIntoAPipeThroughTheLinksThatNameIt)
{
    const juce::StringArray render{"--seconds", "0.3", "--curve", "Volume=Sine"};
    juce::StringArray toFile(render);
    toFile.addArray({"-o", file("file.wav").getFullPathName()});
    ASSERT_EQ(runRender(toFile).exitCode, 0);
    juce::MemoryBlock expected;
    ASSERT_TRUE(file("file.wav").loadFileAsData(expected));
    const std::string wav(static_cast<const char*>(expected.getData()), expected.getSize());

    struct Case
    {
        const char* output;
        const char* pipeline; // runs the tool as "$0" "$@", the reader writes to $RECEIVED
    };
    const Case cases[] = {
        {"/dev/stdout", "set -o pipefail; \"$0\" \"$@\" | cat > \"$RECEIVED\""},
        {"/dev/fd/3", "set -o pipefail; { \"$0\" \"$@\" 3>&1 1>&2; } | cat > \"$RECEIVED\""},
        {"/proc/self/fd/3", "set -o pipefail; { \"$0\" \"$@\" 3>&1 1>&2; } | cat > \"$RECEIVED\""},
    };
    for (const Case& c : cases)
    {
        const auto received = file("received");
        juce::StringArray args(render);
        args.addArray({"-o", c.output});
        const auto result = runRender(
            args, {"env", "RECEIVED=" + received.getFullPathName(), "bash", "-c", c.pipeline});
        ASSERT_EQ(result.exitCode, 0) << c.output << "\nsaid: " << result.output;
        juce::MemoryBlock got;
        ASSERT_TRUE(received.loadFileAsData(got));
        const std::string gotBytes(static_cast<const char*>(got.getData()), got.getSize());
        EXPECT_EQ(gotBytes, wav) << c.output << ": the WAV and nothing else";
        EXPECT_EQ(contents(), (std::set<std::string>{"file.wav", "received"})) << c.output;
        received.deleteFile();
    }
}

TEST_F(RenderCli, ReportsWhyAWriteFailedAndLeavesEverythingAsItWas)
{
    const juce::StringArray render{"--seconds", "0.1", "--tail", "0"}; // 4800 frames
    juce::StringArray sizing(render);
    sizing.addArray({"-o", file("size.wav").getFullPathName()});
    ASSERT_EQ(runRender(sizing).exitCode, 0);
    // JUCE's writer puts out the header, the samples, and then the header again over the
    // first one; the samples are 4800 frames of 24-bit stereo.
    const juce::int64 size = file("size.wav").getSize();
    const juce::int64 header = size - 4800 * 6;
    ASSERT_TRUE(file("size.wav").deleteFile());

    file("out.wav").replaceWithText("old");
    ASSERT_TRUE(file("locked").createDirectory());
    fs::permissions(path("locked"), fs::perms(0555));
    fs::create_symlink("loop2.wav", path("loop1.wav"));
    fs::create_symlink("loop1.wav", path("loop2.wav"));
    // Root writes wherever it likes; run as nobody, the tool meets the folder's mode.
    const auto unprivileged =
        ::geteuid() == 0
            ? juce::StringArray{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}
            : juce::StringArray{};

    struct Case
    {
        const char* what;
        juce::StringArray wrapper;
        const char* output;
        bool saveState;
        const char* message;
    };
    const Case cases[] = {
        {"disk full at once", diskFullAfter(0), "out.wav", false, "out.wav: No space left"},
        {"disk full in the samples", diskFullAfter(size / 2), "out.wav", false,
         "out.wav: No space left"},
        {"disk full as the header is finished", diskFullAfter(size), "out.wav", false,
         "out.wav: No space left"},
        {"disk full in the saved state", diskFullAfter(size + header + 1000), "out.wav", true,
         "out.state: No space left"},
        {"a folder it may not write", unprivileged, "locked/out.wav", false,
         "locked/out.wav: Permission denied"},
        {"a missing folder",
         {},
         "missing/out.wav",
         false,
         "missing/out.wav: No such file or directory"},
        {"a loop of links", {}, "loop1.wav", false, "loop1.wav: Too many levels of symbolic links"},
    };
    const auto before = contents();
    for (const Case& c : cases)
    {
        juce::StringArray args(render);
        args.addArray({"-o", file(c.output).getFullPathName()});
        if (c.saveState)
            args.addArray({"--save-state", file("out.state").getFullPathName()});
        const auto result = runRender(args, c.wrapper);
        EXPECT_EQ(result.exitCode, 1) << c.what << "\nsaid: " << result.output;
        EXPECT_TRUE(result.output.contains(c.message)) << c.what << "\nsaid: " << result.output;
        EXPECT_EQ(contents(), before) << c.what;
        EXPECT_EQ(file("out.wav").loadFileAsString(), "old") << c.what;
    }
}

TEST_F(RenderCli, RemovesItsTemporaryFileWhenStopped)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    {
        std::vector<std::string> words{TARVEL_RENDER_PATH, "-o", path("long.wav"), "--seconds",
                                       "600"};
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        // The child starts with the signal at its default and unblocked, whatever this
        // process inherited (a shell's background job ignores SIGINT).
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t signals;
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&attributes, &signals);
        sigaddset(&signals, signal);
        posix_spawnattr_setsigdefault(&attributes, &signals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        pid_t child = 0;
        const int spawned =
            posix_spawn(&child, argv[0], nullptr, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        ASSERT_EQ(spawned, 0);

        // The temporary file is there from before the render starts until the very end.
        bool rendering = false;
        for (int tries = 0; tries < 2000 && !rendering; ++tries)
        {
            for (const auto& name : contents())
                rendering = rendering || juce::String(name).endsWith(".part");
            if (!rendering)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(child, signal);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(rendering) << "no temporary file appeared";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << "signal " << signal << ": status " << status;
        EXPECT_TRUE(contents().empty())
            << "signal " << signal << " left " << juce::String(*contents().begin());
    }
}

TEST_F(RenderCli, CountsClippedSamplesAndSuggestsFloat)
{
    // A sine at twice full scale: Tarvel's default setting passes it on well beyond ±1.
    const int frames = 9600;
    juce::AudioBuffer<float> loud(2, frames);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            loud.setSample(c, i,
                           2.0f * std::sin(2.0f * juce::MathConstants<float>::pi * 440.0f *
                                           static_cast<float>(i) / 48000.0f));
    ASSERT_TRUE(writeFloatWav(file("loud.wav"), loud, 48000.0));
    auto renderTo = [&](const char* name, bool floatSamples)
    {
        juce::StringArray args{"-i",     file("loud.wav").getFullPathName(),
                               "-o",     file(name).getFullPathName(),
                               "--tail", "0.1"};
        if (floatSamples)
            args.add("--float");
        return runRender(args);
    };
    const auto integer = renderTo("int.wav", false);
    const auto floating = renderTo("float.wav", true);
    ASSERT_EQ(integer.exitCode, 0) << integer.output;
    ASSERT_EQ(floating.exitCode, 0) << floating.output;

    // The float render holds the same samples unclipped: the count must be its samples
    // beyond ±1.
    const auto reader = readWav(file("float.wav"));
    ASSERT_NE(reader, nullptr);
    const int rendered = static_cast<int>(reader->lengthInSamples);
    juce::AudioBuffer<float> audio(2, rendered);
    reader->read(&audio, 0, rendered, 0, true, true);
    juce::int64 beyondFullScale = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < rendered; ++i)
            beyondFullScale += std::abs(audio.getSample(c, i)) > 1.0f ? 1 : 0;
    ASSERT_GT(beyondFullScale, 0);
    EXPECT_TRUE(integer.output.contains(juce::String(beyondFullScale) + " of " +
                                        juce::String(2 * rendered) +
                                        " samples clipped in the 24-bit output; --float"))
        << integer.output;
    EXPECT_FALSE(floating.output.contains("clipped")) << floating.output;
}

TEST_F(RenderCli, HelpListsEveryOptionWithItsRangeAndEveryParameter)
{
    const auto result = runRender({"--help"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const auto lines = juce::StringArray::fromLines(result.output);
    auto lineWith = [&](const juce::String& text)
    {
        for (const auto& line : lines)
            if (line.contains(text))
                return line;
        return juce::String();
    };
    struct Option
    {
        const char* usage;
        const char* range;
    };
    const Option options[] = {
        {"-i, --input FILE", "mono or stereo"},
        {"-o, --output FILE", "WAV"},
        {"--tempo BPM", "1 to 999 (default 120)"},
        {"--rate HZ", "8000 to 384000 (default 48000)"},
        {"--seconds S", "0.01 to 3600 (default 8)"},
        {"--tail S", "0 to 60 (default 2)"},
        {"--block N", "whole frames, 1 to 65536 (default 512)"},
        {"--state FILE", "14784-byte"},
        {"--param NAME=VALUE", "0 to 1"},
        {"--curve TARGET=SHAPE", "Volume"},
        {"--points TARGET=POINTS", "points curve"},
        {"--save-state FILE", "the state that"},
        {"--float", "32-bit float"},
        {"--transport FILE", "play, stop, locate"},
        {"--automate NAME=VALUE@S", "0 to 1 at S seconds"},
    };
    for (const Option& option : options)
        EXPECT_TRUE(lineWith(option.usage).contains(option.range))
            << option.usage << " should say " << option.range << "\n"
            << result.output;
    for (int i = 0; i < ParameterMapping::kParameterCount; ++i)
        EXPECT_TRUE(lines.contains("  " + juce::String(VantlerAudioProcessor::VParamNames[i])))
            << VantlerAudioProcessor::VParamNames[i] << "\n"
            << result.output;
    // The transport file's format comes with an example of every event.
    for (const char* example :
         {"SECONDS EVENT [ARG]", "locate 4", "stop", "play", "tempo 90",
          "--automate \"Glitch range=1@1.5\"", "--points Volume=0:0,0.5:1:0.6,0.75:0.2"})
        EXPECT_TRUE(result.output.contains(example)) << example << "\n" << result.output;
}

TEST_F(RenderCli, ListsAndRendersTheFactoryPresets)
{
    const auto listed = runRender({"--list-presets"});
    ASSERT_EQ(listed.exitCode, 0);
    auto lines = juce::StringArray::fromLines(listed.output.trimEnd());
    ASSERT_EQ(lines.size(), FactoryPresets::Count());
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i],
                  juce::String(FactoryPresets::At(i).category) + "\t" + FactoryPresets::At(i).name);

    // --preset renders exactly what the preset's record renders, with --param on top of it.
    const int index = FactoryPresets::Find("Dotted 8th Echo");
    const auto record = FactoryPresets::Record(index);
    const auto state = writeState("echo.state", std::vector<uint8_t>(record.begin(), record.end()));
    const auto byName = file("by-name.wav"), byState = file("by-state.wav");
    const juce::StringArray common{"--seconds", "1", "--float", "--param", "Delay feedback=0.2"};
    juce::StringArray a{"-o", byName.getFullPathName(), "--preset", "dotted 8TH echo"};
    juce::StringArray b{"-o", byState.getFullPathName(), "--state", state.getFullPathName()};
    a.addArray(common);
    b.addArray(common);
    ASSERT_EQ(runRender(a).exitCode, 0);
    ASSERT_EQ(runRender(b).exitCode, 0);
    juce::MemoryBlock x, y;
    ASSERT_TRUE(byName.loadFileAsData(x) && byState.loadFileAsData(y));
    EXPECT_TRUE(x == y) << "the preset by name renders as its record does";
}

TEST_F(RenderCli, TakesABareRecordAndOneWithItsExtension)
{
    // A state saved before the extension existed renders exactly as the same record with a
    // default extension, and saving it again writes the record unchanged, extended: its
    // lanes drawn, as a release without points saw them.
    const auto record = FactoryPresets::Record(FactoryPresets::Find("Tape Stop"));
    const std::vector<uint8_t> whole(record.begin(), record.end());
    const std::vector<uint8_t> bare(record.begin(), record.begin() + StateRecord::kSize);
    const auto bareState = writeState("bare.state", bare);
    const auto wholeState = writeState("whole.state", whole);
    const auto saved = file("saved.state");
    const auto a = file("bare.wav"), b = file("whole.wav");
    ASSERT_EQ(runRender({"-o", a.getFullPathName(), "--seconds", "1", "--float", "--state",
                         bareState.getFullPathName(), "--save-state", saved.getFullPathName()})
                  .exitCode,
              0);
    ASSERT_EQ(runRender({"-o", b.getFullPathName(), "--seconds", "1", "--float", "--state",
                         wholeState.getFullPathName()})
                  .exitCode,
              0);
    juce::MemoryBlock x, y, s;
    ASSERT_TRUE(a.loadFileAsData(x) && b.loadFileAsData(y) && saved.loadFileAsData(s));
    EXPECT_TRUE(x == y) << "a bare record sounds as it always did";
    auto drawn = std::make_unique<StateRecord::Contents>();
    StateRecord::Decode(bare.data(), *drawn);
    const auto extended = StateRecord::EncodeWhole(*drawn);
    EXPECT_TRUE(s == juce::MemoryBlock(extended.data(), extended.size()));
}

TEST_F(RenderCli, PointsMakeALanePointsOwnedAndRefuseBadSpecs)
{
    const auto out = file("out.wav");
    struct Bad
    {
        juce::String points;
        const char* says;
    };
    juce::StringArray tooMany;
    for (int k = 0; k <= PointCurve::kMostPoints; ++k)
        tooMany.add(juce::String(static_cast<double>(k) / 300.0) + ":0.5");
    const Bad bad[] = {
        {"Volume=0:0,half:1", "numbers, not point \"half:1\""},
        {"Volume=0:0,0.5", "numbers, not point \"0.5\""},
        {"Volume=0:0:0:0", "numbers"},
        {"Volume=0:0,,0.5:1", "numbers"},
        {"Volume=", "at least one"},
        {"Volume=1.5:0", "positions and values run from 0 to 1"},
        {"Volume=0.5:-0.1", "positions and values run from 0 to 1"},
        {"Volume=0:0:1.5", "bends run from -1 to 1"},
        {"Volume=0.5:0,0.25:1", "position order"},
        {"Volume=" + tooMany.joinIntoString(","), "at most 256 points, not 257"},
        {"Pitch=0:0", "unknown curve"},
        {"0:0,1:1", "unknown curve"},
    };
    for (const Bad& b : bad)
    {
        const auto result = runRender({"-o", out.getFullPathName(), "--points", b.points});
        EXPECT_EQ(result.exitCode, 2) << b.points;
        EXPECT_TRUE(result.output.contains(b.says))
            << b.points.substring(0, 60) << " should say " << b.says << "\nsaid: " << result.output;
    }
    const auto both =
        runRender({"-o", out.getFullPathName(), "--points", "Delay=0:1", "--curve", "delay=Sine"});
    EXPECT_EQ(both.exitCode, 2);
    EXPECT_TRUE(both.output.contains("--curve and --points both set Delay")) << both.output;
    EXPECT_FALSE(out.exists());

    // Good points, saved: each lane a points lane of exactly the points given, its curve their
    // rendering. A missing bend is straight; a point alone is a constant.
    struct Good
    {
        const char* points;
        EnvelopeTarget target;
        std::vector<PointCurve::Point> expected;
    };
    const Good good[] = {
        {"Volume=0:0,0.5:1:0.6,0.75:0.2",
         EnvelopeTarget::Volume,
         {{0.0f, 0.0f, 0.0f}, {0.5f, 1.0f, 0.6f}, {0.75f, 0.2f, 0.0f}}},
        {"highcut= 0.25 : 1 : -1 ,0.25:0, 1:0.5:1",
         EnvelopeTarget::Highcut,
         {{0.25f, 1.0f, -1.0f}, {0.25f, 0.0f, 0.0f}, {1.0f, 0.5f, 1.0f}}},
        {"Delay=0.3:0.7", EnvelopeTarget::Delay, {{0.3f, 0.7f, 0.0f}}},
    };
    const auto state = file("points.state");
    for (const Good& g : good)
    {
        SCOPED_TRACE(g.points);
        const auto result =
            runRender({"-o", "/dev/null", "--seconds", "0.01", "--tail", "0", "--points", g.points,
                       "--save-state", state.getFullPathName()});
        ASSERT_EQ(result.exitCode, 0) << result.output;
        juce::MemoryBlock saved;
        ASSERT_TRUE(state.loadFileAsData(saved));
        auto c = std::make_unique<StateRecord::Contents>();
        ASSERT_EQ(StateRecord::DecodeWhole(static_cast<const uint8_t*>(saved.getData()),
                                           saved.getSize(), *c)
                      .status,
                  StateRecord::ExtensionStatus::Read);
        const int t = static_cast<int>(g.target);
        ASSERT_EQ(c->lanes[t].mode, StateRecord::LaneMode::Points);
        ASSERT_EQ(c->lanes[t].curve.count, static_cast<int>(g.expected.size()));
        for (size_t k = 0; k < g.expected.size(); ++k)
        {
            const auto& p = c->lanes[t].curve.points[k];
            EXPECT_EQ(p.position, g.expected[k].position) << k;
            EXPECT_EQ(p.value, g.expected[k].value) << k;
            EXPECT_EQ(p.bend, g.expected[k].bend) << k;
        }
        float table[kEnvelopePointCount];
        PointCurve::Render(c->lanes[t].curve, table, kEnvelopePointCount);
        EXPECT_TRUE(std::equal(table, table + kEnvelopePointCount, c->curves[t]));
    }
}

TEST_F(RenderCli, PointsRenderAsAStateHoldingThemAndSurviveSaving)
{
    // The same points given on the command line and held by a state file.
    const char* given = "0:0.1:0.8,0.375:1,0.375:0.3:-0.5,0.9:0.6";
    PointCurve::Curve curve;
    curve.count = 4;
    curve.points[0] = {0.0f, 0.1f, 0.8f};
    curve.points[1] = {0.375f, 1.0f, 0.0f};
    curve.points[2] = {0.375f, 0.3f, -0.5f};
    curve.points[3] = {0.9f, 0.6f, 0.0f};
    auto c = std::make_unique<StateRecord::Contents>();
    StateRecord::Decode(VPresetsData().data(), *c);
    const int glitch = static_cast<int>(EnvelopeTarget::Glitch);
    c->lanes[glitch] = {StateRecord::LaneMode::Points, curve};
    PointCurve::Render(curve, c->curves[glitch], kEnvelopePointCount);
    c->parameters[ParameterMapping::GlitchRange] = 0.3f;
    const auto holding = writeState("holding.state", StateRecord::EncodeWhole(*c));

    const auto byPoints = file("points.wav"), byState = file("state.wav"),
               again = file("again.wav");
    const auto saved = file("saved.state");
    const juce::StringArray common{"--seconds", "1", "--float", "--param", "Glitch range=0.3"};
    juce::StringArray a{"-o",           byPoints.getFullPathName(),
                        "--points",     juce::String("Glitch=") + given,
                        "--save-state", saved.getFullPathName()};
    juce::StringArray b{"-o", byState.getFullPathName(), "--state", holding.getFullPathName()};
    a.addArray(common);
    b.addArray(common);
    ASSERT_EQ(runRender(a).exitCode, 0);
    ASSERT_EQ(runRender(b).exitCode, 0);
    juce::StringArray r{"-o", again.getFullPathName(), "--state", saved.getFullPathName()};
    r.addArray(common);
    ASSERT_EQ(runRender(r).exitCode, 0);

    juce::MemoryBlock x, y, z, s;
    ASSERT_TRUE(byPoints.loadFileAsData(x) && byState.loadFileAsData(y) &&
                again.loadFileAsData(z) && saved.loadFileAsData(s));
    EXPECT_TRUE(x == y) << "--points renders as a state holding the same points";
    EXPECT_TRUE(x == z) << "the saved state renders as the run that saved it";
    auto back = std::make_unique<StateRecord::Contents>();
    StateRecord::DecodeWhole(static_cast<const uint8_t*>(s.getData()), s.getSize(), *back);
    EXPECT_EQ(back->lanes[glitch].mode, StateRecord::LaneMode::Points);
    EXPECT_EQ(std::memcmp(&back->lanes[glitch].curve, &curve, sizeof curve), 0);
    EXPECT_TRUE(std::equal(c->curves[glitch], c->curves[glitch] + kEnvelopePointCount,
                           back->curves[glitch]));

    // A drawn shape over a preset's points lane leaves it drawn: its old points would no
    // longer draw what sounds.
    ASSERT_EQ(runRender({"-o", "/dev/null", "--seconds", "0.01", "--tail", "0", "--preset",
                         "Highpass Riser", "--curve", "Lowcut=Sine", "--save-state",
                         saved.getFullPathName()})
                  .exitCode,
              0);
    ASSERT_TRUE(saved.loadFileAsData(s));
    StateRecord::DecodeWhole(static_cast<const uint8_t*>(s.getData()), s.getSize(), *back);
    EXPECT_EQ(back->lanes[static_cast<int>(EnvelopeTarget::Lowcut)].mode,
              StateRecord::LaneMode::Drawn);
}

TEST_F(RenderCli, MatchesTheProcessorRenderedInProcess)
{
    // Input as a float WAV, rendered by the tool and by a harness driving the same
    // processor class: the two must agree sample for sample.
    const double rate = 48000.0;
    const int frames = 20000, block = 512;
    testsignals::Noise noise(5);
    juce::AudioBuffer<float> input(2, frames);
    for (int i = 0; i < frames; ++i)
    {
        input.setSample(0, i, 0.5f * noise.next());
        input.setSample(1, i, 0.5f * noise.next());
    }
    const auto in = file("in.wav");
    ASSERT_TRUE(writeFloatWav(in, input, rate));
    const auto out = file("out.wav");
    const auto result =
        runRender({"-i", in.getFullPathName(), "-o", out.getFullPathName(), "--float", "--tail",
                   "0", "--tempo", "120", "--curve", "Glitch=Sine", "--curve", "Delay=RampUp",
                   "--param", "Glitch range=1"});
    ASSERT_EQ(result.exitCode, 0) << result.output;

    ProcessorHarness h(rate, block);
    auto& p = h.processor;
    EnvelopeModel::ResetToEnvelopeType(p.getEnvelopeData(EnvelopeTarget::Glitch),
                                       EnvelopeModel::EnvelopeType::Sine);
    EnvelopeModel::ResetToEnvelopeType(p.getEnvelopeData(EnvelopeTarget::Delay),
                                       EnvelopeModel::EnvelopeType::RampUp);
    p.getParameters()[ParameterMapping::GlitchRange]->setValue(1.0f);

    const auto reader = readWav(out);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->lengthInSamples, frames);
    juce::AudioBuffer<float> rendered(2, frames);
    reader->read(&rendered, 0, frames, 0, true, true);
    for (int start = 0; start < frames; start += block)
    {
        const int n = juce::jmin(block, frames - start);
        std::vector<float> l(input.getReadPointer(0, start), input.getReadPointer(0, start) + n);
        std::vector<float> r(input.getReadPointer(1, start), input.getReadPointer(1, start) + n);
        h.playHead.position = start;
        const auto expected = h.render(l, &r);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(rendered.getSample(c, i + start), expected.getSample(c, i))
                    << "channel " << c << " frame " << start + i;
    }
}

// The curve menu's shapes by the names the menu shows, the one-word names earlier versions
// took, and the neutral state by the name the preset menu gives it.
TEST_F(RenderCli, DrawsEveryShapeOfTheCurveMenuAndRendersTheDefaultPresetByName)
{
    using CurveEditing::Shape;
    const auto listed = runRender({"--list-shapes"});
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    const auto menu = juce::StringArray::fromLines(listed.output.trimEnd());
    EXPECT_EQ(menu.size(), static_cast<int>(Shape::RandomSteps) + 1) << listed.output;

    struct Case
    {
        juce::String name;
        Shape shape;
    };
    std::vector<Case> cases;
    for (int i = 0; i < menu.size(); ++i) // the menu's order is the shapes' order
        cases.push_back({menu[i], static_cast<Shape>(i)});
    const Case oneWord[] = {
        {"RampDown", Shape::RampDown},   {"rampup", Shape::RampUp},
        {"Stairs4", Shape::Stairs4},     {"stairs-of-8", Shape::Stairs8},
        {"SCurve", Shape::SCurve},       {"ExpRise", Shape::ExpRise},
        {"EXPFALL", Shape::ExpFall},     {"RandomSteps", Shape::RandomSteps},
        {" Triangle ", Shape::Triangle},
    };
    cases.insert(cases.end(), std::begin(oneWord), std::end(oneWord));

    // The default preset shows no grid: random steps take a level per 16th of the loop,
    // drawn as the menu's first pick draws them.
    StateRecord::Contents defaults;
    StateRecord::Decode(VPresetsData().data(), defaults);
    ASSERT_EQ(defaults.gridType, 0);
    const CurveEditing::Grid grid{};
    const auto state = file("drawn.state");
    for (const Case& c : cases)
    {
        const auto result =
            runRender({"-o", "/dev/null", "--seconds", "0.01", "--tail", "0", "--curve",
                       "Lowcut=" + c.name, "--save-state", state.getFullPathName()});
        ASSERT_EQ(result.exitCode, 0) << c.name << "\nsaid: " << result.output;
        juce::MemoryBlock saved;
        ASSERT_TRUE(state.loadFileAsData(saved) && saved.getSize() == StateRecord::kWholeSize);
        StateRecord::Contents drawn;
        StateRecord::Decode(static_cast<const uint8_t*>(saved.getData()), drawn);
        const auto expected = CurveEditing::ShapePoints(c.shape, kEnvelopePointCount, grid, 1);
        const float* lowcut = drawn.curves[static_cast<int>(EnvelopeTarget::Lowcut)];
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), lowcut)) << c.name;
    }

    // "Default preset", in any case, is the state rendered without --preset or --state.
    const auto plain = file("plain.wav"), named = file("named.wav");
    ASSERT_EQ(runRender({"-o", plain.getFullPathName(), "--seconds", "0.5", "--float"}).exitCode,
              0);
    for (const char* name : {"Default preset", "DEFAULT PRESET"})
    {
        const auto result = runRender(
            {"-o", named.getFullPathName(), "--seconds", "0.5", "--float", "--preset", name});
        ASSERT_EQ(result.exitCode, 0) << name << "\nsaid: " << result.output;
        juce::MemoryBlock x, y;
        ASSERT_TRUE(plain.loadFileAsData(x) && named.loadFileAsData(y));
        EXPECT_TRUE(x == y) << name;
    }
    const auto both = runRender({"-o", named.getFullPathName(), "--preset", "default preset",
                                 "--state", state.getFullPathName()});
    EXPECT_EQ(both.exitCode, 2);
    EXPECT_TRUE(both.output.contains("give one")) << both.output;

    const auto help = runRender({"--help"});
    EXPECT_TRUE(help.output.contains("--list-shapes")) << help.output;
    EXPECT_TRUE(help.output.contains("\"Default preset\"")) << help.output;
}

namespace
{
// The first frame at which two renders differ in either channel, or -1 when they are one.
int firstDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < std::min(a.getNumSamples(), b.getNumSamples()); ++i)
        for (int c = 0; c < 2; ++c)
            if (a.getSample(c, i) != b.getSample(c, i))
                return i;
    return a.getNumSamples() == b.getNumSamples() ? -1
                                                  : std::min(a.getNumSamples(), b.getNumSamples());
}

float largestDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b,
                        int from, int to)
{
    float largest = 0.0f;
    for (int i = from; i < to; ++i)
        for (int c = 0; c < 2; ++c)
            largest = std::max(largest, std::abs(a.getSample(c, i) - b.getSample(c, i)));
    return largest;
}
} // namespace

// The transport and automation tarvel-render plays, heard through the processor: two
// seconds of the built-in signal at 48 kHz and 120 bpm, the Volume curve ramping down once
// a loop of two beats (1 s), so that every sample tells where in the loop it was rendered.
class RenderTransport : public RenderCli
{
  protected:
    static constexpr double kRate = 48000.0;

    struct Take
    {
        const char* transport; // the file's text; nullptr: no --transport
        std::vector<const char*> automate = {};
    };

    static int sampleAt(double seconds) { return static_cast<int>(std::lround(seconds * kRate)); }

    juce::AudioBuffer<float> render(const juce::String& name, const Take& take,
                                    const juce::StringArray& extra = {})
    {
        const auto out = file(name + ".wav");
        juce::StringArray args{"-o", out.getFullPathName(), "--rate", "48000", "--seconds", "2"};
        args.addArray({"--tail", "0", "--float", "--curve", "Volume=RampDown"});
        args.addArray({"--param", "Envelope length=0.142857149"});
        args.addArray(extra);
        if (take.transport != nullptr)
        {
            file(name + ".transport").replaceWithText(take.transport);
            args.addArray({"--transport", file(name + ".transport").getFullPathName()});
        }
        for (const char* automation : take.automate)
            args.addArray({"--automate", automation});
        const auto result = runRender(args);
        EXPECT_EQ(result.exitCode, 0) << args.joinIntoString(" ") << "\nsaid: " << result.output;
        juce::AudioBuffer<float> audio;
        if (const auto reader = readWav(out))
        {
            audio.setSize(2, static_cast<int>(reader->lengthInSamples));
            reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
        }
        return audio;
    }
};

TEST_F(RenderTransport, PlaysTheHostTransportAndAutomationOnTheirSamples)
{
    // Each case renders `take` and `reference` and compares them:
    //  - Identical: sample for sample, all through;
    //  - DiffersFrom: identical before the sample at `at` and different on it, which is the
    //    event taking effect on its exact sample (the times fall inside 512-frame blocks);
    //  - SettlesOnto: different before `at` and, once the curve smoothing and the filters
    //    have forgotten what came before, the same after it: the reference plays all along
    //    what the take plays from `at` on. Not to the bit (the smoothing keeps a rounding
    //    trace of its past, about 4e-5), but well within what a loop one sample out of place
    //    gives at its restart (2.4e-3).
    // The references repeat the take's times with events that change nothing (play while
    // playing), so that both are split into the same blocks.
    enum class Expect
    {
        Identical,
        DiffersFrom,
        SettlesOnto
    };
    struct Case
    {
        const char* what;
        Take take;
        Take reference;
        Expect expect;
        double at;
    };
    const Case cases[] = {
        {"a transport file of comments plays as no file does",
         {"# nothing happens\n\n   \n"},
         {nullptr},
         Expect::Identical,
         0.0},
        {"stopped from the start, the loop runs on from 0 as if playing",
         {"0 stop"},
         {"0 play"},
         Expect::Identical,
         0.0},
        {"a stop keeps the loop running at a constant tempo",
         {"0.7 stop"},
         {"0.7 play"},
         Expect::Identical,
         0.0},
        {"play after a stop restarts the loop where the song stopped",
         {"0.7 stop\n1.3 play"},
         {"0.7 play\n1.3 play"},
         Expect::DiffersFrom,
         1.3},
        {"play after a stop is a locate to where the song stopped",
         {"0.7 stop\n1.3 play"},
         {"0.7 play\n1.3 locate 0.7"},
         Expect::Identical,
         0.0},
        {"a locate while stopped is where play picks up",
         {"0.7 stop\n1.0 locate 0.2\n1.3 play"},
         {"0.7 play\n1.0 play\n1.3 locate 0.2"},
         Expect::Identical,
         0.0},
        {"a tempo while stopped waits for play, the loop runs on at the old one",
         {"0.7 stop\n1.0 tempo 90\n1.3 play"},
         {"0.7 play\n1.0 play\n1.3 locate 0.7\n1.3 tempo 90"},
         Expect::Identical,
         0.0},
        {"a locate while playing jumps the loop on its sample",
         {"0 play\n1.1 locate 0.4"},
         {"0 play\n1.1 play"},
         Expect::DiffersFrom,
         1.1},
        {"after a locate the loop is where a render started there is",
         {"0 play\n0.9 locate 1.6"},
         {"0 locate 0.7\n0.9 play"},
         Expect::SettlesOnto,
         0.9},
        {"a tempo change changes the loop on its sample",
         {"0.9 tempo 90"},
         {"0.9 play"},
         Expect::DiffersFrom,
         0.9},
        {"after a tempo change the loop has the new tempo's period",
         {"0.9 tempo 90"},
         {"0 tempo 90\n0.9 play"},
         Expect::SettlesOnto,
         0.9},
        {"an automation changes the sound on its sample",
         {nullptr, {"Volume range=0.3@0.9"}},
         {"0.9 play"},
         Expect::DiffersFrom,
         0.9},
        {"of two automations on one sample the last given wins",
         {nullptr, {"Volume range=0.3@0.9", "volume RANGE=1@0.9"}},
         {"0.9 play"},
         Expect::Identical,
         0.0},
        {"automation and the transport land on their samples together",
         {"0.4 locate 0.9", {"Volume range=0.5@1.7", "Volume range=0.3@1.2"}},
         {"0.4 locate 0.9\n1.2 play"},
         Expect::DiffersFrom,
         1.2},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        const auto take = render("take" + juce::String(static_cast<int>(i)), c.take);
        const auto reference = render("reference" + juce::String(static_cast<int>(i)), c.reference);
        ASSERT_EQ(take.getNumSamples(), sampleAt(2.0)) << c.what;
        ASSERT_EQ(reference.getNumSamples(), sampleAt(2.0)) << c.what;
        const int at = sampleAt(c.at);
        switch (c.expect)
        {
        case Expect::Identical:
            EXPECT_EQ(firstDifference(take, reference), -1) << c.what;
            break;
        case Expect::DiffersFrom:
            EXPECT_EQ(firstDifference(take, reference), at) << c.what;
            break;
        case Expect::SettlesOnto:
            EXPECT_GT(largestDifference(take, reference, 0, at), 0.05f) << c.what;
            EXPECT_LT(largestDifference(take, reference, at + sampleAt(0.1), take.getNumSamples()),
                      5.0e-4f)
                << c.what;
            break;
        }
    }
}

// The loop modes and the phase offset, as a host's transport drives them. A tolerance of 0
// asks for the same samples; the phase offset's phases differ from the song's in their
// last bits.
// Restart puts the frame on which play starts at phase 0 exactly, whereas the song's frame
// at position p is at p + 1 in the loop: its reference is the song at -1 sample there
// (-1 / 48000 s). A restart one frame late or early, or none, differs from it.
TEST_F(RenderTransport, LoopModesAndPhaseOffsetFollowTheHost)
{
    struct Case
    {
        const char* what;
        Take take;
        Take reference;
        float tolerance;
    };
    const Case cases[] = {
        {"Restart: a locate while playing leaves the loop alone",
         {"0 play\n1.1 locate 0.4", {"Loop mode=0.5@0"}},
         {"0 play\n1.1 play", {"Loop mode=0.5@0"}},
         0.0f},
        {"Restart: play after a stop starts the loop over on the play's frame",
         {"0 play\n0.7 stop\n1.3 play", {"Loop mode=0.5@0"}},
         {"0 locate -0.0000208333\n0.7 play\n1.3 locate -0.0000208333"},
         0.0f},
        {"Restart: from a stopped start, the loop runs as the song's until play",
         {"0 stop\n1.3 play", {"Loop mode=0.5@0"}},
         {"0 play\n1.3 locate -0.0000208333"},
         0.0f},
        {"Free: neither a locate, a stop nor play moves the loop",
         {"0.5 locate 3\n0.7 stop\n1.3 play\n1.5 locate 0.2", {"Loop mode=1@0"}},
         {"0.5 play\n0.7 play\n1.3 play\n1.5 play", {"Loop mode=1@0"}},
         0.0f},
        {"a phase offset of half the loop is the song half a loop on",
         {"0 play", {"Phase offset=0.5@0"}},
         {"0 locate 0.5"},
         5.0e-4f},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        const auto take = render("mode" + juce::String(static_cast<int>(i)), c.take);
        const auto reference = render("modeRef" + juce::String(static_cast<int>(i)), c.reference);
        ASSERT_EQ(take.getNumSamples(), reference.getNumSamples()) << c.what;
        if (c.tolerance == 0.0f)
        {
            EXPECT_EQ(firstDifference(take, reference), -1) << c.what;
        }
        else
        {
            EXPECT_LT(largestDifference(take, reference, 0, take.getNumSamples()), c.tolerance)
                << c.what;
        }
    }
}

// An event on its exact sample, whatever the block size: blocks of one frame, which need no
// splitting, give what blocks of --block 4096 split at the events give.
TEST_F(RenderTransport, SplitsBlocksAtEventsAndKeepsBlockAsTheLongest)
{
    const Take take{"0.3 stop\n0.61 locate 1.37\n0.9 play\n1.05 tempo 97",
                    {"Volume range=0.4@0.77"}};
    const auto split = render("split", take, {"--block", "4096"});
    const auto single = render("single", take, {"--block", "1"});
    EXPECT_EQ(firstDifference(split, single), -1);
}

// A 220 Hz sine at half scale through the deepest glitch, at 48 kHz in the default loop of
// 4 beats (2 s), jumped by a relocation and by the loop's own wrap. Without declick the
// glitch delay races to its new length within a few milliseconds and sweeps the read head
// through the line: the largest steps measured within 5 ms of the jump are 0.152 and 0.297,
// 10 and 21 times the sine's own 0.0144; the bound of 5 times is well clear of both. With
// 10 ms the old and the new read heads crossfade (0.0150 and 0.0143 measured): the sine's
// own step plus the raised cosine's steepest slope over a whole swing, pi / 2 / 480 frames
// = 0.0033, is 1.23 times the sine's step, so nothing above 1.3 times it comes from the jump.
TEST_F(RenderCli, DeclickTakesTheStepOutOfTheLoopsJumps)
{
    constexpr double rate = 48000.0;
    const int frames = 105600; // 2.2 s, past the wrap at 2 s
    juce::AudioBuffer<float> sine(2, frames);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            sine.setSample(c, i, 0.5f * testsignals::sine(220.0, rate, i));
    ASSERT_TRUE(writeFloatWav(file("sine.wav"), sine, rate));
    const auto relocate = file("relocate.transport");
    relocate.replaceWithText("1 locate 1.5");
    const double ownStep = 2.0 * juce::MathConstants<double>::pi * 220.0 * 0.5 / rate;
    const int window = 240; // 5 ms

    struct Case
    {
        const char* what;
        juce::StringArray args;
        int jumpFrame; // the first frame after the jump
    };
    const Case cases[] = {
        {"a relocation in Song mode, Sine glitch curve",
         {"--curve", "Glitch=Sine", "--transport", relocate.getFullPathName()},
         48000},
        {"the loop's wrap, RampDown glitch curve", {"--curve", "Glitch=RampDown"}, 95999},
    };
    for (const Case& c : cases)
    {
        auto renderWith = [&](const juce::String& name, const juce::StringArray& declick)
        {
            juce::StringArray args{"-i", file("sine.wav").getFullPathName(), "--tail", "0"};
            args.addArray({"-o", file(name).getFullPathName(), "--float"});
            args.addArray({"--param", "Glitch range=1"});
            args.addArray(c.args);
            args.addArray(declick);
            const auto result = runRender(args);
            EXPECT_EQ(result.exitCode, 0) << c.what << "\nsaid: " << result.output;
            juce::AudioBuffer<float> audio;
            if (const auto reader = readWav(file(name)))
            {
                audio.setSize(2, static_cast<int>(reader->lengthInSamples));
                reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
            }
            return audio;
        };
        auto largestStep = [&](const juce::AudioBuffer<float>& audio)
        {
            double largest = 0.0;
            for (int i = c.jumpFrame; i < c.jumpFrame + window; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    largest =
                        std::max(largest, std::abs(static_cast<double>(audio.getSample(ch, i)) -
                                                   audio.getSample(ch, i - 1)));
            return largest;
        };
        renderWith("unset.wav", {});
        const auto off = renderWith("off.wav", {"--param", "Declick=0"});
        const auto on = renderWith("on.wav", {"--param", "Declick=0.5"});
        ASSERT_EQ(on.getNumSamples(), frames) << c.what;

        juce::MemoryBlock unsetBytes, offBytes;
        ASSERT_TRUE(file("unset.wav").loadFileAsData(unsetBytes) &&
                    file("off.wav").loadFileAsData(offBytes));
        EXPECT_TRUE(unsetBytes == offBytes) << c.what << ": Declick 0 is no declick at all";
        EXPECT_GT(largestStep(off), 5.0 * ownStep) << c.what << ": the jump steps without declick";
        EXPECT_LT(largestStep(on), 1.3 * ownStep) << c.what << ": declicked";
    }
}

TEST_F(RenderTransport, RefusesBadEventsWithTheirLines)
{
    const auto out = file("out.wav").getFullPathName();
    struct Case
    {
        const char* transport; // nullptr: none
        const char* automate;  // nullptr: none
        const char* message;
    };
    const Case cases[] = {
        {"0 play\n1 pause", nullptr, "line 2: unknown event \"pause\""},
        {"# a comment\n0 play\n\n2 stop\n1 play", nullptr, "line 5: the time goes back from 2 s"},
        {"soon play", nullptr, "line 1: an event starts with its time"},
        {"-1 play", nullptr, "line 1: an event starts with its time"},
        {"1", nullptr, "line 1: no event after the time"},
        {"1 stop now", nullptr, "line 1: \"stop\" takes no value"},
        {"1 locate", nullptr, "line 1: locate takes a song position in seconds"},
        {"1 locate 2 3", nullptr, "line 1: \"locate\" takes one value"},
        {"1 locate -4000", nullptr, "line 1: locate takes a song position"},
        {"1 tempo 0", nullptr, "line 1: tempo takes beats per minute from 1 to 999"},
        {"1 tempo fast", nullptr, "line 1: tempo takes beats per minute"},
        {nullptr, "Delay warmth=0.5@1", "unknown parameter"},
        {nullptr, "Glitch range=1.5@1", "from 0 to 1"},
        {nullptr, "Glitch range=0.5", "--automate takes NAME=VALUE@SECONDS"},
        {nullptr, "Glitch range=0.5@-1", "--automate takes a time in seconds"},
        {nullptr, "Glitch range=0.5@", "--automate takes a time in seconds"},
    };
    const auto transport = file("events.transport");
    for (const Case& c : cases)
    {
        juce::StringArray args{"-o", out};
        if (c.transport != nullptr)
        {
            transport.replaceWithText(c.transport);
            args.addArray({"--transport", transport.getFullPathName()});
        }
        if (c.automate != nullptr)
            args.addArray({"--automate", c.automate});
        const auto result = runRender(args);
        const auto what = juce::String(c.transport != nullptr ? c.transport : c.automate);
        EXPECT_EQ(result.exitCode, 2) << what << "\nsaid: " << result.output;
        EXPECT_TRUE(result.output.contains(c.message)) << what << "\nsaid: " << result.output;
        EXPECT_FALSE(file("out.wav").exists()) << what;
    }
    const auto missing = runRender({"-o", out, "--transport", file("none").getFullPathName()});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.output.contains("cannot read transport file")) << missing.output;

    // Events the render never reaches are said, not refused: the input's length may not be
    // known when the file is written.
    transport.replaceWithText("0.05 stop\n0.2 play\n");
    const auto late = runRender({"-o", out, "--seconds", "0.1", "--tail", "0", "--transport",
                                 transport.getFullPathName(), "--automate", "Glitch range=1@0.1"});
    EXPECT_EQ(late.exitCode, 0) << late.output;
    EXPECT_TRUE(late.output.contains("the transport event on line 2 at 0.2 s is not rendered"))
        << late.output;
    EXPECT_TRUE(late.output.contains("--automate \"Glitch range=1@0.1\" at 0.1 s is not rendered"))
        << late.output;
    EXPECT_FALSE(late.output.contains("line 1")) << late.output;
}

namespace
{
// A Standard MIDI File of `type` 0 or 1 at 480 ticks a beat: the tempo 120 bpm for the first
// beat, then 60 bpm, and a note-on (off 10 ticks later) at each tick of `notes` on channel 1.
// In type 1 the tempo map has a track of its own.
juce::MemoryBlock midiFile(int type, std::initializer_list<int> notes)
{
    juce::MidiMessageSequence tempo, melody;
    tempo.addEvent(juce::MidiMessage::tempoMetaEvent(500000), 0.0);
    tempo.addEvent(juce::MidiMessage::tempoMetaEvent(1000000), 480.0);
    for (const int tick : notes)
    {
        melody.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), tick);
        melody.addEvent(juce::MidiMessage::noteOff(1, 60), tick + 10);
    }
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote(480);
    if (type == 0)
    {
        tempo.addSequence(melody, 0.0);
        tempo.updateMatchedPairs();
        midi.addTrack(tempo);
    }
    else
    {
        midi.addTrack(tempo);
        midi.addTrack(melody);
    }
    juce::MemoryOutputStream out;
    midi.writeTo(out, type);
    return out.getMemoryBlock();
}
} // namespace

TEST_F(RenderTransport, MidiNotesAndSidechainClicksRestartTheLoopOnTheirSamples)
{
    // Ticks 240 and 720 fall at 0.25 s and, past the tempo change, 1 s.
    for (const int type : {0, 1})
    {
        file("both.mid")
            .replaceWithData(midiFile(type, {240, 720}).getData(),
                             midiFile(type, {240, 720}).getSize());
        file("first.mid")
            .replaceWithData(midiFile(type, {240}).getData(), midiFile(type, {240}).getSize());
        const auto none = render("none", {nullptr}, {"--param", "Trigger=MIDI"});
        const auto first =
            render("first", {nullptr},
                   {"--param", "Trigger=MIDI", "--midi", file("first.mid").getFullPathName()});
        const auto both =
            render("both", {nullptr},
                   {"--param", "Trigger=MIDI", "--midi", file("both.mid").getFullPathName()});
        const auto off = render("off", {nullptr}, {"--midi", file("both.mid").getFullPathName()});
        EXPECT_EQ(firstDifference(first, none), sampleAt(0.25)) << "type " << type;
        EXPECT_EQ(firstDifference(both, first), sampleAt(1.0)) << "type " << type;
        EXPECT_EQ(firstDifference(off, none), -1) << "type " << type << ": the trigger off";
    }

    // A click on the sidechain at 0.6 s; the main input's pulses go unheard.
    juce::AudioBuffer<float> click(2, sampleAt(2.0));
    click.clear();
    for (int i = 0; i < 48; ++i)
        for (int c = 0; c < 2; ++c)
            click.setSample(c, sampleAt(0.6) + i, i % 2 == 0 ? 0.8f : -0.8f);
    ASSERT_TRUE(writeFloatWav(file("click.wav"), click, kRate));
    const juce::StringArray sidechain{"--sidechain", file("click.wav").getFullPathName()};
    juce::StringArray audio{"--param", "Trigger=Audio", "--param", "Trigger source=Sidechain"};
    audio.addArray(sidechain);
    EXPECT_EQ(firstDifference(render("sidechain", {nullptr}, audio),
                              render("unheard", {nullptr}, sidechain)),
              sampleAt(0.6));
}

TEST_F(RenderTransport, RefusesMidiAndSidechainItCannotPlay)
{
    const auto out = file("out.wav").getFullPathName();
    file("type2.mid").replaceWithData(midiFile(1, {240}).getData(), midiFile(1, {240}).getSize());
    {
        // The same file claiming type 2: independent patterns, no one song.
        juce::MemoryBlock bytes;
        file("type2.mid").loadFileAsData(bytes);
        static_cast<uint8_t*>(bytes.getData())[9] = 2;
        file("type2.mid").replaceWithData(bytes.getData(), bytes.getSize());
    }
    file("text.mid").replaceWithText("not MIDI at all");
    juce::AudioBuffer<float> silence(2, 4800);
    silence.clear();
    ASSERT_TRUE(writeFloatWav(file("side96.wav"), silence, 96000.0));
    struct Case
    {
        juce::StringArray args;
        const char* message;
    };
    const Case cases[] = {
        {{"--midi", file("type2.mid").getFullPathName()}, "is of type 2; types 0 and 1"},
        {{"--midi", file("text.mid").getFullPathName()}, "is no Standard MIDI File"},
        {{"--midi", file("absent.mid").getFullPathName()}, "cannot read MIDI file"},
        {{"--sidechain", file("side96.wav").getFullPathName()},
         "the sidechain runs at 96000 Hz, the input at 48000 Hz"},
        {{"--midi-channel", "17"}, "--midi-channel takes any or a channel from 1 to 16"},
        {{"--param", "Trigger=Sometimes"}, "or one of Off, MIDI, Audio for Trigger"},
    };
    for (const Case& c : cases)
    {
        juce::StringArray args{"-o", out, "--rate", "48000", "--seconds", "0.1"};
        args.addArray(c.args);
        const auto result = runRender(args);
        EXPECT_NE(result.exitCode, 0) << args.joinIntoString(" ");
        EXPECT_TRUE(result.output.contains(c.message))
            << args.joinIntoString(" ") << "\nsaid: " << result.output;
        EXPECT_FALSE(juce::File(out).exists()) << args.joinIntoString(" ");
    }
}
