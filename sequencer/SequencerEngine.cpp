/*
 * Drives the sequencer one audio block at a time. While playing, each track's clock in `playState`
 * finds the steps that start inside the block, the track's machine reports them into `events`,
 * `scheduleNotes` works on those same events, and the voices render the result. The clock advances
 * last, so all the earlier stages see the same block start. Variation changes are queued on the
 * track and carried out from inside the step loop, which keeps them on musical boundaries.
 */
#include "sequencer/SequencerEngine.h"

#include "sequencer/NoteScheduler.h"
#include "sequencer/SequencerHandOver.h"

#include <algorithm>

namespace vesk
{

const SequencerParameter* trackParameter(const SequencerTrack& track, int id) noexcept
{
    if (const SequencerParameter* own = findSoundEngineParameter(track.soundEngine, id))
        return own;
    const SequencerParameter* p = findSequencerParameter(id);
    // The id is compared again so that a descriptor for another parameter is never returned;
    // callers get null instead.
    return (p && p->id == id) ? p : nullptr;
}

SequencerEngine::SequencerEngine()
{
    buildVoicePresets(presets);
    sortVoicePresets(presets);
}

void SequencerEngine::resetClocks(std::uint64_t position) noexcept
{
    for (int i = 0; i < kSequencerTrackCount; ++i)
    {
        auto& ps = playState[static_cast<std::size_t>(i)];
        ps.nextStepSample = position;
        ps.stepCounter = 0;
        ps.lastDiv = -1;
        // With `started` false, the next `runMachines` places step 0 at its own block start,
        // replacing the position stored here.
        ps.started = false;
        generatorState[static_cast<std::size_t>(i)].clear();
    }
}

// Two time bases meet here: `blockStart` is the song position, while `releaseBase` is the bridge's
// running counter, on which note ends are counted.
bool SequencerEngine::scheduleNotes(std::uint64_t blockStart, int numSamples, double sampleRate, double tempo,
                                    std::uint64_t releaseBase) noexcept
{
    return vesk::scheduleNotes(song, events, blockStart, numSamples, sampleRate, tempo, releaseBase);
}

void SequencerEngine::process(const SequencerBlockContext& context, float* const* output,
                              int numSamples) noexcept
{
    events.clear();
    // Zeroing comes before the playing check, so a stopped sequencer outputs silence rather than
    // stale samples.
    if (output && numSamples > 0)
        for (int c = 0; c < 2; ++c)
            if (output[c])
                std::fill(output[c], output[c] + numSamples, 0.0f);

    // Decay runs before new notes are marked: a note sets `hold` to 3 in its own block, and the
    // next three blocks without notes bring it to 2, 1 and 0.
    for (auto& a : activity)
    {
        a.lit = false;
        if (a.hold > 0)
            --a.hold;
    }

    // Tempo is taken before the machines run, so step lengths and note scheduling in this block
    // agree on it.
    applyTempo(static_cast<double>(song.masterValue(ParamId::Tempo)));

    if (status.playing)
    {
        const std::uint64_t blockStart = clock.samplePosition;
        // A negative count becomes 0 here; converted directly to unsigned it would turn into a
        // huge block.
        const auto length = static_cast<std::uint32_t>(std::max(numSamples, 0));
        runMachines(blockStart, length, context.sampleRate);
        scheduleNotes(blockStart, numSamples, context.sampleRate, clock.tempo, context.sampleCounter);

        std::array<bool, kSequencerTrackCount> seen{};
        std::array<std::uint32_t, kSequencerTrackCount> latest{};
        for (const SequencerNoteOn& n : events.noteOns)
        {
            if (n.track >= kSequencerTrackCount)
                continue;
            const auto offset = static_cast<std::uint32_t>(n.sampleOffset);
            // The note latest in the block decides the step shown, whatever the list order:
            // offsets 10, 200, 50 leave the step of the note at 200. On a tie the later entry
            // wins.
            if (!seen[n.track] || offset >= latest[n.track])
            {
                auto& a = activity[n.track];
                a.lit = true;
                a.step = n.step;
                a.hold = 3;
                seen[n.track] = true;
                latest[n.track] = offset;
            }
        }

        voices.render(song, events, output, numSamples, context.sampleRate);
        advanceClock(numSamples, context.sampleRate);
        status.beatPosition = clock.beatPosition;
    }
    status.tempo = clock.tempo;
}

// A false result ends the track's step loop for this block. Machine types without a case return
// true, so their clock keeps counting silently.
bool SequencerEngine::callMachine(int t, const StepTick& tick) noexcept
{
    SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
    const auto index = static_cast<std::uint8_t>(t);
    switch (track.machine)
    {
        case MachineType::Euclidean:
            return euclidean.generate(index, track, tick, events);
        case MachineType::Step:
            return step.generate(index, track, tick, events);
        case MachineType::Generative:
            return generative.generate(index, track, generatorState[static_cast<std::size_t>(t)], tick,
                                       events);
        case MachineType::Arpeggiator:
            return arpeggiator.generate(index, track.params, heldNotes[static_cast<std::size_t>(t)], tick,
                                        events);
        default:
            return true;
    }
}

void SequencerEngine::loadVariation(SequencerTrack& track, int variation) noexcept
{
    // `playing` must change first, because the calls below work on the variation now playing.
    track.playing = static_cast<std::uint8_t>(std::clamp(variation, 0, kVariationCount - 1));
    track.loadLivePage();
    const SequencerVariation& v = track.playingVariation();
    track.machine = v.machine;
    track.generatorMode = v.generatorMode;
    for (int id = 0; id < kStoredMachineParameterCount; ++id)
    {
        const SequencerParameter* d = findSequencerParameter(id);
        const std::int32_t value = v.params[static_cast<std::size_t>(id)];
        // Stored values are clamped to the descriptor's range; ids without a descriptor are copied
        // as they are.
        track.params.values[static_cast<std::size_t>(id)] = d ? clampToParameter(*d, value) : value;
    }
    track.generatorParams = v.generatorParams;
}

void SequencerEngine::launchQueued(int t) noexcept
{
    SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
    const std::uint8_t target = track.queued;
    // The request is cleared before it is checked, so a target that is already playing or out of
    // range is dropped, not retried at each boundary.
    track.queued = kNoQueuedVariation;
    if (target == track.playing || target >= kVariationCount)
        return;
    const MachineType oldMachine = track.machine;
    const GenMode oldMode = track.generatorMode;
    // Both stores must precede `loadVariation`, which overwrites the live machine, mode and
    // parameters. They also precede the copy below, which fills a target without music from the
    // playing variation.
    track.storeLivePage();
    track.storeLiveSettings();
    if (!track.variations[target].holdsMusic)
        track.variations[target] = track.playingVariation();
    loadVariation(track, target);
    auto& ps = playState[static_cast<std::size_t>(t)];
    // Only the step count restarts; `nextStepSample` stays, so the new variation begins exactly on
    // the step already due.
    ps.stepCounter = 0;
    if (track.machine != oldMachine || track.generatorMode != oldMode)
        generatorState[static_cast<std::size_t>(t)].clear();
}

void SequencerEngine::runMachines(std::uint64_t blockStart, std::uint32_t numSamples,
                                  double sampleRate) noexcept
{
    // Written as a negation so that NaN is rejected along with zero and negative rates.
    if (!(sampleRate > 0.0))
        return;
    const std::uint64_t blockEnd = blockStart + numSamples;
    for (int i = 0; i < kSequencerTrackCount; ++i)
    {
        SequencerTrack& track = song.tracks[static_cast<std::size_t>(i)];
        TrackPlayState& ps = playState[static_cast<std::size_t>(i)];
        std::int32_t div = track.params.value(ParamId::Div);
        std::uint64_t stepLen = samplesPerStep(div, clock.tempo, sampleRate);

        if (!ps.started)
        {
            ps.nextStepSample = blockStart;
            ps.stepCounter = 0;
            ps.started = true;
            ps.lastDiv = div;
        }
        else if (div != ps.lastDiv)
        {
            // A changed division restarts the spacing from this block: with a block start of 1000
            // and a step of 6000 samples, the next step falls at 7000. A tempo change alone leaves
            // the step already due in place and affects the ones after it.
            ps.nextStepSample = blockStart + stepLen;
            ps.lastDiv = div;
        }

        // The block end is exclusive. With 512 samples from 0 and steps of 200, steps fall at 0,
        // 200 and 400; 600 waits for the next block, at offset 88. The cap of 128 bounds the work
        // per track even if the step length is 0.
        for (int calls = 0; ps.nextStepSample < blockEnd && calls < 128; ++calls)
        {
            if (track.queued != kNoQueuedVariation)
            {
                // The Step machine can switch at any page start; the others wait for the cycle to
                // wrap to 0.
                const bool boundary = track.machine == MachineType::Step ? ps.stepCounter % kStepsPerPage == 0
                                                                         : ps.stepCounter == 0;
                if (boundary)
                {
                    launchQueued(i);
                    div = track.params.value(ParamId::Div);
                    stepLen = samplesPerStep(div, clock.tempo, sampleRate);
                    // Recording the new division keeps the next block from treating it as a change
                    // and moving the due step.
                    ps.lastDiv = div;
                }
            }
            // Steps that lie before the block are counted but not played, so a late track catches
            // up without a burst of notes.
            if (ps.nextStepSample >= blockStart)
            {
                StepTick tick;
                tick.sampleOffset = static_cast<std::int32_t>(ps.nextStepSample - blockStart);
                tick.samplePosition = ps.nextStepSample;
                tick.step = ps.stepCounter;
                if (!callMachine(i, tick))
                    break;
            }
            // At least 1, since the count is taken modulo this value.
            const int cycle = std::max(track.cycleLength(), 1);
            ps.nextStepSample += stepLen;
            ps.stepCounter = static_cast<std::uint8_t>((ps.stepCounter + 1) % cycle);
        }
    }
}

void SequencerEngine::publish(SequencerSnapshotBuffer& buffer) const noexcept
{
    SequencerSnapshot snapshot;
    buildSnapshot(snapshot);
    // The snapshot is complete before it is handed over. This is the buffer's writer side, so only
    // the audio thread may call it.
    buffer.publish(snapshot);
}

int SequencerEngine::selected() const noexcept
{
    // Clamped so that the result can always index the per-track arrays.
    return std::clamp(status.selectedTrack, 0, kSequencerTrackCount - 1);
}

int SequencerEngine::keyboardTarget() const noexcept
{
    // A lock on a track number out of range is ignored, and the selected track is used.
    if (song.keyboardLocked && song.keyboardLockTrack < kSequencerTrackCount)
        return song.keyboardLockTrack;
    return selected();
}

void SequencerEngine::setVoicePresets(std::vector<VoicePresetEntry> list)
{
    if (list.empty())
    {
        buildVoicePresets(list);
        sortVoicePresets(list);
    }
    presets = std::move(list);
}

} // namespace vesk
