// Voice presets, genres, sound variants, sound engines and pattern templates applied to a track.
// They change only live track settings and mark nothing modified.

#include "sequencer/SequencerEngine.h"
#include "sequencer/SequencerSounds.h"

#include <algorithm>

namespace vesk
{
namespace
{

// The value after (or before) current among the pairs that belong to a voice preset, in table order;
// the first one when current is not among them. -1 when the track has no voice preset or the preset
// has no pairs.
template <typename Pair, typename ValueOf>
int stepThroughPairs(std::span<const Pair> pairs, int voicePreset, int current, bool backwards,
                     ValueOf valueOf) noexcept
{
    // With no voice preset there is nothing to step through, and the -1 tells the callers to leave
    // the track alone.
    if (voicePreset == 0)
        return -1;
    // The matching values are gathered in a fixed array, so no memory is allocated. Matches beyond
    // the 32nd are ignored.
    std::uint8_t values[32] = {};
    int n = 0;
    int i = -1;
    for (const auto& pair : pairs)
        if (pair.voicePreset == voicePreset && n < 32)
        {
            // If the current value occurs twice among the matches, the later position wins.
            if (valueOf(pair) == current)
                i = n;
            values[n++] = valueOf(pair);
        }
    if (n == 0)
        return -1;
    // Adding n before the modulo keeps the backward index from going negative. With n = 3 and i =
    // 0, backwards gives (0 + 3 - 1) % 3 = 2, the last value. When current was not found, both
    // directions give the first value.
    return values[i < 0 ? 0 : (backwards ? (i + n - 1) % n : (i + 1) % n)];
}

// Run this before indexing the per-track arrays: they are indexed through a cast to size_t, which
// would turn -1 into a huge index.
bool isTrack(int t) noexcept
{
    return t >= 0 && t < kSequencerTrackCount;
}

// Writes one parameter within the limits that trackParameter gives for this track. An id outside
// the table, or one with no descriptor for the track, is skipped silently. The value is 64 bits
// wide so that callers can add offsets without overflow before the clamp.
void setClamped(SequencerTrack& track, int id, std::int64_t value) noexcept
{
    if (id < 0 || id >= kTrackParameterCount)
        return;
    if (const SequencerParameter* d = trackParameter(track, id))
        track.params.values[static_cast<std::size_t>(id)] = clampToParameter(*d, value);
}

// Plays a change list in order, so a later item overrides an earlier one for the same target. With
// steps false the step changes are skipped and just the parameters are written, which is how the
// Euclidean paths use it.
void applyChanges(SequencerTrack& track, const PatternChanges& changes, bool steps) noexcept
{
    bool touched = false;
    for (int i = 0; i < changes.count; ++i)
    {
        const PatternChange& c = changes.items[i];
        switch (c.kind)
        {
            case PatternChange::Parameter:
                setClamped(track, c.target, c.value);
                break;
            case PatternChange::StepOn:
                if (steps && c.target < kStepsPerPage)
                {
                    // Only the on state and the velocity are set. Other authored values of the
                    // step stay, so a variant that switches on a step keeps what the template left
                    // there.
                    auto& s = track.livePage.steps[c.target];
                    s.on = true;
                    s.velocityAuthored = true;
                    s.velocity = static_cast<std::uint8_t>(std::clamp(c.value, 1, 127));
                    touched = true;
                }
                break;
            case PatternChange::StepOff:
                if (steps && c.target < kStepsPerPage)
                {
                    // Replacing the whole step also drops its authored pitch, velocity, gate,
                    // probability and repeats, not just its on state.
                    track.livePage.steps[c.target] = SequencerStep{};
                    touched = true;
                }
                break;
            default:
                break;
        }
    }
    // The edits above went to livePage, so one store after the loop covers them, and a list
    // without step changes skips it.
    if (touched)
        track.storeLivePage();
}

// Copies STEPS, PULSES and ROT into EUCLID's STEPS, PULSES and ROTATE generator rows (ids 1, 2, 3).
bool copyToEuclidGenerator(SequencerTrack& track) noexcept
{
    // Rows are looked up by id because their order in the mode's table is not assumed. Returns
    // false when the mode, or one of the three rows, cannot be used.
    const GeneratorMode* mode = findGeneratorMode(GenMode::Euclid);
    if (!mode)
        return false;
    static constexpr int kRowIds[3] = {1, 2, 3};
    static constexpr int kSources[3] = {ParamId::Steps, ParamId::Pulses, ParamId::Rot};
    int rows[3] = {-1, -1, -1};
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < mode->rowCount; ++j)
            if (mode->rows[j].id == kRowIds[k])
                rows[k] = j;
    // The three rows are checked before the first write, so a false result leaves the generator
    // values untouched. A linked row shows a track parameter instead of a generator value, so it
    // cannot take the copy.
    for (int k = 0; k < 3; ++k)
        if (rows[k] < 0 || mode->rows[rows[k]].linked)
            return false;
    for (int k = 0; k < 3; ++k)
    {
        // The row has its own limits, which may be narrower than those of the track parameter,
        // hence the second clamp.
        const GeneratorParameterRow& row = mode->rows[rows[k]];
        track.generatorParams.set(GenMode::Euclid, static_cast<GenRow>(rows[k]),
                                  std::clamp(track.params.value(kSources[k]), row.min, row.max));
    }
    return true;
}

// What applyLibraryPreset carries over from the old sound to the new one: template, variant, seven
// pattern parameters and the live page.
struct PatternState
{
    std::uint8_t patternTemplate = 0;
    std::uint8_t patternVariant = 0;
    std::int32_t values[7] = {};
    SequencerPage page;
};

// The position in this list is also the index into PatternState::values, so capture and restore
// must both use it and the two arrays must keep the same length.
constexpr int kPatternIds[7] = {ParamId::Steps, ParamId::Pulses, ParamId::Rot, ParamId::Div,
                                ParamId::Gate,  ParamId::Repeat, ParamId::Prob};

PatternState capture(const SequencerTrack& track) noexcept
{
    PatternState s;
    s.patternTemplate = track.patternTemplate;
    s.patternVariant = track.patternVariant;
    for (int i = 0; i < 7; ++i)
        s.values[i] = track.params.value(kPatternIds[i]);
    s.page = track.livePage;
    return s;
}

// The parameters go back through setClamped, so they are fitted to the limits that hold after the
// sound has changed. The page needs storeLivePage as well, or the stored copy would keep the old
// steps.
void restore(SequencerTrack& track, const PatternState& s) noexcept
{
    track.patternTemplate = s.patternTemplate;
    track.patternVariant = s.patternVariant;
    track.livePage = s.page;
    track.storeLivePage();
    for (int i = 0; i < 7; ++i)
        setClamped(track, kPatternIds[i], s.values[i]);
}

// Picks the genre number for a track that takes a kind 1 library entry, which has no voice preset
// to supply one. Role 7 gives 2, role 15 gives 8, and a role not listed, such as 12, gives 4.
std::uint8_t sampleGenreForRole(int role) noexcept
{
    switch (role)
    {
        case 6:
        case 8:
        case 9:
        case 15:
            return 8;
        case 7:
            return 2;
        case 10:
        case 11:
        case 13:
            return 6;
        default:
            return 4;
    }
}

// Maps roles 1 to kRoleCount onto 0 to kRoleCount - 1 for the modulo in stepPresetRole. Role 0 and
// out-of-range roles give -1, which loadRolePreset uses as its range test.
int rolePosition(int role) noexcept
{
    return (role >= 1 && role <= kRoleCount) ? role - 1 : -1;
}

} // namespace

