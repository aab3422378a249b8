#pragma once

#include "sequencer/SequencerTables.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vesk
{

// A track's role, known from the voice preset it plays: 1 KICK .. 15 MISC, 0 none.
using TrackRole = std::uint8_t;

namespace Role
{
inline constexpr TrackRole Kick = 1;
inline constexpr TrackRole Snare = 2;
inline constexpr TrackRole Clap = 3;
inline constexpr TrackRole Hat = 4;
inline constexpr TrackRole Perc = 5;
inline constexpr TrackRole Bass = 6;
inline constexpr TrackRole Chord = 7;
inline constexpr TrackRole Pluck = 8;
inline constexpr TrackRole Lead = 9;
inline constexpr TrackRole Pad = 10;
inline constexpr TrackRole Texture = 11;
inline constexpr TrackRole Noise = 12;
inline constexpr TrackRole Ambience = 13;
inline constexpr TrackRole Fx = 14;
inline constexpr TrackRole Misc = 15;
} // namespace Role

inline constexpr int kRoleCount = 15;

// The role's name, or "" for anything outside 1..15 (only the low 8 bits count).
const char* roleName(int role) noexcept;

struct Genre
{
    std::uint8_t id = 0;
    const char* name = "";
    const char* description = "";
};

struct PatternTemplate
{
    std::uint8_t id = 0;
    const char* name = "";
    const char* description = "";
};

struct PresetSetting
{
    std::int32_t parameter = 0;
    std::int32_t value = 0;
};

struct PresetMacro
{
    const char* label = "";
    std::int32_t format = 0;
    std::int32_t value = 0;
    std::int32_t parameter = 0;
};

struct VoicePreset
{
    std::uint8_t id = 0;
    std::uint8_t role = 0;
    const char* name = "";
    const char* description = "";
    const char* style = "";
    std::uint8_t soundEngine = 0;
    std::uint8_t genre = 0;
    std::uint8_t patternTemplate = 0;
    PresetSetting settings[8] = {};
    std::uint8_t settingCount = 0;
    PresetMacro macros[8] = {};
    std::uint8_t macroCount = 0;
};

struct PresetGenrePair
{
    std::uint8_t voicePreset = 0;
    std::uint8_t genre = 0;
};

struct PresetTemplatePair
{
    std::uint8_t voicePreset = 0;
    std::uint8_t patternTemplate = 0;
};

// A built-in sound engine and what the voice parameter ids 16..19 mean for it, in display order.
struct SoundEngine
{
    std::uint8_t id = 0;
    const char* name = "";
    SequencerParameter parameters[4] = {};
    std::uint8_t parameterCount = 0;
};

// One parameter row of a generator mode. A linked row has no range of its own: its value is the
// track's machine parameter linkedParameter.
struct GeneratorParameterRow
{
    std::uint8_t id = 0;
    std::uint8_t format = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::int32_t defaultValue = 0;
    std::int32_t step = 1;
    const char* labels[24] = {};
    std::uint8_t labelCount = 0;
    bool linked = false;
    std::uint8_t linkedParameter = 7;
    std::uint8_t rowClass = 1; // carried as tabled, read by nothing
};

struct GeneratorMode
{
    std::uint8_t id = 0;
    std::uint8_t modeClass = 0; // carried as tabled, read by nothing
    GeneratorParameterRow rows[8] = {};
    std::uint8_t rowCount = 0;
};

// The encoder layout of a generator mode: for each slot the row index, labels and display format.
struct GeneratorLayoutSlot
{
    std::int32_t index = 0;
    const char* name = "";
    const char* shortName = "";
    std::int32_t format = 0;
};

struct GeneratorLayout
{
    std::int32_t mode = 0;
    const char* name = "";
    GeneratorLayoutSlot slots[8] = {};
    std::int32_t count = 0;
};

inline constexpr int kGeneratorModeCount = 3;
inline constexpr int kGeneratorSeedIndex = 7; // the row of format 3 in every mode

std::span<const Genre> genres() noexcept;                       // 9 rows
std::span<const PatternTemplate> patternTemplates() noexcept;   // 13 rows
std::span<const VoicePreset> voicePresets() noexcept;           // 15 rows
std::span<const PresetGenrePair> presetGenres() noexcept;       // 95 pairs
std::span<const PresetTemplatePair> presetTemplates() noexcept; // 47 pairs
std::span<const SoundEngine> soundEngines() noexcept;           // 4 rows
std::span<const GeneratorMode> generatorModes() noexcept;       // 3 rows
std::span<const GeneratorLayout> generatorLayouts() noexcept;   // 3 rows

// Look-ups by id compare as uint8; id 0 finds nothing.
const Genre* findGenre(int id) noexcept;
const char* genreName(int id) noexcept; // "" where findGenre finds nothing
const PatternTemplate* findPatternTemplate(int id) noexcept;
const VoicePreset* findVoicePreset(int id) noexcept;
const SoundEngine* findSoundEngine(int id) noexcept;
const GeneratorMode* findGeneratorMode(int id) noexcept;
const GeneratorLayout* findGeneratorLayout(int id) noexcept;
inline const GeneratorMode* findGeneratorMode(GenMode mode) noexcept
{
    return findGeneratorMode(static_cast<int>(mode));
}
inline const GeneratorLayout* findGeneratorLayout(GenMode mode) noexcept
{
    return findGeneratorLayout(static_cast<int>(mode));
}
// The sound engine's own descriptor for a voice id, or null.
const SequencerParameter* findSoundEngineParameter(int soundEngine, int id) noexcept;

// One element of the engine's voice preset list.
struct VoicePresetEntry
{
    std::uint8_t kind = 0; // 0 built-in voice preset, 1 an entry identified by id
    std::uint8_t role = 0;
    std::uint8_t presetId = 0;
    std::int32_t id = 0;
    bool flag1 = false;
    std::string detail;
    std::string sortKey;
    const char* roleName = "";
    std::string name;
    const char* genreName = "";
    bool flag2 = false;
};

// Appends one entry per built-in voice preset, in table order.
void buildVoicePresets(std::vector<VoicePresetEntry>& list);
// Stable sort by role (0 last), built-in entries first, then name / sort key.
void sortVoicePresets(std::vector<VoicePresetEntry>& list);
bool voicePresetBefore(const VoicePresetEntry& a, const VoicePresetEntry& b) noexcept;

} // namespace vesk
