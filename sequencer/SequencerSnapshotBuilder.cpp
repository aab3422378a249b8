// Building the views' snapshot from the engine (audio thread, after every block).

#include "sequencer/NoteScheduler.h"
#include "sequencer/SequencerEngine.h"

#include <algorithm>

namespace vesk
{
namespace
{

// Turns type numbers 1 to 4 into indexes 0 to 3. Other values also give 0, so index 0 does not
// prove that the type was 1.
std::uint8_t typeIndex(std::uint8_t type) noexcept
{
    return (type >= 1 && type <= 4) ? static_cast<std::uint8_t>(type - 1) : 0;
}

// Tells whether a variation would produce notes. For machines other than the step machine, holding
// music is enough; a step variation needs at least one step that is on within its pages in use.
bool variationSounds(const SequencerTrack& track, int v) noexcept
{
    const SequencerVariation& variation = track.variations[static_cast<std::size_t>(v)];
    if (!variation.holdsMusic)
        return false;
    if (variation.machine != MachineType::Step)
        return true;
    // For the playing variation, the page under edit is read from livePage, the copy that edits go
    // to first; the remaining pages come from the variation's store.
    const bool playingOne = v == limitVariation(track.playing);
    const int livePageIndex = limitPage(variation.editPage);
    for (int page = 0; page < variation.pagesInUse(); ++page)
    {
        const SequencerPage& p = (playingOne && page == livePageIndex)
                                     ? track.livePage
                                     : variation.pages[static_cast<std::size_t>(page)];
        for (const auto& s : p.steps)
            if (s.on)
                return true;
    }
    return false;
}

// The value of the EUCLID generator row with this id.
std::int32_t euclidRowValue(const SequencerTrack& track, int rowId, std::int32_t fallback) noexcept
{
    const GeneratorMode* mode = findGeneratorMode(GenMode::Euclid);
    if (!mode)
        return fallback;
    // The row is searched by id, and its position j is what generatorParams is indexed with. The
    // fallback covers a missing mode or row.
    for (int j = 0; j < mode->rowCount; ++j)
        if (mode->rows[j].id == rowId)
            return track.generatorParams.at(GenMode::Euclid, static_cast<GenRow>(j));
    return fallback;
}

void fillParameter(ParameterView& view, const SequencerParameter& d,
                   const TrackParameterValues& values) noexcept
{
    view.id = d.id;
    view.scope = d.scope;
    view.name = d.name;
    // An id beyond the track's value table shows 0 instead of reading past its end. The label is
    // looked up from view.value, so it must come after this line.
    view.value = d.id < kTrackParameterCount ? values.value(d.id) : 0;
    view.min = d.min;
    view.max = d.max;
    view.defaultValue = d.defaultValue;
    view.format = d.format;
    view.valueLabel = parameterLabel(d, view.value);
}

} // namespace

// Fills the snapshot in three stages: transport and master values, one summary per track, then the
// selected track's details. The focus part copies from the finished track summaries, so it has to
// come after the loop. The method is const and leaves the engine as it was.
void SequencerEngine::buildSnapshot(SequencerSnapshot& out) const noexcept
{
    // Starting from defaults matters because much of what follows writes conditionally: masks gain
    // bits by OR, and names with no source stay empty strings instead of keeping the last
    // snapshot's text.
    out = SequencerSnapshot{};
    out.playing = status.playing;
    out.flagB = flagB;
    out.tempo = static_cast<double>(song.masterValue(ParamId::Tempo));
    out.swing = song.masterValue(ParamId::Swing);
    out.master = song.masterValue(ParamId::Master);
    out.beatPosition = status.beatPosition;
    const int t = selected();
    out.selectedTrack = status.selectedTrack;
    out.focusTrack = status.selectedTrack;
    out.flagA = flagA;
    out.padMode = song.padMode;
    out.encoderPage = song.encoderPage;
    out.shiftHeld = shiftHeld;
    out.keyboardTarget = keyboardTarget();
    out.keyboardLocked = song.keyboardLocked;

    for (int i = 0; i < kSequencerTrackCount; ++i)
    {
        const SequencerTrack& track = song.tracks[static_cast<std::size_t>(i)];
        const TrackActivity& act = activity[static_cast<std::size_t>(i)];
        SequencerTrackView& v = out.tracks[i];
        v.muted = track.muted;
        v.selected = i == status.selectedTrack;
        v.lit = act.lit;
        // Multiplying by 211 gives neighbouring tracks clearly different hues: tracks 0, 1, 2 and
        // 3 get 0, 211, 62 and 273.
        v.hue = (i * 211) % 360;
        const bool euclidGenerator =
            track.machine == MachineType::Generative && track.generatorMode == GenMode::Euclid;
        // In EUCLID mode the generator's own rows (2 for pulses, 1 for steps) decide the rhythm,
        // so they are shown in place of the track parameters, which serve as the fallback.
        v.pulses = euclidGenerator ? euclidRowValue(track, 2, track.params.value(ParamId::Pulses))
                                   : track.params.value(ParamId::Pulses);
        v.steps = euclidGenerator ? euclidRowValue(track, 1, track.params.value(ParamId::Steps))
                                  : track.params.value(ParamId::Steps);
        v.stepCounter = playState[static_cast<std::size_t>(i)].stepCounter;
        v.lastStep = act.step;
        v.hold = act.hold;
        v.voicePreset = track.voicePreset;
        v.genre = track.genre;
        v.soundVariant = track.soundVariant;
        v.patternTemplate = track.patternTemplate;
        v.patternVariant = track.patternVariant;
        v.machineIndex = typeIndex(static_cast<std::uint8_t>(track.machine));
        v.soundEngineIndex = typeIndex(track.soundEngine);
        v.playing = static_cast<std::uint8_t>(limitVariation(track.playing));
        v.editing = static_cast<std::uint8_t>(limitVariation(track.editing));
        v.queued = track.queued;
        // This mask defaults to 1, unlike the other two, so it must be cleared before bits are
        // added.
        v.holdsMusicMask = 0;
        for (int k = 0; k < kVariationCount; ++k)
        {
            const auto& variation = track.variations[static_cast<std::size_t>(k)];
            // Bit k stands for variation k, so the third variation sets the value 4.
            const auto bit = static_cast<std::uint8_t>(1u << k);
            if (variation.holdsMusic)
                v.holdsMusicMask = static_cast<std::uint8_t>(v.holdsMusicMask | bit);
            if (variation.modified)
                v.modifiedMask = static_cast<std::uint8_t>(v.modifiedMask | bit);
            if (variationSounds(track, k))
                v.soundingMask = static_cast<std::uint8_t>(v.soundingMask | bit);
        }
        v.editPage = static_cast<std::uint8_t>(limitPage(track.editVariation().editPage));
        v.editPageFirstStep = static_cast<std::uint8_t>(v.editPage * kStepsPerPage);
        v.isStepMachine = track.machine == MachineType::Step;
        if (v.isStepMachine)
            for (int k = 0; k < kStepsPerPage; ++k)
                if (const SequencerStep* s = track.playingStep(v.editPage * kStepsPerPage + k); s && s->on)
                    v.pageStepMask = static_cast<std::uint16_t>(v.pageStepMask | (1u << k));
        v.output = track.output;
        // n runs on across both lists: machine parameters come first, then those of the sound
        // engine, up to the 20 places in params. If there were 15 of the former, at most 5 of the
        // latter would fit. Unused places keep an empty name.
        int n = 0;
        for (const auto& d : machineParameters())
            if (n < 20)
                fillParameter(v.params[n++], d, track.params);
        if (const SoundEngine* engine = findSoundEngine(track.soundEngine))
            for (int k = 0; k < engine->parameterCount && n < 20; ++k)
                fillParameter(v.params[n++], engine->parameters[k], track.params);
    }

    const SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
    // Reading from the summary keeps the focus view and the track list in agreement within one
    // snapshot.
    const SequencerTrackView& tv = out.tracks[t];
    out.focusMachine = tv.machineIndex;
    out.focusSoundEngine = tv.soundEngineIndex;
    FocusView& f = out.focus;
    f.machine = tv.machineIndex;
    f.machineCopy = tv.machineIndex <= 3 ? tv.machineIndex : 0;
    f.patternTemplate = track.patternTemplate;
    f.patternVariant = track.patternVariant;
    if (const PatternTemplate* pt = findPatternTemplate(track.patternTemplate))
    {
        f.templateName = pt->name;
        f.templateDescription = pt->description;
    }
    f.playing = tv.playing;
    f.editing = tv.editing;
    f.queued = tv.queued;
    f.holdsMusicMask = tv.holdsMusicMask;
    f.modifiedMask = tv.modifiedMask;
    f.soundingMask = tv.soundingMask;
    f.editPage = tv.editPage;
    static constexpr const char* kNames[kVariationCount] = {"A", "B", "C", "D", "E", "F", "G", "H"};
    // The raw number is tested here, so an out-of-range variation shows "?" although f.playing
    // holds the limited value.
    f.playingName = track.playing < kVariationCount ? kNames[track.playing] : "?";
    f.editPageNumber = static_cast<std::uint8_t>(tv.editPage + 1);
    f.stepCounter = tv.stepCounter;
    f.lastStep = tv.lastStep;
    fillFocusSteps(out, t);
    fillGeneratorPage(out, t);

    out.soundEngineIndex = tv.soundEngineIndex;
    out.soundEngineIndex2 = tv.soundEngineIndex;
    out.voicePreset = track.voicePreset;
    out.genre = track.genre;
    out.soundVariant = track.soundVariant;
    // This role is a first answer for a track whose preset has no library entry; if an entry is
    // found below, its role replaces it.
    if (const VoicePreset* preset = findVoicePreset(track.voicePreset))
        out.role = preset->role;
    if (const VoicePresetEntry* entry = currentPreset(t))
    {
        out.role = entry->role;
        out.roleName = entry->roleName;
        // This borrows the entry's text without copying it, so the preset list must stay unchanged
        // for as long as a snapshot can be read.
        out.presetName = entry->name.c_str();
        // Counts the entries that share the current role and notes where the current one falls,
        // starting at 1. If three entries share the role and the current one is the second,
        // position is 2 and count is 3.
        int position = 0;
        int count = 0;
        for (const auto& e : presets)
            if (e.role == entry->role)
            {
                ++count;
                if (&e == entry)
                    position = count;
            }
        out.presetPosition = static_cast<std::uint16_t>(position);
        // Role 0 means no role, so no count is reported for it.
        out.presetCount = static_cast<std::uint16_t>(entry->role == 0 ? 0 : count);
        if (entry->kind == 1)
        {
            out.userPresetName = entry->detail.c_str();
            out.userPresetId = entry->id;
        }
        else if (const VoicePreset* builtIn = findVoicePreset(entry->presetId))
        {
            out.presetDescription = builtIn->description;
        }
    }
    if (track.genre != 0)
        out.genreName = genreName(track.genre);
    out.reserved = 0;
}

// Shows the steps of the variation being edited, which need not be the one playing. When they are
// the same, the live track state is used; otherwise the variation's stored machine, parameters and
// pages are.
void SequencerEngine::fillFocusSteps(SequencerSnapshot& out, int t) const noexcept
{
    const SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
    const bool editingPlaying = track.editingPlaying();
    const SequencerVariation& edit = track.editVariation();
    const MachineType machine = editingPlaying ? track.machine : edit.machine;
    FocusView& f = out.focus;
    f.editingPlaying = editingPlaying;
    f.editedMachine = machine == MachineType::Step          ? 1
                      : machine == MachineType::Generative  ? 2
                      : machine == MachineType::Arpeggiator ? 3
                                                            : 0;
    // Works on a copy, so the stored values of an edited variation can replace the live ones for
    // this view without touching the track.
    TrackParameterValues params = track.params;
    if (!editingPlaying)
        for (int id = 0; id < kStoredMachineParameterCount; ++id)
        {
            // Stored values are fitted to the parameter's limits when it has a descriptor and are
            // taken as they are otherwise.
            const SequencerParameter* d = findSequencerParameter(id);
            const std::int32_t value = edit.params[static_cast<std::size_t>(id)];
            params.values[static_cast<std::size_t>(id)] = d ? clampToParameter(*d, value) : value;
        }
    const std::uint8_t counter = playState[static_cast<std::size_t>(t)].stepCounter;
    const std::uint8_t lastStep = activity[static_cast<std::size_t>(t)].step;
    const int editPageIndex = limitPage(edit.editPage);

    if (machine == MachineType::Step)
    {
        for (int k = 0; k < kStepsPerPage; ++k)
        {
            const int index = editPageIndex * kStepsPerPage + k;
            const SequencerStep* s = nullptr;
            if (editingPlaying)
                s = track.playingStep(index);
            else if (index < edit.pagesInUse() * kStepsPerPage)
                s = &edit.pages[static_cast<std::size_t>(editPageIndex)].steps[static_cast<std::size_t>(k)];
            StepView& view = f.steps[k];
            view = StepView{};
            // The counter belongs to the playing variation, so another variation shows no
            // playhead. Both marks are set before the null check and therefore appear even where
            // there is no step.
            view.playhead = editingPlaying && index == counter;
            view.lastPlayed = editingPlaying && index == lastStep;
            if (!s)
                continue;
            view.on = s->on;
            view.pitchAuthored = s->pitchAuthored;
            // A value the step does not define itself is filled with what the track would supply,
            // and the Authored flag lets the view tell the two apart. The other fields below
            // follow the same pattern.
            view.pitch =
                s->pitchAuthored ? s->pitch : chooseScaleNote(t, static_cast<std::uint8_t>(index), 0, params);
            view.velocityAuthored = s->velocityAuthored;
            // The parameter is wider than the view's byte, so it is clamped first; a plain cast
            // would wrap 300 round to 44.
            view.velocity = s->velocityAuthored
                                ? s->velocity
                                : static_cast<std::uint8_t>(std::clamp(params.value(ParamId::Vel), 0, 255));
            view.gateAuthored = s->gateAuthored;
            view.gate = s->gateAuthored
                            ? s->gate
                            : static_cast<std::uint8_t>(std::clamp(params.value(ParamId::Gate), 0, 255));
            view.probabilityAuthored = s->probabilityAuthored;
            view.probability =
                s->probabilityAuthored
                    ? s->probability
                    : static_cast<std::uint8_t>(std::clamp(params.value(ParamId::Prob), 0, 255));
            view.repeatsAuthored = s->repeatsAuthored;
            view.repeats = s->repeatsAuthored
                               ? s->repeats
                               : static_cast<std::uint8_t>(std::clamp(params.value(ParamId::Repeat), 0, 255));
        }
        out.pageCount = edit.pageCount;
        // Splits the running step number into page and place: the step right after the first page
        // gives page 1, step 0.
        out.playPage = static_cast<std::uint8_t>(counter / kStepsPerPage);
        out.playStep = static_cast<std::uint8_t>(counter % kStepsPerPage);
        // The loop follows pagesInUse, so masks of pages not in use stay 0. Bit k marks step k.
        for (int page = 0; page < edit.pagesInUse(); ++page)
            for (int k = 0; k < kStepsPerPage; ++k)
                if (edit.pages[static_cast<std::size_t>(page)].steps[static_cast<std::size_t>(k)].on)
                    out.pageMasks[page] = static_cast<std::uint16_t>(out.pageMasks[page] | (1u << k));
        return;
    }
    if (machine == MachineType::Generative)
    {
        std::array<StepView, kStepsPerPage> steps{};
        // The preview needs the running generator state, which exists per track and not per
        // variation, so a variation that is not playing shows blank steps.
        if (editingPlaying)
            GenerativeMachine::preview(track, generatorState[static_cast<std::size_t>(t)], counter, lastStep,
                                       steps);
        for (int k = 0; k < kStepsPerPage; ++k)
            f.steps[k] = steps[static_cast<std::size_t>(k)];
        return;
    }
    // The remaining machines show the rhythm that STEPS, PULSES and ROT give, computed from params
    // so that a stored variation shows its own pattern.
    const EuclideanPattern pattern = EuclideanRhythm::compute(
        params.value(ParamId::Steps), params.value(ParamId::Pulses), params.value(ParamId::Rot));
    for (int k = 0; k < kStepsPerPage; ++k)
    {
        StepView& view = f.steps[k];
        view = StepView{};
        // Places past the pattern's length are off, and hits beyond the first page are not shown.
        view.on = k < pattern.length && pattern.hits[k] != 0;
        view.playhead = editingPlaying && k == counter;
        view.lastPlayed = editingPlaying && k == lastStep;
    }
}

// Fills the encoders for the track's generator mode. The layout decides which row sits on which
// encoder, and the mode's row supplies its limits. Without both tables the generator fields keep
// their defaults.
void SequencerEngine::fillGeneratorPage(SequencerSnapshot& out, int t) const noexcept
{
    const SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
    const GeneratorLayout* layout = findGeneratorLayout(track.generatorMode);
    const GeneratorMode* mode = findGeneratorMode(track.generatorMode);
    if (!layout || !mode)
        return;
    out.generatorMode = mode->id;
    out.generatorModeName = layout->name;
    out.generatorCycles = generatorState[static_cast<std::size_t>(t)].cycles;
    for (int s = 0; s < layout->count && s < 8; ++s)
    {
        const int index = layout->slots[s].index;
        // A slot without a valid row leaves its encoder blank but keeps its place, so the later
        // encoders do not move up.
        if (index < 0 || index >= mode->rowCount)
            continue;
        const GeneratorParameterRow& row = mode->rows[index];
        EncoderView& e = out.encoders[s];
        e.label = layout->slots[s].name;
        e.parameterFormat = row.format;
        // A linked encoder is another view of a track parameter, so value, limits and format come
        // from that parameter and not from the generator's store. Without a descriptor the limits
        // stay 0.
        if (row.linked)
        {
            e.linked = true;
            e.value = track.params.value(row.linkedParameter);
            if (const SequencerParameter* d = trackParameter(track, row.linkedParameter))
            {
                e.min = d->min;
                e.max = d->max;
                e.defaultValue = d->defaultValue;
                e.format = d->format;
                e.valueLabel = parameterLabel(*d, e.value);
            }
            continue;
        }
        e.linked = false;
        e.value = track.generatorParams.at(mode->id, index);
        e.min = row.min;
        e.max = row.max;
        e.defaultValue = row.defaultValue;
        e.format = static_cast<std::uint8_t>(layout->slots[s].format);
        // Format 2 is a switch and format 1 picks from the row's labels. With labelCount 4, value
        // 3 shows the last label and value 4 shows none, which leaves the number itself to the
        // view.
        if (row.format == 2)
            e.valueLabel = e.value != 0 ? "ON" : "OFF";
        else if (row.format == 1 && e.value >= 0 && e.value < row.labelCount)
            e.valueLabel = row.labels[e.value];
        else
            e.valueLabel = nullptr;
    }
}

} // namespace vesk
