// Test entry for suites that use JUCE: the message manager and friends must exist before
// any processor or component is built.
#include "Environment.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Windows, presets and settings under test use a folder of their own, never the user's
    // (a test that saves a preset or a window size must not change the developer's).
    const auto home = juce::File::createTempFile("tarvel-test-home");
    home.createDirectory();
    testenv::set(testenv::kUserDataVariable, home.getFullPathName().toRawUTF8());
    int failed = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        failed = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return failed;
}
