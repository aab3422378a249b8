// Carries out what the hardware controllers' routers deliver: selecting tracks and slots,
// mute, solo, the MIDI lock, panic, the rail's modes and parameter moves with the pickup
// of absolute knobs. It owns the pickup state; everything a window does (rack commands and
// their refresh, the lock, panic, the rail) it asks for through its hooks, which do nothing
// until set, except parameter moves, which its rack controller applies until they are given
// another way. Message thread only, with no lock.
#pragma once

#include "app/ControllerActions.h"
#include "core/ParameterDescriptor.h"
#include "core/RackController.h"
#include "core/SetModel.h"
#include "host/ControllerRouter.h"
#include "ui/RailModel.h"

#include <functional>
#include <map>
#include <utility>
#include <vector>

class ControllerActionHandler
{
public:
    // Pickup state of absolute controls, per (device index, control index).
    using TakeoverMap = std::map<std::pair<int, int>, TakeoverState>;

    struct Hooks
    {
        // A rack command, and whatever the shell refreshes after one.
        std::function<void(const vesk::core::RackCommand&)> dispatch = [](const vesk::core::RackCommand&) {};
        std::function<void()> toggleMidiLock = [] {};
        std::function<void()> panic = [] {};
        // The rail's entries, and the choice of one of them by its id.
        std::function<std::vector<harvo::rack::ui::RailEntry>()> railEntries = []
        { return std::vector<harvo::rack::ui::RailEntry>{}; };
        std::function<void(const juce::String& id)> selectRail = [](const juce::String&) {};
        // The MIDI-locked track, or -1: the knobs play the locked track, like the keyboard.
        std::function<int()> lockedTrack = [] { return -1; };
        // The parameters a slot's plug-in lists, in page order (live values as defaults).
        std::function<std::vector<vesk::core::ParameterDescriptor>(int track, vesk::core::SlotRef slot)>
            listParameters = [](int, vesk::core::SlotRef)
        { return std::vector<vesk::core::ParameterDescriptor>{}; };
        // A parameter move's command (values only: no refresh of the track views). Until set
        // otherwise, the handler's rack controller applies it.
        std::function<void(const vesk::core::commands::SetParameter&)> moveParameter;
        // After a parameter move: the shown values follow the model.
        std::function<void()> parameterMoved = [] {};
    };

    // Both must outlive the handler.
    ControllerActionHandler(vesk::core::Rack& rack, vesk::core::RackController& controller);

    ControllerActionHandler(const ControllerActionHandler&) = delete;
    ControllerActionHandler& operator=(const ControllerActionHandler&) = delete;

    void handle(const vesk::app::ControllerRouter::Action& action);

    const TakeoverMap& getTakeover() const { return takeover; }

    Hooks hooks;

private:
    vesk::core::Rack& rack;
    vesk::core::RackController& controller;
    TakeoverMap takeover;

    // A parameter move: the voice's page (kind 1), else the effect page.
    void moveParameter(const vesk::app::ControllerRouter::Action& action);
};
