#include "LoopTriggers.h"

void LoopTriggers::prepare(double sampleRate) noexcept
{
    TD_Init(&detector, static_cast<float>(sampleRate));
}

void LoopTriggers::setChoice(ParameterMapping::TriggerChoice newChoice) noexcept
{
    // The detector starts afresh when it starts listening: what it heard before it was
    // switched off says nothing about the audio now.
    if (newChoice == ParameterMapping::TriggerChoice::Audio && !listensToAudio())
        TD_Reset(&detector);
    choice = newChoice;
}

void LoopTriggers::setThresholdDb(double db) noexcept
{
    TD_Set_Threshold_Db(&detector, static_cast<float>(db));
}

void LoopTriggers::setHoldSeconds(double seconds) noexcept
{
    TD_Set_Hold_Seconds(&detector, static_cast<float>(seconds));
}

void LoopTriggers::beginBlock() noexcept
{
    noteCount = 0;
    nextNote = 0;
}

void LoopTriggers::addNoteOn(int frame, int channel, int velocity) noexcept
{
    if (choice != ParameterMapping::TriggerChoice::Midi || velocity <= 0)
        return;
    if (midiChannel != 0 && channel != midiChannel)
        return;
    // Several notes of one chord land on one frame: one restart.
    if (noteCount > 0 && noteFrames[noteCount - 1] == frame)
        return;
    if (noteCount < kMostNotesPerBlock)
        noteFrames[noteCount++] = frame;
}
