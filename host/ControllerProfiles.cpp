/*
 * Builds two tables that tie a controller's MIDI messages to actions, and finds the table for a
 * device by its name. Each make function fills a new profile; the accessors keep one constant
 * instance of each, and the list holds pointers to those instances for the lookup to walk. The
 * order of the controls matters: the router reports a control by its position and acts on the
 * first one that matches a message.
 */
#include "host/ControllerProfiles.h"

namespace vesk::app
{

namespace
{

using Kind = ControllerActionKind;

// An absolute control-change control on channel 1.
ControllerProfile::Control cc(int group, int number, Kind kind, int target, int param, int passZero)
{
    // The arguments target, param and passZero are plain ints, so a call that swaps two of them
    // still compiles.
    return {.group = group,
            .isCC = 1,
            .channel = 1,
            .number = number,
            .encoding = static_cast<std::int32_t>(ValueEncoding::Absolute),
            .kind = static_cast<std::int32_t>(kind),
            .target = target,
            .param = param,
            .passZero = passZero};
}

} // namespace

ControllerProfile makeLaunchControlXl3Profile()
{
    ControllerProfile p;
    p.id = "novation-launchcontrol-xl3";
    p.displayName = "Novation Launch Control XL 3";
    p.portMatch = "LCXL3";
    p.values = {1};
    // The first number of each group is its position here, and the controls added below name their
    // group by it.
    p.groups = {{0, "Encoder row 1", {1}, 0}, {1, "Encoder row 2", {1}, 0}, {2, "Bottom buttons", {1}, 2}};

    // Top row of encoders: parameters 1-8 of the voice.
    for (int k = 0; k < 8; ++k)
        p.controls.push_back(cc(0, 13 + k, Kind::VoiceParameter, 0, k, 0));
    // Second row: parameters 1-8 of the selected effect.
    for (int k = 8; k < 16; ++k)
        p.controls.push_back(cc(1, 13 + k, Kind::EffectParameter, 0, k - 8, 0));
    // Bottom buttons: previous/next track, previous/next slot, mute, solo, MIDI lock, panic.
    const Kind buttonKinds[] = {Kind::PreviousTrack, Kind::NextTrack, Kind::PreviousSlot, Kind::NextSlot,
                                Kind::Mute,          Kind::Solo,      Kind::MidiLock,     Kind::Panic};
    // Controllers 37 to 44 take the kinds in order, so 41 is Mute. The last argument sets
    // passZero, with which the router hands on a value of 0 from these buttons instead of
    // swallowing it.
    for (int b = 0; b < 8; ++b)
        p.controls.push_back(cc(2, 37 + b, buttonKinds[b], 2, 0, 1));
    return p;
}

ControllerProfile makeMiniLab3Profile()
{
    ControllerProfile p;
    p.id = "arturia-minilab3";
    p.displayName = "Arturia MiniLab 3";
    p.portMatch = "Minilab3";
    p.values = {0, 1};
    // No control below belongs to group 0. The pads' notes 36 to 51 give param 0 to 15 and match
    // on channel 10 only; the same notes on another channel match no control and still play.
    p.groups = {
        {0, "Keyboard", {0}, 0}, {1, "Track pads", {0}, 2}, {2, "Encoders", {1}, 0}, {3, "Faders", {1}, 0}};

    // Pads on channel 10: select tracks 1-16.
    for (int k = 0; k < 16; ++k)
        p.controls.push_back({.group = 1,
                              .isCC = 0,
                              .channel = 10,
                              .number = 36 + k,
                              .encoding = static_cast<std::int32_t>(ValueEncoding::Absolute),
                              .kind = static_cast<std::int32_t>(Kind::SelectTrack),
                              .target = 2,
                              .param = k,
                              .passZero = 0});
    // Encoders: parameters 1-8 of the voice.
    const int encoders[] = {86, 87, 89, 90, 110, 111, 116, 117};
    // The controller numbers have gaps, so the position in the array gives the parameter:
    // controller 89, at position 2, moves param 2.
    for (int k = 0; k < 8; ++k)
        p.controls.push_back(cc(2, encoders[k], Kind::VoiceParameter, 0, k, 0));
    // Faders: parameters 1-4 of the selected effect.
    const int faders[] = {14, 15, 30, 31};
    for (int k = 0; k < 4; ++k)
        p.controls.push_back(cc(3, faders[k], Kind::EffectParameter, 0, k, 0));
    return p;
}

const ControllerProfile& launchControlXl3Profile()
{
    static const ControllerProfile profile = makeLaunchControlXl3Profile();
    return profile;
}

const ControllerProfile& miniLab3Profile()
{
    static const ControllerProfile profile = makeMiniLab3Profile();
    return profile;
}

const std::vector<const ControllerProfile*>& controllerProfiles()
{
    // Building the list builds both profiles first, so they are also destroyed after it.
    static const std::vector<const ControllerProfile*> profiles{&miniLab3Profile(),
                                                                &launchControlXl3Profile()};
    return profiles;
}

const ControllerProfile* findControllerProfile(const juce::String& deviceName)
{
    for (const auto* profile : controllerProfiles())
        if (deviceName.containsIgnoreCase(juce::String::fromUTF8(profile->portMatch.c_str())))
            return profile;
    // A router given null as its profile passes every message on as playable MIDI.
    return nullptr;
}

} // namespace vesk::app
