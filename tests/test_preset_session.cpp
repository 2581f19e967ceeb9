// The window's presets as a producer uses them: stepping through the library, loading,
// saving, renaming and deleting their own, undoing a load, and the name a reopened project
// shows.
#include "CurveEditSession.h"
#include "CurveEditing.h"
#include "FactoryPresets.h"
#include "PresetSession.h"
#include "ProcessorHarness.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <fstream>
#include <functional>

namespace
{
namespace fs = std::filesystem;

// Each test gets a fresh harness, a temporary folder and a session over the processor and that
// folder's "Presets" subfolder. Members are built in declaration order: `folder` reads
// `temporary`, and `session` reads `h.processor` and `folder`, so these four must keep their
// order.
class PresetSessionTest : public ::testing::Test
{
  protected:
    // Stops the test before its body if the preset folder's path came out empty, so no test saves,
    // renames or deletes files under an empty path.
    void SetUp() override { ASSERT_FALSE(folder.empty()); }

    // Curves and parameters, the part of a record that is the sound.
    static bool sameSound(const PresetRecord& a, const PresetRecord& b)
    {
        // Compares only the bytes before the grid type, so two records that differ only in the
        // grid and what follows it count as the same sound.
        return std::memcmp(a.data(), b.data(), StateRecord::kGridTypeOffset) == 0;
    }

    // Returns the first listed entry whose name matches exactly. When none does, it records a
    // non-fatal failure and hands back a default-constructed entry, so the test goes on.
    PresetSession::Entry entry(const std::string& name)
    {
        for (const auto& e : session.entries())
            if (e.name == name)
                return e;
        ADD_FAILURE() << "no entry " << name;
        return {};
    }

    // Declaration order matters; see the class comment.
    ProcessorHarness h;
    testfiles::TemporaryFolder temporary{"tarvel-preset-session"};
    const fs::path folder = temporary.path() / "Presets";
    PresetSession session{h.processor, folder};
};
} // namespace

TEST_F(PresetSessionTest, TheArrowsStepThroughTheWholeLibraryAndWrapAround)
{
    const auto list = session.entries();
    ASSERT_EQ(list.size(), 1u + static_cast<size_t>(FactoryPresets::Count()))
        << "the default state, then the factory library; no user presets yet";
    EXPECT_EQ(session.currentName(), "Default preset");

    // Index 0 of the list is the default state, so one step forward lands on factory preset 0.
    ASSERT_TRUE(session.step(1).ok());
    EXPECT_EQ(session.currentName(), FactoryPresets::At(0).name);
    EXPECT_TRUE(sameSound(h.processor.currentState(), FactoryPresets::Record(0)));
    EXPECT_FALSE(session.isEdited());

    // The first step back returns to the default; the second wraps past the start to the last
    // factory preset.
    ASSERT_TRUE(session.step(-1).ok());
    ASSERT_TRUE(session.step(-1).ok());
    EXPECT_EQ(session.currentName(), FactoryPresets::At(FactoryPresets::Count() - 1).name)
        << "back from the first entry wraps to the last";
    ASSERT_TRUE(session.step(1).ok());
    EXPECT_EQ(session.currentName(), "Default preset") << "and forward from the last to the first";
}

TEST_F(PresetSessionTest, ALoadIsOneUndoStepWithItsName)
{
    auto& history = h.processor.getCurveHistory();
    // Taken before the loads, so the check at the end can show the window's loads left this count
    // alone.
    const uint32_t foreignLoads = h.processor.getLastForeignLoad();
    ASSERT_TRUE(session.load(entry("Sidechain Pump")).ok());
    ASSERT_TRUE(session.load(entry("Tape Stop")).ok());
    // Each load adds exactly one step: two loads, two entries.
    EXPECT_EQ(history.size(), 2u);
    EXPECT_EQ(history.undoLabel(nullptr), "Undo load Tape Stop");

    // Undo and redo go through the curve history, and the session's name follows the state they
    // restore.
    CurveEditSession edits(h.processor);
    ASSERT_TRUE(edits.undo());
    EXPECT_EQ(session.currentName(), "Sidechain Pump");
    EXPECT_TRUE(sameSound(h.processor.currentState(),
                          FactoryPresets::Record(FactoryPresets::Find("Sidechain Pump"))));
    ASSERT_TRUE(edits.undo());
    EXPECT_EQ(session.currentName(), "Default preset");
    // VPresetsData is the default preset's record.
    EXPECT_TRUE(sameSound(h.processor.currentState(), VPresetsData()));
    ASSERT_TRUE(edits.redo());
    EXPECT_EQ(session.currentName(), "Sidechain Pump");
    EXPECT_EQ(h.processor.getLastForeignLoad(), foreignLoads)
        << "the window's own loads are no project loads, so its history stays";
}