// Writes the preset's settings, reshaped for the genre, into the track's parameters. It starts
// from the preset's table and not from the current values, which is why setSoundVariant can call
// it to undo an earlier variant. It does not store the preset or genre number; callers do that.
// Genre 0 is refused.
bool SequencerEngine::voiceTrack(int t, int p, int g) noexcept
{
    if (!isTrack(t) || g == 0 || p <= 0 || p > 255 || !genreValidFor(p, g))
        return false;
    const VoicePreset* preset = findVoicePreset(p);
    if (!preset)
        return false;
    SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
    for (int i = 0; i < preset->settingCount && i < 8; ++i)
    {
        const PresetSetting& s = preset->settings[i];
        setClamped(track, s.parameter, genreVoicing(p, g, s.parameter, s.value));
    }
    return true;
}

// Finds the value a parameter returns to: the preset's setting if it has one, otherwise the
// parameter's own default. Genre voicing is applied to either, so the result matches what
// voiceTrack starts from. An invalid track gives 0.
std::int32_t SequencerEngine::roleDefault(int t, int id) const noexcept
{
    if (!isTrack(t))
        return 0;
    const SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
    std::int32_t value = 0;
    bool found = false;
    if (const VoicePreset* preset = findVoicePreset(track.voicePreset))
        for (int i = 0; i < preset->settingCount && i < 8; ++i)
            if (preset->settings[i].parameter == id)
            {
                value = preset->settings[i].value;
                found = true;
                break;
            }
    if (!found)
        if (const SequencerParameter* d = trackParameter(track, id))
            value = d->defaultValue;
    return genreVoicing(track.voicePreset, track.genre, id, value);
}

