// Live snapshot capture from the loaded plug-ins into the rack and snapshot entries.
#include "host/SnapshotCapture.h"

#include "host/JucePluginHost.h"
#include "host/TestPlugins.h"

using namespace harvo::test;
using vesk::core::ParameterDescriptor;
using vesk::core::Slot;
using vesk::core::SlotKind;
using vesk::core::SlotRef;
using vesk::core::SnapshotEntry;

namespace
{

// Serves both as an effect slot with nothing loaded and as the filler for gaps in an effect chain.
Slot effectSlot()
{
    Slot slot;
    slot.kind = SlotKind::Fx;
    return slot;
}

// The host holds the live plug-ins and the rack holds the slots that describe them. Nothing here
// links the two by itself, so load() fills both, and a test that wants them to disagree changes
// one side directly.
class SnapshotCaptureTest : public PluginTest
{
protected:
    // Loads into the host first, then writes a slot with the same track, kind and index into the
    // rack. A failed ASSERT_TRUE leaves only this helper: the calling test runs on, with the rack
    // unchanged.
    void load(int track, SlotRef ref, const juce::String& path)
    {
        std::string name;
        std::vector<ParameterDescriptor> descriptors;
        ASSERT_TRUE(host.loadPlugin(track, ref, path, name, descriptors));
        Slot slot;
        slot.kind = ref.kind;
        slot.name = name;
        slot.identityFormat = "vst3";
        slot.identityPath = path.toStdString();
        auto& t = rack.track(track);
        if (ref.kind == SlotKind::Voice)
            t.voice = slot;
        else
        {
            // Grows the chain only when the index lies past its end. With fxIndex 1 on an empty
            // chain the size becomes 2: index 0 is a filler and index 1 is overwritten below.
            if (t.fx.size() <= static_cast<size_t>(ref.fxIndex))
                t.fx.resize(static_cast<size_t>(ref.fxIndex) + 1, effectSlot());
            t.fx[static_cast<size_t>(ref.fxIndex)] = slot;
        }
    }

    // The message manager belongs to the base fixture, so it is created before the host and
    // destroyed after it.
    JucePluginHost host;
    vesk::core::Rack rack;
};

} // namespace

TEST_F(SnapshotCaptureTest, EmptyRackCapturesNothing)
{
    // Both slots exist in the rack while the host has loaded nothing for them, so there are no
    // live values to read.
    rack.track(3).voice = Slot{};
    rack.track(3).fx.push_back(effectSlot());
    EXPECT_TRUE(captureRackSnapshot(host, rack).empty());
    EXPECT_TRUE(rack.track(3).voice->parameters.empty());
}

TEST_F(SnapshotCaptureTest, CapturesLiveValuesOfEveryLoadedSlotInRackOrder)
{
    // Loaded before the voice, yet expected after it: the entries follow the rack's order, not the
    // order of loading.
    load(0, SlotRef{SlotKind::Fx, 1}, effectBundle()); // effect 0 of track 0 stays unloaded
    load(0, SlotRef{SlotKind::Voice, 0}, synthBundle());
    load(15, SlotRef{SlotKind::Fx, 0}, effectBundle());
    rack.track(0).fx[0].name = "unresolved";
    rack.track(0).fx[0].parameters["p0"] = 0.123f;

    // A voice loaded in the host but not in the rack is not visited.
    std::string name;
    std::vector<ParameterDescriptor> descriptors;
    ASSERT_TRUE(host.loadPlugin(7, SlotRef{SlotKind::Voice, 0}, synthBundle(), name, descriptors));

    host.setParameter(0, SlotRef{SlotKind::Voice, 0}, "p0", 0.33f);
    host.setParameter(0, SlotRef{SlotKind::Voice, 0}, "p1", 0.5f);
    host.setParameter(15, SlotRef{SlotKind::Fx, 0}, "p0", 0.9f);
    // Given in reverse index order, so that p2 before p0 in the result can only come from the
    // macros.
    host.setMacros(15, SlotRef{SlotKind::Fx, 0}, {{2, "Mode"}, {0, "Gain"}});

    const auto entries = captureRackSnapshot(host, rack);

    // Without macros the voice gives 8 of its 40 parameters. Fatal on a mismatch, because the
    // checks below index up to entries[12].
    ASSERT_EQ(entries.size(), 8u + 3u + 2u);
    // Track 0: voice p0..p7, then effect 1 (its three user parameters: the bypass
    // switch is no control to capture).
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(entries[i].track, 0);
        EXPECT_EQ(entries[i].slot, SlotKind::Voice);
        EXPECT_EQ(entries[i].fxIndex, 0);
        EXPECT_EQ(entries[i].id, "p" + std::to_string(i));
    }
    EXPECT_NEAR(entries[0].value, 0.33f, 1.0e-6);
    EXPECT_FALSE(entries[0].discrete);
    EXPECT_NEAR(entries[1].value, 0.5f, 1.0e-6);
    EXPECT_TRUE(entries[1].discrete) << "Wave is a choice";
    EXPECT_TRUE(entries[2].discrete) << "Mute is a switch";
    for (size_t i = 8; i < 11; ++i)
    {
        EXPECT_EQ(entries[i].track, 0);
        EXPECT_EQ(entries[i].slot, SlotKind::Fx);
        EXPECT_EQ(entries[i].fxIndex, 1);
    }
    // Track 15: the macros decide which parameters and in which order.
    EXPECT_EQ(entries[11].track, 15);
    EXPECT_EQ(entries[11].slot, SlotKind::Fx);
    EXPECT_EQ(entries[11].fxIndex, 0);
    EXPECT_EQ(entries[11].id, "p2");
    EXPECT_TRUE(entries[11].discrete);
    EXPECT_EQ(entries[12].id, "p0");
    EXPECT_NEAR(entries[12].value, 0.9f, 1.0e-6);
    EXPECT_FALSE(entries[12].discrete);

    // The rack's slots carry the captured values; the unloaded effect keeps its own.
    const auto& voiceParams = rack.track(0).voice->parameters;
    EXPECT_EQ(voiceParams.size(), 8u);
    EXPECT_NEAR(voiceParams.at("p0"), 0.33f, 1.0e-6);
    EXPECT_EQ(rack.track(0).fx[0].parameters, (std::map<std::string, float>{{"p0", 0.123f}}));
    EXPECT_EQ(rack.track(15).fx[0].parameters.size(), 2u);
    EXPECT_FALSE(rack.track(7).voice.has_value());
}
