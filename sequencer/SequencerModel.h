#pragma once

#include "sequencer/SequencerTables.h"

#include <array>
#include <cstdint>

namespace vesk
{

inline constexpr int kSequencerTrackCount = 16;
inline constexpr int kVariationCount = 8;
inline constexpr int kPageCount = 8;
inline constexpr int kStepsPerPage = 16;
inline constexpr int kSceneCount = 8;
inline constexpr std::uint8_t kNoQueuedVariation = 255;

// A variation or page index from a song, held to the last one.
constexpr int limitVariation(std::uint8_t index) noexcept
{
    return index < kVariationCount ? index : kVariationCount - 1;
}
constexpr int limitPage(std::uint8_t index) noexcept
{
    return index < kPageCount ? index : kPageCount - 1;
}

// One step. A value whose authored flag is false is not used: the track's parameter applies.
struct SequencerStep
{
    bool on = false;
    bool pitchAuthored = false;
    std::uint8_t pitch = 60;
    bool velocityAuthored = false;
    std::uint8_t velocity = 100;
    bool gateAuthored = false;
    std::uint8_t gate = 50;
    bool probabilityAuthored = false;
    std::uint8_t probability = 100;
    bool repeatsAuthored = false;
    std::uint8_t repeats = 1;

    bool operator==(const SequencerStep&) const = default;
};

struct SequencerPage
{
    std::array<SequencerStep, kStepsPerPage> steps{};

    bool operator==(const SequencerPage&) const = default;
};

// The live machine and voice parameters of a track, indexed by parameter id 0..19.
struct TrackParameterValues
{
    std::array<std::int32_t, kTrackParameterCount> values{};

    TrackParameterValues() noexcept;
    // values[id] for 0 <= id < 20, else 0.
    std::int32_t value(int id) const noexcept;
    std::int32_t operator[](int id) const noexcept { return value(id); }
    bool operator==(const TrackParameterValues&) const = default;
};

// The generator parameters of all modes: entry (mode - 1) * 8 + j is row j of mode `mode`.
struct GeneratorParameters
{
    std::array<std::int32_t, 64> values{};

    GeneratorParameters() noexcept;
    std::int32_t at(int mode, int row) const noexcept;
    void set(int mode, int row, std::int32_t value) noexcept;
    std::int32_t at(GenMode mode, GenRow row) const noexcept
    {
        return at(static_cast<int>(mode), static_cast<int>(row));
    }
    void set(GenMode mode, GenRow row, std::int32_t value) noexcept
    {
        set(static_cast<int>(mode), static_cast<int>(row), value);
    }
    bool operator==(const GeneratorParameters&) const = default;
};

// One of the variations A-H of a track.
struct SequencerVariation
{
    std::array<SequencerPage, kPageCount> pages{};
    std::uint8_t editPage = 0;
    std::uint8_t pageCount = 1;
    MachineType machine = MachineType::Generative;
    GenMode generatorMode = GenMode::Euclid;
    std::array<std::int32_t, kStoredMachineParameterCount> params{};
    GeneratorParameters generatorParams;
    bool holdsMusic = false;
    bool modified = false;

    // pageCount read as 1..8.
    int pagesInUse() const noexcept;
    bool operator==(const SequencerVariation&) const = default;
};

// Where a track's notes are meant to go; carried along and copied into snapshots only.
struct SequencerTrackOutput
{
    bool external = false;
    char portName[16] = {'I', 'n', 't', 'e', 'r', 'n', 'a', 'l'};
    std::uint8_t channel = 0;

    bool operator==(const SequencerTrackOutput&) const = default;
};

struct SequencerTrack
{
    TrackParameterValues params;
    GeneratorParameters generatorParams;
    MachineType machine = MachineType::Generative;
    std::uint8_t soundEngine = 1;
    std::uint8_t voicePreset = 0;
    std::uint8_t genre = 0;
    std::uint8_t soundVariant = 0;
    std::uint8_t patternTemplate = 0;
    std::uint8_t patternVariant = 0;
    GenMode generatorMode = GenMode::Euclid;
    SequencerTrackOutput output;
    std::array<SequencerVariation, kVariationCount> variations{};
    std::uint8_t playing = 0;
    std::uint8_t editing = 0;
    std::uint8_t queued = kNoQueuedVariation;
    SequencerPage livePage;
    bool muted = false;

    // A finished track as the song builds it (for channel / track index 0).
    SequencerTrack() noexcept;
    // Output record for the track index; variations reset; A holds the live page and settings.
    void finish(std::uint8_t index) noexcept;