// Switches the sound engine by hand. Parameter values and steps stay; what goes is the record of
// which preset, genre, template and variants they came from.
bool SequencerEngine::setSoundEngine(int t, int engine) noexcept
{
    if (!isTrack(t) || engine <= 0 || engine > 255 || !findSoundEngine(engine))
        return false;
    SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
    // Voices are reset only on a real change, so choosing the current engine again does not cut
    // sounding notes.
    if (engine != track.soundEngine)
    {
        track.soundEngine = static_cast<std::uint8_t>(engine);
        voices.resetTrack(static_cast<std::uint8_t>(t));
    }
    // This runs even when the engine is unchanged. With voicePreset at 0, the genre, template and
    // variant steppers find nothing to step through until a preset is chosen again.
    track.voicePreset = 0;
    track.genre = 0;
    track.soundVariant = 0;
    track.patternTemplate = 0;
    track.patternVariant = 0;
    presetSelection[static_cast<std::size_t>(t)] = PresetSelection{};
    song.trackSampleSlot[static_cast<std::size_t>(t)] = 0;
    return true;
}

// Takes over a voice preset completely, including its pattern template. Compare
// applyLibraryPreset, which tries to keep the pattern the track already has.
bool SequencerEngine::setRole(int t, int q) noexcept
{
    if (!isTrack(t) || q <= 0 || q > 255)
        return false;
    const VoicePreset* preset = findVoicePreset(q);
    if (!preset)
        return false;
    SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
    const std::uint8_t oldEngine = track.soundEngine;
    // These fields must be set before the calls below: applyPatternTemplate checks the template
    // against track.voicePreset, and setClamped looks up parameters for the track as it stands
    // now.
    track.soundEngine = preset->soundEngine;
    track.voicePreset = static_cast<std::uint8_t>(q);
    track.genre = preset->genre;
    track.soundVariant = 0;
    track.patternTemplate = preset->patternTemplate;
    track.patternVariant = 0;
    if (!voiceTrack(t, q, preset->genre) || !applyPatternTemplate(t, preset->patternTemplate))
        return false;
    // The old engine number was saved before being overwritten, since this comparison would
    // otherwise find no difference.
    if (track.soundEngine != oldEngine)
        voices.resetTrack(static_cast<std::uint8_t>(t));
    presetSelection[static_cast<std::size_t>(t)] = PresetSelection{};
    song.trackSampleSlot[static_cast<std::size_t>(t)] = 0;
    return true;
}

bool SequencerEngine::setGenre(int t, int g) noexcept
{
    if (!isTrack(t) || g < 0 || g > 255)
        return false;
    SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
    if (!genreValidFor(track.voicePreset, g))
        return false;
    track.genre = static_cast<std::uint8_t>(g);
    // Variant offsets depend on the genre, so the old variant number would no longer describe the
    // new voicing.
    track.soundVariant = 0;
    // The result is not needed: voiceTrack refuses genre 0, so if that genre passes the check
    // above it is stored and the sound values stay as they are.
    voiceTrack(t, track.voicePreset, g);
    return true;
}

