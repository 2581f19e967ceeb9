#include "TemporaryFolder.h"
#include "UserSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using PresetFiles::Result;

namespace
{
std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

class UserSettingsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(root.empty());
        file = root / "Tarvel" / "Settings.txt";
    }

    std::vector<std::string> folderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    testfiles::TemporaryFolder temporary{"tarvel-settings"};
    const fs::path& root = temporary.path();
    fs::path file;
};
} // namespace

TEST_F(UserSettingsTest, KeepsKeysItDoesNotKnowAndSkipsDamagedLines)
{
    fs::create_directories(file.parent_path());
    writeText(file, "window.scale=150\n"
                    "future.option = some value = with equals\r\n"
                    "a line without an equals sign\n"
                    "=no key\n"
                    "\n"
                    "  standalone.tempo\t= 120.5  \n");
    UserSettings settings(file);
    ASSERT_TRUE(settings.load().ok());
    EXPECT_EQ(settings.get("window.scale"), "150");
    EXPECT_EQ(settings.get("future.option"), "some value = with equals");
    EXPECT_EQ(settings.getNumber("standalone.tempo", 90.0, 20.0, 999.0), 120.5);
    EXPECT_EQ(settings.get("missing", "fallback"), "fallback");

    ASSERT_TRUE(settings.set("window.scale", "200"));
    ASSERT_TRUE(settings.setNumber("standalone.playing", 1));
    const auto saved = settings.save();
    ASSERT_TRUE(saved.ok()) << saved.message;
    EXPECT_EQ(readText(file), "future.option=some value = with equals\n"
                              "standalone.playing=1\n"
                              "standalone.tempo=120.5\n"
                              "window.scale=200\n");
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"Settings.txt"})
        << "no temporary file may be left behind";

    UserSettings again(file);
    ASSERT_TRUE(again.load().ok());
    EXPECT_EQ(again.getNumber("window.scale", 100.0, 50.0, 400.0), 200.0);
}

TEST_F(UserSettingsTest, StartsEmptyAndMakesItsFolderOnTheFirstSave)
{
    UserSettings settings(file);
    ASSERT_TRUE(settings.load().ok()) << "a missing file is not an error";
    EXPECT_EQ(settings.getNumber("window.scale", 100.0, 50.0, 400.0), 100.0);
    ASSERT_TRUE(settings.set("window.scale", "125"));
    const auto saved = settings.save();
    ASSERT_TRUE(saved.ok()) << saved.message;
    EXPECT_EQ(readText(file), "window.scale=125\n");
}

// Two plug-in windows open at once each save what they changed; neither may undo the other.
TEST_F(UserSettingsTest, InstancesSavingDifferentKeysKeepEachOthersValues)
{
    UserSettings first(file), second(file);
    ASSERT_TRUE(first.load().ok());
    ASSERT_TRUE(second.load().ok());
    first.set("window.scale", "150");
    ASSERT_TRUE(first.save().ok());
    second.set("standalone.tempo", "98");
    ASSERT_TRUE(second.save().ok());
    EXPECT_EQ(readText(file), "standalone.tempo=98\nwindow.scale=150\n");
    EXPECT_EQ(second.get("window.scale"), "150") << "a save also brings in the file's values";
}

TEST(UserSettingsNumbers, FallBackUnlessAFiniteNumberInRange)
{
    const struct
    {
        std::string text;
        double expected;
    } cases[] = {
        {"150", 150.0},  {"50", 50.0},   {"400", 400.0}, {"1.5e2", 150.0}, {"401", -1.0},
        {"49.9", -1.0},  {"-150", -1.0}, {"", -1.0},     {"abc", -1.0},    {"150%", -1.0},
        {"150 2", -1.0}, {"1,5", -1.0},  {"nan", -1.0},  {"inf", -1.0},    {"1e999", -1.0},
    };
    for (const auto& c : cases)
    {
        UserSettings settings(fs::path{});
        if (!c.text.empty())
        {
            ASSERT_TRUE(settings.set("window.scale", c.text)) << c.text;
        }
        EXPECT_EQ(settings.getNumber("window.scale", -1.0, 50.0, 400.0), c.expected) << c.text;
    }
}

TEST(UserSettingsValues, RefuseWhatWouldBreakTheFile)
{
    UserSettings settings(fs::path{});
    EXPECT_FALSE(settings.set("", "1"));
    EXPECT_FALSE(settings.set("   ", "1"));
    EXPECT_FALSE(settings.set("a=b", "1"));
    EXPECT_FALSE(settings.set("two\nlines", "1"));
    EXPECT_FALSE(settings.set("key", "two\nlines"));
    EXPECT_FALSE(settings.set("key", "carriage\rreturn"));
    EXPECT_FALSE(settings.setNumber("key", NAN));
    EXPECT_EQ(settings.get("key", "none"), "none");

    EXPECT_TRUE(settings.set(" key ", " spaced value "));
    EXPECT_EQ(settings.get("key"), "spaced value") << "as the file would give it back";
    EXPECT_TRUE(settings.setNumber("tempo", 0.1 + 0.2));
    EXPECT_EQ(settings.get("tempo"), "0.3");
}

TEST_F(UserSettingsTest, ReportsAFileItCannotUseAndDoesNotOverwriteIt)
{
    fs::create_directories(file.parent_path());
    const std::string huge(70000, 'x');
    writeText(file, "window.scale=150\n" + huge);
    UserSettings settings(file);
    const auto loaded = settings.load();
    EXPECT_EQ(loaded.status, Result::Status::Error);
    EXPECT_EQ(loaded.message, "Tarvel's settings cannot be read: " + file.string() +
                                  " is too large to be its settings file.");
    EXPECT_EQ(settings.get("window.scale", "none"), "none") << "the values are left empty";
    settings.set("window.scale", "200");
    EXPECT_FALSE(settings.save().ok());
    EXPECT_EQ(fs::file_size(file), 17u + huge.size());

    fs::remove(file);
    fs::create_directory(file);
    EXPECT_EQ(settings.load().message,
              "Tarvel's settings cannot be read: " + file.string() + " is not a file.");

    UserSettings nowhere(fs::path{});
    const std::string message = "Tarvel cannot find your user folder (the environment names none), "
                                "so it has nowhere to keep its settings.";
    EXPECT_EQ(nowhere.load().message, message);
    EXPECT_EQ(nowhere.save().message, message);
}
