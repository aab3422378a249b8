/*
 * Builds the sequencer's song data with its defaults and keeps the indices used to reach into it
 * in range. A track plays from live fields, while its variations hold stored copies; the store and
 * load methods move data between the two through the playing variation and its edit page.
 * Parameter defaults come from the catalog tables, and a song finishes its tracks once more to
 * give each its own channel. The clock keeps a sample position and a beat position that advance
 * together.
 */
#include "sequencer/SequencerModel.h"

#include "sequencer/GenerativeMachine.h"
#include "sequencer/SequencerCatalog.h"

#include <algorithm>

namespace vesk
{
namespace
{

} // namespace

TrackParameterValues::TrackParameterValues() noexcept
{
    for (const auto& p : machineParameters())
        values[p.id] = p.defaultValue;
    for (const auto& p : voiceParameters())
        values[p.id] = p.defaultValue;
}

std::int32_t TrackParameterValues::value(int id) const noexcept
{
    return (id >= 0 && id < kTrackParameterCount) ? values[static_cast<std::size_t>(id)] : 0;
}

GeneratorParameters::GeneratorParameters() noexcept
{
    for (const auto& mode : generatorModes())
        for (int j = 0; j < mode.rowCount && j < 8; ++j)
        {
            const auto& row = mode.rows[j];
            // A linked row starts at 0 and its table default is not used.
            values[static_cast<std::size_t>((mode.id - 1) * 8 + j)] = row.linked ? 0 : row.defaultValue;
        }
}

std::int32_t GeneratorParameters::at(int mode, int row) const noexcept
{
    // Mode 2, row 3 is entry 11. The row needs its own check: mode 2, row -1 gives 7, a valid
    // entry that belongs to mode 1.
    const int i = (mode - 1) * 8 + row;
    return (i >= 0 && i < 64 && row >= 0 && row < 8) ? values[static_cast<std::size_t>(i)] : 0;
}

void GeneratorParameters::set(int mode, int row, std::int32_t value) noexcept
{
    const int i = (mode - 1) * 8 + row;
    if (i >= 0 && i < 64 && row >= 0 && row < 8)
        values[static_cast<std::size_t>(i)] = value;
}

int SequencerVariation::pagesInUse() const noexcept
{
    return std::clamp<int>(pageCount, 1, kPageCount);
}

SequencerTrack::SequencerTrack() noexcept
{
    finish(0);
}

void SequencerTrack::finish(std::uint8_t index) noexcept
{
    output = SequencerTrackOutput{};
    output.channel = index;
    for (auto& v : variations)
        v = SequencerVariation{};
    // These resets must come before the two stores below, which find their target through the
    // playing index. Live fields such as machine and params are left as they are.
    playing = 0;
    editing = 0;
    queued = kNoQueuedVariation;
    storeLivePage();
    storeLiveSettings();
}

SequencerVariation& SequencerTrack::playingVariation() noexcept
{
    return variations[static_cast<std::size_t>(limitVariation(playing))];
}

const SequencerVariation& SequencerTrack::playingVariation() const noexcept
{
    return variations[static_cast<std::size_t>(limitVariation(playing))];
}

SequencerVariation& SequencerTrack::editVariation() noexcept
{
    return variations[static_cast<std::size_t>(limitVariation(editing))];
}

const SequencerVariation& SequencerTrack::editVariation() const noexcept
{
    return variations[static_cast<std::size_t>(limitVariation(editing))];
}

bool SequencerTrack::editingPlaying() const noexcept
{
    // Compares the limited indices, so a stored 9 and a stored 7 count as the same variation.
    return limitVariation(editing) == limitVariation(playing);
}

SequencerPage& SequencerTrack::currentPage() noexcept
{
    auto& v = playingVariation();
    return v.pages[static_cast<std::size_t>(limitVariation(v.editPage))];
}

const SequencerPage& SequencerTrack::currentPage() const noexcept
{
    const auto& v = playingVariation();
    return v.pages[static_cast<std::size_t>(limitVariation(v.editPage))];
}

void SequencerTrack::storeLivePage() noexcept
{
    currentPage() = livePage;
}

void SequencerTrack::loadLivePage() noexcept
{
    // Overwrites the live page, so edits not yet stored with storeLivePage are lost.
    livePage = currentPage();
}

void SequencerTrack::storeLiveSettings() noexcept
{
    auto& v = playingVariation();
    v.machine = machine;
    v.generatorMode = generatorMode;
    // Ids from kStoredMachineParameterCount up stay in the live parameters alone, so they are not
    // kept per variation.
    for (int id = 0; id < kStoredMachineParameterCount; ++id)
        v.params[static_cast<std::size_t>(id)] = params.values[static_cast<std::size_t>(id)];
    v.generatorParams = generatorParams;
    v.holdsMusic = true;
}

const SequencerStep* SequencerTrack::playingStep(int index) const noexcept
{
    const auto& v = playingVariation();
    const int pages = v.pagesInUse();
    // With two pages in use, index 20 is page 1, step 4, and index 32 gives null.
    if (index < 0 || index >= pages * kStepsPerPage)
        return nullptr;
    const int page = index / kStepsPerPage;
    const auto stepIndex = static_cast<std::size_t>(index % kStepsPerPage);
    if (page == limitVariation(v.editPage))
        return &livePage.steps[stepIndex];
    return &v.pages[static_cast<std::size_t>(page)].steps[stepIndex];
}

int SequencerTrack::cycleLength() const noexcept
{
    switch (machine)
    {
        case MachineType::Step:
            return playingVariation().pagesInUse() * kStepsPerPage;
        case MachineType::Generative:
            return GenerativeMachine::cycleLength(*this);
        case MachineType::Arpeggiator:
            return 64;
        default:
            // The lower limit of 1 keeps the modulus from being zero.
            return std::clamp(params.value(ParamId::Steps), 1, 64);
    }
}

void SequencerClock::advance(int numSamples, double sampleRate) noexcept
{
    // Written as a negated comparison so that a NaN rate is refused too.
    if (!(sampleRate > 0.0) || numSamples < 0)
        return;
    samplePosition += static_cast<std::uint64_t>(static_cast<std::int64_t>(numSamples));
    // At tempo 120 and 48000 Hz, 24000 samples add one beat. A tempo change affects later calls
    // only.
    beatPosition += tempo / 60.0 / sampleRate * numSamples;
}

void SequencerClock::setPosition(std::uint64_t position) noexcept
{
    samplePosition = position;
    // The beat count restarts at zero whatever the position; it is not derived from it.
    beatPosition = 0.0;
}

void SequencerClock::applyTempo(double bpm) noexcept
{
    // A tempo out of range, or NaN, leaves the old one in force instead of being clamped.
    if (bpm > 1.0 && bpm < 400.0)
        tempo = bpm;
}

MasterValues defaultMasterValues() noexcept
{
    MasterValues m{};
    for (const auto& p : masterParameters())
        m[static_cast<std::size_t>(p.id - ParamId::Tempo)] = p.defaultValue;
    return m;
}

SequencerSong::SequencerSong() noexcept
{
    // Each track's constructor has already finished it as index 0; this pass sets the real
    // channel.
    for (std::size_t i = 0; i < tracks.size(); ++i)
        tracks[i].finish(static_cast<std::uint8_t>(i));
}

std::int32_t SequencerSong::masterValue(int id) const noexcept
{
    if (id < ParamId::Tempo || id > ParamId::Master)
        return 0;
    return master[static_cast<std::size_t>(id - ParamId::Tempo)];
}

bool SequencerSong::setMasterValue(int id, std::int32_t value) noexcept
{
    // Lower ids are track parameters and would give a negative index into master.
    if (id < ParamId::Tempo)
        return false;
    const SequencerParameter* p = findSequencerParameter(id);
    if (!p || p->id != id)
        return false;
    master[static_cast<std::size_t>(id - ParamId::Tempo)] = clampToParameter(*p, value);
    return true;
}

} // namespace vesk
