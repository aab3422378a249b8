#include "sequencer/SequencerTables.h"

#include <algorithm>

namespace vesk
{
namespace
{

constexpr SequencerParameter kMachineParameters[] = {
    {0, 0, "STEPS", 1, 64, 16, 1, 0, {}, 0},
    {1, 0, "PULSES", 0, 64, 4, 1, 0, {}, 0},
    {2, 0, "ROT", -63, 63, 0, 1, 0, {}, 0},
    {3, 0, "DIV", 0, 6, 4, 1, 6, {"1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64"}, 7},
    {4, 0, "VEL", 1, 127, 100, 1, 0, {}, 0},
    {5, 0, "GATE", 1, 100, 50, 1, 1, {}, 0},
    {6, 0, "REPEAT", 1, 8, 1, 1, 0, {}, 0},
    {7, 0, "PROB", 0, 100, 100, 1, 1, {}, 0},
    {8, 0, "ROOT", 0, 11, 0, 1, 4, {}, 0},
    {9,
     0,
     "SCALE",
     0,
     20,
     1,
     1,
     5,
     {"CHRM", "MAJ",   "MIN",    "DOR",    "MAJPEN", "PHRG", "HARMIN", "BLUES", "MINPEN", "LYD", "MIXO",
      "LOCR", "WHOLE", "DBHARM", "HUNMIN", "PHRDOM", "HIRA", "INSEN",  "PROM",  "WH OCT", "PERS"},
     21},
    {10, 0, "SPREAD", 0, 100, 0, 1, 1, {}, 0},
    {11, 0, "OCT", 1, 4, 1, 1, 0, {}, 0},
    {12, 0, "ACCENT", 0, 127, 120, 1, 0, {}, 0},
    {13, 0, "RNDVEL", 0, 100, 0, 1, 1, {}, 0},
    {14, 0, "RNDTIME", 0, 100, 0, 1, 1, {}, 0},
    {15, 0, "TONE", 0, 100, 50, 1, 1, {}, 0},
};

constexpr SequencerParameter kVoiceParameters[] = {
    {16, 1, "WAVE", 0, 3, 0, 1, 7, {"SIN", "TRI", "SAW", "SQR"}, 4},
    {17, 1, "PAN", -100, 100, 0, 1, 1, {}, 0},
    {18, 1, "DECAY", 1, 5000, 250, 1, 8, {}, 0},
    {19, 1, "TRANS", -24, 24, 0, 1, 3, {}, 0},
};

constexpr SequencerParameter kMasterParameters[] = {
    {20, 2, "TEMPO", 30, 300, 120, 1, 2, {}, 0},
    {21, 2, "SWING", 0, 75, 0, 1, 1, {}, 0},
    {22, 2, "MASTER", 0, 100, 80, 1, 1, {}, 0},
};

constexpr Scale kScales[] = {
    {0, "Chromatic", "CHRM", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12, 0},
    {1, "Major", "MAJ", {0, 2, 4, 5, 7, 9, 11}, 7, 1},
    {2, "Minor", "MIN", {0, 2, 3, 5, 7, 8, 10}, 7, 1},
    {3, "Dorian", "DOR", {0, 2, 3, 5, 7, 9, 10}, 7, 1},
    {4, "Major Pentatonic", "MAJPEN", {0, 2, 4, 7, 9}, 5, 2},
    {5, "Phrygian", "PHRG", {0, 1, 3, 5, 7, 8, 10}, 7, 1},
    {6, "Harmonic Minor", "HARMIN", {0, 2, 3, 5, 7, 8, 11}, 7, 5},
    {7, "Blues", "BLUES", {0, 3, 5, 6, 7, 10}, 6, 4},
    {8, "Minor Pentatonic", "MINPEN", {0, 3, 5, 7, 10}, 5, 2},
    {9, "Lydian", "LYD", {0, 2, 4, 6, 7, 9, 11}, 7, 1},
    {10, "Mixolydian", "MIXO", {0, 2, 4, 5, 7, 9, 10}, 7, 1},
    {11, "Locrian", "LOCR", {0, 1, 3, 5, 6, 8, 10}, 7, 1},
    {12, "Whole Tone", "WHOLE", {0, 2, 4, 6, 8, 10}, 6, 3},
    {13, "Double Harmonic", "DBHARM", {0, 1, 4, 5, 7, 8, 11}, 7, 5},
    {14, "Hungarian Minor", "HUNMIN", {0, 2, 3, 6, 7, 8, 11}, 7, 5},
    {15, "Phrygian Dominant", "PHRDOM", {0, 1, 4, 5, 7, 8, 10}, 7, 5},
    {16, "Hirajoshi", "HIRA", {0, 2, 3, 7, 8}, 5, 4},
    {17, "In Sen", "INSEN", {0, 1, 5, 7, 10}, 5, 4},
    {18, "Prometheus", "PROM", {0, 2, 4, 6, 9, 10}, 6, 5},
    {19, "Whole-Half Octatonic", "WH OCT", {0, 2, 3, 5, 6, 8, 9, 11}, 8, 3},
    {20, "Persian", "PERS", {0, 1, 4, 5, 6, 8, 11}, 7, 5},
};

constexpr MachineTypeInfo kMachineTypes[] = {
    {1, "EUCLID"},
    {2, "STEP"},
    {3, "GEN"},
    {4, "ARP"},
};

// Pad (3), AdjustParameter (1), ResetParameter (2).
constexpr ShiftTableEntry kShiftTable[] = {
    {3, true},
    {1, true},
    {2, true},
};

} // namespace

const char* parameterLabel(const SequencerParameter& p, std::int32_t value) noexcept
{
    const std::int64_t i = static_cast<std::int64_t>(value) - p.min;
    if (p.labelCount == 0 || i < 0 || i >= p.labelCount)
        return nullptr;
    return p.labels[i];
}

bool isListParameter(const SequencerParameter& p) noexcept
{
    return p.format == 5 || p.format == 6 || p.format == 7;
}

std::int32_t clampToParameter(const SequencerParameter& p, std::int64_t value) noexcept
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, p.min, p.max));
}

