// What a window shows after a layout change: the main component with the studio layer's rail and
// step editor in a window on a real (virtual) display, where a recorder on the window keeps the
// areas the component tree asks to repaint. A window paints only those areas over what it showed; a
// layout change that moves what a view paints itself (the perform view's panel and monogram)
// without asking for that area leaves stale pixels, which stay until something else happens to
// repaint them.
#include "app/window/MainWindowFixture.h"
#include "host/TestPlugins.h"
#include "support/RepaintRecorder.h"

#include "ui/AppMetrics.h"

#include <functional>
#include <string>

namespace
{

class LayoutRepaintTest : public apptest::MainWindowFixture
{
protected:
    // A tap as the mouse makes it on `component`, at the point (its own coordinates).
    static void tap(juce::Component& component, juce::Point<int> at)
    {
        const auto x = static_cast<float>(at.x);
        const auto y = static_cast<float>(at.y);
        component.mouseDown(apptest::pressAt(component, x, y));
        component.mouseUp(apptest::pressAt(component, x, y));
    }

    static void tap(juce::Component& component) { tap(component, component.getLocalBounds().getCentre()); }

    // The pixels where the two pictures differ, as a failure's message: how many and where. An edge
    // drawn smooth across the border of a repainted area comes out a level or two apart from one
    // drawn whole, which no eye sees; a line or an edge left behind differs by far more.
    static ::testing::AssertionResult samePicture(const juce::Image& shown, const juce::Image& fresh)
    {
        int differing = 0;
        juce::Rectangle<int> where;
        for (int y = 0; y < fresh.getHeight(); ++y)
            for (int x = 0; x < fresh.getWidth(); ++x)
                if (!apptest::near(shown.getPixelAt(x, y), fresh.getPixelAt(x, y), 4))
                {
                    ++differing;
                    where = where.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1)
                                            : where.getUnion(juce::Rectangle<int>(x, y, 1, 1));
                }
        if (differing == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << differing << " stale pixels within " << where.toString() << " (not repainted)";
    }
};

// Each step a musician takes that lays a view out again (the step editor opened and closed, a notice
// come or gone, its whole text opened and closed, another view shown) at the first size and at the
// smallest, with a notice of one line and with the longest: what the window shows afterwards, the
// picture before with the areas asked for painted over it, is what a fresh paint shows.
TEST_F(LayoutRepaintTest, EveryLayoutChangeRepaintsWhatItMoved)
{
    ASSERT_TRUE(main->isShowing()) << "no X display: run this test under xvfb-run";
    // Track 1's voice holds a plug-in: its panel shows the monogram and the knobs.
    ASSERT_TRUE(
        main->loadPluginInto(0, {vesk::core::SlotKind::Voice, 0}, juce::File(harvo::test::synthBundle())));
    apptest::refreshRackViews(model);
    auto& perform = main->getPerformView();
    ASSERT_NE(perform.auxButton, nullptr);
    auto& banner = main->getNoticeBanner();
    const juce::String oneLine = "Not loaded: Broken";
    const auto& longest = longestNotice;

    const auto railTap = [this](const char* id)
    {
        return [this, id]
        {
            auto& modeRail = main->getModeRail();
            for (std::size_t i = 0; i < modeRail.entries.size(); ++i)
                if (modeRail.entries[i].id == id)
                    modeRail.mouseDown(apptest::pressAt(modeRail, 30.0f,
                                                        static_cast<float>(modeRail.bandOf(i).getCentreY())));
        };
    };
    struct Step
    {
        const char* name;
        std::function<void()> take;
    };
    const Step steps[] = {
        {"the notice comes", [&] { banner.show(oneLine); }},
        {"SEQ opens the step editor", [&] { tap(*perform.auxButton); }},
        {"SEQ closes it", [&] { tap(*perform.auxButton); }},
        {"a longer notice comes", [&] { banner.show(longest); }},
        {"SEQ opens the step editor again", [&] { tap(*perform.auxButton); }},
        {"\"More\" opens the whole text",
         [&]
         {
             if (banner.isCut())
                 tap(banner, banner.moreArea().getCentre());
         }},
        {"a tap on the text closes it",
         [&] {
             tap(banner, {20, banner.getHeight() / 2});
         }},
        {"SEQ closes the step editor again", [&] { tap(*perform.auxButton); }},
        {"the sequence view", railTap("sequence")},
        {"the perform view", railTap("perform")},
        {"a tap takes the notice away",
         [&] {
             tap(banner, {20, banner.getHeight() / 2});
         }},
    };

    const juce::Rectangle<int> sizes[] = {
        {AppMetrics::windowWidth, AppMetrics::windowHeight},
        {AppMetrics::minimumWindowWidth, AppMetrics::minimumWindowHeight},
    };
    for (const auto& size : sizes)
    {
        SCOPED_TRACE("at " + size.toString().toStdString());
        banner.dismiss();
        main->selectRail("perform");
        if (perform.auxOpen)
            tap(*perform.auxButton);
        main->setSize(size.getWidth(), size.getHeight());
        auto shown = apptest::paintOver(*window);
        harvo::test::RepaintRecorder recorder(*window);
        for (const auto& step : steps)
        {
            SCOPED_TRACE(step.name);
            step.take();
            apptest::runPostedMessages();

            recorder.repaintInto(shown, juce::Colour(AppPalette::window));
            EXPECT_TRUE(samePicture(shown, apptest::paintOver(*window)));
        }
    }
}

} // namespace
