#include "AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{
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

// Eight hex digits that differ between calls, processes and runs. They need not be
// unpredictable: O_EXCL refuses a name that is taken and the caller tries another.
std::string uniqueSuffix()
{
    static std::atomic<uint64_t> counter{0};
    uint64_t x = static_cast<uint64_t>(
                     std::chrono::high_resolution_clock::now().time_since_epoch().count()) ^
                 (static_cast<uint64_t>(::getpid()) << 32) ^
                 (counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL);
    // splitmix64's finaliser, so that neighbouring inputs give unrelated names.
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    x ^= x >> 31;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(x & 0xFFFFFFFFu));
    return hex;
}
} // namespace

AtomicFile::AtomicFile(std::string targetPath, Streams streamsToWrite)
    : target(std::move(targetPath)), streams(streamsToWrite)
{
}

AtomicFile::~AtomicFile()
{
    abandon();
}

void AtomicFile::abandon()
{
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
    if (!temporary.empty())
        ::unlink(temporary.c_str());
    temporary.clear();
}

int AtomicFile::open()
{
    path = target;
    if (const int error = followLinks(path); error != 0)
        return error;

    struct stat info
    {
    };
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (!exists && errno != ENOENT)
        return errno;
    if (exists && S_ISDIR(info.st_mode))
        return EISDIR;
    if (exists && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)))
    {
        if (streams == Streams::Refuse)
            return kNotAFile;
        direct = true;
        descriptor = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        return descriptor < 0 ? errno : 0;
    }
    if (exists && !S_ISREG(info.st_mode))
        return kNotAFile;

    // A name no earlier run can have left behind: O_EXCL never opens an existing file, so a
    // stale temporary file is never appended to.
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt)
    {
        const std::string candidate = path + "." + uniqueSuffix() + ".part";
        descriptor = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0)
            temporary = candidate;
        else if (errno != EEXIST)
            return errno;
    }
    if (descriptor < 0)
        return EEXIST;
    // A replaced file keeps its permissions, as it would had it been overwritten in place.
    // Only the permission bits: set-user-ID on a file now owned by whoever ran this would
    // hand out that user's rights.
    if (exists && ::fchmod(descriptor, info.st_mode & 0777) != 0)
        return errno;
    return 0;
}

bool AtomicFile::write(const void* data, size_t size)
{
    if (firstError != 0)
        return false;
    auto* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t done = ::write(descriptor, bytes, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
        {
            firstError = done < 0 ? errno : EIO;
            return false;
        }
        bytes += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

bool AtomicFile::seek(int64_t position)
{
    if (direct || firstError != 0)
        return false;
    if (::lseek(descriptor, static_cast<off_t>(position), SEEK_SET) < 0)
    {
        firstError = errno;
        return false;
    }
    return true;
}

void AtomicFile::fail(int error)
{
    if (firstError == 0)
        firstError = error;
}

int AtomicFile::finish()
{
    // Some file systems report a full disk only when the data goes out; fsync brings that
    // out here, and makes sure the rename in commit() never puts an empty file in place.
    if (firstError == 0 && !direct && ::fsync(descriptor) != 0)
        firstError = errno;
    if (::close(descriptor) != 0 && firstError == 0)
        firstError = errno;
    descriptor = -1;
    return firstError;
}

int AtomicFile::commit()
{
    if (direct)
        return 0;
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return errno;
    temporary.clear();
    return 0;
}

int WriteFileAtomically(const std::string& path, const void* data, size_t size)
{
    AtomicFile file(path);
    if (const int error = file.open(); error != 0)
        return error;
    file.write(data, size);
    if (const int error = file.finish(); error != 0)
        return error;
    return file.commit();
}
