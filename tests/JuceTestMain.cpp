// Test entry for suites that use JUCE: the message manager and friends must exist before
// any processor or component is built.
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Windows, presets and settings under test use a folder of their own, never the user's
    // (a test that saves a preset or a window size must not change the developer's).
    const auto home = juce::File::createTempFile("tarvel-test-home");
    home.createDirectory();
#ifdef _WIN32
    _putenv_s("APPDATA", home.getFullPathName().toRawUTF8());
#else
    setenv("XDG_DATA_HOME", home.getFullPathName().toRawUTF8(), 1);
#endif
    int failed = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        failed = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return failed;
}
