// The desktop theme that the window tests' environment and the real-program tests publish on
// their X server is the one the framework reads there, so neither the framework nor a plug-in's
// own copy of it starts a helper command to learn the theme or the scale.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/DesktopTheme.h"

namespace
{

TEST(DesktopThemeTest, TheFrameworkReadsThePublishedThemeAndScale)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    auto* system = juce::XWindowSystem::getInstance();
    ASSERT_NE(system->getDisplay(), nullptr) << "no X display: run this test under xvfb-run";
    // The environment has published the theme already: a second one stands back.
    EXPECT_FALSE(vesk::test::DesktopTheme(system->getDisplay(), "Other").published());

    const auto* settings = system->getXSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getSetting(juce::XWindowSystem::getThemeNameSettingName()).stringValue, "Adwaita");
    EXPECT_EQ(settings->getSetting(juce::XWindowSystem::getWindowScalingFactorSettingName()).integerValue, 1);
}

} // namespace