    // The playing variation (index limited to 7) and its current page (editPage limited to 7).
    SequencerVariation& playingVariation() noexcept;
    const SequencerVariation& playingVariation() const noexcept;
    SequencerVariation& editVariation() noexcept;
    const SequencerVariation& editVariation() const noexcept;
    bool editingPlaying() const noexcept;
    // Page editPage (limited to 7) of the playing variation, as stored.
    SequencerPage& currentPage() noexcept;
    const SequencerPage& currentPage() const noexcept;

    // Live page into page editPage of the playing variation.
    void storeLivePage() noexcept;
    // Page editPage of the playing variation into the live page.
    void loadLivePage() noexcept;
    // Live machine, generator mode, parameters 0..14 and generator parameters into the playing
    // variation, which then holds music.
    void storeLiveSettings() noexcept;

    // The step the step machine plays for an index within the playing variation, or null beyond
    // its pages. The edit page is read from the live page so edits sound before they are stored.
    const SequencerStep* playingStep(int index) const noexcept;

    // The step counter's modulus for the live machine type.
    int cycleLength() const noexcept;

    bool operator==(const SequencerTrack&) const = default;
};

struct SequencerClock
{
    double tempo = 120.0;
    std::uint64_t samplePosition = 0; // samples since the last Stop, advanced only while playing
    double beatPosition = 0.0;

    // Nothing when sampleRate <= 0; else moves both positions on by numSamples.
    void advance(int numSamples, double sampleRate) noexcept;
    void setPosition(std::uint64_t position) noexcept;
    // Takes bpm only when 1 < bpm < 400.
    void applyTempo(double bpm) noexcept;
};

using MasterValues = std::array<std::int32_t, 3>;
// TEMPO, SWING and MASTER from their descriptors.
MasterValues defaultMasterValues() noexcept;

struct SequencerSong
{
    std::array<SequencerTrack, kSequencerTrackCount> tracks{};
    std::array<std::array<std::uint8_t, kSequencerTrackCount>, kSceneCount> scenes{};
    std::array<std::uint8_t, kSequencerTrackCount> trackSampleSlot{};
    MasterValues master = defaultMasterValues();
    std::uint8_t currentScene = 0;
    std::uint8_t padMode = 0;
    std::uint8_t encoderPage = 0;
    bool keyboardLocked = false;
    std::uint8_t keyboardLockTrack = 0;

    SequencerSong() noexcept;

    // master[id - 20] for a master id, else 0.
    std::int32_t masterValue(int id) const noexcept;
    // Accepted only for an id of 20 or more with a descriptor; stores the value clamped to its range.
    bool setMasterValue(int id, std::int32_t value) noexcept;
};

// The step clock of one track.
struct TrackPlayState
{
    std::uint64_t nextStepSample = 0;
    std::uint8_t stepCounter = 0;
    std::int32_t lastDiv = -1;
    bool started = false;
};

// Which tracks just played, shown in the views.
struct TrackActivity
{
    bool lit = false;
    std::uint8_t step = 255;
    std::uint8_t hold = 0;
};

// Which entry of the voice preset list a track last received.
struct PresetSelection
{
    std::uint8_t kind = 0;
    std::uint8_t reserved[3] = {};
    std::int32_t id = 0;
};

// The generative machine's state for one track.
struct GeneratorState
{
    std::int32_t cycles = 0;
    std::uint8_t lastStep = 0;
    bool started = false;
    std::array<std::uint8_t, 16> turingRegister{};
    std::int32_t registerSeed = -1;
    std::int32_t walkPosition = 0;

    void clear() noexcept { *this = GeneratorState{}; }
};

struct StepTick;

// Notes held on a track for the arpeggiator, oldest first.
struct HeldNotes
{
    std::array<std::uint8_t, 8> notes{};
    std::array<std::uint8_t, 8> velocities{};
    std::uint8_t count = 0;
    std::uint8_t velocity = 100; // of the latest note-on

    void clear() noexcept { *this = HeldNotes{}; }
    // The index-th held note after sorting a copy, ascending or descending.
    std::uint8_t sortedNote(std::uint8_t index, bool descending) const noexcept;
    // The arpeggio note for a tick.
    std::uint8_t arpNote(const TrackParameterValues& params, const StepTick& tick,
                         std::uint8_t trackIndex) const noexcept;
};

} // namespace vesk
