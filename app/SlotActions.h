// The slot actions on the rack's selected track, with no window: live input, bypass, moving and
// removing the selected effect, removing the voice, and keeping what a plug-in's own editor
// changed. Closing the plug-in editor window, which a slot action that takes the plug-in away
// must do first, is its one hook, which does nothing until set. Message thread only.
#pragma once

#include "host/AppModel.h"

#include <juce_core/juce_core.h>

#include <functional>

class SlotActions
{
public:
    struct Hooks
    {
        std::function<void()> closeEditor = [] {};
    };

    // The model must outlive this object.
    explicit SlotActions(AppModel& model);

    SlotActions(const SlotActions&) = delete;
    SlotActions& operator=(const SlotActions&) = delete;

    // Makes the device's input pair starting at `firstChannel` the track's voice.
    void setLiveInput(int firstChannel, const juce::String& pairLabel, const juce::String& deviceName);
    void toggleBypass();
    // Moves the selected effect one place earlier (-1) or later (+1) in the chain.
    void moveSelectedFx(int delta);
    void removeSelectedFx();
    void removeVoice();
    // The slot's values as its plug-in holds them, into the set model (an editor window closed).
    void storeEditorValues(int track, vesk::core::SlotRef slot);

    Hooks hooks;

private:
    AppModel& model;
};
