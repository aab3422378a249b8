// Loading plug-ins and presets into slots through the main component, with the project's own
// VST3 test plug-ins and fixture libraries made by the index builder.
#include "AppTestSupport.h"

#include "app/HarvoRailModel.h"
#include "app/MainComponent.h"
#include "host/AppModel.h"
#include "library/PluginId.h"
#include "ui/BrowserTestSupport.h"
#include "ui/UiTestSupport.h"

#include <filesystem>

namespace
{

using vesk::core::SlotKind;
using vesk::core::SlotRef;

// A VST3 bundle keeps its binary two folders down, as in X.vst3/Contents/x86_64-linux/X.so, so
// three steps up from the binary (the architecture folder, Contents, the bundle) give the path a
// plug-in is loaded by and identified with.
juce::String bundleOf(const char* binaryPath)
{
    return juce::File(juce::String(binaryPath))
        .getParentDirectory()
        .getParentDirectory()
        .getParentDirectory()
        .getFullPathName();
}

// The plug-in's own state with its first parameter at value, as a saved preset holds it.
std::string savedState(const juce::String& bundle, float value)
{
    // A host of its own, apart from the model's, so making fixture states leaves no plug-in in the
    // host the tests look at.
    JucePluginHost scratch;
    std::string name;
    std::vector<vesk::core::ParameterDescriptor> descriptors;
    // A plug-in that does not load gives an empty string, not an exception: the fixture is still
    // built, and the tests that apply the state are the ones to notice.
    if (!scratch.loadPlugin(0, {}, bundle, name, descriptors))
        return {};
    // The value has to be set before the save, since the saved bytes are what later brings it
    // back.
    scratch.setParameter(0, SlotRef{}, "p0", value);
    const auto file = juce::File::createTempFile(".vststate");
    scratch.saveState(0, {}, file);
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    file.deleteFile();
    // The size is passed along because plug-in state is binary: built from the pointer alone, the
    // string would end at the first zero byte.
    return std::string(static_cast<const char*>(bytes.getData()), bytes.getSize());
}

// Plays a note on MIDI channel 1 (track 1) in the block after it is armed.
struct OneNote : vesk::host::InProcessSequencerSource
{
    // Set by the test just before a block and cleared by the next render, so one arming gives one
    // note-on however many blocks follow.
    bool armed = false;
    void render(juce::MidiBuffer& midi, int, double) override
    {
        if (armed)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.9f), 0);
        // Cleared on every render, armed or not. Without this the note would be struck again in
        // each later block.
        armed = false;
    }
};

// Gives each test its own home folder, model, fixture library and main component. Tests act
// through the same callbacks the browsers use, then compare the three places a load shows up: the
// host's instance, the rack's slot and the browser's status line.
class LoadingTest : public apptest::GuiTest
{
protected:
    // The order matters: the library is written to disk first, then the main component is made and
    // both its browsers open that library. The bundle paths are member initialisers, so they are
    // ready before this body runs.
    LoadingTest()
    {
        vesk::library::RegistryEntry synth;
        synth.vendor = "Harvo";
        synth.product = "Harvo Test Synth";
        synth.path = synthBundle.toStdString();
        synth.kind = "instrument";
        vesk::library::RegistryEntry effect;
        effect.vendor = "Harvo";
        effect.product = "Harvo Test Effect";
        effect.path = effectBundle.toStdString();
        effect.kind = "fx";
        // The first two presets name products that have a registry entry, so their plug-in file
        // can be found. "Lost" names a vendor and product with no entry, which makes it the card
        // that cannot be resolved. The three states hold p0 at 0.25, 0.75 and 0.5, so a value read
        // back tells which preset it came from.
        uitest::buildFixtureLibrary(library,
                                    {{"Bright Keys", "Harvo", "Harvo Test Synth", false, "Keys", {}, false},
                                     {"Wide Verb", "Harvo", "Harvo Test Effect", true, "Reverb", {}, false},
                                     {"Lost", "Nobody", "Nowhere", false, "", {}, false}},
                                    {synth, effect},
                                    {{"Bright Keys", savedState(synthBundle, 0.25f)},
                                     {"Wide Verb", savedState(effectBundle, 0.75f)},
                                     {"Lost", savedState(synthBundle, 0.5f)}});
        main = std::make_unique<MainComponent>(model, nullptr, &rail, nullptr);
        main->getPresetBrowser().openLibrary(library);
        main->getPluginBrowser().openLibrary(library);
        // Stands in for the desktop's file chooser. It records the title and answers before it
        // returns, so a tap that opens it has its outcome by the next line of the test. An empty
        // file is the answer of a cancelled chooser.
        main->pluginFileChooser =
            [this](const juce::String& title, std::function<void(const juce::File&)> done)
        {
            chooserTitles.add(title);
            done(chooserAnswer);
        };
    }

    // Throws when no card has that product, so a fixture that was not built as expected ends the
    // test here instead of letting it go on with a wrong card.
    const vesk::library::PluginCard& pluginCard(const std::string& product)
    {
        for (const auto& card : main->getPluginBrowser().getCards())
            if (card.product == product)
                return card;
        throw std::runtime_error("no plug-in card " + product);
    }
    const vesk::library::BrowserCard& presetCard(const std::string& title)
    {
        for (const auto& card : main->getPresetBrowser().getCards())
            if (card.title == title)
                return card;
        throw std::runtime_error("no preset card " + title);
    }
    // A card's load reference is a path relative to the library's root, such as
    // plugin-states/name.vststate, so it is resolved against that folder.
    juce::File sidecarOf(const vesk::library::BrowserCard& card) const
    {
        return library.getChildFile(juce::String(card.loadRef));
    }
    vesk::core::Track& track(int i = 0) { return model.set.rack.track(i); }

