// The slot loading with no window: a real model and the project's own test plug-ins, the
// browsers' status lines and the chooser as the hooks' records. A preset whose state cannot be
// applied touches no slot, and an effect slot a load appended goes again when no plug-in ends up
// in it.
#include "AppTestSupport.h"
#include "host/TestPlugins.h"
#include "support/TempHome.h"

#include "app/SlotLoading.h"
#include "library/PluginId.h"

#include <optional>

namespace
{

using vesk::core::SlotKind;
using vesk::core::SlotRef;

class SlotLoadingTest : public harvo::test::PluginTest
{
protected:
    SlotLoadingTest()
    {
        library.createDirectory();
        sidecar.replaceWithText("state");
        auto& hooks = loading.hooks;
        hooks.presetStatus = [this](const juce::String& text) { presetStatus.add(text); };
        hooks.pluginStatus = [this](const juce::String& text) { pluginStatus.add(text); };
        hooks.libraryRoot = [this] { return library; };
        hooks.closeEditor = [this] { ++editorCloses; };
        hooks.choosePluginFile = [this](const juce::String&, std::function<void(const juce::File&)> done)
        {
            if (chooserAnswer)
                done(*chooserAnswer);
        };
    }
    ~SlotLoadingTest() override
    {
        model.engine.clearGraph();
        model.host.clear();
        library.deleteRecursively();
    }

    vesk::library::BrowserCard effectPreset() const
    {
        vesk::library::BrowserCard card;
        card.title = "Wide";
        card.vendor = "Harvo";
        card.product = "Harvo Test Effect";
        card.kind = "fx";
        card.loadMechanism = "vesk_state";
        card.loadRef = "state.bin";
        return card;
    }

    vesk::core::Track& track() { return model.set.rack.track(0); }