std::int32_t adjustedParameterValue(const SequencerParameter& p, std::int32_t value,
                                    std::int32_t amount) noexcept
{
    const std::int64_t units = isListParameter(p) ? amount / 2 : amount;
    return clampToParameter(p, static_cast<std::int64_t>(value) + units * p.step);
}

std::span<const SequencerParameter> machineParameters() noexcept
{
    return kMachineParameters;
}
std::span<const SequencerParameter> voiceParameters() noexcept
{
    return kVoiceParameters;
}
std::span<const SequencerParameter> masterParameters() noexcept
{
    return kMasterParameters;
}

const SequencerParameter* findSequencerParameter(int id) noexcept
{
    const auto key = static_cast<std::uint8_t>(id);
    for (auto table : {machineParameters(), voiceParameters(), masterParameters()})
        for (const auto& p : table)
            if (p.id == key)
                return &p;
    return nullptr;
}

std::span<const Scale> scales() noexcept
{
    return kScales;
}

const Scale& scaleForValue(std::int32_t value) noexcept
{
    return kScales[std::clamp(value, 0, kScaleCount - 1)];
}

std::span<const MachineTypeInfo> machineTypes() noexcept
{
    return kMachineTypes;
}

bool isValidMachineType(std::int32_t type) noexcept
{
    return std::any_of(std::begin(kMachineTypes), std::end(kMachineTypes),
                       [type](const MachineTypeInfo& m) { return m.id == type; });
}

const char* machineTypeName(std::int32_t type) noexcept
{
    for (const auto& m : kMachineTypes)
        if (m.id == type)
            return m.name;
    return "";
}

std::span<const ShiftTableEntry> shiftTable() noexcept
{
    return kShiftTable;
}

bool shiftEnables(std::int32_t commandType) noexcept
{
    for (const auto& e : kShiftTable)
        if (e.command == commandType)
            return e.enabled;
    return false;
}

} // namespace vesk
