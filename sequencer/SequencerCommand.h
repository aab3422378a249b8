#pragma once

#include <cstdint>

namespace vesk
{

// The numeric values are the protocol between the views and the engine: never renumber.
enum class SequencerCommandType : std::int32_t
{
    AdjustParameter = 1,
    ResetParameter = 2,
    Pad = 3,
    PadRelease = 4, // no effect; sent after every Pad
    ToggleFlagA = 5,
    Unused6 = 6,
    Start = 7,
    Stop = 8,
    ToggleFlagB = 9,
    SetShift = 10,
    ToggleStep = 11,
    Unused12 = 12,
    SetMachine = 13,
    SetSoundEngine = 14,
    SetRole = 15,
    LoadRolePreset = 16,
    SetPadMode = 17,
    SetEncoderPage = 18,
    CycleSoundEngine = 19,
    StepPreset = 20,
    StepPresetRole = 21,
    CycleMachine = 22,
    SetGenre = 23,
    StepGenre = 24,
    SetSoundVariant = 25,
    StepSoundVariant = 26,
    SetPatternTemplate = 27,
    StepPatternTemplate = 28,
    SetPatternVariant = 29,
    StepPatternVariant = 30,
    EditVariation = 31,
    SelectPage = 32,
    AddPage = 33,
    NewVariation = 34,
    ClearVariation = 35,
    LaunchVariation = 36,
    LaunchScene = 37,
    StoreScene = 38,
    NoteOn = 39,
    NoteOff = 40,
    SetGeneratorMode = 41,
    StepGeneratorMode = 42,
    LockKeyboardTrack = 43,
    UnlockKeyboardTrack = 44,
    ToggleKeyboardLock = 45,
    SetStepPitch = 46,
    SetStepVelocity = 47,
    SetStepGate = 48,
    SetStepProbability = 49,
    SetStepRepeats = 50,
    ClearPage = 51,
    ShiftPage = 52,
    DuplicatePage = 53,
    RemovePage = 54,
};

inline constexpr int kSequencerCommandTypeCount = 54;

// One edit sent from the views to the engine through the command ring; copied by value.
struct SequencerCommand
{
    std::int32_t type = 0;
    std::int32_t index = 0;
    float value = 0.0f;
    std::int32_t reserved = 0;
    std::uint16_t reserved2 = 0;

    SequencerCommand() noexcept = default;
    SequencerCommand(SequencerCommandType t, std::int32_t i = 0, float v = 0.0f) noexcept
        : type(static_cast<std::int32_t>(t))
        , index(i)
        , value(v)
    {
    }
};

static_assert(sizeof(SequencerCommand) == 20);

} // namespace vesk