TEST_F(PresetSessionTest, UserPresetsAreSavedRenamedAndDeletedAsFiles)
{
    ASSERT_TRUE(session.load(entry("Wobble 8ths")).ok());
    // A change from the editor after a load marks the preset as edited.
    h.processor.setParameterFromUI(ParameterMapping::HighcutResonance, 0.9f, false);
    EXPECT_TRUE(session.isEdited());

    // The typed name "  My Wobble " is saved as "My Wobble", with the spaces at both ends trimmed.
    ASSERT_TRUE(session.saveAs("  My Wobble ", false).ok());
    EXPECT_EQ(session.currentName(), "My Wobble") << "the typed name, trimmed";
    EXPECT_TRUE(session.currentIsUserPreset());
    EXPECT_FALSE(session.isEdited()) << "what was saved is now the preset on view";
    EXPECT_TRUE(fs::is_regular_file(folder / "My Wobble.tarvelpreset"));
    EXPECT_EQ(session.entries().back().name, "My Wobble");

    // Saving as "my wobble" clashes with "My Wobble" even though the case differs, and reports
    // Exists. The second call, with replace set, overwrites the file.
    EXPECT_EQ(session.saveAs("my wobble", false).status, PresetFiles::Result::Status::Exists)
        << "a taken name asks before replacing";
    EXPECT_TRUE(session.saveAs("my wobble", true).ok());

    // Loading the default in between means the 0.9 checked next comes from loading the user
    // preset, not from the earlier state.
    ASSERT_TRUE(session.load(entry("Default preset")).ok());
    ASSERT_TRUE(session.load(entry("my wobble")).ok());
    EXPECT_FLOAT_EQ(h.processor.getParameters()[ParameterMapping::HighcutResonance]->getValue(),
                    0.9f);

    ASSERT_TRUE(session.rename("my wobble", "Wide Wobble").ok());
    EXPECT_EQ(session.currentName(), "Wide Wobble");
    EXPECT_TRUE(fs::exists(folder / "Wide Wobble.tarvelpreset"));
    EXPECT_FALSE(fs::exists(folder / "my wobble.tarvelpreset"));

    ASSERT_TRUE(session.remove("Wide Wobble").ok());
    EXPECT_FALSE(fs::exists(folder / "Wide Wobble.tarvelpreset"));
    // Deleting the preset on view leaves its sound in place, now shown under the unnamed label.
    EXPECT_EQ(session.currentName(), PresetSession::kCustomName) << "the sound stays, unnamed";

    // Factory presets are not files, so both the rename and the delete fail.
    EXPECT_FALSE(session.rename("Sidechain Pump", "Mine").ok()) << "factory presets are no files";
    EXPECT_FALSE(session.remove("Sidechain Pump").ok());
}