    // Taps LOAD the way the preset browser's callback does.
    void tapLoad(const std::string& title, juce::ModifierKeys mods = {})
    {
        const auto& card = presetCard(title);
        main->getPresetBrowser().onLoadPreset(card, sidecarOf(card), mods);
    }

    // Declared first because the library folder takes its path from it during initialisation.
    // Members are destroyed in reverse order, so it also outlives the model and the main
    // component.
    vesk::test::TempHome home;
    AppModel model;
    harvo::studio::HarvoRailModel rail{nullptr};
    juce::String synthBundle = bundleOf(HARVO_TEST_SYNTH_BINARY);
    juce::String effectBundle = bundleOf(HARVO_TEST_EFFECT_BINARY);
    juce::File library = home.path().getChildFile("FixtureLibrary");
    // Declared after the model and the rail it is given, so it is destroyed before them. It is a
    // pointer so that a test can end it early while the model lives on.
    std::unique_ptr<MainComponent> main;
    juce::StringArray chooserTitles;
    // Empty until a test sets it, so a chooser opened without any preparation counts as cancelled.
    juce::File chooserAnswer;
};

// Follows a plug-in card from the tap to audible output. The tap only sets the status text and
// posts the load; host, rack and mode change when the posted calls are delivered.
TEST_F(LoadingTest, PluginCardPutsTheTestInstrumentIntoTrackOneAndItSounds)
{
    main->showBrowser("");
    main->getPresetBrowser().onShowPlugins();
    ASSERT_TRUE(main->getPluginBrowser().isVisible());

    main->doLoadPluginCard(pluginCard("Harvo Test Synth"), {});
    EXPECT_EQ(main->getPluginBrowser().getStatusText(),
              juce::String::fromUTF8("Loading Harvo Test Synth\xe2\x80\xa6"));
    // Still empty and still browsing: this pins down that the load is not run inside the tap. Only
    // the delivery below may change either.
    EXPECT_FALSE(model.host.hasPlugin(0, {}));
    EXPECT_EQ(main->getMode(), MainComponent::browseMode);

    uitest::deliverPostedCalls();
    ASSERT_TRUE(model.host.hasPlugin(0, {}));
    EXPECT_EQ(main->getMode(), MainComponent::performMode);
    ASSERT_TRUE(track().voice.has_value());
    const auto& voice = *track().voice;
    EXPECT_EQ(voice.name, "Harvo Test Synth");
    EXPECT_EQ(voice.targetType, vesk::core::TargetType::VstInstrument);
    EXPECT_EQ(voice.identityFormat, "vst3");
    EXPECT_EQ(voice.identityPath, synthBundle.toStdString());
    EXPECT_FALSE(voice.parameters.empty());

    // The rebuilt graph plays the new instrument: a note on channel 1 comes out of the master
    // processor (the load's panic takes the first block).
    auto* master = model.engine.masterProcessor();
    ASSERT_NE(master, nullptr);
    // Lives on this test's stack while the master processor holds a pointer to it, so it has to be
    // unhooked before the test returns.
    OneNote note;
    master->setSequencerSource(&note);
    master->prepareToPlay(44100.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    // Six blocks of 512 samples are 3072 samples, about 70 ms at 44.1 kHz. The note starts in the
    // second block, which leaves five blocks for it to become audible.
    for (int block = 0; block < 6; ++block)
    {
        note.armed = block == 1;
        // Emptied before each block so that the peak measures what this block produced and not
        // samples left from the one before.
        buffer.clear();
        master->processBlock(buffer, midi);
        peak = std::max(peak, buffer.getMagnitude(0, 512));
    }
    master->setSequencerSource(nullptr);
    EXPECT_GT(peak, 0.01f);
}

TEST_F(LoadingTest, EffectCardAppendsASlotOnceAndInstrumentCardsTakeTheVoice)
{
    main->doLoadPluginCard(pluginCard("Harvo Test Effect"), {});
    // The slot is appended and selected during the tap, under the placeholder name "FX". The
    // plug-in and its real name arrive only with the posted call.
    ASSERT_EQ(track().fx.size(), 1u);
    EXPECT_EQ(track().fx[0].name, "FX");
    EXPECT_EQ(track().selectedSlot, (SlotRef{SlotKind::Fx, 0}));
    uitest::deliverPostedCalls();
    EXPECT_EQ(track().fx[0].name, "Harvo Test Effect");
    EXPECT_EQ(track().fx[0].targetType, vesk::core::TargetType::VstFx);

    // With the effect selected the same card replaces it.
    const auto first = model.host.instance(0, {SlotKind::Fx, 0});
    main->doLoadPluginCard(pluginCard("Harvo Test Effect"), {});
    uitest::deliverPostedCalls();
    EXPECT_EQ(track().fx.size(), 1u);
    // The old instance is still held by "first", so the new one cannot be given the same address,
    // and a difference proves that the plug-in was made anew.
    EXPECT_NE(model.host.instance(0, {SlotKind::Fx, 0}), first);

    // An instrument card with an effect selected goes to the voice and selects it.
    main->doLoadPluginCard(pluginCard("Harvo Test Synth"), {});
    // The selection moves during the tap, before the posted load runs. The effect's slot is left
    // alone, as the chain's size shows afterwards.
    EXPECT_EQ(track().selectedSlot, (SlotRef{SlotKind::Voice, 0}));
    uitest::deliverPostedCalls();
    EXPECT_TRUE(model.host.hasPlugin(0, {}));
    EXPECT_EQ(track().fx.size(), 1u);
}

TEST_F(LoadingTest, PluginCardWithoutAFileAsksForARefreshAndAltLocatesAndRemembers)
{
    vesk::library::PluginCard missing;
    missing.vendor = "Nobody";
    missing.product = "Nowhere";
    missing.path = "relative/not/a/path.vst3"; // never taken for a file
    main->doLoadPluginCard(missing, {});
    EXPECT_EQ(main->getPluginBrowser().getStatusText(),
              juce::String::fromUTF8("Nowhere isn't available yet. Refresh Library, or hold \xe2\x8c\xa5 "
                                     "while tapping to locate it."));
    EXPECT_FALSE(track().voice.has_value());
    // Without Alt an unresolved card ends at the status text; no chooser may open.
    EXPECT_TRUE(chooserTitles.isEmpty());

    chooserAnswer = juce::File(synthBundle);
    // With Alt the chosen file is loaded directly in the answer, not posted, so the plug-in is
    // there without delivering any calls.
    main->doLoadPluginCard(missing, juce::ModifierKeys::altModifier);
    EXPECT_EQ(chooserTitles, juce::StringArray("Locate plugin for Nobody Nowhere"));
    EXPECT_TRUE(model.host.hasPlugin(0, {}));
    EXPECT_EQ(main->getMode(), MainComponent::performMode);
    // The key under which a path is remembered is made from vendor and product: "Nobody" and
    // "Nowhere" give "nobody__nowhere".
    ASSERT_TRUE(main->getPluginPaths().find("nobody__nowhere").has_value());
    EXPECT_TRUE(home.path().getChildFile(".config/Harvo/plugin-paths.json").existsAsFile());

    // Remembered: the next tap without Alt finds it.
    main->setMode(MainComponent::browseMode);
    // The card itself is unchanged and its path is still unusable. Only the remembered path can
    // turn the earlier request for a refresh into a load.
    main->doLoadPluginCard(missing, {});
    EXPECT_TRUE(main->getPluginBrowser().getStatusText().startsWith("Loading Nowhere"));
    uitest::deliverPostedCalls();
}

// Covers the two ways a preset reaches a slot: loading its plug-in and then its state, or applying
// the state to the plug-in already there. The status text tells them apart: "Loaded plug-in →
// preset" for the first, "Loaded preset into Voice" for the second.
TEST_F(LoadingTest, PresetLoadsItsPluginAppliesItsStateAndReturnsToTheRack)
{
    main->showBrowser("instrument");
    tapLoad("Bright Keys");
    EXPECT_EQ(main->getPresetBrowser().getStatusText(),
              juce::String::fromUTF8("Loaded Harvo Test Synth \xe2\x86\x92 Bright Keys"));
    EXPECT_EQ(main->getMode(), MainComponent::performMode);
    ASSERT_TRUE(track().voice.has_value());
    EXPECT_EQ(track().voice->presetName, "Bright Keys");
    // The value is checked in the running plug-in and in the rack's copy, because both have to
    // follow the preset's 0.25.
    EXPECT_FLOAT_EQ(model.host.loadedParameterValues(0, {}).at("p0"), 0.25f);
    EXPECT_FLOAT_EQ(track().voice->parameters.at("p0"), 0.25f);

    // Tapped again: the same plug-in file is there, so only the state is applied.
    const auto instance = model.host.instance(0, {});
    // Moves the parameter off the preset's 0.25 first. Otherwise the check after the second tap
    // would hold even if no state had been applied.
    model.host.setParameter(0, SlotRef{}, "p0", 0.9f);
    main->showBrowser("");
    tapLoad("Bright Keys");
    EXPECT_EQ(main->getPresetBrowser().getStatusText(), "Loaded Bright Keys into Voice");
    EXPECT_EQ(model.host.instance(0, {}), instance);
    EXPECT_FLOAT_EQ(model.host.loadedParameterValues(0, {}).at("p0"), 0.25f);
    EXPECT_EQ(main->getMode(), MainComponent::performMode);
}

TEST_F(LoadingTest, AlreadyLoadedMeansTheSamePluginFileNotASimilarName)
{
    tapLoad("Bright Keys");
    ASSERT_EQ(track().voice->name, "Harvo Test Synth");
    const auto instance = model.host.instance(0, {});

    // "Test" is part of the slot's name but the card's plug-in is the effect's file: it loads.
    vesk::library::BrowserCard other = presetCard("Bright Keys");
    other.product = "Test";
    other.pluginPath = effectBundle.toStdString();
    main->getPresetBrowser().onLoadPreset(other, sidecarOf(other), {});
    // The earlier instance is still held here, so a different pointer means a real reload and not
    // a reused address.
    EXPECT_NE(model.host.instance(0, {}), instance);
    EXPECT_EQ(track().voice->name, "Harvo Test Effect");
    EXPECT_EQ(track().voice->identityPath, effectBundle.toStdString());
}

// The plug-in file under another spelling of its path is the plug-in already loaded: no reload
// (no gap, no panic, the editor stays). A card naming no file stands for its vendor's product.
TEST_F(LoadingTest, AlreadyLoadedKnowsThePluginFileUnderEverySpelling)
{
    tapLoad("Bright Keys");
    const auto instance = model.host.instance(0, {});
    ASSERT_NE(instance, nullptr);
    const juce::File bundle(synthBundle);
    const auto link = home.path().getChildFile("linked.vst3");
    std::filesystem::create_symlink(synthBundle.toStdString(), link.getFullPathName().toStdString());
    // For a bundle /p/VST3/X.vst3 the first two spellings are /p/VST3/../VST3/X.vst3 and
    // /p/VST3/./X.vst3. A comparison of the plain strings would take all four for other plug-ins;
    // the link can be matched only by following it.
    const std::vector<std::pair<const char*, juce::String>> spellings{
        {"relative part", bundle.getParentDirectory().getFullPathName() + "/../" +
                              bundle.getParentDirectory().getFileName() + "/" + bundle.getFileName()},
        {"dot part", bundle.getParentDirectory().getFullPathName() + "/./" + bundle.getFileName()},
        {"trailing separator", synthBundle + "/"},
        {"link", link.getFullPathName()}};
    for (const auto& [name, path] : spellings)
    {
        SCOPED_TRACE(name);
        auto card = presetCard("Bright Keys");
        card.pluginPath = path.toStdString();
        model.host.setParameter(0, SlotRef{}, "p0", 0.9f);
        main->showBrowser("");
        main->getPresetBrowser().onLoadPreset(card, sidecarOf(card), {});
        EXPECT_EQ(main->getPresetBrowser().getStatusText(), "Loaded Bright Keys into Voice");
        EXPECT_EQ(model.host.instance(0, {}), instance);
        EXPECT_FLOAT_EQ(model.host.loadedParameterValues(0, {}).at("p0"), 0.25f);
    }

    // No path on the card and none remembered: the slot's plug-in says it is the card's vendor
    // and product, so it stays.
    auto bare = presetCard("Bright Keys");
    bare.pluginPath.clear();
    // A precondition for the next step: a remembered path would resolve the card by its file, and
    // the match by vendor and product would not be exercised.
    ASSERT_FALSE(
        main->getPluginPaths().find(vesk::library::makePluginId("Harvo", "Harvo Test Synth")).has_value());
    main->showBrowser("");
    main->getPresetBrowser().onLoadPreset(bare, sidecarOf(bare), {});
    EXPECT_EQ(main->getPresetBrowser().getStatusText(), "Loaded Bright Keys into Voice");
    EXPECT_EQ(model.host.instance(0, {}), instance);
    EXPECT_EQ(main->getMode(), MainComponent::performMode);

    // Another product without a path is no match: nothing to resolve it with.
    bare.product = "Harvo Test Effect";
    main->showBrowser("");
    main->getPresetBrowser().onLoadPreset(bare, sidecarOf(bare), {});
    EXPECT_TRUE(main->getPresetBrowser().getStatusText().startsWith("Couldn't resolve Harvo Test Effect"));
    EXPECT_EQ(model.host.instance(0, {}), instance);
}

// Both state checks need only the preset's files: a preset that fails them leaves the slot, its
// instance, its values and the graph the audio thread plays exactly as they were, even when the
// card is for another plug-in (a load would have replaced the sound first).
TEST_F(LoadingTest, StateFailuresKeepTheSoundInUseAndTheBrowserOpen)
{
    tapLoad("Bright Keys");
    ASSERT_TRUE(model.host.hasPlugin(0, {}));
    // Puts 0.6 in the plug-in and in the rack's copy, a value none of the fixture's states holds,
    // so any preset state applied by mistake would show in the checks below.
    model.host.setParameter(0, SlotRef{}, "p0", 0.6f);
    track().voice->parameters["p0"] = 0.6f;
    const auto instance = model.host.instance(0, {});
    const auto voiceBefore = *track().voice;
    const auto graph = model.engine.currentGraph();

    // The voice holds the synth while this card names the effect's file. If the plug-in were
    // loaded before the state was checked, the instance would already have changed by the time the
    // check failed.
    auto card = presetCard("Bright Keys");
    card.product = "Harvo Test Effect";
    card.pluginPath = effectBundle.toStdString();
    const auto sidecar = sidecarOf(card);
    const auto outside = home.path().getChildFile("outside.vststate");
    // A full copy of a working state, so its place outside the library is the only reason to
    // refuse it.
    ASSERT_TRUE(sidecar.copyFileTo(outside));
    // The link's own path lies inside the library but its target does not, so a check of the
    // path's text alone would let it through.
    const auto link = library.getChildFile("plugin-states/link.vststate");
    std::filesystem::create_symlink(outside.getFullPathName().toStdString(),
                                    link.getFullPathName().toStdString());

    // One preset tap that must fail. The card's fields and the file are given separately, as the
    // callback takes them, so a row can spoil one and keep the others valid.
    struct Row
    {
        const char* name;
        std::string mechanism;
        std::string loadRef;
        std::string kind;
        juce::File file;
        juce::ModifierKeys mods;
        const char* text;
    };
    const auto alt = juce::ModifierKeys(juce::ModifierKeys::altModifier);
    const std::vector<Row> rows{
        {"other mechanism", "nks", card.loadRef, "", sidecar, {}, "Unsupported preset state."},
        {"no load reference", "vesk_state", "", "", sidecar, {}, "Unsupported preset state."},
        {"other mechanism, effect card", "nks", card.loadRef, "fx", sidecar, {}, "Unsupported preset state."},
        {"other mechanism, Alt", "nks", card.loadRef, "", sidecar, alt, "Unsupported preset state."},
        {"folder",
         "vesk_state",
         card.loadRef,
         "",
         library.getChildFile("plugin-states"),
         {},
         "Missing sidecar."},
        {"missing",
         "vesk_state",
         card.loadRef,
         "",
         library.getChildFile("plugin-states/none"),
         {},
         "Missing sidecar."},
        {"missing, effect card",
         "vesk_state",
         card.loadRef,
         "fx",
         library.getChildFile("plugin-states/none"),
         {},
         "Missing sidecar."},
        {"outside the library", "vesk_state", card.loadRef, "", outside, {}, "Missing sidecar."},
        {"link leading outside", "vesk_state", card.loadRef, "", link, {}, "Missing sidecar."}};
    // A bundle that would load, so a row that wrongly opened the chooser would change the voice as
    // well as leave a title behind.
    chooserAnswer = juce::File(effectBundle);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Puts the component back into browse mode before each tap, so the mode check below speaks
        // for this row alone.
        main->showBrowser("");
        card.loadMechanism = row.mechanism;
        card.loadRef = row.loadRef;
        card.kind = row.kind;
        main->getPresetBrowser().onLoadPreset(card, row.file, row.mods);
        EXPECT_EQ(main->getPresetBrowser().getStatusText(), row.text);
        EXPECT_EQ(main->getMode(), MainComponent::browseMode);
        EXPECT_TRUE(chooserTitles.isEmpty());
        EXPECT_EQ(model.host.instance(0, {}), instance);
        EXPECT_FLOAT_EQ(model.host.loadedParameterValues(0, {}).at("p0"), 0.6f);
        // The same graph as before the loop: a refused preset must not even cause a rebuild, which
        // the audio thread would have to switch to.
        EXPECT_EQ(model.engine.currentGraph(), graph);
        ASSERT_TRUE(track().voice.has_value());
        EXPECT_EQ(track().voice->name, voiceBefore.name);
        EXPECT_EQ(track().voice->identityPath, voiceBefore.identityPath);
        EXPECT_EQ(track().voice->presetName, voiceBefore.presetName);
        EXPECT_EQ(track().voice->parameters, voiceBefore.parameters);
        // Matters most for the rows of kind "fx", whose target would be a newly appended slot: the
        // state is refused before any slot is added.
        EXPECT_TRUE(track().fx.empty());
        EXPECT_EQ(track().selectedSlot, (SlotRef{SlotKind::Voice, 0}));
    }

    // From an empty slot nothing is loaded either.
    model.set.rack.selectedTrack = 1;
    card.loadMechanism = "nks";
    card.loadRef = presetCard("Bright Keys").loadRef;
    card.kind = "";
    main->getPresetBrowser().onLoadPreset(card, sidecar, {});
    EXPECT_EQ(main->getPresetBrowser().getStatusText(), "Unsupported preset state.");
    EXPECT_FALSE(model.host.hasPlugin(1, {}));
    EXPECT_FALSE(track(1).voice.has_value());
}

