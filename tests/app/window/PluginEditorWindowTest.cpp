// The plug-in editor window on a real (virtual) display: which editor it shows, how it
// fits the screen, that the editor goes before its plug-in, and what its close button does.
#include <gtest/gtest.h>

#include "app/PluginEditorWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace
{

// Fakes stand in for a real plug-in, so a test can choose which editor the window under test is
// given and then check its size, position and lifetime. Both fakes append a line here when they
// are destroyed, which makes the order of destruction something to compare. The log is shared by
// the whole program, so the fixture empties it before each test, and a test that opens several
// windows in turn must clear it between them.
std::vector<std::string> events;

class FakeEditor : public juce::AudioProcessorEditor
{
public:
    FakeEditor(juce::AudioProcessor& owner, int width, int height, bool resizable)
        : juce::AudioProcessorEditor(owner)
    {
        // The first argument is the one the window has to follow; the second leaves out the corner
        // grip.
        setResizable(resizable, false);
        setSize(width, height);
    }
    ~FakeEditor() override { events.push_back("editor deleted"); }
};

// An in-process instance with one parameter and an editor of the test's choosing.
class FakeInstance : public juce::AudioPluginInstance
{
public:
    // An aggregate, so a test lists the leading fields in order and the rest keep their defaults:
    // Editor{false} means no editor, Editor{true, 300, 200, true} one that resizes itself.
    struct Editor
    {
        bool present = true;
        int width = 300;
        int height = 200;
        bool resizable = false;
    };

    // Only a stereo output and no input bus. The processor takes ownership of the parameter.
    explicit FakeInstance(Editor editorShape)
        : juce::AudioPluginInstance(
              BusesProperties().withOutput("Out", juce::AudioChannelSet::stereo(), true))
        , shape(editorShape)
    {
        // Named through the processor: a plug-in instance hides it from its own users.
        juce::AudioProcessor::addParameter(
            new juce::AudioParameterFloat(juce::ParameterID{"gain", 1}, "Gain", 0.0f, 1.0f, 0.5f));
    }
    ~FakeInstance() override { events.push_back("instance deleted"); }

    void fillInPluginDescription(juce::PluginDescription& description) const override
    {
        description.name = "Fake";
    }
    const juce::String getName() const override { return "Fake"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override
    {
        // The caller owns the result. The null case agrees with hasEditor(), so a host sees the
        // same answer whichever of the two it asks.
        return shape.present ? new FakeEditor(*this, shape.width, shape.height, shape.resizable) : nullptr;
    }
    bool hasEditor() const override { return shape.present; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

private:
    Editor shape;
};

class PluginEditorWindowTest : public ::testing::Test
{
protected:
    PluginEditorWindowTest() { events.clear(); }

    // Needs a primary display, as the result is dereferenced unchecked. The area leaves out space
    // the desktop reserves, such as panels.
    static juce::Rectangle<int> workArea()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    }

    // JUCE must be running for as long as a window exists: windows local to a test body are
    // destroyed before this member.
    juce::ScopedJuceInitialiser_GUI gui;
};

TEST_F(PluginEditorWindowTest, ShowsThePluginsOwnEditorAtItsSize)
{
    ASSERT_NE(juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr)
        << "no display: run this test under xvfb-run";
    PluginEditorWindow window(std::make_shared<FakeInstance>(FakeInstance::Editor{}), "Lead", {});
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isOnDesktop());
    EXPECT_EQ(window.getName(), "Lead");
    EXPECT_TRUE(window.isUsingNativeTitleBar());
    EXPECT_EQ(window.getBackgroundColour(), juce::Colour(0xff0e0f12));
    EXPECT_NE(dynamic_cast<FakeEditor*>(window.getContentComponent()), nullptr);
    EXPECT_EQ(window.getContentComponent()->getWidth(), 300);
    EXPECT_EQ(window.getContentComponent()->getHeight(), 200);
    // Fits the screen and is not resizable itself: the window cannot be resized either.
    EXPECT_FALSE(window.isResizable());
    // The window is centred across the work area; two pixels are allowed for rounding.
    EXPECT_NEAR(window.getBounds().getCentreX(), workArea().getCentreX(), 2);
}

TEST_F(PluginEditorWindowTest, APluginWithoutAnEditorGetsTheGenericOne)
{
    PluginEditorWindow window(std::make_shared<FakeInstance>(FakeInstance::Editor{false}), "Fx", {});
    EXPECT_NE(dynamic_cast<juce::GenericAudioProcessorEditor*>(window.getContentComponent()), nullptr);
}

TEST_F(PluginEditorWindowTest, ClipsToTheWorkAreaAndThenResizes)
{
    // Sizes are derived from the display, so the editor is too large on any screen: with an area
    // 1280 wide, the first one asks for 1780 and the window must stop at 1280.
    const auto area = workArea();
    {
        PluginEditorWindow window(
            std::make_shared<FakeInstance>(FakeInstance::Editor{true, area.getWidth() + 500, 200, false}),
            "Wide", {});
        EXPECT_EQ(window.getWidth(), area.getWidth());
        EXPECT_TRUE(window.isResizable());
    }
    {
        PluginEditorWindow window(
            std::make_shared<FakeInstance>(FakeInstance::Editor{true, 300, area.getHeight() + 300, false}),
            "Tall", {});
        EXPECT_EQ(window.getHeight(), area.getHeight());
        EXPECT_TRUE(window.isResizable());
    }
    {
        // An editor that fits but resizes itself makes the window resizable too.
        PluginEditorWindow window(std::make_shared<FakeInstance>(FakeInstance::Editor{true, 300, 200, true}),
                                  "Resizable", {});
        EXPECT_TRUE(window.isResizable());
    }
}

TEST_F(PluginEditorWindowTest, TheEditorGoesBeforeTheInstance)
{
    {
        PluginEditorWindow window(std::make_shared<FakeInstance>(FakeInstance::Editor{}), "Lead", {});
    }
    // An editor refers to its processor, so it has to be destroyed while the instance is still
    // alive. Here the window was given the last outside reference, so both go with it.
    const std::vector<std::string> expected{"editor deleted", "instance deleted"};
    EXPECT_EQ(events, expected);

    // An instance that the host still holds outlives the window; its editor does not.
    events.clear();
    // This reference keeps the instance alive past the check, so its own line is logged only when
    // the test ends.
    auto held = std::make_shared<FakeInstance>(FakeInstance::Editor{});
    {
        PluginEditorWindow window(held, "Lead", {});
    }
    EXPECT_EQ(events, std::vector<std::string>{"editor deleted"});
    // The processor remembers its open editor by plain pointer; left set, it would point at a
    // deleted object.
    EXPECT_EQ(held->getActiveEditor(), nullptr);
}

TEST_F(PluginEditorWindowTest, TheCloseButtonOnlyTellsTheOwner)
{
    // Declared before the window, so the counter outlives the callback that refers to it.
    int closes = 0;
    PluginEditorWindow window(std::make_shared<FakeInstance>(FakeInstance::Editor{}), "Lead",
                              [&] { ++closes; });
    window.closeButtonPressed();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(window.isVisible());
    // Neither the editor nor the instance was destroyed by the button: closing is left to whoever
    // receives the callback.
    EXPECT_TRUE(events.empty());

    // With the callback empty, the button must return without calling it.
    window.onClose = nullptr;
    window.closeButtonPressed(); // nothing to tell
}

} // namespace
