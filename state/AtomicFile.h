#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Replaces a file's contents so that a failure or a crash at any moment leaves either the old
// file or the complete new one, never a mixture and never a partial file.
//
// A regular file, or one not there yet, is written to a new temporary file in the same
// folder (a rename only replaces atomically within one file system) and renamed over the
// target by commit() once everything is on disk; the folder is synced after the rename, so
// that the new name survives a power cut as well as the data. A symbolic link is followed,
// so the link stays and the file it names gets the new contents. A replaced file keeps its
// permissions.
//
// Character devices and FIFOs (/dev/null, a pipe into a player) have no contents to replace,
// and renaming a file over one would destroy the node: they are written directly when the
// caller allows it, and refused otherwise. Directories, block devices and sockets are
// refused.
//
// Failures are reported as errno values, or kNotAFile for a target that cannot be written.
// Built on POSIX calls (Linux, macOS): the rename and fsync guarantees are theirs. On Windows
// names are UTF-8, the rename is MoveFileEx's replacing one written through to the disk (a
// folder there cannot be synced), fsync is _commit, and a symbolic link is replaced rather
// than followed.
class AtomicFile
{
  public:
    static constexpr int kNotAFile = -1;

    enum class Streams
    {
        WriteDirectly,
        Refuse,
    };

    // For tests: when set, called after each rename with the folder synced and the sync's
    // result (0 or an errno value), so that a test sees the sync happen in its place.
    static void (*folderSyncedForTesting)(const std::string& folder, int error);

    // Turns `target` into the name open() writes: symbolic links followed to the file they
    // end at, except where that is a FIFO or device, which is opened through the link (the
    // kernel follows /dev/stdout into a pipe that has no name to follow). Returns 0 or why
    // a link cannot be followed.
    static int FollowLinks(std::string& target);

    explicit AtomicFile(std::string target, Streams streams = Streams::Refuse);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file (or opens the device or FIFO; opening a FIFO waits until
    // something reads it, as a shell redirect would). Returns 0 or why it cannot be written.
    int open();

    // True once open() found a device or FIFO, which cannot go back to an earlier position.
    bool isDirect() const { return direct; }

    // Empty unless a temporary file exists that commit() has not yet renamed.
    const std::string& temporaryPath() const { return temporary; }

    // After one failure the output is unusable, and the first reason is the one kept.
    bool write(const void* data, size_t size);
    bool seek(int64_t position);
    // For a caller whose own part of the writing failed, so that finish() reports it.
    void fail(int error);

    // Puts everything written on disk and closes the output; returns 0 or the first failure.
    int finish();

    // Renames the finished temporary file over the target and syncs the folder holding it;
    // nothing to do for a device. A failed folder sync is reported although the rename is
    // done: the new file is there, but may not be after a power cut.
    int commit();

    // Closes the output and removes a temporary file that was not committed.
    void abandon();

  private:
    std::string target;
    Streams streams;
    std::string path; // the target, with symbolic links followed
    std::string temporary;
    bool direct = false;
    int descriptor = -1;
    int firstError = 0;
};

// The whole of open, write, finish and commit for contents already in memory; devices and
// FIFOs are refused. Returns 0 or the errno (or AtomicFile::kNotAFile) of the first failure.
int WriteFileAtomically(const std::string& path, const void* data, size_t size);

// fopen(path, "rb") for a UTF-8 name: on Windows, where fopen reads names in the ANSI code
// page, through the name's UTF-16 form.
std::FILE* OpenForReading(const std::string& path);