// An effect load that appended a slot and ends without a plug-in in it takes the slot back:
// the chain and the selection are as they were before the tap.
TEST_F(LoadingTest, AnEffectLoadThatEndsWithoutAPluginTakesItsSlotBack)
{
    tapLoad("Bright Keys");
    // Not zero on purpose: selecting a newly appended slot resets the page to 0, so only a load
    // that puts the old page back passes the check in the loop.
    track().selectedPage = 1;
    // A file that exists but is no plug-in, so these loads get as far as trying it and fail there,
    // unlike the card whose plug-in cannot be found at all.
    const auto notAPlugin = library.getChildFile("index/browser-index.json");

    auto lost = presetCard("Wide Verb");
    lost.vendor = "Nobody";
    lost.product = "Nowhere";
    lost.pluginPath.clear();
    auto refused = presetCard("Wide Verb");
    refused.pluginPath = notAPlugin.getFullPathName().toStdString();
    vesk::library::PluginCard refusedPlugin = pluginCard("Harvo Test Effect");
    refusedPlugin.path = notAPlugin.getFullPathName().toStdString();

    // Each tap sets the chooser's answer itself where it needs one, so the rows do not depend on
    // what an earlier row left there.
    struct Row
    {
        const char* name;
        std::function<void()> tap;
        juce::String status;
    };
    const auto alt = juce::ModifierKeys(juce::ModifierKeys::altModifier);
    const std::vector<Row> rows{
        {"unresolved preset", [&] { main->getPresetBrowser().onLoadPreset(lost, sidecarOf(lost), {}); },
         juce::String::fromUTF8("Couldn't resolve Nowhere \xe2\x80\x94 Refresh Library  (\xe2\x8c\xa5-click "
                                "LOAD to locate it)")},
        {"cancelled locate",
         [&]
         {
             chooserAnswer = juce::File();
             main->getPresetBrowser().onLoadPreset(lost, sidecarOf(lost), alt);
         },
         "Load cancelled."},
        {"refused located file",
         [&]
         {
             chooserAnswer = notAPlugin;
             main->getPresetBrowser().onLoadPreset(lost, sidecarOf(lost), alt);
         },
         "Load failed: browser-index.json"},
        {"refused card file", [&] { main->getPresetBrowser().onLoadPreset(refused, sidecarOf(refused), {}); },
         "Load failed: browser-index.json"},
        {"refused plug-in card, posted",
         [&]
         {
             main->doLoadPluginCard(refusedPlugin, {});
             uitest::deliverPostedCalls();
         },
         "Couldn't load Harvo Test Effect."},
        {"refused plug-in card, located",
         [&]
         {
             chooserAnswer = notAPlugin;
             main->doLoadPluginCard(refusedPlugin, alt);
         },
         "Couldn't load Harvo Test Effect."}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        row.tap();
        // The row's name chooses which browser's status line is read: names containing "plug-in
        // card" go to the plug-in browser, all others to the preset browser. Renaming a row can
        // therefore change what it checks.
        const bool fromPresets = !juce::String(row.name).contains("plug-in card");
        EXPECT_EQ(fromPresets ? main->getPresetBrowser().getStatusText()
                              : main->getPluginBrowser().getStatusText(),
                  row.status);
        EXPECT_TRUE(track().fx.empty());
        EXPECT_EQ(track().selectedSlot, (SlotRef{SlotKind::Voice, 0}));
        EXPECT_EQ(track().selectedPage, 1);
        EXPECT_EQ(main->getPerformView().chain.blocks.size(), 3); // voice, "+ FX", "out"
    }

    // With an effect already selected nothing was appended, so nothing is taken away.
    tapLoad("Wide Verb");
    // This effect did load, so its slot stays and remains selected. The failing tap that follows
    // aims at that slot instead of appending another.
    ASSERT_EQ(track().fx.size(), 1u);
    main->getPresetBrowser().onLoadPreset(lost, sidecarOf(lost), {});
    EXPECT_EQ(track().fx.size(), 1u);
    EXPECT_EQ(track().selectedSlot, (SlotRef{SlotKind::Fx, 0}));
}

