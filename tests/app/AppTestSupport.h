// Shared pieces of the shell's tests: the framework's GUI side set up without a display,
// and painting a component into an image to look at its pixels.
#pragma once

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/SetFile.h"
#include "host/AppModel.h"
#include "support/PostedMessages.h"
#include "ui/AppLookAndFeel.h"

namespace apptest
{

// Writes into `folder` a set whose track 2 voice, the plug-in `bundle`, names a damaged state
// file: the set loads, with the voice at its stored value (p0 at 0.75), and says that this slot
// did not get its saved state.
inline void writeSetWithDamagedVoiceState(const juce::File& folder, const juce::String& bundle)
{
    vesk::core::SetModel set;
    set.projectId = vesk::core::generateUuid();
    vesk::core::Slot voice;
    voice.kind = vesk::core::SlotKind::Voice;
    voice.targetType = vesk::core::TargetType::VstInstrument;
    voice.identityFormat = "VST3";
    voice.identityPath = bundle.toStdString();
    voice.stateRef = "voice-0123456789abcdef0123456789abcdef.vststate";
    voice.parameters = {{"p0", 0.75f}};
    set.rack.track(1).voice = voice;
    set.saveSetFolder(folder.getFullPathName().toStdString());
    ASSERT_TRUE(folder.getChildFile("plugin-states").getChildFile(voice.stateRef).replaceWithText("damaged"));
}

// Writes into `folder` a set in which four slots do not get their saved states, for three
// reasons: the voices of tracks 1 and 4 (plug-in `bundle`) name state files that are not there,
// track 2's voice names a plug-in that is not installed, and the first effect of track 3 (plug-in
// `bundle` too) names a damaged state.
inline void writeSetWithSlotsWithoutTheirStates(const juce::File& folder, const juce::String& bundle)
{
    vesk::core::SetModel set;
    set.projectId = vesk::core::generateUuid();
    vesk::core::Slot slot;
    slot.kind = vesk::core::SlotKind::Voice;
    slot.targetType = vesk::core::TargetType::VstInstrument;
    slot.identityFormat = "VST3";
    slot.identityPath = bundle.toStdString();
    slot.stateRef = "voice-00000000000000000000000000000000.vststate";
    set.rack.track(0).voice = slot;
    slot.stateRef = "voice-33333333333333333333333333333333.vststate";
    set.rack.track(3).voice = slot;
    slot.identityPath = folder.getSiblingFile("Gone.vst3").getFullPathName().toStdString();
    slot.stateRef = "voice-11111111111111111111111111111111.vststate";
    set.rack.track(1).voice = slot;
    slot.kind = vesk::core::SlotKind::Fx;
    slot.targetType = vesk::core::TargetType::VstFx;
    slot.identityPath = bundle.toStdString();
    slot.stateRef = "fx-22222222222222222222222222222222.vststate";
    set.rack.track(2).fx.push_back(slot);
    set.saveSetFolder(folder.getFullPathName().toStdString());
    ASSERT_TRUE(folder.getChildFile("plugin-states").getChildFile(slot.stateRef).replaceWithText("damaged"));
}

// Runs every message posted to the message thread so far (and those they post in turn):
// asynchronous button clicks, combo box changes, calls posted from other threads.
inline void runPostedMessages()
{
    vesk::test::runPostedMessages();
}

// The message-loop turn at which the views hear of the changes of the rack so far: the rack
// dispatch's change message delivered, and nothing else that was posted.
inline void refreshRackViews(AppModel& model)
{
    model.rackDispatch.dispatchPendingMessages();
}

// A key press delivered as the window delivers it to the component with the keyboard focus
// (which needs a window on a display to hold the focus): to that component, then to each of its
// parents in turn until one uses the key. True when one did.
inline bool deliverKey(juce::Component& focused, const juce::KeyPress& key)
{
    for (auto* target = &focused; target != nullptr; target = target->getParentComponent())
        if (target->keyPressed(key))
            return true;
    return false;
}

// Every test that builds components gets the framework's GUI side and the program's
// look and feel as the default, as the running program has them.
class GuiTest : public ::testing::Test
{
protected:
    GuiTest() { juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel); }
    ~GuiTest() override { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }

    juce::ScopedJuceInitialiser_GUI gui;
    AppLookAndFeel lookAndFeel;
};

// The component painted at scale 1 over an opaque background of the given colour.
inline juce::Image paintOver(juce::Component& component,
                             juce::Colour background = juce::Colour(AppPalette::window))
{
    juce::Image image(juce::Image::ARGB, std::max(component.getWidth(), 1),
                      std::max(component.getHeight(), 1), true);
    juce::Graphics g(image);
    g.fillAll(background);
    component.paintEntireComponent(g, true);
    return image;
}

// Draws with `draw` into a transparent image of the given size.
template <typename Draw>
juce::Image drawInto(int width, int height, Draw&& draw)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    draw(g);
    return image;
}

inline juce::uint32 argb(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y).getARGB();
}

// True when the colour is within `tolerance` on each channel (anti-aliased edges).
inline bool near(juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance &&
           std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance &&
           std::abs(a.getAlpha() - b.getAlpha()) <= tolerance;
}

// How many pixels of the image are (nearly) the given colour.
inline int countColour(const juce::Image& image, juce::Colour colour, int tolerance = 2)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (near(image.getPixelAt(x, y), colour, tolerance))
                ++count;
    return count;
}

} // namespace apptest

namespace apptest
{

// Whether `component` shows inside `top` (a window's content; without a display nothing is on the
// screen, so the framework's isShowing() cannot say): it and each of its parents up to `top` are
// visible, and at its centre `top` finds it, or a child of it, in front of all of its other children.
inline bool showsIn(juce::Component& top, juce::Component& component)
{
    for (auto* c = &component; c != &top; c = c->getParentComponent())
        if (c == nullptr || !c->isVisible())
            return false;
    const auto centre = top.getLocalPoint(&component, component.getLocalBounds().getCentre());
    for (int i = top.getNumChildComponents(); --i >= 0;)
    {
        auto* child = top.getChildComponent(i);
        if (auto* hit = child->getComponentAt(child->getLocalPoint(&top, centre)))
            return hit == &component || component.isParentOf(hit);
    }
    return false;
}

// A left-button press at (x, y) in `component`'s coordinates.
inline juce::MouseEvent
pressAt(juce::Component& component, float x, float y,
        juce::ModifierKeys mods = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier))
{
    const juce::Point<float> pos(x, y);
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 1.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &component, &component, now, pos, now, 1, false);
}

} // namespace apptest