TEST_F(PresetSessionTest, UndoAndRedoShowTheNameAndTheEditedMarkTheyHad)
{
    CurveEditSession edits(h.processor);
    const auto edit = [&]
    {
        edits.apply(
            EnvelopeTarget::Delay, "Sine",
            CurveEditing::ShapePoints(CurveEditing::Shape::Sine, kEnvelopePointCount, {}, 0));
    };
    ASSERT_TRUE(session.load(entry("Sidechain Pump")).ok());
    edit();
    ASSERT_TRUE(session.load(entry("Tape Stop")).ok());
    edit();

    struct Case
    {
        bool undo;
        const char* name;
        bool edited;
    };
    // The history holds load Sidechain Pump, edit, load Tape Stop, edit. The first undo removes
    // the edit on Tape Stop, leaving it unedited. The second undoes that load, back to the edited
    // Sidechain Pump. The third removes that edit. The three redos replay the same steps forward.
    const Case walk[] = {
        {true, "Tape Stop", false},     // the edit on Tape Stop
        {true, "Sidechain Pump", true}, // the load: back to the edited Sidechain Pump
        {true, "Sidechain Pump", false}, {false, "Sidechain Pump", true},
        {false, "Tape Stop", false},     {false, "Tape Stop", true},
    };
    for (const auto& c : walk)
    {
        ASSERT_TRUE(c.undo ? edits.undo() : edits.redo());
        EXPECT_EQ(session.currentName(), c.name) << (c.undo ? "undo" : "redo");
        EXPECT_EQ(session.isEdited(), c.edited) << (c.undo ? "undo to " : "redo to ") << c.name;
    }
}

TEST_F(PresetSessionTest, UndoNeverShowsAPresetFileThatIsGone)
{
    ASSERT_TRUE(session.load(entry("Wobble 8ths")).ok());
    ASSERT_TRUE(session.saveAs("Mine", false).ok());
    ASSERT_TRUE(session.load(entry("Mine")).ok());
    ASSERT_TRUE(session.load(entry("Tape Stop")).ok());
    CurveEditSession edits(h.processor);

    struct Case
    {
        const char* what;
        std::function<void()> change;
        const char* shownAfterUndo;
        bool userPreset;
    };
    // The cases share one session and run in order: the rename makes "Yours", which the second
    // case then deletes.
    const Case cases[] = {
        {"renamed", [&] { ASSERT_TRUE(session.rename("Mine", "Yours").ok()); }, "Yours", true},
        {"deleted", [&] { ASSERT_TRUE(session.remove("Yours").ok()); }, PresetSession::kCustomName,
         false},
    };
    for (const auto& c : cases)
    {
        c.change();
        ASSERT_TRUE(edits.undo()) << c.what;
        EXPECT_EQ(session.currentName(), c.shownAfterUndo) << c.what;
        EXPECT_EQ(session.currentIsUserPreset(), c.userPreset) << c.what;
        // Redo returns to Tape Stop, so each case's undo steps back over the same load of the user
        // preset.
        ASSERT_TRUE(edits.redo()) << c.what;
    }
}

TEST_F(PresetSessionTest, AUserPresetNamedLikeAFactoryOneIsToldApart)
{
    ASSERT_TRUE(session.load(entry("Wobble 8ths")).ok());
    h.processor.setParameterFromUI(ParameterMapping::HighcutResonance, 0.2f, false);
    // Saves one user file under a factory preset's name and another called "Custom", so both name
    // clashes can be checked.
    ASSERT_TRUE(session.saveAs("Sidechain Pump", false).ok());
    ASSERT_TRUE(session.saveAs("Custom", false).ok());

    // The list offset is 1 because entry 0 is the default state.
    const auto factory =
        session.entries()[1 + static_cast<size_t>(FactoryPresets::Find("Sidechain Pump"))];
    ASSERT_TRUE(session.load(factory).ok());
    EXPECT_FALSE(session.currentIsUserPreset()) << "the factory preset, not the file of its name";
    ASSERT_TRUE(session.step(1).ok());
    // This expects Sidechain Pump not to be the last factory preset; if it were, factoryIndex + 1
    // would run past the library.
    EXPECT_EQ(session.currentName(), FactoryPresets::At(factory.factoryIndex + 1).name)
        << "the arrows go on from the factory preset";

    // The state is set as a host sets it and then moved off the default, so nameLoadedState has to
    // settle on the unnamed label.
    h.processor.setStateInformation(VPresetsData().data(), StateRecord::kSize);
    h.processor.setParameterFromUI(ParameterMapping::VolumeRange, 0.123f, false);
    session.nameLoadedState();
    EXPECT_EQ(session.currentName(), PresetSession::kCustomName);
    EXPECT_FALSE(session.currentIsUserPreset()) << "an unnamed state is not the file \"Custom\"";
}

