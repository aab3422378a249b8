// The slot actions with no window, over a real model with the project's own test plug-ins: the
// host's instances and the graph follow every edit of the chain, and the editor window is closed
// only by an edit that takes a plug-in away.
#include "AppTestSupport.h"
#include "host/TestPlugins.h"
#include "support/TempHome.h"

#include "app/SlotActions.h"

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

} // namespace
