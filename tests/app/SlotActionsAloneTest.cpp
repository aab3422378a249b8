// The slot actions with no window, over a real model with the project's own test plug-ins: the
// host's instances and the graph follow every edit of the chain, and the editor window is closed
// only by an edit that takes a plug-in away.
#include "AppTestSupport.h"
#include "host/TestPlugins.h"
#include "support/TempHome.h"

#include "app/SetActions.h"
#include "app/SlotActions.h"
#include "support/TempFolder.h"

namespace
{

using vesk::core::SlotKind;
using vesk::core::SlotRef;

class SlotActionsAlone : public harvo::test::PluginTest
{
protected:
    SlotActionsAlone()
    {
        actions.hooks.closeEditor = [this] { ++editorCloses; };
        // Track 2: the synth, then the effect twice; the second effect selected.
        auto& rack = model.set.rack;
        rack.selectedTrack = 2;
        auto& track = rack.track(2);
        load(SlotRef{SlotKind::Voice, 0}, harvo::test::synthBundle(), "Synth");
        for (int i : {0, 1})
            load(SlotRef{SlotKind::Fx, i}, harvo::test::effectBundle(), i == 0 ? "First" : "Second");
        track.selectedSlot = {SlotKind::Fx, 1};
        model.engine.rebuildGraph(model.host, rack);
    }
    ~SlotActionsAlone() override
    {
        model.engine.clearGraph();
        model.host.clear();
    }

    void load(SlotRef ref, const juce::String& bundle, const std::string& name)
    {
        std::string loadedName;
        std::vector<vesk::core::ParameterDescriptor> descriptors;
        ASSERT_TRUE(model.host.loadPlugin(2, ref, bundle, loadedName, descriptors));
        vesk::core::Slot slot;
        slot.kind = ref.kind;
        slot.name = name;
        slot.identityFormat = "vst3";
        slot.identityPath = bundle.toStdString();
        slot.targetType = ref.kind == SlotKind::Voice ? vesk::core::TargetType::VstInstrument
                                                      : vesk::core::TargetType::VstFx;
        auto& track = model.set.rack.track(2);
        if (ref.kind == SlotKind::Voice)
            track.voice = slot;
        else
            track.fx.push_back(slot);
    }

    std::vector<juce::AudioPluginInstance*> graphChain()
    {
        std::vector<juce::AudioPluginInstance*> chain;
        for (const auto& p : model.engine.currentGraph()->chains[2].processors)
            chain.push_back(p.get());
        return chain;
    }
    juce::AudioPluginInstance* instance(SlotRef ref) { return model.host.instance(2, ref).get(); }

    vesk::test::TempHome home;
    AppModel model;
    SlotActions actions{model};
    int editorCloses = 0;
};

TEST_F(SlotActionsAlone, TheHostAndTheGraphFollowEachEditOfTheChain)
{
    const SlotRef voice{SlotKind::Voice, 0}, fx0{SlotKind::Fx, 0}, fx1{SlotKind::Fx, 1};
    auto* synth = instance(voice);
    auto* first = instance(fx0);
    auto* second = instance(fx1);
    ASSERT_EQ(graphChain(), (std::vector<juce::AudioPluginInstance*>{synth, first, second}));

    actions.moveSelectedFx(-1);
    EXPECT_EQ(model.set.rack.track(2).fx[0].name, "Second");
    EXPECT_EQ(instance(fx0), second);
    EXPECT_EQ(graphChain(), (std::vector<juce::AudioPluginInstance*>{synth, second, first}));
    EXPECT_EQ(editorCloses, 0);

    actions.toggleBypass(); // the moved effect, still selected
    EXPECT_EQ(graphChain(), (std::vector<juce::AudioPluginInstance*>{synth, first}));
    actions.toggleBypass();

    actions.removeSelectedFx();
    EXPECT_EQ(editorCloses, 1);
    EXPECT_EQ(instance(fx0), first);
    EXPECT_EQ(graphChain(), (std::vector<juce::AudioPluginInstance*>{synth, first}));

    actions.removeVoice();
    EXPECT_EQ(editorCloses, 2);
    EXPECT_FALSE(model.host.hasPlugin(2, voice));
    // A track without a voice sounds nothing: its chain is left out of the graph.
    EXPECT_TRUE(graphChain().empty());
}

// The morph's snapshots are keyed by the effect's place in the chain: a moved effect takes its
// captured values along, a removed effect or voice takes them away, and a save and a load keep
// them where the edit put them. Each plug-in's first parameter is morphed: the synth 0.3 to 0.7,
// "First" 0.1 to 0.9, "Second" 0.2 to 0.8.
TEST_F(SlotActionsAlone, TheMorphFollowsThePluginsThroughChainEdits)
{
    const SlotRef voice{SlotKind::Voice, 0}, fx0{SlotKind::Fx, 0}, fx1{SlotKind::Fx, 1};
    auto& track = model.set.rack.track(2);
    const auto capture = [&](vesk::core::SnapshotSlot side, float synth, float first, float second)
    {
        track.voice->parameters["p0"] = synth;
        track.fx[0].parameters["p0"] = first;
        track.fx[1].parameters["p0"] = second;
        model.rackDispatch.dispatch(vesk::core::commands::CaptureSnapshot{side});
    };
    capture(vesk::core::SnapshotSlot::A, 0.3f, 0.1f, 0.2f);
    capture(vesk::core::SnapshotSlot::B, 0.7f, 0.9f, 0.8f);
    // Moves the morph and expects these first parameters of the plug-ins (voice, then effects).
    const auto expectMorphTo = [&](float position, std::vector<float> expected)
    {
        model.rackDispatch.dispatch(vesk::core::commands::SetMorph{position});
        std::vector<float> values;
        for (const auto ref : {voice, fx0, fx1})
            if (const auto plugin = model.host.instance(2, ref))
                values.push_back(plugin->getParameters()[0]->getValue());
        ASSERT_EQ(values.size(), expected.size());
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], expected[i], 1.0e-6) << "plug-in " << i << " at " << position;
    };

    actions.moveSelectedFx(-1); // "Second" first
    expectMorphTo(1.0f, {0.7f, 0.8f, 0.9f});
    EXPECT_FLOAT_EQ(track.fx[0].parameters.at("p0"), 0.8f);

    vesk::test::TempFolder folder("harvo-morph");
    SetActions sets(model);
    const auto saved =
        sets.saveSet(juce::File(juce::String(folder.path().string())).getChildFile("Moved.veskrack"), {})
            .folder;
    ASSERT_NE(saved, juce::File());
    ASSERT_EQ(sets.loadSet(saved, {}).outcome, SetActions::LoadOutcome::loaded);
    ASSERT_EQ(model.set.rack.track(2).fx[0].name, "Second");
    expectMorphTo(0.0f, {0.3f, 0.2f, 0.1f});

    auto& loaded = model.set.rack.track(2);
    model.set.rack.selectedTrack = 2;
    loaded.selectedSlot = fx0;
    actions.removeSelectedFx(); // "Second" goes, "First" is effect 0 again
    expectMorphTo(1.0f, {0.7f, 0.9f});
    actions.removeVoice();
    for (const auto* snapshot : {&model.controller.morph.a, &model.controller.morph.b})
    {
        ASSERT_EQ(snapshot->size(), 1u);
        EXPECT_EQ((*snapshot)[0].slot, SlotKind::Fx);
        EXPECT_EQ((*snapshot)[0].fxIndex, 0);
    }
}

} // namespace