// Shifts some of the preset's parameters by a repeatable amount worked out from variant, genre,
// preset and parameter id. The same four numbers give the same shift, so storing the variant
// number is enough to describe it.
bool SequencerEngine::setSoundVariant(int t, int v) noexcept
{
    if (!isTrack(t) || v < 0 || v > 15)
        return false;
    SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
    const int p = track.voicePreset;
    // Voicing the track afresh first removes the shifts of the previous variant; without it,
    // stepping through variants would pile them up. Variant 0 is therefore the plain voicing.
    if (p == 0 || !voiceTrack(t, p, track.genre))
        return false;
    track.soundVariant = static_cast<std::uint8_t>(v);
    if (v == 0 || track.genre == 0)
        return true;
    const VoicePreset* preset = findVoicePreset(p);
    for (int i = 0; preset && i < preset->settingCount && i < 8; ++i)
    {
        const int id = preset->settings[i].parameter;
        int c = 0;
        int m = 0;
        // c is the largest shift either way and m = 2c + 1 is the number of possible results, so h
        // - c runs from -c to +c. Velocity moves by at most 10, decay by at most 320.
        switch (id)
        {
            case ParamId::Vel:
                c = 10, m = 21;
                break;
            case ParamId::Gate:
            case ParamId::RndTime:
            case ParamId::Tone:
                c = 18, m = 37;
                break;
            case ParamId::Spread:
                c = 24, m = 49;
                break;
            case ParamId::Voice1:
                c = 22, m = 45;
                break;
            case ParamId::Decay:
                c = 320, m = 641;
                break;
            default:
                // This continues the for loop, so the parameter keeps its plain voicing and m = 0
                // never reaches the modulo below.
                continue;
        }
        // One variant further adds 97 to the sum. For velocity, 97 % 21 = 13, so if one variant
        // gives h = 15, a shift of +5, the next gives (15 + 13) % 21 = 7, a shift of -3.
        const int h = (v * 97 + track.genre * 53 + p * 37 + id * 193) % m;
        if (h != c)
            setClamped(track, id, static_cast<std::int64_t>(track.params.value(id)) + h - c);
    }
    return true;
}

// Stores the template number, clears the variant, then writes the pattern in the form the track's
// machine uses. Template 0 just clears the numbers and leaves the pattern alone.
bool SequencerEngine::applyPatternTemplate(int t, int n) noexcept
{
    if (!isTrack(t))
        return false;
    SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
    if (!templateValidFor(track.voicePreset, n))
        return false;
    track.patternTemplate = static_cast<std::uint8_t>(n);
    track.patternVariant = 0;
    if (n == 0)
        return true;
    // STEPS and REPEAT get a fixed base first, so a value left by an earlier pattern does not leak
    // in, and the template's own changes then override it.
    const auto euclidSettings = [&]
    {
        setClamped(track, ParamId::Steps, 16);
        setClamped(track, ParamId::Repeat, 1);
        applyChanges(track, euclidTemplate(n), false);
    };
    switch (track.machine)
    {
        case MachineType::Euclidean:
            euclidSettings();
            return true;
        case MachineType::Step:
            // The step machine starts from an empty page, because a template's change list need
            // not mention steps that an earlier pattern switched on.
            track.livePage = SequencerPage{};
            track.storeLivePage();
            setClamped(track, ParamId::Steps, 16);
            setClamped(track, ParamId::Div, 4);
            setClamped(track, ParamId::Prob, 100);
            setClamped(track, ParamId::Gate, 50);
            setClamped(track, ParamId::Repeat, 1);
            applyChanges(track, stepTemplate(n), true);
            return true;
        case MachineType::Generative:
            // Other generator modes accept the template number but keep their own pattern.
            if (track.generatorMode != GenMode::Euclid)
                return true;
            euclidSettings();
            // The EUCLID generator reads its own rows, so the track values just written have to be
            // copied there to take effect.
            return copyToEuclidGenerator(track);
        default:
            return true;
    }
}

bool SequencerEngine::setPatternTemplate(int t, int n) noexcept
{
    if (!isTrack(t) || n < 0 || n > 13)
        return false;
    return applyPatternTemplate(t, n);
}

