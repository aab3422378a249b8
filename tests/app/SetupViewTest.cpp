// The setup page and its MIDI inputs card as components: what they show and what they report.
#include "AppTestSupport.h"

#include "app/SetupView.h"

namespace
{

class SetupViewTest : public apptest::GuiTest
{
protected:
    SetupViewTest() { view.setBounds(0, 0, 1022, 900); }

    SetupView view;
};

TEST_F(SetupViewTest, StartsIdleWithTheFullRefreshButton)
{
    EXPECT_FALSE(view.isRefreshing());
    EXPECT_EQ(view.getRefreshButton().getButtonText(), "Full Refresh");
    EXPECT_TRUE(view.getRefreshButton().isEnabled());
    EXPECT_TRUE(view.getAssetsButton().isEnabled());
    EXPECT_FALSE(view.getCancelButton().isVisible());
    EXPECT_FALSE(view.getProgressBar().isVisible());
    EXPECT_EQ(view.getInputBox().getTextWhenNothingSelected(), "Tap to choose an input");
    EXPECT_EQ(view.getOutputBox().getTextWhenNothingSelected(), "Tap to choose an output");
    EXPECT_EQ(view.getPairsText(), juce::String(juce::CharPointer_UTF8("\xe2\x80\x94")));
}

TEST_F(SetupViewTest, DeviceBoxesSelectTheCurrentDeviceOrShowTheirPlaceholder)
{
    view.setDevices({"Built-in", "USB Duo", "USB Duo"}, "USB Duo", "Pairs: In 1-2", {"Speakers"},
                    "Headphones");
    EXPECT_EQ(view.getInputBox().getSelectedId(), 3); // the later of two equal names
    EXPECT_TRUE(view.getInputBox().isEnabled());
    EXPECT_EQ(view.getOutputBox().getSelectedId(), 0); // not listed: the placeholder shows
    EXPECT_EQ(view.getOutputBox().getNumItems(), 1);
    EXPECT_EQ(view.getPairsText(), "Pairs: In 1-2");

    view.setDevices({}, "", SetupView::pairsTextFor({}, {}), {}, "");
    EXPECT_FALSE(view.getInputBox().isEnabled());
    EXPECT_FALSE(view.getOutputBox().isEnabled());
    EXPECT_EQ(view.getInputBox().getTextWhenNothingSelected(), "No audio inputs found");
    EXPECT_EQ(view.getOutputBox().getTextWhenNothingSelected(), "No audio outputs found");
    EXPECT_EQ(view.getPairsText(), "Plug in an audio interface, then reopen Setup.");
}

TEST_F(SetupViewTest, PairsLine)
{
    EXPECT_EQ(SetupView::pairsTextFor({"USB"}, {}),
              juce::String(
                  juce::CharPointer_UTF8("This device has no stereo pairs \xe2\x80\x94 mono input only.")));
    EXPECT_EQ(SetupView::pairsTextFor({"USB"}, {"In 1-2", "In 3-4"}),
              juce::String(juce::CharPointer_UTF8("Pairs: In 1-2 \xc2\xb7 In 3-4")));
}

TEST_F(SetupViewTest, OnlyAnotherDeviceChoiceIsReported)
{
    juce::StringArray inputs;
    juce::StringArray outputs;
    view.onInputDevice = [&](juce::String name) { inputs.add(name); };
    view.onOutputDevice = [&](juce::String name) { outputs.add(name); };
    view.setDevices({"Built-in", "USB Duo"}, "Built-in", "", {"Speakers", "USB Duo"}, "Speakers");
    EXPECT_TRUE(inputs.isEmpty());

    view.getInputBox().setSelectedId(1); // already selected: nothing
    view.getInputBox().setSelectedId(2);
    view.getOutputBox().setSelectedId(2);
    apptest::runPostedMessages();
    EXPECT_EQ(inputs, juce::StringArray("USB Duo"));
    EXPECT_EQ(outputs, juce::StringArray("USB Duo"));
}

TEST_F(SetupViewTest, RefreshControlsFollowProgressAndResult)
{
    std::vector<bool> asked;
    int cancels = 0;
    view.onRefresh = [&](bool assetsOnly) { asked.push_back(assetsOnly); };
    view.onCancelRefresh = [&] { ++cancels; };
    view.setLibraryStatus("/home/me/.config/Harvo/Library", "Not built", true);
    EXPECT_EQ(view.getRefreshButton().getButtonText(), "Run First Refresh");

    view.getRefreshButton().triggerClick();
    view.getAssetsButton().triggerClick();
    apptest::runPostedMessages();
    EXPECT_EQ(asked, (std::vector<bool>{false, true}));

    view.showRefreshProgress(1.7, "Scanning plug-ins");
    EXPECT_TRUE(view.isRefreshing());
    EXPECT_DOUBLE_EQ(view.getProgress(), 1.0);
    EXPECT_TRUE(view.getCancelButton().isVisible());
    EXPECT_TRUE(view.getProgressBar().isVisible());
    EXPECT_FALSE(view.getRefreshButton().isEnabled());
    EXPECT_FALSE(view.getAssetsButton().isEnabled());
    EXPECT_EQ(view.getRefreshButton().getButtonText(), "Run First Refresh");
    view.showRefreshProgress(-0.5, "Starting");
    EXPECT_DOUBLE_EQ(view.getProgress(), 0.0);
    view.getCancelButton().triggerClick();
    apptest::runPostedMessages();
    EXPECT_EQ(cancels, 1);

    view.showRefreshResult("  Tool failed:\nregistry locked\n", false);
    EXPECT_FALSE(view.isRefreshing());
    EXPECT_DOUBLE_EQ(view.getProgress(), 0.0);
    EXPECT_EQ(view.getRefreshDetail(), "Tool failed:  registry locked");
    EXPECT_FALSE(view.getCancelButton().isVisible());
    EXPECT_FALSE(view.getProgressBar().isVisible());
    EXPECT_TRUE(view.getRefreshButton().isEnabled());

    view.setLibraryStatus("/home/me/.config/Harvo/Library", "Ready", false);
    EXPECT_EQ(view.getRefreshButton().getButtonText(), "Full Refresh");
    EXPECT_EQ(view.getLibraryState(), "Ready");
}

TEST_F(SetupViewTest, LayoutOfTheCardsAndButtons)
{
    // The content starts 22 below the top; the header and its gap take 42 more.
    view.setBounds(0, 0, 1022, 900);
    EXPECT_EQ(view.getRefreshButton().getBounds(), juce::Rectangle<int>(42, 64 + 13 + 53 + 6, 150, 28));
    EXPECT_EQ(view.getAssetsButton().getBounds().getX(), 42 + 150 + 8);
    EXPECT_EQ(view.getCancelButton().getBounds().getWidth(), 90);
    EXPECT_EQ(view.getProgressBar().getBounds(), juce::Rectangle<int>(42, 64 + 13 + 53 + 34 + 6, 380, 18));
    const int audioTop = 64 + 150 + 12;
    EXPECT_EQ(view.getInputBox().getBounds(), juce::Rectangle<int>(42, audioTop + 13 + 18, 340, 26));
    EXPECT_EQ(view.getOutputBox().getBounds(),
              juce::Rectangle<int>(42, audioTop + 13 + 18 + 26 + 39, 340, 26));

    const int cardTop = audioTop + 138 + 12;
    EXPECT_EQ(view.getMidiCard().getBounds(), juce::Rectangle<int>(26, cardTop, 970, 42 + 87));
    view.setMidiInputs(
        {{"A", "a", MidiRole::Keyboard}, {"B", "b", MidiRole::Sequencer}, {"C", "c", MidiRole::Keyboard}});
    EXPECT_EQ(view.getMidiCard().getHeight(), 3 * 42 + 87);
}

TEST_F(SetupViewTest, MidiCardRowsRolesAndRefresh)
{
    auto& card = view.getMidiCard();
    std::vector<std::pair<std::string, MidiRole>> roles;
    int refreshes = 0;
    view.onMidiRole = [&](std::string id, MidiRole role) { roles.emplace_back(id, role); };
    view.onRefreshMidi = [&] { ++refreshes; };

    view.setMidiInputs({{"Keys", "keys-1", MidiRole::Keyboard}, {"Seq", "seq-1", MidiRole::Sequencer}});
    ASSERT_EQ(card.getInputs().size(), 2u);
    EXPECT_EQ(card.roleBox(0)->getSelectedId(), 1);
    EXPECT_EQ(card.roleBox(1)->getSelectedId(), 2);
    EXPECT_EQ(card.roleBox(1)->getItemText(1), "Sequencer / 16-track");
    // Rows start 36 below the card's top; each box is centred on its row's top 20 pixels.
    EXPECT_EQ(card.roleBox(0)->getBounds(), juce::Rectangle<int>(970 - 16 - 190, 34, 190, 24));
    EXPECT_EQ(card.roleBox(1)->getBounds().getY(), 34 + 42);
    EXPECT_EQ(card.getRefreshButton().getBounds(), juce::Rectangle<int>(16, 36 + 2 * 42 + 10, 168, 28));

    card.roleBox(0)->setSelectedId(2);
    card.getRefreshButton().triggerClick();
    apptest::runPostedMessages();
    EXPECT_EQ(roles, (std::vector<std::pair<std::string, MidiRole>>{{"keys-1", MidiRole::Sequencer}}));
    EXPECT_EQ(refreshes, 1);

    // A narrow card centres the boxes on its inner area.
    card.setSize(150, card.getHeight());
    EXPECT_EQ(card.roleBox(0)->getBounds().getCentreX(), 75);

    // No inputs: the button sits after one empty row.
    view.setMidiInputs({});
    EXPECT_EQ(card.getRefreshButton().getY(), 36 + 42 + 10);
}

TEST_F(SetupViewTest, PaintsTheNotBuiltNoticeInTheAccentColour)
{
    view.setLibraryStatus("/library", "Not built", true);
    const auto notBuilt = apptest::paintOver(view);
    const auto accentPixels = apptest::countColour(notBuilt, juce::Colour(AppPalette::accent), 40);
    view.setLibraryStatus("/library", "Ready", false);
    const auto ready = apptest::paintOver(view);
    EXPECT_GT(accentPixels, 50);
    EXPECT_LT(apptest::countColour(ready, juce::Colour(AppPalette::accent), 40), accentPixels / 4);
}

} // namespace