    vesk::test::TempHome home;
    AppModel model;
    PluginPathStore pluginPaths{home.path().getChildFile("paths.json")};
    SlotLoading loading{model, pluginPaths};
    juce::File library = juce::File::createTempFile("harvo-library");
    juce::File sidecar = library.getChildFile("state.bin");
    juce::StringArray presetStatus, pluginStatus;
    int editorCloses = 0;
    std::optional<juce::File> chooserAnswer;
};

TEST_F(SlotLoadingTest, APresetWhoseStateCannotBeAppliedTouchesNoSlot)
{
    auto unsupported = effectPreset();
    unsupported.loadMechanism = "nks";
    auto noRef = effectPreset();
    noRef.loadRef.clear();
    const auto outside = juce::File::createTempFile("state.bin");
    outside.replaceWithText("state");
    struct Case
    {
        const char* name;
        vesk::library::BrowserCard card;
        juce::File sidecar;
        juce::String status;
    };
    for (const auto& c :
         {Case{"other mechanism", unsupported, sidecar, "Unsupported preset state."},
          Case{"no reference", noRef, sidecar, "Unsupported preset state."},
          Case{"sidecar outside the library", effectPreset(), outside, "Missing sidecar."},
          Case{"no sidecar", effectPreset(), library.getChildFile("gone.bin"), "Missing sidecar."}})
    {
        SCOPED_TRACE(c.name);
        presetStatus.clear();
        EXPECT_FALSE(loading.doLoadPreset(c.card, c.sidecar, {}));
        EXPECT_EQ(presetStatus, juce::StringArray(c.status));
        EXPECT_TRUE(track().fx.empty());
        EXPECT_EQ(track().selectedSlot, (SlotRef{SlotKind::Voice, 0}));
        EXPECT_EQ(editorCloses, 0);
    }
    outside.deleteFile();
}

TEST_F(SlotLoadingTest, AnEffectSlotTheLoadAppendedGoesWhenNoPluginEndsUpInIt)
{
    track().selectedPage = 2;
    const auto notAPlugin = library.getChildFile("not-a-plugin.vst3");
    notAPlugin.replaceWithText("no");
    auto refused = effectPreset();
    refused.pluginPath = notAPlugin.getFullPathName().toStdString();
    const auto alt = juce::ModifierKeys(juce::ModifierKeys::altModifier);

    struct Case
    {
        const char* name;
        vesk::library::BrowserCard card;
        juce::ModifierKeys modifiers;
        std::optional<juce::File> answer;
        juce::String status;
    };
    for (const auto& c :
         {Case{"unresolved",
               effectPreset(),
               {},
               std::nullopt,
               juce::String::fromUTF8("Couldn't resolve Harvo Test Effect \xe2\x80\x94 Refresh Library  "
                                      "(\xe2\x8c\xa5-click LOAD to locate it)")},
          Case{"refused card file", refused, {}, std::nullopt, "Load failed: not-a-plugin.vst3"},
          Case{"cancelled locate", effectPreset(), alt, juce::File(), "Load cancelled."}})
    {
        SCOPED_TRACE(c.name);
        presetStatus.clear();
        chooserAnswer = c.answer;
        EXPECT_FALSE(loading.doLoadPreset(c.card, sidecar, c.modifiers));
        EXPECT_EQ(presetStatus[presetStatus.size() - 1], c.status);
        EXPECT_TRUE(track().fx.empty());
        EXPECT_EQ(track().selectedSlot, (SlotRef{SlotKind::Voice, 0}));
        EXPECT_EQ(track().selectedPage, 2);
        EXPECT_FALSE(model.host.hasPlugin(0, SlotRef{SlotKind::Fx, 0}));
    }

    // The test effect from its card's own file: the slot stays, with the plug-in in it.
    auto effect = effectPreset();
    effect.pluginPath = harvo::test::effectBundle().toStdString();
    EXPECT_TRUE(loading.loadPluginInto(0, loading.chooseLoadTarget(true), juce::File(effect.pluginPath)));
    ASSERT_EQ(track().fx.size(), 1u);
    EXPECT_EQ(track().fx[0].name, "Harvo Test Effect");
    EXPECT_TRUE(model.host.hasPlugin(0, SlotRef{SlotKind::Fx, 0}));
}

// A preset whose state cannot be read or applied replaces nothing: its plug-in is made and given
// the state aside, and takes the slot's place only when both succeeded. Track 1's voice holds the
// synth with a tweaked value, captured in the morph's snapshots; the presets are for the split
// instrument, whose processor reads only its own state block.
TEST_F(SlotLoadingTest, APresetWhoseStateFailsLeavesTheSoundInUse)
{
    const SlotRef voice{SlotKind::Voice, 0};
    ASSERT_TRUE(loading.loadPluginInto(0, voice, juce::File(harvo::test::synthBundle())));
    model.rackDispatch.dispatch(vesk::core::commands::SetParameter{0, voice, "p0", 0.6f});
    for (const auto side : {vesk::core::SnapshotSlot::A, vesk::core::SnapshotSlot::B})
        model.rackDispatch.dispatch(vesk::core::commands::CaptureSnapshot{side});
    const auto instance = model.host.instance(0, voice);
    const auto voiceBefore = *track().voice;
    const auto graph = model.engine.currentGraph();
    const auto snapshotBefore = model.controller.morph.a.size();
    ASSERT_GT(snapshotBefore, 0u);
    editorCloses = 0;

    vesk::library::BrowserCard card;
    card.title = "Pad";
    card.vendor = "Harvo";
    card.product = "Harvo Test Split";
    card.pluginPath = harvo::test::splitBundle().toStdString();
    card.loadMechanism = "vesk_state";
    card.loadRef = "split.vststate";
    const auto splitState = library.getChildFile("split.vststate");
    // The framework's own form of a state, with a processor part the split plug-in cannot read.
    juce::XmlElement refusedState("VST3PluginState");
    refusedState.createNewChildElement("IComponent")
        ->addTextElement(juce::MemoryBlock("nope", 4).toBase64Encoding());
    juce::MemoryBlock refused;
    juce::AudioProcessor::copyXmlToBinary(refusedState, refused);

    const auto alt = juce::ModifierKeys(juce::ModifierKeys::altModifier);
    struct Case
    {
        const char* name;
        juce::MemoryBlock state;
        juce::ModifierKeys modifiers;
    };
    const Case cases[] = {
        {"damaged state", juce::MemoryBlock("state", 5), {}},
        {"empty state", juce::MemoryBlock(), {}},
        {"state the plug-in refuses", refused, {}},
        {"state the plug-in refuses, plug-in located", refused, alt},
    };
    chooserAnswer = juce::File(harvo::test::splitBundle());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // (Replacing a file with no bytes deletes it.)
        ASSERT_TRUE(c.state.isEmpty() ? splitState.deleteFile() && splitState.create().wasOk()
                                      : splitState.replaceWithData(c.state.getData(), c.state.getSize()));
        presetStatus.clear();
        EXPECT_FALSE(loading.doLoadPreset(card, splitState, c.modifiers));
        EXPECT_EQ(presetStatus[presetStatus.size() - 1], "Apply failed.");
        EXPECT_EQ(model.host.instance(0, voice), instance);
        EXPECT_FLOAT_EQ(instance->getParameters()[0]->getValue(), 0.6f);
        ASSERT_TRUE(track().voice.has_value());
        EXPECT_EQ(track().voice->name, voiceBefore.name);
        EXPECT_EQ(track().voice->identityPath, voiceBefore.identityPath);
        EXPECT_EQ(track().voice->presetName, voiceBefore.presetName);
        EXPECT_EQ(track().voice->parameters, voiceBefore.parameters);
        EXPECT_EQ(model.engine.currentGraph(), graph);
        EXPECT_EQ(editorCloses, 0);
        EXPECT_EQ(model.controller.morph.a.size(), snapshotBefore);
        EXPECT_FALSE(pluginPaths.find(vesk::library::makePluginId("Harvo", "Harvo Test Split")).has_value());
    }

    // The synth's own preset whose state is damaged: the same plug-in stays with its values.
    auto synthCard = card;
    synthCard.product = "Harvo Test Synth";
    synthCard.pluginPath = harvo::test::synthBundle().toStdString();
    ASSERT_TRUE(splitState.replaceWithText("state"));
    EXPECT_FALSE(loading.doLoadPreset(synthCard, splitState, {}));
    EXPECT_EQ(presetStatus[presetStatus.size() - 1], "Apply failed.");
    EXPECT_EQ(model.host.instance(0, voice), instance);
    EXPECT_FLOAT_EQ(instance->getParameters()[0]->getValue(), 0.6f);
    EXPECT_EQ(track().voice->presetName, voiceBefore.presetName);

    // The split's own state: the new plug-in takes the voice, and the morph forgets the values
    // captured from the synth, which would move the split's parameters.
    ASSERT_TRUE(loading.loadPluginInto(5, voice, juce::File(harvo::test::splitBundle())));
    ASSERT_TRUE(model.host.saveState(5, voice, splitState));
    editorCloses = 0;
    EXPECT_TRUE(loading.doLoadPreset(card, splitState, {}));
    EXPECT_NE(model.host.instance(0, voice), instance);
    EXPECT_EQ(track().voice->name, "Harvo Test Split");
    EXPECT_EQ(track().voice->presetName, "Pad");
    EXPECT_EQ(editorCloses, 1);
    for (const auto& entry : model.controller.morph.a)
        EXPECT_FALSE(entry.track == 0 && entry.slot == SlotKind::Voice) << entry.id;
}

} // namespace
