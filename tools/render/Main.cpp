// tarvel-render: renders audio through the real plug-in processor, without a host.
#include "RenderJob.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));

    juce::String error;
    const auto job = ParseRenderArguments(args, error);
    if (!job)
    {
        const bool help = error == kRenderUsage;
        (help ? std::cout : std::cerr) << (help ? "" : "tarvel-render: ") << error << "\n";
        return help ? 0 : 2;
    }
    if (const auto problem = RunRenderJob(*job); problem.isNotEmpty())
    {
        std::cerr << "tarvel-render: " << problem << "\n";
        return 1;
    }
    std::cout << "wrote " << job->output.getFullPathName() << "\n";
    return 0;
}
