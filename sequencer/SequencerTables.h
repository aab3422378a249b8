#pragma once

#include <cstdint>
#include <span>

namespace vesk
{

// Parameter ids. Machine parameters are 0..15, voice parameters 16..19 (their meaning depends on
// the track's sound engine), master parameters 20..22.
namespace ParamId
{
inline constexpr int Steps = 0;
inline constexpr int Pulses = 1;
inline constexpr int Rot = 2;
inline constexpr int Div = 3;
inline constexpr int Vel = 4;
inline constexpr int Gate = 5;
inline constexpr int Repeat = 6;
inline constexpr int Prob = 7;
inline constexpr int Root = 8;
inline constexpr int Scale = 9;
inline constexpr int Spread = 10;
inline constexpr int Oct = 11;
inline constexpr int Accent = 12;
inline constexpr int RndVel = 13;
inline constexpr int RndTime = 14;
inline constexpr int Tone = 15;
inline constexpr int Voice0 = 16; // WAVE / RATIO / COLOR / START
inline constexpr int Voice1 = 17; // PAN / INDEX / SNAP / LENGTH
inline constexpr int Decay = 18;
inline constexpr int Voice3 = 19; // TRANS / FEED / DRIVE / PITCH
inline constexpr int Tempo = 20;
inline constexpr int Swing = 21;
inline constexpr int Master = 22;
} // namespace ParamId

inline constexpr int kMachineParameterCount = 16;
inline constexpr int kTrackParameterCount = 20;
inline constexpr int kStoredMachineParameterCount = 15; // a variation stores ids 0..14, not TONE

enum class ParameterScope : std::uint8_t
{
    Machine = 0,
    Voice = 1,
    Master = 2,
};

// One parameter descriptor. label i names the value min + i.
struct SequencerParameter
{
    std::uint8_t id = 0;
    std::uint8_t scope = 0;
    const char* name = "";
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::int32_t defaultValue = 0;
    std::int32_t step = 1;
    std::uint8_t format = 0;
    const char* labels[24] = {};
    std::uint8_t labelCount = 0;
};

// The label of a value, or null when the value has none.
const char* parameterLabel(const SequencerParameter& p, std::int32_t value) noexcept;
// Formats 5, 6 and 7 mark a list parameter whose values stand for its labels.
bool isListParameter(const SequencerParameter& p) noexcept;
// The value an encoder amount moves a parameter to: a list moves by amount / 2 (toward zero),
// anything else by amount, times the step, clamped to the range.
std::int32_t adjustedParameterValue(const SequencerParameter& p, std::int32_t value,
                                    std::int32_t amount) noexcept;
std::int32_t clampToParameter(const SequencerParameter& p, std::int64_t value) noexcept;

// The voice parameters of sound engine 1 (OSC-1), which are also the global voice parameter rows.
inline constexpr SequencerParameter kOscVoiceParameters[] = {
    {.id = 16,
     .scope = 1,
     .name = "WAVE",
     .min = 0,
     .max = 3,
     .defaultValue = 0,
     .format = 7,
     .labels = {"SIN", "TRI", "SAW", "SQR"},
     .labelCount = 4},
    {.id = 17, .scope = 1, .name = "PAN", .min = -100, .max = 100, .defaultValue = 0, .format = 1},
    {.id = 18, .scope = 1, .name = "DECAY", .min = 1, .max = 5000, .defaultValue = 250, .format = 8},
    {.id = 19, .scope = 1, .name = "TRANS", .min = -24, .max = 24, .defaultValue = 0, .format = 3},
};

std::span<const SequencerParameter> machineParameters() noexcept; // 16 rows, ids 0..15
std::span<const SequencerParameter> voiceParameters() noexcept;   // 4 rows, ids 16..19 (sound engine 1)
std::span<const SequencerParameter> masterParameters() noexcept;  // 3 rows, ids 20..22

// Searches the machine, voice and master tables; only the low 8 bits of id count. Null when no row has it.
const SequencerParameter* findSequencerParameter(int id) noexcept;

struct Scale
{
    std::uint8_t id = 0;
    const char* name = "";
    const char* shortName = "";
    std::int32_t intervals[12] = {};
    std::uint8_t count = 0;
    std::uint8_t group = 0;
};

inline constexpr int kScaleCount = 21;
std::span<const Scale> scales() noexcept;
// The scale row for a SCALE value, clamped to 0..20.
const Scale& scaleForValue(std::int32_t value) noexcept;

struct MachineTypeInfo
{
    std::int32_t id = 0;
    const char* name = "";
};

// The machine types a track can run. Commands and the tables carry the number (MachineTypeInfo::id).
enum class MachineType : std::uint8_t
{
    Euclidean = 1,
    Step = 2,
    Generative = 3,
    Arpeggiator = 4,
};

// The generator modes of the generative machine. Commands and the tables carry the number
// (GeneratorMode::id, GeneratorLayout::mode).
enum class GenMode : std::uint8_t
{
    Euclid = 1,
    Turing = 2,
    Walk = 3,
};

// The rows of each generator mode's parameters (GeneratorParameters::at). The modes share the
// numbers: row 0 is STEPS of EUCLID, LENGTH of TURING and START of WALK.
enum class GenRow
{
    EuclidSteps = 0,
    EuclidPulses = 1,
    EuclidRotate = 2,
    TuringLength = 0,
    TuringDensity = 1,
    TuringMutate = 2,
    TuringLock = 3,
    TuringRotate = 4,
    TuringRange = 5,
    WalkStart = 0,
    WalkRange = 1,
    WalkStep = 2,
    WalkBias = 3,
    WalkMode = 4,
    WalkReturn = 5,
    Prob = 6,
    Seed = 7,
};

std::span<const MachineTypeInfo> machineTypes() noexcept;
bool isValidMachineType(std::int32_t type) noexcept;
const char* machineTypeName(std::int32_t type) noexcept; // "" for an invalid type

// Commands that change meaning while shift is held.
struct ShiftTableEntry
{
    std::int32_t command = 0;
    bool enabled = false;
};

std::span<const ShiftTableEntry> shiftTable() noexcept;
bool shiftEnables(std::int32_t commandType) noexcept;

} // namespace vesk
