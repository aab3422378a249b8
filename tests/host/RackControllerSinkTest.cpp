// The plug-in host as the rack controller's parameter sink and live capture source,
// with a real instrument: commands and morphs reach the plug-in, snapshots read it.
#include "core/RackController.h"
#include "host/JucePluginHost.h"
#include "host/SnapshotCapture.h"
#include "host/TestPlugins.h"

#include <limits>

using namespace harvo::test;
using vesk::core::SlotKind;
using vesk::core::SlotRef;
namespace commands = vesk::core::commands;

namespace
{

// Every test starts with a real synth loaded as the voice of track 2, known to both the host and
// the rack model. The controller writes values to the host and captures by reading them back.
class RackControllerSinkTest : public PluginTest
{
protected:
    void SetUp() override
    {
        std::string name;
        std::vector<vesk::core::ParameterDescriptor> descriptors;
        ASSERT_TRUE(host.loadPlugin(2, voice, synthBundle(), name, descriptors));
        vesk::core::Slot slot;
        slot.name = name;
        slot.targetType = vesk::core::TargetType::VstInstrument;
        slot.identityFormat = "vst3";
        slot.identityPath = synthBundle().toStdString();
        rack.track(2).voice = slot;
        // The lambda reads host and rack when it is called, so each capture sees the values of
        // that moment.
        controller.setCaptureSource([this] { return captureRackSnapshot(host, rack); });
    }

    // Asks the plug-in itself, not the rack model; index 3 is the parameter the commands call
    // "p3".
    float pluginValue(int index) { return host.instance(2, voice)->getParameters()[index]->getValue(); }

    const SlotRef voice{SlotKind::Voice, 0};
    JucePluginHost host;
    vesk::core::Rack rack;
    // Declared last because it is built from rack and host, and members are initialised in
    // declaration order.
    vesk::core::RackController controller{rack, &host};
};

} // namespace

TEST_F(RackControllerSinkTest, SetParameterCommandsReachThePluginWithinRange)
{
    controller.apply(commands::SetParameter{2, voice, "p3", 0.4f});
    EXPECT_NEAR(pluginValue(3), 0.4f, 1.0e-6);
    // 2.5 lies above the normalised range and arrives as 1.0. The NaN that follows must leave that
    // 1.0 standing.
    controller.apply(commands::SetParameter{2, voice, "p3", 2.5f});
    EXPECT_EQ(pluginValue(3), 1.0f);
    controller.apply(commands::SetParameter{2, voice, "p3", std::numeric_limits<float>::quiet_NaN()});
    EXPECT_EQ(pluginValue(3), 1.0f);
}

TEST_F(RackControllerSinkTest, MorphBlendsLiveSnapshotsAndSwitchesSteppedParameters)
{
    host.setParameter(2, voice, "p0", 0.2f); // Level: blends
    host.setParameter(2, voice, "p1", 0.0f); // Wave: switches
    controller.apply(commands::CaptureSnapshot{vesk::core::SnapshotSlot::A});
    host.setParameter(2, voice, "p0", 0.6f);
    host.setParameter(2, voice, "p1", 1.0f);
    controller.apply(commands::CaptureSnapshot{vesk::core::SnapshotSlot::B});
    ASSERT_TRUE(controller.morph.ready());
    EXPECT_NEAR(rack.track(2).voice->parameters.at("p0"), 0.6f, 1.0e-6) << "capture stores live values";

    // Level runs from 0.2 to 0.6, so 0.25 gives 0.2 + 0.25 * 0.4 = 0.3 and 0.75 gives 0.5. Wave
    // takes A's value at the first position and B's at the second, with nothing between.
    controller.apply(commands::SetMorph{0.25f});
    EXPECT_NEAR(pluginValue(0), 0.3f, 1.0e-3);
    EXPECT_EQ(pluginValue(1), 0.0f);
    controller.apply(commands::SetMorph{0.75f});
    EXPECT_NEAR(pluginValue(0), 0.5f, 1.0e-3);
    EXPECT_EQ(pluginValue(1), 1.0f);
    // Back at 0 the level is A's 0.2 again, so earlier morph moves leave no drift.
    controller.apply(commands::SetMorph{0.0f});
    EXPECT_NEAR(pluginValue(0), 0.2f, 1.0e-6);
    EXPECT_EQ(pluginValue(1), 0.0f);
}
