#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Holds the processor's callback lock from the moment a curve edit starts writing until it
// has written, so a block never hears a half-drawn curve. The envelope editor reports the
// two moments as separate calls; a window closed between them (a host closing it mid-edit)
// still releases the lock, or the audio thread would wait on it for ever.
class CallbackLockHold
{
  public:
    explicit CallbackLockHold(juce::AudioProcessor& processorToLock) : processor(processorToLock) {}
    ~CallbackLockHold() { release(); }

    void take()
    {
        if (held)
            return;
        processor.getCallbackLock().enter();
        held = true;
    }

    void release()
    {
        if (!held)
            return;
        held = false;
        processor.getCallbackLock().exit();
    }

  private:
    juce::AudioProcessor& processor;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE(CallbackLockHold)
};
