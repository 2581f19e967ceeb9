#include "OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Tests set TARVEL_RENDER_TEST_DISK_FULL_AFTER to a number of bytes to make the disk fill up
// once that many have been written, counting every output of the run, so that the paths a
// full disk takes can be run on any machine without a small file system to fill.
ssize_t writeSome(int descriptor, const char* data, size_t size)
{
    static const long long limit = []
    {
        const char* text = std::getenv("TARVEL_RENDER_TEST_DISK_FULL_AFTER");
        return text != nullptr ? std::atoll(text) : -1LL;
    }();
    static long long written = 0;
    if (limit >= 0)
    {
        if (written >= limit)
        {
            errno = ENOSPC;
            return -1;
        }
        size = static_cast<size_t>(std::min(static_cast<long long>(size), limit - written));
    }
    const ssize_t done = ::write(descriptor, data, size);
    if (done > 0)
        written += done;
    return done;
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

// Follows symbolic links from `path` to the name they end at, which need not exist yet (a
// dangling link gets its target created). Returns 0, or the error that stopped it.
int followLinks(std::string& path)
{
    // The kernel gives up after 40 links in a row; so does this.
    for (int hops = 0; hops < 40; ++hops)
    {
        struct stat info
        {
        };
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return 0;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
        if (length < 0)
            return errno;
        if (length == static_cast<ssize_t>(sizeof target))
            return ENAMETOOLONG;
        const std::string next(target, static_cast<size_t>(length));
        // A relative target is relative to the folder holding the link.
        path = !next.empty() && next.front() == '/' ? next
                                                    : path.substr(0, path.rfind('/') + 1) + next;
    }
    return ELOOP;
}
} // namespace

class OutputFile::Stream final : public juce::OutputStream
{
  public:
    explicit Stream(OutputFile& owner) : file(owner) {}

    void flush() override {}
    juce::int64 getPosition() override { return position; }

    bool setPosition(juce::int64 newPosition) override
    {
        if (!file.canSeek() || file.firstError != 0)
            return false;
        if (::lseek(file.descriptor, newPosition, SEEK_SET) < 0)
        {
            file.firstError = errno;
            return false;
        }
        position = newPosition;
        return true;
    }

    bool write(const void* data, size_t size) override
    {
        // After one failure the output is unusable, and the first reason is the one to give.
        if (file.firstError != 0)
            return false;
        auto* bytes = static_cast<const char*>(data);
        while (size > 0)
        {
            const ssize_t done = writeSome(file.descriptor, bytes, size);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
            {
                file.firstError = done < 0 ? errno : EIO;
                return false;
            }
            bytes += done;
            size -= static_cast<size_t>(done);
            position += done;
        }
        return true;
    }

  private:
    OutputFile& file;
    juce::int64 position = 0;
};

void OutputFile::removeTemporaryFilesOnSignals()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        // A signal ignored on purpose (nohup) stays ignored.
        if (std::signal(signal, removeAndDie) == SIG_IGN)
            std::signal(signal, SIG_IGN);
}

OutputFile::OutputFile(const juce::File& targetToWrite) : target(targetToWrite) {}

OutputFile::~OutputFile()
{
    if (descriptor >= 0)
        ::close(descriptor);
    if (!temporaryPath.empty())
        ::unlink(temporaryPath.c_str());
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
    return "cannot write " + target.getFullPathName() + ": " + juce::String(std::strerror(error));
}

juce::String OutputFile::open()
{
    path = target.getFullPathName().toStdString();
    if (const int error = followLinks(path); error != 0)
        return failure(error);

    struct stat info
    {
    };
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (!exists && errno != ENOENT)
        return failure(errno);
    if (exists && S_ISDIR(info.st_mode))
        return failure(EISDIR);
    if (exists && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)))
    {
        // Opening a FIFO waits here until something reads it, as a shell redirect would.
        direct = true;
        descriptor = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        return descriptor < 0 ? failure(errno) : juce::String();
    }
    if (exists && !S_ISREG(info.st_mode))
        return "cannot write " + target.getFullPathName() +
               ": it is neither a file nor a character device or FIFO";

    // A name no earlier run can have left behind: O_EXCL never opens an existing file, so a
    // stale temporary file is never appended to.
    const std::string prefix = path + ".";
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt)
    {
        const auto candidate =
            prefix +
            juce::String::toHexString(juce::Random::getSystemRandom().nextInt()).toStdString() +
            ".part";
        descriptor = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0)
        {
            temporaryPath = candidate;
            slot = takeSlot(candidate);
        }
        else if (errno != EEXIST)
            return failure(errno);
    }
    if (descriptor < 0)
        return failure(EEXIST);
    // A replaced file keeps its permissions, as it would had it been overwritten in place.
    // Only the permission bits: set-user-ID on a file now owned by whoever ran this would
    // hand out that user's rights.
    if (exists && ::fchmod(descriptor, info.st_mode & 0777) != 0)
        return failure(errno);
    return {};
}

std::unique_ptr<juce::OutputStream> OutputFile::createStream()
{
    return std::make_unique<Stream>(*this);
}

juce::String OutputFile::finish()
{
    // Some file systems report a full disk only when the data goes out; fsync brings that
    // out here, and makes sure the rename in commit() never puts an empty file in place.
    if (firstError == 0 && !direct && ::fsync(descriptor) != 0)
        firstError = errno;
    if (::close(descriptor) != 0 && firstError == 0)
        firstError = errno;
    descriptor = -1;
    return firstError != 0 ? failure(firstError) : juce::String();
}

juce::String OutputFile::commit()
{
    if (direct)
        return {};
    if (::rename(temporaryPath.c_str(), path.c_str()) != 0)
        return failure(errno);
    temporaryPath.clear();
    releaseSlot();
    return {};
}
