// The root model of a run: the set, the plug-in host, the rack controller bound to both,
// the audio engine and the rack dispatch over them, built in this order and destroyed the
// other way round (the engine before what it reads, so no audio callback outlives it).
#pragma once

#include "core/RackController.h"
#include "core/SetModel.h"
#include "host/JuceAudioEngine.h"
#include "host/JucePluginHost.h"
#include "host/RackDispatch.h"

#include <cstdint>

namespace vesk
{
class SequencerLink;
}

struct AppModel
{
    // When the engine starts: with the model, or later by the owner's call of engine.start().
    enum class EngineStart
    {
        now,
        later,
    };

    // Builds the set with a new project identifier and starts the engine: the default
    // audio device and every MIDI input are open when this returns. A device that
    // cannot be opened is logged and the model is built without audio. With
    // EngineStart::later nothing is opened: the program builds its model before it knows
    // whether it is the one instance, and a refused second start must touch no device.
    explicit AppModel(EngineStart start = EngineStart::now);

    // The controller holds the set's rack and the host by address: built in place once.
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    vesk::core::SetModel set;
    JucePluginHost host;
    vesk::core::RackController controller{set.rack, &host};
    JuceAudioEngine engine;
    // Every change of the rack goes through it; the views listen to it.
    RackDispatch rackDispatch{controller, host, engine};
    // The built-in sequencer, whose song a set keeps beside the rack; set while the application
    // runs (null in a model without one).
    vesk::SequencerLink* sequencer = nullptr;
    // Counts the times the set was replaced (a new set, a load, a failed load's restore), so that
    // an answer that comes later (a file chooser's) can tell whether the set it was asked for is
    // still the one shown.
    std::uint64_t setGeneration = 0;
};
