// The slot loading with no window: a real model and the project's own test plug-ins, the
// browsers' status lines and the chooser as the hooks' records. A preset whose state cannot be
// applied touches no slot, and an effect slot a load appended goes again when no plug-in ends up
// in it.
#include "AppTestSupport.h"
#include "host/TestPlugins.h"
#include "support/TempHome.h"

#include "app/SlotLoading.h"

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

} // namespace
