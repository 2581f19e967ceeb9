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
// target by commit() once everything is on disk. A symbolic link is followed, so the link
// stays and the file it names gets the new contents. A replaced file keeps its permissions.
//
// Character devices and FIFOs (/dev/null, a pipe into a player) have no contents to replace,
// and renaming a file over one would destroy the node: they are written directly when the
// caller allows it, and refused otherwise. Directories, block devices and sockets are
// refused.
//
// Failures are reported as errno values, or kNotAFile for a target that cannot be written.
// Built on POSIX calls (Linux, macOS): the rename and fsync guarantees are theirs. On Windows
// names are UTF-8, the rename is MoveFileEx's replacing one, fsync is _commit, and a
// symbolic link is replaced rather than followed.
class AtomicFile
{
  public:
    static constexpr int kNotAFile = -1;

    enum class Streams
    {
        WriteDirectly,
        Refuse,
    };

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

    // Renames the finished temporary file over the target; nothing to do for a device.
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
