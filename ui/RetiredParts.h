// Parts of a view taken out of it while a click or a drag on one of them may still be running: a
// refresh from within that click (an answer that refreshes the view at once, a catch-up before a
// control acts) must not delete the component whose handler runs. Retired parts are out of the
// view and take no more input; a call posted to the message thread deletes them once every click
// under way has returned (no modal loop runs inside one), or they go with the view.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

template <typename Part>
class RetiredParts
{
public:
    // `view` holds this list; the posted deletion does nothing once the view is gone.
    explicit RetiredParts(juce::Component& view) : owner(view) {}
    ~RetiredParts() { parts.clear(); }

    // Moves every part of `current` here, each first taken out of the view by `takeOut`, and
    // posts their deletion (once while some wait).
    template <typename TakeOut>
    void retire(juce::OwnedArray<Part>& current, TakeOut&& takeOut)
    {
        if (current.isEmpty())
            return;
        for (auto* part : current)
            takeOut(*part);
        const bool deletionPosted = !parts.isEmpty();
        parts.addArray(current);
        current.clear(false);
        if (deletionPosted)
            return;
        juce::MessageManager::callAsync(
            [view = juce::Component::SafePointer<juce::Component>(&owner), this]
            {
                if (view != nullptr)
                    parts.clear();
            });
    }

    // Deletes the retired parts now.
    void clear() { parts.clear(); }

private:
    juce::Component& owner;
    juce::OwnedArray<Part> parts;

    JUCE_DECLARE_NON_COPYABLE(RetiredParts)
};
