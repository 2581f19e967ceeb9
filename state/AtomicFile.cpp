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

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#endif

namespace
{
#if defined(_WIN32)
// Windows reads narrow file names in the ANSI code page; these names are UTF-8.
std::wstring widen(const std::string& utf8)
{
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
    return wide;
}

int errnoFromWindows(DWORD error)
{
    switch (error)
    {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    default:
        return EIO;
    }
}

using FileInfo = struct _stat64;

int statPath(const std::string& path, FileInfo& info)
{
    return ::_wstat64(widen(path).c_str(), &info);
}

// Windows has no controlling terminals, and its descriptors are kept from child processes
// by _O_NOINHERIT.
int openDescriptor(const std::string& path, int flags)
{
    return ::_wopen(widen(path).c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
constexpr int kOpenDevice = _O_WRONLY;
constexpr int kCreateNew = _O_WRONLY | _O_CREAT | _O_EXCL;

void removeFile(const std::string& path)
{
    ::_wunlink(widen(path).c_str());
}

// A Windows file has a read-only attribute rather than permission bits, and a new file
// starts writable, as a file overwritten in place stays.
int keepPermissions(int, const FileInfo&)
{
    return 0;
}

bool seekTo(int descriptor, int64_t position)
{
    return ::_lseeki64(descriptor, position, SEEK_SET) >= 0;
}

int syncToDisk(int descriptor)
{
    return ::_commit(descriptor);
}

// The C runtime's rename refuses an existing target; MoveFileEx replaces it in one step.
int replaceFile(const std::string& from, const std::string& to)
{
    if (MoveFileExW(widen(from).c_str(), widen(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    errno = errnoFromWindows(GetLastError());
    return -1;
}

// Windows has nothing that syncs a folder: a folder cannot be opened as a descriptor to
// _commit. MOVEFILE_WRITE_THROUGH above gives what the sync gives on POSIX: MoveFileEx
// returns only once the rename is on the disk.
int syncFolderOf(const std::string&)
{
    return 0;
}

// Symbolic links on Windows need a privilege to create and are seldom met in a user's
// folders: a link is replaced like a file.
int followLinks(std::string&)
{
    return 0;
}
#else
using FileInfo = struct stat;

int statPath(const std::string& path, FileInfo& info)
{
    return ::stat(path.c_str(), &info);
}

int openDescriptor(const std::string& path, int flags)
{
    return ::open(path.c_str(), flags, 0666);
}
constexpr int kOpenDevice = O_WRONLY | O_NOCTTY | O_CLOEXEC;
constexpr int kCreateNew = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;

void removeFile(const std::string& path)
{
    ::unlink(path.c_str());
}

// Only the permission bits: set-user-ID on a file now owned by whoever ran this would hand
// out that user's rights.
int keepPermissions(int descriptor, const FileInfo& info)
{
    return ::fchmod(descriptor, info.st_mode & 0777);
}

bool seekTo(int descriptor, int64_t position)
{
    return ::lseek(descriptor, static_cast<off_t>(position), SEEK_SET) >= 0;
}

int syncToDisk(int descriptor)
{
    return ::fsync(descriptor);
}

int replaceFile(const std::string& from, const std::string& to)
{
    return ::rename(from.c_str(), to.c_str());
}

// A rename changes the folder, not the file, and fsync of the file leaves the folder's
// entries to reach the disk on the system's own schedule: until they do, a power cut can
// bring back the old file, or no file, under the name. Syncing the folder closes that gap.
int syncFolderOf(const std::string& file)
{
    const auto slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : file.substr(0, slash);
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = descriptor < 0 ? errno : ::fsync(descriptor) != 0 ? errno : 0;
    if (descriptor >= 0)
        ::close(descriptor);
    if (AtomicFile::folderSyncedForTesting != nullptr)
        AtomicFile::folderSyncedForTesting(folder, error);
    // A folder one may write to but not read (a drop box) cannot be opened, and some file
    // systems cannot sync a folder at all (EINVAL): the rename is then as safe as that system
    // makes it, and the file is no less saved for it.
    if (error == EACCES || error == EINVAL)
        error = 0;
    return error;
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
        // A link that ends at a FIFO or device is opened as it is: its text may name nothing
        // that exists (/dev/stdout into a pipe ends at /proc's "pipe:[1234]"), and only the
        // kernel can follow it there. Directories, block devices and sockets are refused by
        // open() through the link just the same.
        if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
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
#endif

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

void (*AtomicFile::folderSyncedForTesting)(const std::string& folder, int error) = nullptr;

int AtomicFile::FollowLinks(std::string& target)
{
    return followLinks(target);
}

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
        removeFile(temporary);
    temporary.clear();
}

int AtomicFile::open()
{
    path = target;
    if (const int error = followLinks(path); error != 0)
        return error;

    FileInfo info{};
    const bool exists = statPath(path, info) == 0;
    if (!exists && errno != ENOENT)
        return errno;
    if (exists && S_ISDIR(info.st_mode))
        return EISDIR;
    if (exists && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)))
    {
        if (streams == Streams::Refuse)
            return kNotAFile;
        direct = true;
        descriptor = openDescriptor(path, kOpenDevice);
        return descriptor < 0 ? errno : 0;
    }
    if (exists && !S_ISREG(info.st_mode))
        return kNotAFile;

    // A name no earlier run can have left behind: O_EXCL never opens an existing file, so a
    // stale temporary file is never appended to.
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt)
    {
        const std::string candidate = path + "." + uniqueSuffix() + ".part";
        descriptor = openDescriptor(candidate, kCreateNew);
        if (descriptor >= 0)
            temporary = candidate;
        else if (errno != EEXIST)
            return errno;
    }
    if (descriptor < 0)
        return EEXIST;
    // A replaced file keeps its permissions, as it would had it been overwritten in place.
    if (exists && keepPermissions(descriptor, info) != 0)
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
    if (!seekTo(descriptor, position))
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
    if (firstError == 0 && !direct && syncToDisk(descriptor) != 0)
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
    if (replaceFile(temporary, path) != 0)
        return errno;
    temporary.clear();
    return syncFolderOf(path);
}

std::FILE* OpenForReading(const std::string& path)
{
#if defined(_WIN32)
    return ::_wfopen(widen(path).c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rb");
#endif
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
