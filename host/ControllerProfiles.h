#pragma once

// The built-in hardware controller descriptions: how a controller is recognised by its MIDI device
// name and which of its messages are controls that ask for an action instead of playing notes.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vesk::app
{

// What a control asks for. Profiles and actions carry the number (ControllerProfile::Control::kind,
// ControllerRouter::Action::kind); the handler converts it back.
enum class ControllerActionKind : std::int32_t
{
    SelectTrack = 0,     // select track `param`
    VoiceParameter = 1,  // move parameter `param` of the voice (continuous)
    EffectParameter = 2, // move parameter `param` of the selected effect (continuous)
    PreviousTrack = 3,
    NextTrack = 4,
    PreviousSlot = 5,
    NextSlot = 6,
    RailEntry = 7, // open mode entry `param` of the rail
    Mute = 8,
    Solo = 9,
    MidiLock = 10,
    Panic = 11,
};

// How the value of a parameter action is coded (ControllerProfile::Control::encoding,
// ControllerRouter::Action::encoding carry the number).
enum class ValueEncoding : std::int32_t
{
    Absolute = 0,
    TwosComplement = 1,
    SignMagnitude = 2,
    Offset64 = 3,
};

// Parameter moves: queued apart from the other actions and acting on a value of 0 too.
constexpr bool isContinuous(ControllerActionKind kind) noexcept
{
    return kind == ControllerActionKind::VoiceParameter || kind == ControllerActionKind::EffectParameter;
}

struct ControllerProfile
{
    struct Group
    {
        int id = 0; // equal to the group's position in the profile
        std::string name;
        std::vector<int> values;
        int type = 0;
    };

    // One control; its position in `controls` is its control index.
    struct Control
    {
        std::int32_t group = 0;
        std::int32_t isCC = 0;     // 1: control change; 0: note
        std::int32_t channel = 1;  // 1..16
        std::int32_t number = 0;   // controller or note number
        std::int32_t encoding = 0; // a ValueEncoding
        std::int32_t kind = 0;     // a ControllerActionKind
        std::int32_t target = 0;
        std::int32_t param = 0;
        std::int32_t passZero = 0; // non-zero: value 0 still acts for kinds other than 1 and 2
    };

    std::string id;
    std::string displayName;
    std::string portMatch; // a device whose name contains this, in any letter case, gets the profile
    std::vector<int> values;
    std::vector<Group> groups;
    std::vector<Control> controls;
};

ControllerProfile makeLaunchControlXl3Profile();
ControllerProfile makeMiniLab3Profile();

// Built on first use and kept until the program ends; routers hold plain pointers to them.
const ControllerProfile& launchControlXl3Profile();
const ControllerProfile& miniLab3Profile();

// Every built-in profile in matching order: MiniLab 3 first, then Launch Control XL 3.
const std::vector<const ControllerProfile*>& controllerProfiles();

// The first built-in profile whose port match the device name contains (ignoring case), or null.
const ControllerProfile* findControllerProfile(const juce::String& deviceName);

} // namespace vesk::app
