#include "OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{
// Tests set TARVEL_RENDER_TEST_DISK_FULL_AFTER to a number of bytes to make the disk fill up
// once that many have been written, counting every output of the run, so that the paths a
// full disk takes can be run on any machine without a small file system to fill. Returns how
// many of `size` bytes still fit.
size_t roomOnDisk(size_t size)
{
    static const long long limit = []
    {
        const char* text = std::getenv("TARVEL_RENDER_TEST_DISK_FULL_AFTER");
        return text != nullptr ? std::atoll(text) : -1LL;
    }();
    static long long written = 0;
    if (limit < 0)
        return size;
    const auto room =
        static_cast<size_t>(std::min(static_cast<long long>(size), std::max(0LL, limit - written)));
    written += static_cast<long long>(room);
    return room;
}

// The temporary files open right now, for removeAndDie(). A render can take minutes, and
// Ctrl-C, a closed terminal or a kill during it must not leave a stray file behind. Plain
// arrays and a flag per slot: a signal handler may only read what is safe to read at any
// moment.
constexpr int kSlots = 4;
char slotPaths[kSlots][PATH_MAX];
volatile std::sig_atomic_t slotInUse[kSlots];

void removeAndDie(int signal)
{
    for (int i = 0; i < kSlots; ++i)
        if (slotInUse[i] != 0)
            ::unlink(slotPaths[i]);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The device and inode of what `path` names, or nothing when it is not there.
std::optional<std::pair<dev_t, ino_t>> nodeOf(const std::string& path)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return std::make_pair(info.st_dev, info.st_ino);
}

int takeSlot(const std::string& path)
{
    for (int i = 0; i < kSlots; ++i)
        if (slotInUse[i] == 0 && path.size() < sizeof slotPaths[i])
        {
            std::memcpy(slotPaths[i], path.c_str(), path.size() + 1);
            slotInUse[i] = 1;
            return i;
        }
    return -1;
}
} // namespace

class OutputFile::Stream final : public juce::OutputStream
{
  public:
    explicit Stream(OutputFile& owner) : output(owner) {}

    void flush() override {}
    juce::int64 getPosition() override { return position; }

    bool setPosition(juce::int64 newPosition) override
    {
        if (!output.file.seek(newPosition))
            return false;
        position = newPosition;
        return true;
    }

    bool write(const void* data, size_t size) override
    {
        const size_t room = roomOnDisk(size);
        if (!output.file.write(data, room))
            return false;
        position += static_cast<juce::int64>(room);
        if (room == size)
            return true;
        output.file.fail(ENOSPC);
        return false;
    }

  private:
    OutputFile& output;
    juce::int64 position = 0;
};

void OutputFile::removeTemporaryFilesOnSignals()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        // A signal ignored on purpose (nohup) stays ignored.
        if (std::signal(signal, removeAndDie) == SIG_IGN)
            std::signal(signal, SIG_IGN);
}

bool OutputFile::SameFile(const juce::File& first, const juce::File& second)
{
    std::string a = first.getFullPathName().toStdString();
    std::string b = second.getFullPathName().toStdString();
    // A link that cannot be followed stops the run when its output is opened; until then it
    // is compared as far as it goes.
    AtomicFile::FollowLinks(a);
    AtomicFile::FollowLinks(b);
    const auto nodeA = nodeOf(a), nodeB = nodeOf(b);
    if (nodeA || nodeB)
        return nodeA == nodeB;
    // Neither is there yet: one name in one folder, whatever path reaches the folder.
    const auto slashA = a.rfind('/'), slashB = b.rfind('/');
    if (a.compare(slashA + 1, std::string::npos, b, slashB + 1, std::string::npos) != 0)
        return false;
    const auto folderA = a.substr(0, slashA + 1), folderB = b.substr(0, slashB + 1);
    const auto parentA = nodeOf(folderA);
    return parentA ? parentA == nodeOf(folderB) : folderA == folderB;
}

OutputFile::OutputFile(const juce::File& targetToWrite)
    : target(targetToWrite),
      file(targetToWrite.getFullPathName().toStdString(), AtomicFile::Streams::WriteDirectly)
{
}

OutputFile::~OutputFile()
{
    file.abandon();
    releaseSlot();
}

// Only once the file is renamed or gone: a signal in between makes the handler unlink a name
// that no longer exists, which does no harm.
void OutputFile::releaseSlot()
{
    if (slot >= 0)
        slotInUse[slot] = 0;
    slot = -1;
}

juce::String OutputFile::failure(int error) const
{
    if (error == AtomicFile::kNotAFile)
        return "cannot write " + target.getFullPathName() +
               ": it is neither a file nor a character device or FIFO";
    return "cannot write " + target.getFullPathName() + ": " + juce::String(std::strerror(error));
}

juce::String OutputFile::open()
{
    const int error = file.open();
    if (!file.temporaryPath().empty())
        slot = takeSlot(file.temporaryPath());
    return error != 0 ? failure(error) : juce::String();
}

std::unique_ptr<juce::OutputStream> OutputFile::createStream()
{
    return std::make_unique<Stream>(*this);
}

juce::String OutputFile::finish()
{
    const int error = file.finish();
    return error != 0 ? failure(error) : juce::String();
}

juce::String OutputFile::commit()
{
    if (const int error = file.commit(); error != 0)
        return failure(error);
    releaseSlot();
    return {};
}