// Takes one card that cannot be resolved through the three ways it can end: no chooser, a
// cancelled chooser and a chosen file that is refused. None of them may fill the slot, remember a
// path or leave the browser.
TEST_F(LoadingTest, UnresolvedCancelledAndRefusedLoads)
{
    main->showBrowser("");
    tapLoad("Lost");
    EXPECT_EQ(
        main->getPresetBrowser().getStatusText(),
        juce::String::fromUTF8("Couldn't resolve Nowhere \xe2\x80\x94 Refresh Library  (\xe2\x8c\xa5-click "
                               "LOAD to locate it)"));
    EXPECT_EQ(main->getMode(), MainComponent::browseMode);

    tapLoad("Lost", juce::ModifierKeys::altModifier); // the chooser is cancelled
    EXPECT_EQ(chooserTitles, juce::StringArray("Locate plugin for Nobody Nowhere"));
    EXPECT_EQ(main->getPresetBrowser().getStatusText(), "Load cancelled.");
    EXPECT_FALSE(main->getPluginPaths().find("nobody__nowhere").has_value());

    // A file that is no plug-in: refused and not remembered, the slot left empty.
    chooserAnswer = library.getChildFile("index/browser-index.json");
    tapLoad("Lost", juce::ModifierKeys::altModifier);
    EXPECT_EQ(main->getPresetBrowser().getStatusText(), "Load failed: browser-index.json");
    EXPECT_FALSE(main->getPluginPaths().find("nobody__nowhere").has_value());
    EXPECT_FALSE(model.host.hasPlugin(0, {}));
    EXPECT_FALSE(track().voice.has_value());
    EXPECT_EQ(main->getMode(), MainComponent::browseMode);
}

