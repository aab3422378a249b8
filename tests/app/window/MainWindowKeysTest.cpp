// The main window on a real (virtual) display: the main component's shortcuts work from the
// window too, whatever holds the keyboard focus, since a desktop hands the window the focus
// without handing it to the main component (at start, after a chooser or an editor window), and
// a tapped button gives the focus away.
#include "app/AppTestSupport.h"
#include "support/TempHome.h"

#include "app/HarvoApplication.h"
#include "app/HarvoRailModel.h"
#include "app/MainComponent.h"
#include "host/AppModel.h"
#include "ui/AppMetrics.h"

namespace
{

class MainWindowKeysTest : public apptest::GuiTest
{
protected:
    vesk::test::TempHome home;
    AppModel model;
    harvo::studio::HarvoRailModel rail{nullptr};
};

juce::KeyPress key(int code, int modifiers = 0)
{
    return juce::KeyPress(code, juce::ModifierKeys(modifiers), 0);
}

TEST_F(MainWindowKeysTest, TheWindowHandsItsKeysToTheShortcutsWhenTheFocusIsNotInTheMainComponent)
{
    HarvoApplication::MainWindow window("Harvo", model, nullptr, &rail, nullptr);
    auto& desktop = juce::Desktop::getInstance();

    // Nothing holds the focus (a tapped button gave it away, or the desktop focused the window).
    juce::Component::unfocusAllComponents();
    ASSERT_EQ(juce::Component::getCurrentlyFocusedComponent(), nullptr);
    EXPECT_TRUE(window.keyPressed(key(juce::KeyPress::F11Key)));
    EXPECT_EQ(desktop.getKioskModeComponent(), &window);
    EXPECT_TRUE(window.keyPressed(key(juce::KeyPress::F11Key)));
    EXPECT_EQ(desktop.getKioskModeComponent(), nullptr);
    EXPECT_TRUE(window.keyPressed(key(juce::KeyPress::escapeKey)));

    // Keys that are no shortcut, or a shortcut with more modifiers, still pass on.
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    for (const auto& other : {key('x', ctrl), key('s', ctrl | shift), key(juce::KeyPress::F11Key, shift),
                              key(juce::KeyPress::spaceKey), key('a')})
        EXPECT_FALSE(window.keyPressed(other)) << other.getTextDescription();
    EXPECT_EQ(desktop.getKioskModeComponent(), nullptr);
}

// The window opens at its first size and cannot be made smaller than the size where every view and
// overlay shows whole, with a notice too: a drag of its corner, or the desktop's (which the size
// hints the window gives it keep to the same limits), stops there.
TEST_F(MainWindowKeysTest, TheWindowOpensAtItsFirstSizeAndStopsAtItsSmallest)
{
    HarvoApplication::MainWindow window("Harvo", model, nullptr, &rail, nullptr);
    auto* content = window.getContentComponent();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->getWidth(), AppMetrics::windowWidth);
    EXPECT_EQ(content->getHeight(), AppMetrics::windowHeight);
    auto* limits = window.getConstrainer();
    ASSERT_NE(limits, nullptr);
    EXPECT_EQ(limits->getMinimumWidth(), AppMetrics::minimumWindowWidth);
    EXPECT_EQ(limits->getMinimumHeight(), AppMetrics::minimumWindowHeight);

    window.setBoundsConstrained(window.getBounds().withSize(640, 480));
    EXPECT_EQ(content->getWidth(), AppMetrics::minimumWindowWidth);
    EXPECT_EQ(content->getHeight(), AppMetrics::minimumWindowHeight);
    window.setBoundsConstrained(
        window.getBounds().withSize(AppMetrics::windowWidth, AppMetrics::windowHeight));
    EXPECT_EQ(content->getWidth(), AppMetrics::windowWidth);
}

} // namespace
