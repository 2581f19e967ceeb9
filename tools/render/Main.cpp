// tarvel-render: renders audio through the real plug-in processor, without a host.
#include "OutputFile.h"
#include "RenderJob.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <iostream>
#include <new>

namespace
{
int run(const juce::StringArray& args)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::String error;
    const auto job = ParseRenderArguments(args, error);
    if (!job)
    {
        std::cerr << "tarvel-render: " << error << "\n";
        return 2;
    }
    if (job->showHelp)
    {
        std::cout << RenderUsage();
        return 0;
    }
    if (job->listPresets)
    {
        std::cout << PresetList();
        return 0;
    }
    if (job->listShapes)
    {
        std::cout << ShapeList();
        return 0;
    }
    juce::StringArray warnings;
    if (const auto problem = RunRenderJob(*job, warnings); problem.isNotEmpty())
    {
        std::cerr << "tarvel-render: " << problem << "\n";
        return 1;
    }
    // Said on stderr: stdout may be the output itself (-o /dev/stdout | ...).
    std::cerr << "wrote " << job->output.getFullPathName() << "\n";
    for (const auto& warning : warnings)
        std::cerr << "tarvel-render: warning: " << warning << "\n";
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // A reader that goes away (a player at the other end of a FIFO quits) is a write
    // failure to report like any other, not a reason to die of SIGPIPE without a word.
    std::signal(SIGPIPE, SIG_IGN);
    OutputFile::removeTemporaryFilesOnSignals();

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    // The size checks before rendering refuse what can be foreseen; this catches the rest.
    // Unwinding to here lets the outputs remove their temporary files.
    try
    {
        return run(args);
    }
    catch (const std::bad_alloc&)
    {
        std::cerr << "tarvel-render: out of memory\n";
        return 1;
    }
}
