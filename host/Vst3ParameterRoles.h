// What each parameter of a hosted VST3 plug-in is for. Real plug-ins list far more
// than the controls a musician turns: one hidden parameter per MIDI controller and
// channel, a "current program" parameter, read-only values such as the buffer size,
// and the bypass switch. Only the plug-in's edit controller says which is which, and
// the framework's hosting does not pass those flags on, so they are read here from
// the controller itself.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace vesk::host
{

enum class ParameterRole
{
    User,          // a control for the musician
    Hidden,        // the plug-in hides it from users
    ReadOnly,      // a value the plug-in reports (meters, buffer size); setting it does nothing
    ProgramChange, // selects the plug-in's program
    Bypass,        // the plug-in's own bypass switch
};

// One role per entry of the instance's flat parameter list, in that order. The flags
// come from the edit controller of the VST3 plug-in in the bundle at `bundlePath`:
// the processor's own controller when it is one object with it, else a short-lived
// controller of the class the processor names, made by the bundle's factory. A
// controller that lists its parameters only once connected to a processor (the
// framework's own plug-in wrapper makes such controllers) is asked while connected to
// a short-lived processor of the instance's class; the instance's own processor is
// never connected to anything new. When no controller can be asked (not a VST3
// instance, a plug-in that refuses a step, a controller that lists none of the
// instance's parameters), every parameter is a user parameter except the one the
// framework knows as the bypass.
// Message thread only; a plug-in without an eager controller is instantiated once
// more for the reading.
std::vector<ParameterRole> readParameterRoles(juce::AudioPluginInstance& instance,
                                              const juce::String& bundlePath);

} // namespace vesk::host
