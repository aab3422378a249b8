// Shared pieces of the studio's tests: the program's model and a real sequencer bridge, the
// commands a gesture left in the bridge's ring, audio blocks rendered by hand so the
// sequencer applies them and publishes its snapshot, and mouse gestures.
#pragma once

#include "app/AppTestSupport.h"
#include "host/AppModel.h"
#include "sequencer/bridge/SeqToRackSource.h"
#include "studio/StudioShared.h"
#include "support/PostedMessages.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace studiotest
{

// One command as the tests compare it: type, index and value (the reserved fields must be 0).
struct Sent
{
    vesk::SequencerCommandType type{};
    int index = 0;
    float value = 0.0f;

    friend bool operator==(const Sent&, const Sent&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Sent& s)
    {
        return os << "{" << static_cast<int>(s.type) << ", " << s.index << ", " << s.value << "}";
    }
};

// Runs every message posted to the message thread so far (button clicks are posted).
inline void runPostedMessages()
{
    vesk::test::runPostedMessages(64);
}

// A click on a button as the user makes it: nothing happens while it is disabled.
inline void click(juce::Button& button)
{
    button.triggerClick();
    runPostedMessages();
}

// A press at `down` dragged to `now`, both in `component`'s coordinates.
inline juce::MouseEvent dragTo(juce::Component& component, juce::Point<float> down, juce::Point<float> now)
{
    const auto t = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), now,
                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &component, &component, t, down, t, 1, true);
}

inline void pressOn(juce::Component& component, juce::Point<int> p)
{
    component.mouseDown(apptest::pressAt(component, static_cast<float>(p.x), static_cast<float>(p.y)));
}

// The program's model (the engine starts and finds no sound card) and a sequencer bridge
// that no audio device runs: the test renders its blocks.
class StudioTest : public apptest::GuiTest
{
protected:
    // Everything waiting in the ring, in order; the ring is empty afterwards.
    std::vector<Sent> drain()
    {
        std::vector<Sent> out;
        while (auto c = source.commands.pop())
        {
            EXPECT_EQ(c->reserved, 0);
            EXPECT_EQ(c->reserved2, 0);
            out.push_back({static_cast<vesk::SequencerCommandType>(c->type), c->index, c->value});
        }
        return out;
    }

    // Like drain, but the commands go back into the ring for the sequencer to apply.
    std::vector<Sent> forward()
    {
        auto sent = drain();
        for (const auto& c : sent)
            send(c.type, c.index, c.value);
        return sent;
    }

    // n audio blocks: the sequencer applies what waits in the ring, plays and publishes.
    void render(int blocks = 1)
    {
        juce::MidiBuffer midi;
        for (int i = 0; i < blocks; ++i)
        {
            midi.clear();
            source.render(midi, 512, 44100.0);
        }
    }

    vesk::SequencerSnapshot latest()
    {
        vesk::SequencerSnapshot s;
        harvo::studio::takeSnapshot(source, s);
        return s;
    }

    void send(vesk::SequencerCommandType type, int index = 0, float value = 0.0f)
    {
        ASSERT_TRUE(harvo::studio::sendCommand(source, type, index, value));
    }

    // Fills the ring to its 255 waiting commands, so the next push is dropped.
    void fillRing()
    {
        while (source.push(vesk::SequencerCommand(vesk::SequencerCommandType::PadRelease)))
        {
        }
    }

    harvo::studio::SeqToRackSource source;
    AppModel model;
};

using Cmd = vesk::SequencerCommandType;

} // namespace studiotest