bool SequencerEngine::setPatternVariant(int t, int v) noexcept
{
    if (!isTrack(t) || v < 0 || v > 15)
        return false;
    SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
    if (track.voicePreset == 0 || track.patternTemplate == 0)
        return false;
    const int n = track.patternTemplate;
    // The template is laid down again so that the variant's changes apply to it and not to the
    // previous variant. This call also sets patternVariant to 0, so the new number must be stored
    // after it.
    if (!applyPatternTemplate(t, n))
        return false;
    const bool euclidGenerator =
        track.machine == MachineType::Generative && track.generatorMode == GenMode::Euclid;
    if (track.machine == MachineType::Euclidean || euclidGenerator)
    {
        applyChanges(track, euclidVariant(n, v), false);
        // The copy made inside applyPatternTemplate held the template's values alone, so it is
        // repeated after the variant's changes.
        if (euclidGenerator)
            copyToEuclidGenerator(track);
    }
    else if (track.machine == MachineType::Step)
    {
        applyChanges(track, stepVariant(n, v), true);
    }
    track.patternVariant = static_cast<std::uint8_t>(v);
    return true;
}

// Finds the library entry the track is using. A kind 1 choice is known by the id in
// presetSelection, a kind 0 one by the track's voicePreset. The result points into presets, which
// stepPreset relies on to work out its index.
const VoicePresetEntry* SequencerEngine::currentPreset(int t) const noexcept
{
    if (!isTrack(t))
        return nullptr;
    const PresetSelection& sel = presetSelection[static_cast<std::size_t>(t)];
    if (sel.kind == 1 && !presets.empty())
    {
        for (const auto& e : presets)
            if (e.kind == 1 && e.id == sel.id)
                return &e;
        // A selected id that is no longer in the list gives no entry, instead of falling through
        // to a voice preset the user did not choose.
        return nullptr;
    }
    const std::uint8_t preset = song.tracks[static_cast<std::size_t>(t)].voicePreset;
    for (const auto& e : presets)
        if (e.kind == 0 && e.presetId == preset)
            return &e;
    return nullptr;
}

// Changes the track's sound while keeping its pattern where possible. Kind 0 entries name a voice
// preset; kind 1 entries put the track on engine 4 with no voice preset.
bool SequencerEngine::applyLibraryPreset(int t, const VoicePresetEntry& entry) noexcept
{
    if (!isTrack(t))
        return false;
    SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
    const std::uint8_t oldEngine = track.soundEngine;
    if (entry.kind == 0)
    {
        const VoicePreset* preset = findVoicePreset(entry.presetId);
        if (!preset)
            return false;
        // Taken before voicing, because a preset's settings can include pattern parameters such as
        // Gate and would overwrite them.
        const PatternState state = capture(track);
        track.voicePreset = entry.presetId;
        track.soundEngine = preset->soundEngine;
        track.genre = preset->genre;
        track.soundVariant = 0;
        if (!voiceTrack(t, entry.presetId, preset->genre))
            return false;
        // The old pattern is kept if its template also suits the new preset; otherwise the
        // preset's own template replaces it.
        if (templateValidFor(entry.presetId, state.patternTemplate) && state.patternVariant <= 15)
            restore(track, state);
        else
            applyPatternTemplate(t, preset->patternTemplate);
        if (track.soundEngine != oldEngine)
            voices.resetTrack(static_cast<std::uint8_t>(t));
        presetSelection[static_cast<std::size_t>(t)] = PresetSelection{};
        song.trackSampleSlot[static_cast<std::size_t>(t)] = 0;
        return true;
    }
    if (entry.kind == 1 && entry.role != 0)
    {
        const PatternState state = capture(track);
        track.soundEngine = 4;
        track.voicePreset = 0;
        track.genre = sampleGenreForRole(entry.role);
        track.soundVariant = 0;
        if (const SoundEngine* engine = findSoundEngine(4))
            for (int i = 0; i < engine->parameterCount; ++i)
            {
                const SequencerParameter& d = engine->parameters[i];
                if (d.id < kTrackParameterCount)
                    track.params.values[d.id] = clampToParameter(d, d.defaultValue);
            }
        song.trackSampleSlot[static_cast<std::size_t>(t)] = 0;
        // Restoring comes after the defaults, so a pattern parameter that is also in the engine's
        // list ends with the player's value.
        restore(track, state);
        // With voicePreset at 0 the track itself no longer says which entry it uses, so
        // currentPreset depends on this record.
        presetSelection[static_cast<std::size_t>(t)].kind = 1;
        presetSelection[static_cast<std::size_t>(t)].id = entry.id;
        if (track.soundEngine != oldEngine)
            voices.resetTrack(static_cast<std::uint8_t>(t));
        return true;
    }
    return false;
}

