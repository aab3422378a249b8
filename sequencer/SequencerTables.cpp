/*
 * Keeps the fixed rows that describe parameters, scales, machine types and shift commands, and
 * answers lookups over them. A caller usually finds a parameter row by id and hands it to the
 * label, clamp and adjust helpers, which work only from the row's range, format and labels.
 * Parameters, machine types and shift commands are matched by their stored number, but a scale is
 * picked by its position in the table. Nothing here changes at run time, so the returned spans,
 * pointers and references stay valid for the whole program and need no lock.
 */
#include "sequencer/SequencerTables.h"

#include <algorithm>

namespace vesk
{
namespace
{

// Rows that leave out step move by 1. In a list row, labelCount has to equal the number of label
// strings, and the range has to span just as many values: DIV runs 0..6 with 7 labels. The SCALE
// labels follow the row order of kScales, so a scale added or moved there needs the same change
// here.
constexpr SequencerParameter kMachineParameters[] = {
    {.id = 0, .scope = 0, .name = "STEPS", .min = 1, .max = 64, .defaultValue = 16, .format = 0},
    {.id = 1, .scope = 0, .name = "PULSES", .min = 0, .max = 64, .defaultValue = 4, .format = 0},
    {.id = 2, .scope = 0, .name = "ROT", .min = -63, .max = 63, .defaultValue = 0, .format = 0},
    {.id = 3,
     .scope = 0,
     .name = "DIV",
     .min = 0,
     .max = 6,
     .defaultValue = 4,
     .format = 6,
     .labels = {"1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64"},
     .labelCount = 7},
    {.id = 4, .scope = 0, .name = "VEL", .min = 1, .max = 127, .defaultValue = 100, .format = 0},
    {.id = 5, .scope = 0, .name = "GATE", .min = 1, .max = 100, .defaultValue = 50, .format = 1},
    {.id = 6, .scope = 0, .name = "REPEAT", .min = 1, .max = 8, .defaultValue = 1, .format = 0},
    {.id = 7, .scope = 0, .name = "PROB", .min = 0, .max = 100, .defaultValue = 100, .format = 1},
    {.id = 8, .scope = 0, .name = "ROOT", .min = 0, .max = 11, .defaultValue = 0, .format = 4},
    {.id = 9,
     .scope = 0,
     .name = "SCALE",
     .min = 0,
     .max = 20,
     .defaultValue = 1,
     .format = 5,
     .labels = {"CHRM",   "MAJ",    "MIN",  "DOR",   "MAJPEN", "PHRG",   "HARMIN",
                "BLUES",  "MINPEN", "LYD",  "MIXO",  "LOCR",   "WHOLE",  "DBHARM",
                "HUNMIN", "PHRDOM", "HIRA", "INSEN", "PROM",   "WH OCT", "PERS"},
     .labelCount = 21},
    {.id = 10, .scope = 0, .name = "SPREAD", .min = 0, .max = 100, .defaultValue = 0, .format = 1},
    {.id = 11, .scope = 0, .name = "OCT", .min = 1, .max = 4, .defaultValue = 1, .format = 0},
    {.id = 12, .scope = 0, .name = "ACCENT", .min = 0, .max = 127, .defaultValue = 120, .format = 0},
    {.id = 13, .scope = 0, .name = "RNDVEL", .min = 0, .max = 100, .defaultValue = 0, .format = 1},
    {.id = 14, .scope = 0, .name = "RNDTIME", .min = 0, .max = 100, .defaultValue = 0, .format = 1},
    {.id = 15, .scope = 0, .name = "TONE", .min = 0, .max = 100, .defaultValue = 50, .format = 1},
};

// The ids start at 20 because 16..19 belong to the voice rows, and findSequencerParameter relies
// on the ids of the three tables not overlapping.
constexpr SequencerParameter kMasterParameters[] = {
    {.id = 20, .scope = 2, .name = "TEMPO", .min = 30, .max = 300, .defaultValue = 120, .format = 2},
    {.id = 21, .scope = 2, .name = "SWING", .min = 0, .max = 75, .defaultValue = 0, .format = 1},
    {.id = 22, .scope = 2, .name = "MASTER", .min = 0, .max = 100, .defaultValue = 80, .format = 1},
};

// Row n must carry id n, since scaleForValue uses the SCALE value as an index. Intervals are
// ascending semitones from the root, and only the first count entries are valid: Blues uses 6, and
// the other 6 stay 0 and would read as extra roots.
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

// The numbers match the MachineType enum and begin at 1, so 0 is not a valid machine type.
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
    // The subtraction is done in 64 bits so an extreme value cannot overflow before the range
    // check. For DIV, value 4 gives index 4 and the label "1/16", while 7 gives null.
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
    // Clamping happens before narrowing, so a sum far outside 32 bits still ends at min or max
    // instead of wrapping.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, p.min, p.max));
}

std::int32_t adjustedParameterValue(const SequencerParameter& p, std::int32_t value,
                                    std::int32_t amount) noexcept
{
    // A single encoder tick leaves a list where it is, because 1 / 2 and -1 / 2 are both 0. With
    // DIV at 4, an amount of 5 gives 2 units and reaches 6, and a larger amount stays at 6.
    const std::int64_t units = isListParameter(p) ? amount / 2 : amount;
    return clampToParameter(p, static_cast<std::int64_t>(value) + units * p.step);
}

std::span<const SequencerParameter> machineParameters() noexcept
{
    return kMachineParameters;
}
std::span<const SequencerParameter> voiceParameters() noexcept
{
    return kOscVoiceParameters;
}
std::span<const SequencerParameter> masterParameters() noexcept
{
    return kMasterParameters;
}

const SequencerParameter* findSequencerParameter(int id) noexcept
{
    // An id of 265 therefore finds SCALE (9), and -1 becomes 255, which matches no row.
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
    // The clamp keeps the index inside the table only while kScaleCount equals the number of rows.
    // A value of -3 gives Chromatic and 50 gives Persian.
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
    // An unknown type yields an empty string, unlike parameterLabel, whose callers have to check
    // for null.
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
    // The row's flag is returned rather than true, so a command can be listed and still be
    // switched off. A command without a row gives false.
    for (const auto& e : kShiftTable)
        if (e.command == commandType)
            return e.enabled;
    return false;
}

} // namespace vesk