// The desktop's choosers leave the main window usable while they are open: a chooser's answer
// lands on the slot it was opened for, found by the plug-in it held wherever the chain moved it,
// or, when that plug-in or the set is gone, nowhere, with a word in the status line. Track 1
// holds the synth and the test effect twice ("a", then "b") at the start of each row.
TEST_F(LoadingTest, AChoosersAnswerLandsWhereItWasAimedOrNowhere)
{
    // Keeps the chooser's callback instead of answering it, so a row can change the set between
    // the opening and the answer. This replaces the fixture's chooser, which answers at once.
    std::function<void(const juce::File&)> pending;
    main->pluginFileChooser = [&](const juce::String&, std::function<void(const juce::File&)> done)
    { pending = std::move(done); };
    const SlotRef voice{SlotKind::Voice, 0}, fx0{SlotKind::Fx, 0}, fx1{SlotKind::Fx, 1};
    const auto alt = juce::ModifierKeys(juce::ModifierKeys::altModifier);
    // Has no path, so Alt always leads to the chooser. Its type decides the target: "fx" aims at
    // the selected effect, "instrument" at the voice.
    vesk::library::PluginCard locatedEffect;
    locatedEffect.vendor = "Nobody";
    locatedEffect.product = "Nowhere";
    locatedEffect.type = "fx";
    auto locatedInstrument = locatedEffect;
    locatedInstrument.type = "instrument";
    auto instance = [&](SlotRef ref) { return model.host.instance(0, ref); };
    const auto presetStatus = [&] { return main->getPresetBrowser().getStatusText(); };
    const auto pluginStatus = [&] { return main->getPluginBrowser().getStatusText(); };
    const auto wasChosen = [](const char* slot)
    { return "Not loaded: " + juce::String(slot) + " changed while the file was being chosen."; };
    const juce::String setChanged = "Not loaded: the set changed while the file was being chosen.";
    // Hold the three instances each row starts with. Because they are kept alive, a later instance
    // cannot reuse an address, and comparing pointers shows reliably which slot was replaced.
    std::shared_ptr<juce::AudioPluginInstance> synth, a, b;

    // A row runs in the order open, meanwhile, the chooser's answer, check, then status. An empty
    // status function skips the text check, and an empty slug skips the check of the remembered
    // paths.
    struct Row
    {
        const char* name;
        std::function<void()> open, meanwhile, check;
        std::function<juce::String()> status;
        juce::String text;
        std::string slug; // remembered only when the answer loaded
        bool remembered;
    };
    const std::string effectSlug = vesk::library::makePluginId("Harvo", "Harvo Test Effect");
    // All rows share one main component and its remembered paths. For each slug, the row that
    // expects nothing remembered stands before the row that stores it; the other way round, the
    // stored path would make it fail.
    const std::vector<Row> rows{
        {"preset for the second effect, removed meanwhile",
         [&]
         {
             track().selectedSlot = fx1;
             tapLoad("Wide Verb", alt);
         },
         [&]
         {
             track().selectedSlot = fx1;
             main->removeSelectedFx();
         },
         [&]
         {
             ASSERT_EQ(track().fx.size(), 1u);
             EXPECT_EQ(instance(fx0), a);
             EXPECT_EQ(instance(voice), synth);
         },
         presetStatus, wasChosen("FX 2 of track 1"), effectSlug, false},
        {"preset for the voice, another set opened meanwhile", [&] { tapLoad("Bright Keys", alt); },
         [&] { main->newSet(); },
         [&]
         {
             EXPECT_FALSE(track().voice.has_value());
             EXPECT_FALSE(model.host.hasPlugin(0, voice));
         },
         presetStatus, setChanged, vesk::library::makePluginId("Harvo", "Harvo Test Synth"), false},
        {"file for the voice, the voice replaced meanwhile",
         [&]
         {
             track().selectedSlot = voice;
             main->doLoadPluginFile();
         },
         [&] { ASSERT_TRUE(main->loadPluginInto(0, voice, juce::File(synthBundle))); },
         [&]
         {
             // The voice was refilled from the same bundle, so its path is unchanged and only the
             // instance tells that it is no longer the plug-in the chooser was opened for. The
             // answer, an effect, must not replace it.
             EXPECT_NE(instance(voice), synth);
             EXPECT_EQ(track().voice->identityPath, synthBundle.toStdString());
             EXPECT_EQ(instance(fx0), a);
             EXPECT_EQ(instance(fx1), b);
         },
         pluginStatus, wasChosen("Voice of track 1"), "", false},
        {"plug-in for the voice, another set opened meanwhile",
         [&] { main->doLoadPluginCard(locatedInstrument, alt); }, [&] { main->newSet(); },
         [&] { EXPECT_FALSE(track().voice.has_value()); }, pluginStatus, setChanged, "nobody__nowhere",
         false},
        {"preset for the second effect, the first removed meanwhile",
         [&]
         {
             track().selectedSlot = fx1;
             tapLoad("Wide Verb", alt);
         },
         [&]
         {
             track().selectedSlot = fx0;
             main->removeSelectedFx();
         },
         [&]
         {
             // Removing the first effect moved "b" from index 1 to index 0. The answer follows it
             // there and replaces it, although the chooser was opened for "FX 2".
             ASSERT_EQ(track().fx.size(), 1u);
             EXPECT_NE(instance(fx0), b);
             EXPECT_EQ(track().fx[0].presetName, "Wide Verb");
             EXPECT_EQ(instance(voice), synth);
         },
         presetStatus, juce::String::fromUTF8("Loaded Harvo Test Effect \xe2\x86\x92 Wide Verb"), effectSlug,
         true},
        {"plug-in for the first effect, moved later meanwhile",
         [&]
         {
             track().selectedSlot = fx0;
             main->doLoadPluginCard(locatedEffect, alt);
         },
         [&] { main->moveSelectedFx(1); },
         [&]
         {
             // The move swapped the two: "b" is now first and "a" second. The answer replaces "a"
             // at its new index 1 and leaves "b" alone.
             ASSERT_EQ(track().fx.size(), 2u);
             EXPECT_EQ(instance(fx0), b);
             EXPECT_NE(instance(fx1), a);
             EXPECT_EQ(track().fx[1].identityPath, effectBundle.toStdString());
         },
         nullptr,
         {},
         "nobody__nowhere",
         true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        main->newSet();
        // The slots are made by hand because loadPluginInto does not append: an effect index
        // outside the chain fails. Their kind is set here too, before anything is loaded into
        // them.
        track().fx.resize(2);
        for (auto& slot : track().fx)
            slot.kind = SlotKind::Fx;
        ASSERT_TRUE(main->loadPluginInto(0, voice, juce::File(synthBundle)));
        for (const auto ref : {fx0, fx1})
            ASSERT_TRUE(main->loadPluginInto(0, ref, juce::File(effectBundle)));
        synth = instance(voice);
        a = instance(fx0);
        b = instance(fx1);

        // Cleared so that the assertion after the tap proves this row opened a chooser, not that
        // an earlier row's callback is still there.
        pending = nullptr;
        row.open();
        ASSERT_TRUE(pending != nullptr);
        row.meanwhile();
        pending(juce::File(effectBundle));
        row.check();
        if (row.status)
        {
            EXPECT_EQ(row.status(), row.text);
        }
        // Loading from a file involves no card, so that row has no slug under which a path could
        // be remembered.
        if (!row.slug.empty())
        {
            EXPECT_EQ(main->getPluginPaths().find(row.slug).has_value(), row.remembered);
        }
    }
}

// The per-user "~/.vst3" folder is named like a bundle but holds bundles: a chooser's OK pressed
// in it without a pick hands it over, and it is neither loaded nor remembered for the card. A
// loose file picked in it fails to load and is not remembered either: only a path that loaded
// is.
TEST_F(LoadingTest, AFolderThatIsNoBundleIsNeitherLoadedNorRemembered)
{
    const auto userFolder = home.path().getChildFile(".vst3");
    // Creates the parents as well, so the folder really holds a bundle, as a user's plug-in folder
    // would.
    ASSERT_TRUE(userFolder.getChildFile("Other.vst3/Contents").createDirectory());
    const auto loose = userFolder.getChildFile("readme.txt");
    ASSERT_TRUE(loose.replaceWithText("bundles go here"));
    // Fills the voice first, so each refused answer can be seen to leave the loaded plug-in in
    // place.
    ASSERT_TRUE(main->loadPluginInto(0, {}, juce::File(synthBundle)));
    const auto synth = model.host.instance(0, {});
    vesk::library::PluginCard card;
    card.vendor = "Nobody";
    card.product = "Nowhere";
    const auto alt = juce::ModifierKeys(juce::ModifierKeys::altModifier);
    const juce::String noPlugin = "Not loaded: \".vst3\" is a folder, not a plug-in.";

    struct Row
    {
        const char* name;
        juce::File answer;
        std::function<void()> tap;
        std::function<juce::String()> status;
        juce::String text;
    };
    const std::vector<Row> rows{
        {"plug-in card, the folder", userFolder, [&] { main->doLoadPluginCard(card, alt); },
         [&] { return main->getPluginBrowser().getStatusText(); }, noPlugin},
        {"preset card, the folder", userFolder, [&] { tapLoad("Lost", alt); },
         [&] { return main->getPresetBrowser().getStatusText(); }, noPlugin},
        {"load from file, the folder", userFolder, [&] { main->doLoadPluginFile(); },
         [&] { return main->getPluginBrowser().getStatusText(); }, noPlugin},
        {"plug-in card, a loose file in it", loose, [&] { main->doLoadPluginCard(card, alt); },
         [&] { return main->getPluginBrowser().getStatusText(); }, "Couldn't load Nowhere."},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        chooserAnswer = row.answer;
        row.tap();
        EXPECT_EQ(row.status(), row.text);
        EXPECT_EQ(model.host.instance(0, {}), synth);
        EXPECT_EQ(track().voice->identityPath, synthBundle.toStdString());
        // Checked after every row and for the whole store, so a path kept under any other name
        // would show too.
        EXPECT_TRUE(main->getPluginPaths().paths().empty());
    }
    // A located plug-in that loads does create this file, so its absence shows that nothing was
    // written to disk either.
    EXPECT_FALSE(home.path().getChildFile(".config/Harvo/plugin-paths.json").existsAsFile());
}

TEST_F(LoadingTest, AnEffectIndexOutsideTheChainFailsWithoutAnInstance)
{
    // Index 3 in a chain that has no effects. The load must fail without growing the chain and
    // without leaving an instance in the host under an index no slot has.
    const SlotRef beyond{SlotKind::Fx, 3};
    EXPECT_FALSE(main->loadPluginInto(0, beyond, juce::File(effectBundle)));
    EXPECT_FALSE(model.host.hasPlugin(0, beyond));
    EXPECT_TRUE(track().fx.empty());

    // Loading from a file into a selected effect slot that names no slot fails the same way.
    track().selectedSlot = beyond;
    chooserAnswer = juce::File(effectBundle);
    main->doLoadPluginFile();
    EXPECT_FALSE(model.host.hasPlugin(0, beyond));
}

TEST_F(LoadingTest, APostedLoadDoesNothingOnceTheMainComponentIsGone)
{
    main->doLoadPluginCard(pluginCard("Harvo Test Synth"), {});
    // Destroys the component while its load is still waiting in the queue. The model outlives it,
    // so the host can still be asked whether the late call did anything.
    main.reset();
    uitest::deliverPostedCalls();
    EXPECT_FALSE(model.host.hasPlugin(0, {}));
}

TEST_F(LoadingTest, SlotNamesAndTargets)
{
    EXPECT_EQ(MainComponent::slotDisplayName({SlotKind::Voice, 0}), "Voice");
    // The index counts from 0 and the shown number from 1, so index 1 reads "FX 2".
    EXPECT_EQ(MainComponent::slotDisplayName({SlotKind::Fx, 1}), "FX 2");
    track().selectedPage = 2;
    // True asks for an effect target. With the voice selected and no effects yet, a slot is
    // appended and selected, and the page goes from 2 back to 0.
    EXPECT_EQ(main->chooseLoadTarget(true), (SlotRef{SlotKind::Fx, 0}));
    EXPECT_EQ(track().fx[0].inputChannelBase, -1);
    EXPECT_EQ(track().selectedPage, 0);
    track().selectedPage = 1;
    EXPECT_EQ(main->chooseLoadTarget(true), (SlotRef{SlotKind::Fx, 0})); // selected: no append
    EXPECT_EQ(track().fx.size(), 1u);
    EXPECT_EQ(track().selectedPage, 1);
    // False asks for the voice. This changes the selection from the effect, so the page is reset
    // again, whereas the call before kept both selection and page.
    EXPECT_EQ(main->chooseLoadTarget(false), (SlotRef{SlotKind::Voice, 0}));
    EXPECT_EQ(track().selectedPage, 0);
}

} // namespace