// Applies the first entry in list order with this role. If that one fails, later entries of the
// role are not tried.
bool SequencerEngine::loadRolePreset(int t, int role) noexcept
{
    if (!isTrack(t) || rolePosition(role) < 0)
        return false;
    for (const auto& e : presets)
        if (e.role == role)
            return applyLibraryPreset(t, e);
    return false;
}

void SequencerEngine::stepPreset(bool backwards) noexcept
{
    const int t = selected();
    const VoicePresetEntry* current = currentPreset(t);
    const int n = static_cast<int>(presets.size());
    if (!current)
    {
        // With no current entry there is no role to stay in, so stepping begins at the first entry
        // of role 1.
        for (const auto& e : presets)
            if (e.role == 1)
            {
                applyLibraryPreset(t, e);
                return;
            }
        return;
    }
    const int role = current->role;
    const int at = static_cast<int>(current - presets.data());
    // Walks the list as a ring and stops at the next entry of the same role. Adding n * 2 keeps
    // the index positive: with n = 5, at = 1 and k = 3, backwards gives (1 - 3 + 10) % 5 = 3. k
    // reaches n, so a sole entry of its role is applied again.
    for (int k = 1; k <= n; ++k)
    {
        const int i = backwards ? (at - k + n * 2) % n : (at + k) % n;
        if (presets[static_cast<std::size_t>(i)].role == role)
        {
            applyLibraryPreset(t, presets[static_cast<std::size_t>(i)]);
            return;
        }
    }
}

void SequencerEngine::stepPresetRole(bool backwards) noexcept
{
    const int t = selected();
    const VoicePresetEntry* current = currentPreset(t);
    int position = current ? rolePosition(current->role) : -1;
    // Roles without a loadable entry are passed over, and the bound ends the search after one full
    // round. From an unknown position it starts at the first role, or the last when going
    // backwards.
    for (int tries = 0; tries < kRoleCount; ++tries)
    {
        if (position < 0)
            position = backwards ? kRoleCount - 1 : 0;
        else
            position = backwards ? (position + kRoleCount - 1) % kRoleCount : (position + 1) % kRoleCount;
        if (loadRolePreset(t, position + 1))
            return;
    }
}

void SequencerEngine::stepGenre(bool backwards) noexcept
{
    const int t = selected();
    const SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
    // setGenre also clears the sound variant, so a genre step lands on the plain voicing of the
    // new genre.
    const int next = stepThroughPairs(presetGenres(), track.voicePreset, track.genre, backwards,
                                      [](const PresetGenrePair& pair) { return pair.genre; });
    if (next >= 0)
        setGenre(t, next);
}

void SequencerEngine::stepPatternTemplate(bool backwards) noexcept
{
    const int t = selected();
    const SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
    const int next = stepThroughPairs(presetTemplates(), track.voicePreset, track.patternTemplate, backwards,
                                      [](const PresetTemplatePair& pair) { return pair.patternTemplate; });
    if (next >= 0)
        setPatternTemplate(t, next);
}

void SequencerEngine::stepSoundVariant(bool backwards) noexcept
{
    const int t = selected();
    const SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
    if (track.voicePreset == 0)
        return;
    // Adding 15 modulo 16 steps back by one without a negative operand: 0 goes to 15, and forwards
    // 15 goes to 0.
    setSoundVariant(t, (track.soundVariant + (backwards ? 15 : 1)) % 16);
}

void SequencerEngine::stepPatternVariant(bool backwards) noexcept
{
    const int t = selected();
    const SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
    // Checked here as well as in setPatternVariant, since a variant has meaning only on top of a
    // preset's template.
    if (track.voicePreset == 0 || track.patternTemplate == 0)
        return;
    setPatternVariant(t, (track.patternVariant + (backwards ? 15 : 1)) % 16);
}

} // namespace vesk
