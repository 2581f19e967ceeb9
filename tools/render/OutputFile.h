#pragma once

#include "AtomicFile.h"

#include <juce_core/juce_core.h>

#include <memory>

// One file that tarvel-render writes, written so that a failure leaves nothing behind: a
// failed run leaves an earlier file as it was and no partial file at all (see AtomicFile,
// which does the writing). Character devices and FIFOs are written directly.
class OutputFile
{
  public:
    // Makes SIGINT, SIGTERM and SIGHUP remove the temporary files of every OutputFile
    // before the process ends as the signal would have ended it.
    static void removeTemporaryFilesOnSignals();

    // Whether two targets are one file, which two outputs must never be: the same device and
    // inode once links are followed, or, for a file not there yet, the same name in the
    // same folder.
    static bool SameFile(const juce::File& first, const juce::File& second);

    explicit OutputFile(const juce::File& target);
    ~OutputFile(); // closes the output and removes a temporary file that was not committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens the output for writing; returns why it cannot be, or an empty string.
    juce::String open();

    // Devices and FIFOs cannot go back to an earlier position.
    bool canSeek() const { return !file.isDirect(); }

    // A stream onto the open output, for JUCE's writers, which delete the streams they are
    // given. The first failure is kept for finish() to report.
    std::unique_ptr<juce::OutputStream> createStream();

    // Puts everything written on disk and closes the output; returns why that failed, or
    // an empty string.
    juce::String finish();

    // Renames the finished temporary file over the target; nothing to do for a device.
    juce::String commit();

  private:
    class Stream;

    juce::String failure(int error) const;
    void releaseSlot();

    juce::File target;
    AtomicFile file;
    int slot = -1; // where the signal handler finds the temporary file
};
