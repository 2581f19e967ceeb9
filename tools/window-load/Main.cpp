// tarvel-window-load: how much CPU the open window costs. Shows the real editor in a
// desktop window, renders audio in real time on a second thread (a playing or a stopped
// transport, like a host), runs the message loop for a while and reports the process's
// CPU time as a share of one core.
//
//     tarvel-window-load playing|stopped [SECONDS] [SCALE %]      (needs an X display)

#include "../../tests/HostXErrors.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "SongPlayHead.h"

#include <juce_events/juce_events.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Runs the message loop as a host's does: blocking until the next event (the editor's
// 60 Hz timer keeps them coming).
void pump(double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
        juce::dispatchNextMessageOnSystemQueue(false);
}
} // namespace

int main(int argc, char** argv)
{
    const bool playing = argc < 2 || std::strcmp(argv[1], "stopped") != 0;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 20.0;
    const int scalePercent = argc > 3 ? std::atoi(argv[3]) : 100;
    // The window keeps its size in the user's settings; a measurement must not change them.
    const auto settingsHome = juce::File::createTempFile("tarvel-window-load");
    settingsHome.createDirectory();
    setenv("XDG_DATA_HOME", settingsHome.getFullPathName().toRawUTF8(), 1);
    const juce::ScopedJuceInitialiser_GUI juce;
    InstallHostXErrorHandler();

    VantlerAudioProcessor processor;
    for (int t = 0; t < kEnvelopeTargetCount; ++t)
        EnvelopeModel::ResetToEnvelopeType(
            processor.getEnvelopeData(static_cast<EnvelopeTarget>(t)),
            EnvelopeModel::EnvelopeType::Sine);
    SongPlayHead playHead;
    playHead.playing = playing;
    processor.setPlayHead(&playHead);
    processor.setRateAndBufferSizeDetails(48000.0, 512);
    processor.prepareToPlay(48000.0, 512);

    std::atomic<bool> running{true};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> block(2, 512);
            juce::MidiBuffer midi;
            juce::Random random(1);
            auto next = std::chrono::steady_clock::now();
            while (running.load())
            {
                // A stopped host sends silence; a playing one, the song.
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 512; ++i)
                        block.setSample(c, i,
                                        playing ? 0.3f * (random.nextFloat() * 2.0f - 1.0f) : 0.0f);
                {
                    const juce::ScopedLock lock(processor.getCallbackLock());
                    processor.processBlock(block, midi);
                }
                if (playing)
                    playHead.position += 512;
                next += std::chrono::microseconds(10667);
                std::this_thread::sleep_until(next);
            }
        });

    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());

    auto& window = dynamic_cast<VantlerAudioProcessorEditor&>(*editor);
    window.setScalePercent(scalePercent);
    editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible(true);
    pump(3.0); // settle: the first paints and the GL probe are not the steady state
    const double cpuBefore = cpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    pump(seconds);
    const double cpu = cpuSeconds() - cpuBefore;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    running.store(false);
    audio.join();
    const int repaints = window.poller.editorRepaints;
    const int shownScale = window.getScalePercent();
    processor.editorBeingDeleted(editor.get());
    editor.reset();
    settingsHome.deleteRecursively();
    std::printf("curve area repaints requested: %d\n", repaints);
    std::printf(
        "window open at %d %%, transport %s: %.1f %% of a core over %.0f s (audio rendering "
        "included)\n",
        shownScale, playing ? "playing" : "stopped", 100.0 * cpu / wall, wall);
    return 0;
}