TEST_F(PresetSessionTest, TheArrowsPassOverADamagedUserPreset)
{
    ASSERT_TRUE(session.saveAs("A good one", false).ok());
    ASSERT_TRUE(session.saveAs("C good one", false).ok());
    // The broken file's name sits between the two good ones, so stepping from A to C has to pass
    // over it.
    std::ofstream(folder / "B broken.tarvelpreset", std::ios::binary) << "not a preset";
    // Starts the stepping from the first good preset.
    ASSERT_TRUE(session.load(entry("A good one")).ok());

    // Listed, so the user sees it, with the reason it cannot load.
    const auto list = session.entries();
    const auto broken =
        std::find_if(list.begin(), list.end(), [](const auto& e) { return e.name == "B broken"; });
    ASSERT_NE(broken, list.end());
    EXPECT_NE(broken->damage.find("not a Tarvel preset"), std::string::npos) << broken->damage;
    EXPECT_TRUE(entry("C good one").damage.empty());

    // The arrows pass over it both ways, on every pass, without a word.
    for (int pass = 0; pass < 2; ++pass)
    {
        // Two passes, each one step forward and one back, check the skip holds both ways, every
        // time round.
        const auto forward = session.step(1);
        EXPECT_TRUE(forward.ok()) << forward.message;
        EXPECT_EQ(session.currentName(), "C good one");
        const auto back = session.step(-1);
        EXPECT_TRUE(back.ok()) << back.message;
        EXPECT_EQ(session.currentName(), "A good one");
    }
}

TEST_F(PresetSessionTest, ADamagedUserPresetChangesNothing)
{
    // Nothing has been saved yet, so the folder may not exist until it is created here.
    fs::create_directories(folder);
    std::ofstream(folder / "Broken.tarvelpreset", std::ios::binary) << "not a preset";
    ASSERT_TRUE(session.load(entry("Sidechain Pump")).ok());
    const auto before = h.processor.currentState();
    // The history size is recorded so the test can show the refused load added no undo step.
    const size_t steps = h.processor.getCurveHistory().size();

    const auto result = session.load(entry("Broken"));
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.message.find("Broken"), std::string::npos) << result.message;
    EXPECT_EQ(h.processor.currentState(), before);
    EXPECT_EQ(session.currentName(), "Sidechain Pump");
    EXPECT_EQ(h.processor.getCurveHistory().size(), steps) << "no undo step for a refused load";
}

TEST_F(PresetSessionTest, AProjectsStateIsNamedAfterThePresetItEquals)
{
    struct Case
    {
        const char* what;
        PresetRecord record;
        std::string expected;
    };
    PresetRecord custom = FactoryPresets::Record(0);
    const float moved = 0.123f; // one curve point moved
    // Writes 0.123 as raw float bytes at offset 100, so the record matches no preset and should
    // show the unnamed label.
    std::memcpy(custom.data() + 100, &moved, sizeof moved);
    PresetRecord otherView = FactoryPresets::Record(3);
    // Only the grid byte changes, which sameSound ignores, so this still names the factory preset.
    otherView[StateRecord::kGridTypeOffset] = 5; // saved on another grid: the same sound
    const Case cases[] = {
        {"the default", VPresetsData(), "Default preset"},
        {"a factory preset", FactoryPresets::Record(2), FactoryPresets::At(2).name},
        {"a factory preset seen on another grid", otherView, FactoryPresets::At(3).name},
        {"an edited one", custom, PresetSession::kCustomName},
    };
    for (const auto& c : cases)
    {
        h.processor.setStateInformation(c.record.data(), StateRecord::kSize);
        session.nameLoadedState();
        EXPECT_EQ(session.currentName(), c.expected) << c.what;
        // A name worked out from the loaded state is never marked as edited.
        EXPECT_FALSE(session.isEdited()) << c.what;
    }
}
