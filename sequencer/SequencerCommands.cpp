// Applying the views' commands to the engine (audio thread, before the block is processed).

#include "sequencer/SequencerEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk
{
namespace
{

// A command value as an integer, truncated toward zero; NaN reads as 0, anything huge saturates.
int toInt(float value) noexcept
{
    // NaN has to be caught first: it fails both range comparisons below and would reach the cast,
    // which is undefined for it.
    if (std::isnan(value))
        return 0;
    // The limit is 2^31, which a float holds exactly, while INT_MAX is not representable as a
    // float. The next float below it, 2147483520, still fits an int, so what passes this test can
    // be cast.
    if (value >= 2147483648.0f)
        return std::numeric_limits<int>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// Going through unsigned turns a negative index into a huge one, so a single comparison refuses
// both ends of the range.
bool isTrack(std::int32_t index) noexcept
{
    return static_cast<std::uint32_t>(index) < static_cast<std::uint32_t>(kSequencerTrackCount);
}

// Flags the variation under edit, which need not be the one that is playing.
void markModified(SequencerTrack& track) noexcept
{
    track.editVariation().modified = true;
}

// The page edits of steps go to: the live page while editing the playing variation, else page
// editPage of the edit variation.
SequencerPage& editPage(SequencerTrack& track) noexcept
{
    // The live page is a working copy. A caller that changes it has to call storeLivePage()
    // afterwards, as toggleStep and setStepProperty do, or the variation's own page keeps the old
    // steps.
    if (track.editingPlaying())
        return track.livePage;
    auto& v = track.editVariation();
    return v.pages[static_cast<std::size_t>(limitPage(v.editPage))];
}

// The machine that decides what encoder page 1 shows and edits: the track's live one while the
// playing variation is edited, otherwise the one stored in the variation. The two can differ.
MachineType editedMachine(const SequencerTrack& track) noexcept
{
    return track.editingPlaying() ? track.machine : track.editVariation().machine;
}

GenMode editedGeneratorMode(const SequencerTrack& track) noexcept
{
    return track.editingPlaying() ? track.generatorMode : track.editVariation().generatorMode;
}

// The descriptor an encoder slot addresses on a page (not the stepping slots of page 0 and not the
// generative page).
const SequencerParameter* slotDescriptor(const SequencerTrack& track, int page, int slot) noexcept
{
    // The track's sound engine may not be found; engineCount is then 0 and the engine slots below
    // resolve to null.
    const SoundEngine* engine = findSoundEngine(track.soundEngine);
    const int engineCount = engine ? engine->parameterCount : 0;
    switch (page)
    {
        case 0:
            // With a voice preset loaded, page 0 is a preset page: slots 2 to 4 are fixed
            // parameters and 8 to 15 are the preset's macros. Slots 0, 1 and 6 are dealt with by
            // adjustParameter and resetParameter before they call this, and the remaining slots
            // have no descriptor.
            if (track.voicePreset != 0)
            {
                switch (slot)
                {
                    case 2:
                        return trackParameter(track, ParamId::Vel);
                    case 3:
                        return trackParameter(track, ParamId::Tone);
                    case 4:
                        return trackParameter(track, ParamId::Decay);
                    default:
                        break;
                }
                if (slot >= 8 && slot <= 15)
                {
                    const VoicePreset* preset = findVoicePreset(track.voicePreset);
                    // Slot 10, for example, is macros[2] and exists only if the preset has at
                    // least three macros. The macro supplies just the parameter id; range and
                    // value come from the track's descriptor.
                    if (preset && slot - 8 < preset->macroCount)
                        return trackParameter(track, preset->macros[slot - 8].parameter);
                }
                return nullptr;
            }
            // Without a preset, page 0 maps slots straight onto the sound engine's own parameters.
            // Negative slots would index out of bounds here, so callers reject them first.
            return (engine && slot < engineCount) ? &engine->parameters[slot] : nullptr;
        case 1:
            // On this page the slot number is itself the parameter id.
            return slot < kMachineParameterCount ? trackParameter(track, slot) : nullptr;
        case 4:
            if (slot < 8)
            {
                // A slot whose engine parameter is Decay stays empty; the later parameters are not
                // moved up to fill it.
                if (!engine || slot >= engineCount || engine->parameters[slot].id == ParamId::Decay)
                    return nullptr;
                return &engine->parameters[slot];
            }
            // From slot 8 on, only multiples of 8 are in use, and they all address Tone.
            return slot % 8 == 0 ? trackParameter(track, ParamId::Tone) : nullptr;
        case 5:
            if (slot == 0)
                return trackParameter(track, ParamId::Vel);
            if (slot == 1)
                return trackParameter(track, ParamId::Gate);
            if (slot == 2)
                return trackParameter(track, ParamId::Decay);
            return nullptr;
        default:
            return nullptr;
    }
}

// Fine mode cuts a turn of any size to a single unit in the same direction, so -5 becomes -1. List
// parameters keep the full amount, and 0 stays 0 so that callers can still drop it.
int fineAmount(bool fine, const SequencerParameter& d, int amount) noexcept
{
    if (fine && amount != 0 && !isListParameter(d))
        return amount < 0 ? -1 : 1;
    return amount;
}

} // namespace

// Changes the machine the track is playing. Returns false with nothing touched for a bad track or
// machine, which lets callers mark the variation modified only after a real change.
bool SequencerEngine::setLiveMachine(int t, int machine) noexcept
{
    if (!isTrack(t) || !isValidMachineType(machine))
        return false;
    SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
    track.machine = static_cast<MachineType>(machine);
    // The pattern variant is applied again because the machine has changed under it. This comes
    // after the assignment so that setPatternVariant runs with the new machine in place.
    if (track.voicePreset != 0 && track.patternTemplate != 0)
        setPatternVariant(t, track.patternVariant);
    resetClocks(clock.samplePosition);
    return true;
}

bool SequencerEngine::setLiveGeneratorMode(int t, int mode) noexcept
{
    // Look-ups compare ids as uint8, so 257 would match mode 1. The range test keeps such values
    // out before the cast to GenMode.
    if (!isTrack(t) || mode < 1 || mode > 255 || !findGeneratorMode(mode))
        return false;
    song.tracks[static_cast<std::size_t>(t)].generatorMode = static_cast<GenMode>(mode);
    resetClocks(clock.samplePosition);
    return true;
}

// Stops and rewinds: position, beat position and clocks go back to zero, and sounding voices, held
// keys, track activity and pending events are cleared. Start does not move the position itself, so
// playback begins from the zero left here.
void SequencerEngine::stop() noexcept
{
    status.playing = false;
    setPosition(0);
    status.beatPosition = 0.0;
    resetClocks(0);
    for (auto& a : activity)
        a = TrackActivity{};
    voices.allNotesOff();
    for (auto& h : heldNotes)
        h.clear();
    events.clear();
}

// One pad press does one of three things: mute its track, toggle a step of the selected track, or
// select its track. Pad mode 0 selects, unless shift is held and enabled for this use, in which
// case it mutes as mode 1 does.
void SequencerEngine::pad(int index) noexcept
{
    if (!isTrack(index))
        return;
    SequencerTrack& padTrack = song.tracks[static_cast<std::size_t>(index)];
    if (song.padMode == 1 || (song.padMode == 0 && shiftHeld && shiftEnables(3)))
    {
        padTrack.muted = !padTrack.muted;
        return;
    }
    if (song.padMode == 2)
    {
        // In this mode the pad number is a step index on the selected track, not a track number.
        // It acts on the live page, whichever variation is being edited, and only if the live
        // machine is Step.
        SequencerTrack& track = song.tracks[static_cast<std::size_t>(selected())];
        if (track.machine != MachineType::Step)
            return;
        auto& s = track.livePage.steps[static_cast<std::size_t>(index)];
        s.on = !s.on;
        track.storeLivePage();
        return;
    }
    status.selectedTrack = index;
}

// Common end point for encoder turns and resets. The flags in the change decide between the edited
// variation's stored value and the live track value, and whether the variation is marked modified.
// The track index is used unchecked, so callers pass a valid one.
void SequencerEngine::setMachineParameter(int t, const SequencerParameter& d,
                                          const ParameterChange& change) noexcept
{
    SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
    // A reset ignores the current value and still clamps the value it is given, so a default from
    // elsewhere cannot leave the descriptor's range.
    const auto changed = [&](std::int32_t value)
    {
        return change.reset ? clampToParameter(d, change.resetValue)
                            : adjustedParameterValue(d, value, change.amount);
    };
    // Only the first kStoredMachineParameterCount ids have a place in a variation. An edit of a
    // higher id goes on to the live value below, even when a variation that is not playing is
    // being edited.
    if (change.storedEdit && d.id < kStoredMachineParameterCount)
    {
        auto& stored = track.editVariation().params[d.id];
        stored = changed(stored);
        markModified(track);
        return;
    }
    // Keeps ids without a track parameter out of the array index below.
    if (d.id >= kTrackParameterCount)
        return;
    auto& live = track.params.values[d.id];
    live = changed(live);
    if (change.markModified)
        markModified(track);
}

// Resolves the slot in a fixed order: the preset page's stepping slots, then the generative page,
// then an ordinary descriptor. The first two have no single descriptor to change, so they must be
// taken out before slotDescriptor is asked.
void SequencerEngine::adjustParameter(int slot, int amount) noexcept
{
    if (slot < 0)
        return;
    const int t = selected();
    SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
    const int page = song.encoderPage;
    if (page == 0 && track.voicePreset != 0)
    {
        if (slot == 0 || slot == 1 || slot == 6)
        {
            // These slots use only the direction of the turn: an amount of 5 moves one step, just
            // as 1 does. Zero has no direction and would otherwise count as forwards.
            if (amount == 0)
                return;
            if (slot == 0)
                stepPresetRole(amount < 0);
            else if (slot == 1)
                stepPreset(amount < 0);
            else
                stepSoundVariant(amount < 0);
            return;
        }
    }
    // Tests the edited machine, not the playing one, so the page follows the variation being
    // edited.
    if (page == 1 && editedMachine(track) == MachineType::Generative)
    {
        adjustGeneratorSlot(slot, amount);
        return;
    }
    const SequencerParameter* d = slotDescriptor(track, page, slot);
    if (!d)
        return;
    amount = fineAmount(shiftHeld && shiftEnables(1), *d, amount);
    if (amount == 0)
        return;
    // Only page 1 can write into a variation that is not playing, and only page 1 marks it
    // modified; the other pages change the live track values.
    setMachineParameter(
        t, *d,
        {.storedEdit = page == 1 && !track.editingPlaying(), .amount = amount, .markModified = page == 1});
}

void SequencerEngine::resetParameter(int slot) noexcept
{
    if (slot < 0)
        return;
    const int t = selected();
    SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
    const int page = song.encoderPage;
    const bool presetPage = page == 0 && track.voicePreset != 0;
    if (presetPage)
    {
        // The variant slot goes back to variant 0. The role and preset slots have no default, so a
        // reset leaves them alone.
        if (slot == 6)
        {
            setSoundVariant(t, 0);
            return;
        }
        if (slot == 0 || slot == 1)
            return;
    }
    if (page == 1 && editedMachine(track) == MachineType::Generative)
    {
        resetGeneratorSlot(slot);
        return;
    }
    const SequencerParameter* d = slotDescriptor(track, page, slot);
    if (!d)
        return;
    // On the preset page the default depends on the track's role; elsewhere it is the descriptor's
    // own.
    const std::int32_t value = presetPage ? roleDefault(t, d->id) : d->defaultValue;
    setMachineParameter(t, *d,
                        {.storedEdit = page == 1 && !track.editingPlaying(),
                         .reset = true,
                         .resetValue = value,
                         .markModified = page == 1});
}

// Slot layout of the generative page: 0 to 7 are rows of the current generator mode, 8 steps the
// mode, and 9 to 14 are fixed machine parameters. Other slots do nothing.
void SequencerEngine::adjustGeneratorSlot(int slot, int amount) noexcept
{
    const int t = selected();
    SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
    const bool live = track.editingPlaying();
    const bool fine = shiftHeld && shiftEnables(1);
    const int modeId = static_cast<int>(editedGeneratorMode(track));

    // Sends an ordinary track parameter through setMachineParameter, aimed at the stored or live
    // value to match the variation under edit.
    const auto machineParameter = [&](int id)
    {
        const SequencerParameter* d = trackParameter(track, id);
        if (!d)
            return;
        const int a = fineAmount(fine, *d, amount);
        if (a == 0)
            return;
        setMachineParameter(t, *d, {.storedEdit = !live, .amount = a, .markModified = true});
    };

    if (slot >= 0 && slot < 8)
    {
        const GeneratorLayout* layout = findGeneratorLayout(modeId);
        const GeneratorMode* mode = findGeneratorMode(modeId);
        // The layout gives the slot order and the mode gives the ranges, so both tables need an
        // entry for this id.
        if (!layout || !mode || slot >= layout->count)
            return;
        // The slot is translated through the layout, so a slot's place on the page need not match
        // its row's place in the mode. The range check guards the row access against a layout that
        // names a row the mode lacks.
        const int index = layout->slots[slot].index;
        if (index < 0 || index >= mode->rowCount)
            return;
        const GeneratorParameterRow& row = mode->rows[index];
        if (row.linked)
        {
            machineParameter(row.linkedParameter);
            return;
        }
        int a = amount;
        // Fine mode halves the amount for formats 1 and 2 and uses a single unit for the rest. The
        // halving truncates toward zero: 5 becomes 2, while 1 and -1 become 0 and are dropped by
        // the next test.
        if (fine && a != 0)
            a = (row.format == 1 || row.format == 2) ? a / 2 : (a < 0 ? -1 : 1);
        if (a == 0)
            return;
        GeneratorParameters& params = live ? track.generatorParams : track.editVariation().generatorParams;
        // Computed in 64 bits because toInt can hand in an amount as large as INT_MAX, which would
        // overflow once multiplied by the step. At value 90 with step 5 and maximum 100, an amount
        // of 3 gives 105 and is stored as 100.
        const std::int64_t next =
            static_cast<std::int64_t>(params.at(modeId, index)) + static_cast<std::int64_t>(a) * row.step;
        params.set(modeId, index,
                   static_cast<std::int32_t>(std::clamp<std::int64_t>(next, row.min, row.max)));
        markModified(track);
        return;
    }
    if (slot == 8)
    {
        if (amount == 0)
            return;
        const auto modes = generatorModes();
        const int n = static_cast<int>(modes.size());
        int position = -1;
        for (int i = 0; i < n; ++i)
            if (modes[static_cast<std::size_t>(i)].id == modeId)
                position = i;
        // Steps with wrap-around. Adding n - 1 instead of subtracting 1 keeps the left side of %
        // non-negative: with 3 modes, going back from position 0 gives 2. A current mode that is
        // not in the table goes to the first one.
        const int next = position < 0 ? 0 : (amount < 0 ? (position + n - 1) % n : (position + 1) % n);
        const int newMode = modes[static_cast<std::size_t>(next)].id;
        if (live)
        {
            // The live mode is changed through the setter because the clocks must restart with it.
            // The stored mode in the other branch does not affect what is playing, so it is simply
            // written.
            if (setLiveGeneratorMode(t, newMode))
                markModified(track);
        }
        else
        {
            track.editVariation().generatorMode = static_cast<GenMode>(newMode);
            markModified(track);
        }
        return;
    }
    // Slot 9 is Div and slot 14 is Oct. resetGeneratorSlot has the same table, and the two must
    // agree or a reset would hit a different parameter than a turn.
    static constexpr int kSlotIds[] = {ParamId::Div,   ParamId::Vel,    ParamId::Root,
                                       ParamId::Scale, ParamId::Spread, ParamId::Oct};
    if (slot >= 9 && slot <= 14)
        machineParameter(kSlotIds[slot - 9]);
}

// Reset counterpart of adjustGeneratorSlot with the same slot layout, except that slot 8 does
// nothing: the generator mode has no default to return to.
void SequencerEngine::resetGeneratorSlot(int slot) noexcept
{
    const int t = selected();
    SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
    const bool live = track.editingPlaying();
    const int modeId = static_cast<int>(editedGeneratorMode(track));

    const auto machineParameter = [&](int id)
    {
        if (const SequencerParameter* d = trackParameter(track, id))
            setMachineParameter(
                t, *d,
                {.storedEdit = !live, .reset = true, .resetValue = d->defaultValue, .markModified = true});
    };

    if (slot >= 0 && slot < 8)
    {
        const GeneratorLayout* layout = findGeneratorLayout(modeId);
        const GeneratorMode* mode = findGeneratorMode(modeId);
        if (!layout || !mode || slot >= layout->count)
            return;
        const int index = layout->slots[slot].index;
        if (index < 0 || index >= mode->rowCount)
            return;
        const GeneratorParameterRow& row = mode->rows[index];
        // A linked row keeps nothing in the generator parameters, so the reset goes to the track
        // parameter and uses that descriptor's default.
        if (row.linked)
        {
            machineParameter(row.linkedParameter);
            return;
        }
        GeneratorParameters& params = live ? track.generatorParams : track.editVariation().generatorParams;
        params.set(modeId, index, std::clamp(row.defaultValue, row.min, row.max));
        markModified(track);
        return;
    }
    static constexpr int kSlotIds[] = {ParamId::Div,   ParamId::Vel,    ParamId::Root,
                                       ParamId::Scale, ParamId::Spread, ParamId::Oct};
    if (slot >= 9 && slot <= 14)
        machineParameter(kSlotIds[slot - 9]);
}

void SequencerEngine::toggleStep(int stepIndex) noexcept
{
    if (static_cast<std::uint32_t>(stepIndex) >= static_cast<std::uint32_t>(kStepsPerPage))
        return;
    SequencerTrack& track = song.tracks[static_cast<std::size_t>(selected())];
    auto& s = editPage(track).steps[static_cast<std::size_t>(stepIndex)];
    s.on = !s.on;
    // editPage returned the live page in this case, so the change has to be copied back into the
    // variation.
    if (track.editingPlaying())
        track.storeLivePage();
    markModified(track);
}

void SequencerEngine::setMachineCommand(int t, float value) noexcept
{
    if (!isTrack(t))
        return;
    SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
    const int v = toInt(value);
    // While the playing variation is edited, the change goes through setLiveMachine and is heard;
    // otherwise only the stored machine changes and playback is left alone. An invalid machine
    // changes nothing and does not mark the variation.
    if (track.editingPlaying())
    {
        if (setLiveMachine(t, v))
            markModified(track);
    }
    else if (isValidMachineType(v))
    {
        track.editVariation().machine = static_cast<MachineType>(v);
        markModified(track);
    }
}

// Same split as setMachineCommand: a live change restarts the clocks, a stored one only waits in
// the variation.
void SequencerEngine::setGeneratorModeCommand(int t, float value) noexcept
{
    if (!isTrack(t))
        return;
    SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
    const int v = toInt(value);
    if (track.editingPlaying())
    {
        if (setLiveGeneratorMode(t, v))
            markModified(track);
    }
    else if (v >= 1 && v <= 255 && findGeneratorMode(v))
    {
        track.editVariation().generatorMode = static_cast<GenMode>(v);
        markModified(track);
    }
}

// Steps the selected track's mode by one with wrap-around, like slot 8 of adjustGeneratorSlot. A
// current mode missing from the table goes to id 1.
void SequencerEngine::stepGeneratorMode(bool backwards) noexcept
{
    const int t = selected();
    SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
    const int current = static_cast<int>(editedGeneratorMode(track));
    const auto modes = generatorModes();
    const int n = static_cast<int>(modes.size());
    int position = -1;
    for (int i = 0; i < n; ++i)
        if (modes[static_cast<std::size_t>(i)].id == current)
            position = i;
    const int newMode =
        position < 0
            ? 1
            : modes[static_cast<std::size_t>(backwards ? (position + n - 1) % n : (position + 1) % n)].id;
    if (track.editingPlaying())
    {
        if (setLiveGeneratorMode(t, newMode))
            markModified(track);
    }
    else
    {
        track.editVariation().generatorMode = static_cast<GenMode>(newMode);
        markModified(track);
    }
}

// Opens variation v of the selected track for editing without changing what plays. An empty target
// first becomes a copy of the variation edited so far, so editing continues from the same music.
void SequencerEngine::editVariation(int v) noexcept
{
    if (static_cast<std::uint32_t>(v) >= static_cast<std::uint32_t>(kVariationCount))
        return;
    SequencerTrack& track = song.tracks[static_cast<std::size_t>(selected())];
    // Live state is written back before the copy below; otherwise the copy would miss changes that
    // exist only in the live page and settings.
    if (track.editingPlaying())
    {
        track.storeLivePage();
        track.storeLiveSettings();
    }
    auto& target = track.variations[static_cast<std::size_t>(v)];
    if (!target.holdsMusic)
    {
        // scratch_ is a shared work buffer that newVariation, launchVariation and launchScene
        // overwrite too, so nothing may be kept in it between commands.
        scratch_ = track.editVariation();
        target = scratch_;
        target.holdsMusic = true;
        // The copy brings the source's modified flag along; a fresh copy starts out unmodified.
        target.modified = false;
    }
    // Switched last, because editVariation() above still has to return the old variation as the
    // source.
    track.editing = static_cast<std::uint8_t>(v);
}

// Copies the edited variation into the first one that holds no music and edits that copy. When all
// of them hold music, no copy is made and the edited variation stays the same.
void SequencerEngine::newVariation() noexcept
{
    SequencerTrack& track = song.tracks[static_cast<std::size_t>(selected())];
    if (track.editingPlaying())
    {
        track.storeLivePage();
        track.storeLiveSettings();
    }
    for (int v = 0; v < kVariationCount; ++v)
    {
        auto& target = track.variations[static_cast<std::size_t>(v)];
        if (target.holdsMusic)
            continue;
        scratch_ = track.editVariation();
        target = scratch_;
        target.holdsMusic = true;
        target.modified = false;
        track.editing = static_cast<std::uint8_t>(v);
        return;
    }
}

void SequencerEngine::clearVariation() noexcept
{
    SequencerTrack& track = song.tracks[static_cast<std::size_t>(selected())];
    const bool isPlaying = track.editingPlaying();
    SequencerVariation& e = track.editVariation();
    // An empty variation that is not playing has nothing to clear and is not marked modified.
    if (!isPlaying && !e.holdsMusic)
        return;
    // Only the settings are saved: the live page is about to be thrown away, while machine and
    // parameter settings survive a clear.
    if (isPlaying)
        track.storeLiveSettings();
    for (auto& page : e.pages)
        page = SequencerPage{};
    e.editPage = 0;
    e.pageCount = 1;
    // Without this reload the old steps would stay in the live page, and the next storeLivePage()
    // would write them back.
    if (isPlaying)
        track.loadLivePage();
    markModified(track);
}

void SequencerEngine::selectPage(int page) noexcept
{
    if (static_cast<std::uint32_t>(page) >= static_cast<std::uint32_t>(kPageCount))
        return;
    SequencerTrack& track = song.tracks[static_cast<std::size_t>(selected())];
    SequencerVariation& e = track.editVariation();
    // Only pages in use can be selected; addPage is the way to get another.
    if (page >= e.pageCount)
        return;
    if (track.editingPlaying())
    {
        // The store must come before editPage changes, or the old live steps would land in the
        // newly selected page. The load then brings in the new page.
        track.storeLivePage();
        e.editPage = static_cast<std::uint8_t>(page);
        track.loadLivePage();
    }
    else
    {
        e.editPage = static_cast<std::uint8_t>(page);
    }
}

void SequencerEngine::addPage() noexcept
{
    SequencerTrack& track = song.tracks[static_cast<std::size_t>(selected())];
    SequencerVariation& e = track.editVariation();
    if (e.pageCount >= kPageCount)
        return;
    const bool isPlaying = track.editingPlaying();
    if (isPlaying)
        track.storeLivePage();
    // The old count is the zero-based index of the new page: with 3 pages in use, page 3 becomes
    // the edit page and the count goes to 4. As in selectPage, the live page is stored before this
    // and loaded after it.
    e.editPage = e.pageCount;
    ++e.pageCount;
    if (isPlaying)
        track.loadLivePage();
    markModified(track);
}

// Makes the edited variation of the selected track the playing one: at once when stopped, while
// during playback it is only queued.
void SequencerEngine::launchVariation() noexcept
{
    SequencerTrack& track = song.tracks[static_cast<std::size_t>(selected())];
    const auto v = static_cast<std::uint8_t>(limitVariation(track.editing));
    if (status.playing)
    {
        track.queued = v;
        return;
    }
    // A switch made while stopped replaces any earlier request, so a queued variation left from
    // playback is dropped.
    track.queued = kNoQueuedVariation;
    if (v == track.playing)
        return;
    // Remembered because loadVariation replaces them; the clocks are restarted only if the machine
    // or generator mode really changes.
    const MachineType oldMachine = track.machine;
    const GenMode oldMode = track.generatorMode;
    track.storeLivePage();
    track.storeLiveSettings();
    // An empty target is filled from the playing variation, after the live state has been written
    // back to it, so the copy carries the latest edits.
    if (!track.variations[v].holdsMusic)
    {
        scratch_ = track.playingVariation();
        track.variations[v] = scratch_;
    }
    loadVariation(track, v);
    if (track.machine != oldMachine || track.generatorMode != oldMode)
        resetClocks(clock.samplePosition);
}

// Switches all tracks to the variations stored in a scene. Unlike launchVariation, it does not
// queue while playing but loads them right away.
void SequencerEngine::launchScene(int scene) noexcept
{
    if (scene < 0 || scene >= kSceneCount)
        return;
    std::array<MachineType, kSequencerTrackCount> machines{};
    std::array<GenMode, kSequencerTrackCount> modes{};
    for (int t = 0; t < kSequencerTrackCount; ++t)
    {
        machines[static_cast<std::size_t>(t)] = song.tracks[static_cast<std::size_t>(t)].machine;
        modes[static_cast<std::size_t>(t)] = song.tracks[static_cast<std::size_t>(t)].generatorMode;
    }
    bool changed = false;
    for (int t = 0; t < kSequencerTrackCount; ++t)
    {
        SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
        const std::uint8_t i = song.scenes[static_cast<std::size_t>(scene)][static_cast<std::size_t>(t)];
        // A scene entry beyond the last variation falls back to variation 0.
        const int target = i < kVariationCount ? i : 0;
        track.storeLivePage();
        track.storeLiveSettings();
        if (!track.variations[static_cast<std::size_t>(target)].holdsMusic)
        {
            scratch_ = track.playingVariation();
            track.variations[static_cast<std::size_t>(target)] = scratch_;
        }
        loadVariation(track, target);
        changed = changed || track.machine != machines[static_cast<std::size_t>(t)] ||
                  track.generatorMode != modes[static_cast<std::size_t>(t)];
    }
    // The clocks are reset once after the loop, if any track changed machine or mode, so the reset
    // sees all tracks in their new state.
    song.currentScene = static_cast<std::uint8_t>(scene);
    if (changed)
        resetClocks(clock.samplePosition);
}

// Adds a key to the held notes of the track the keyboard plays. Up to 8 notes are kept in order of
// arrival, oldest first, and noteOff relies on the same packed layout.
void SequencerEngine::noteOn(int note, float value) noexcept
{
    if (static_cast<std::uint32_t>(note) > 127u)
        return;
    // Velocity is at least 1, so a value of 0 is still a note on and not a release.
    const auto velocity = static_cast<std::uint8_t>(std::clamp(toInt(value), 1, 127));
    HeldNotes& held = heldNotes[static_cast<std::size_t>(keyboardTarget())];
    held.velocity = velocity;
    const auto n = static_cast<std::uint8_t>(note);
    const int count = std::min<int>(held.count, 8);
    // A note already held gets the new velocity but keeps its place, so no note is listed twice.
    for (int i = 0; i < count; ++i)
        if (held.notes[static_cast<std::size_t>(i)] == n)
        {
            held.velocities[static_cast<std::size_t>(i)] = velocity;
            return;
        }
    if (count < 8)
    {
        held.notes[static_cast<std::size_t>(count)] = n;
        held.velocities[static_cast<std::size_t>(count)] = velocity;
        held.count = static_cast<std::uint8_t>(count + 1);
        return;
    }
    // With 8 notes held, the oldest is dropped by moving the others down one place, which frees
    // the last slot for the new note.
    for (int i = 0; i < 7; ++i)
    {
        held.notes[static_cast<std::size_t>(i)] = held.notes[static_cast<std::size_t>(i + 1)];
        held.velocities[static_cast<std::size_t>(i)] = held.velocities[static_cast<std::size_t>(i + 1)];
    }
    held.notes[7] = n;
    held.velocities[7] = velocity;
}

void SequencerEngine::noteOff(int note) noexcept
{
    if (static_cast<std::uint32_t>(note) > 127u)
        return;
    const int t = keyboardTarget();
    // While the track's Pulses value is above 0, releases are ignored and the notes stay held
    // after the keys go up; stop() still clears them.
    if (song.tracks[static_cast<std::size_t>(t)].params.value(ParamId::Pulses) > 0)
        return;
    HeldNotes& held = heldNotes[static_cast<std::size_t>(t)];
    const int count = std::min<int>(held.count, 8);
    for (int i = 0; i < count; ++i)
    {
        if (held.notes[static_cast<std::size_t>(i)] != note)
            continue;
        // Closes the gap and keeps the order of arrival, which noteOn needs to find the oldest
        // note. Releasing 64 from 60, 64, 67 leaves 60, 67 and a count of 2.
        for (int j = i; j + 1 < count; ++j)
        {
            held.notes[static_cast<std::size_t>(j)] = held.notes[static_cast<std::size_t>(j + 1)];
            held.velocities[static_cast<std::size_t>(j)] = held.velocities[static_cast<std::size_t>(j + 1)];
        }
        held.count = static_cast<std::uint8_t>(count - 1);
        return;
    }
}

void SequencerEngine::setStepProperty(SequencerCommandType type, int stepIndex, float value) noexcept
{
    if (static_cast<std::uint32_t>(stepIndex) >= static_cast<std::uint32_t>(kStepsPerPage))
        return;
    SequencerTrack& track = song.tracks[static_cast<std::size_t>(selected())];
    SequencerStep& s = editPage(track).steps[static_cast<std::size_t>(stepIndex)];
    const int v = toInt(value);
    const auto set = [&](bool& authored, std::uint8_t& stored, int lo, int hi)
    {
        // A negative value withdraws the step's own setting and leaves the stored number
        // untouched. The test is on the truncated integer, so -0.5 counts as 0 and sets the
        // property to its lower limit.
        if (v < 0)
        {
            authored = false;
            return;
        }
        authored = true;
        stored = static_cast<std::uint8_t>(std::clamp(v, lo, hi));
    };
    switch (type)
    {
        case SequencerCommandType::SetStepPitch:
            set(s.pitchAuthored, s.pitch, 0, 127);
            break;
        case SequencerCommandType::SetStepVelocity:
            set(s.velocityAuthored, s.velocity, 1, 127);
            break;
        case SequencerCommandType::SetStepGate:
            set(s.gateAuthored, s.gate, 1, 100);
            break;
        case SequencerCommandType::SetStepProbability:
            set(s.probabilityAuthored, s.probability, 0, 100);
            break;
        // This is SetStepRepeats: apply passes only the five step property types to this method.
        default:
            set(s.repeatsAuthored, s.repeats, 1, 8);
            break;
    }
    if (track.editingPlaying())
        track.storeLivePage();
    markModified(track);
}

// Works on the variation's stored pages, not on the live page. So while the playing variation is
// edited, operations that need the current steps store the live page first, and it is loaded again
// at the end.
void SequencerEngine::pageEdit(SequencerCommandType type, float value) noexcept
{
    SequencerTrack& track = song.tracks[static_cast<std::size_t>(selected())];
    const bool isPlaying = track.editingPlaying();
    SequencerVariation& e = track.editVariation();
    const int current = limitPage(e.editPage);
    SequencerPage& page = e.pages[static_cast<std::size_t>(current)];
    switch (type)
    {
        // No store is needed first, since the live steps are discarded as well when the blank page
        // is loaded below.
        case SequencerCommandType::ClearPage:
            page = SequencerPage{};
            break;
        case SequencerCommandType::ShiftPage:
        {
            // In C++ the remainder takes the sign of the dividend, so a second step makes it
            // non-negative: a shift of -1 becomes kStepsPerPage - 1. A whole turn comes out as 0
            // and moves nothing, but still marks the variation modified.
            const int n = ((toInt(value) % kStepsPerPage) + kStepsPerPage) % kStepsPerPage;
            if (n == 0)
            {
                markModified(track);
                return;
            }
            if (isPlaying)
                track.storeLivePage();
            // Read from a copy, because rotating in place would overwrite steps before they have
            // been moved.
            const SequencerPage old = page;
            for (int i = 0; i < kStepsPerPage; ++i)
                page.steps[static_cast<std::size_t>((i + n) % kStepsPerPage)] =
                    old.steps[static_cast<std::size_t>(i)];
            break;
        }
        case SequencerCommandType::DuplicatePage:
        {
            const int count = e.pagesInUse();
            if (count >= kPageCount)
                return;
            if (isPlaying)
                track.storeLivePage();
            // Runs from the top down so that each page is moved before it is overwritten. With 3
            // pages in use and page 0 current, page 2 goes to 3 and 1 to 2; then page 0 is copied
            // to 1, which becomes the edit page.
            for (int k = count; k > current + 1; --k)
                e.pages[static_cast<std::size_t>(k)] = e.pages[static_cast<std::size_t>(k - 1)];
            e.pages[static_cast<std::size_t>(current + 1)] = e.pages[static_cast<std::size_t>(current)];
            e.pageCount = static_cast<std::uint8_t>(count + 1);
            e.editPage = static_cast<std::uint8_t>(current + 1);
            break;
        }
        default: // RemovePage
        {
            const int count = e.pageCount;
            // At least one page has to remain, so the last one cannot be removed.
            if (count < 2)
                return;
            const int used = std::min(count, kPageCount);
            for (int k = current; k + 1 < used; ++k)
                e.pages[static_cast<std::size_t>(k)] = e.pages[static_cast<std::size_t>(k + 1)];
            // The freed page is blanked so that its old steps do not come back when addPage takes
            // it into use again.
            e.pages[static_cast<std::size_t>(used - 1)] = SequencerPage{};
            e.pageCount = static_cast<std::uint8_t>(count - 1);
            // Editing stays at the same index, which now holds the following page, or moves back
            // if the last page went: removing page 3 of 4 gives min(2, 3) = 2.
            e.editPage = static_cast<std::uint8_t>(std::min(count - 2, current));
            break;
        }
    }
    if (isPlaying)
        track.loadLivePage();
    markModified(track);
}

// Hands each command to its method. What index means depends on the type: a track, slot, step,
// page, variation, scene or note. The called methods check it themselves, since it arrives
// straight from the command.
void SequencerEngine::apply(const SequencerCommand& command) noexcept
{
    using T = SequencerCommandType;
    const int index = command.index;
    const float value = command.value;
    const int sel = selected();
    switch (static_cast<T>(command.type))
    {
        case T::AdjustParameter:
            adjustParameter(index, toInt(value));
            break;
        case T::ResetParameter:
            resetParameter(index);
            break;
        case T::Pad:
            pad(index);
            break;
        case T::ToggleFlagA:
            flagA = !flagA;
            break;
        case T::Start:
            // A Start during playback must not disturb the running clocks, so they are reset only
            // when starting from a stop.
            if (!status.playing)
                resetClocks(clock.samplePosition);
            status.playing = true;
            break;
        case T::Stop:
            stop();
            break;
        case T::ToggleFlagB:
            flagB = !flagB;
            break;
        case T::SetShift:
            shiftHeld = value != 0.0f;
            break;
        case T::ToggleStep:
            toggleStep(index);
            break;
        case T::SetMachine:
            setMachineCommand(index, value);
            break;
        case T::SetSoundEngine:
            setSoundEngine(index, toInt(value));
            break;
        case T::SetRole:
            setRole(index, toInt(value));
            break;
        case T::LoadRolePreset:
            loadRolePreset(index, toInt(value));
            break;
        case T::SetPadMode:
        {
            // Only the low 8 bits count, so 258 selects mode 2, while -1 becomes 255 and is
            // ignored.
            const auto v = static_cast<std::uint8_t>(toInt(value) & 0xFF);
            if (v <= 2)
                song.padMode = v;
            break;
        }
        case T::SetEncoderPage:
        {
            const auto v = static_cast<std::uint8_t>(toInt(value) & 0xFF);
            if (v <= 5)
                song.encoderPage = v;
            break;
        }
        case T::CycleSoundEngine:
        {
            const int e = song.tracks[static_cast<std::size_t>(sel)].soundEngine;
            // Cycles 1, 2, 4 and back to 1. Engine 3 is never chosen here but leads on to 1, and
            // any other id goes to 2.
            setSoundEngine(sel, e == 1 ? 2 : e == 2 ? 4 : (e == 3 || e == 4) ? 1 : 2);
            break;
        }
        case T::StepPreset:
            // Only the sign counts in the Step commands: a negative value goes back one, zero or
            // above goes forward one.
            stepPreset(value < 0.0f);
            break;
        case T::StepPresetRole:
            stepPresetRole(value < 0.0f);
            break;
        case T::CycleMachine:
        {
            const int m = static_cast<int>(song.tracks[static_cast<std::size_t>(sel)].machine);
            // Cycles 2, 3, 4 and back to 2. Machine 1 leads on to 2 but is not reached again by
            // cycling. This acts on the live machine even when a variation that is not playing is
            // being edited.
            setLiveMachine(sel, (m >= 1 && m <= 3) ? m + 1 : 2);
            break;
        }
        case T::SetGenre:
            setGenre(index, toInt(value));
            break;
        case T::StepGenre:
            stepGenre(value < 0.0f);
            break;
        case T::SetSoundVariant:
            setSoundVariant(index, toInt(value));
            break;
        case T::StepSoundVariant:
            stepSoundVariant(value < 0.0f);
            break;
        case T::SetPatternTemplate:
            setPatternTemplate(index, toInt(value));
            break;
        case T::StepPatternTemplate:
            stepPatternTemplate(value < 0.0f);
            break;
        case T::SetPatternVariant:
            setPatternVariant(index, toInt(value));
            break;
        case T::StepPatternVariant:
            stepPatternVariant(value < 0.0f);
            break;
        case T::EditVariation:
            editVariation(index);
            break;
        case T::SelectPage:
            selectPage(index);
            break;
        case T::AddPage:
            addPage();
            break;
        case T::NewVariation:
            newVariation();
            break;
        case T::ClearVariation:
            clearVariation();
            break;
        case T::LaunchVariation:
            launchVariation();
            break;
        case T::LaunchScene:
            launchScene(index);
            break;
        case T::StoreScene:
            if (static_cast<std::uint32_t>(index) < static_cast<std::uint32_t>(kSceneCount))
            {
                // A scene records the variation each track is playing, not the one being edited or
                // queued; launchScene reads the same table back.
                for (int t = 0; t < kSequencerTrackCount; ++t)
                    song.scenes[static_cast<std::size_t>(index)][static_cast<std::size_t>(t)] =
                        static_cast<std::uint8_t>(
                            limitVariation(song.tracks[static_cast<std::size_t>(t)].playing));
                song.currentScene = static_cast<std::uint8_t>(index);
            }
            break;
        case T::NoteOn:
            noteOn(index, value);
            break;
        case T::NoteOff:
            noteOff(index);
            break;
        case T::SetGeneratorMode:
            setGeneratorModeCommand(index, value);
            break;
        case T::StepGeneratorMode:
            stepGeneratorMode(value < 0.0f);
            break;
        case T::LockKeyboardTrack:
            if (isTrack(index))
            {
                song.keyboardLocked = true;
                song.keyboardLockTrack = static_cast<std::uint8_t>(index);
            }
            break;
        case T::UnlockKeyboardTrack:
            song.keyboardLocked = false;
            song.keyboardLockTrack = 0;
            break;
        case T::ToggleKeyboardLock:
            if (song.keyboardLocked)
            {
                song.keyboardLocked = false;
                song.keyboardLockTrack = 0;
            }
            else
            {
                // The target is read before the lock is set, so the keyboard is pinned to the
                // track it plays at this moment.
                const int target = keyboardTarget();
                song.keyboardLocked = true;
                song.keyboardLockTrack = static_cast<std::uint8_t>(target);
            }
            break;
        case T::SetStepPitch:
        case T::SetStepVelocity:
        case T::SetStepGate:
        case T::SetStepProbability:
        case T::SetStepRepeats:
            setStepProperty(static_cast<T>(command.type), index, value);
            break;
        case T::ClearPage:
        case T::ShiftPage:
        case T::DuplicatePage:
        case T::RemovePage:
            pageEdit(static_cast<T>(command.type), value);
            break;
        // PadRelease, the unused numbers and unknown types end here and change nothing.
        default:
            break;
    }
}

} // namespace vesk
