/*
 * Turns a SequencerSong into a JSON object and fills a song back from one. Writing runs down from
 * song to track to variation to page to step, with each level building its own JSON value. Reading
 * goes down the same levels but edits a song that already exists: a value is replaced only after
 * its type and range pass, so the starting song supplies the defaults. Tracks, variations, scenes,
 * pages and parameters are known by array position, steps by a written index. Within a track or
 * variation, machine and generator mode are read before the parameters.
 */
#include "sequencer/SequencerSongFile.h"

#include "sequencer/SequencerEngine.h"

#include <algorithm>
#include <optional>

namespace vesk
{
namespace
{

using nlohmann::json;

// The step carries its own index because pageToJson leaves out unchanged steps, so its place in
// the array says nothing about its place on the page.
json stepToJson(int index, const SequencerStep& s)
{
    json out = {{"index", index}, {"on", s.on}};
    // A value is written only when its authored flag is set. The flag itself has no key:
    // readStepValue sets it again when it finds the value, so writing an unauthored pitch would
    // turn it into an authored one on load.
    if (s.pitchAuthored)
        out["pitch"] = s.pitch;
    if (s.velocityAuthored)
        out["velocity"] = s.velocity;
    if (s.gateAuthored)
        out["gate"] = s.gate;
    if (s.probabilityAuthored)
        out["probability"] = s.probability;
    if (s.repeatsAuthored)
        out["repeats"] = s.repeats;
    return out;
}

// The steps that differ from a fresh one.
json pageToJson(const SequencerPage& page)
{
    // Starts as an explicit array because a default json is null. A page with no changed steps
    // must be written as [], or arrayAt would treat it as missing on load.
    json steps = json::array();
    for (int i = 0; i < kStepsPerPage; ++i)
        if (!(page.steps[static_cast<std::size_t>(i)] == SequencerStep{}))
            steps.push_back(stepToJson(i, page.steps[static_cast<std::size_t>(i)]));
    return steps;
}

// The caller must pass a count no larger than the array behind the pointer. Position i is the
// parameter id that readParams looks up, so the order must not change.
json valuesToJson(const std::int32_t* values, int count)
{
    json out = json::array();
    for (int i = 0; i < count; ++i)
        out.push_back(values[i]);
    return out;
}

json variationToJson(const SequencerVariation& v)
{
    json pages = json::array();
    // No page count is written; the length of this array carries it, and readVariation sets
    // pageCount from that length. Empty pages in use must therefore stay in the list.
    for (int p = 0; p < v.pagesInUse(); ++p)
        pages.push_back(pageToJson(v.pages[static_cast<std::size_t>(p)]));
    return {{"machine", static_cast<int>(v.machine)},
            {"generator_mode", static_cast<int>(v.generatorMode)},
            {"params", valuesToJson(v.params.data(), kStoredMachineParameterCount)},
            {"holds_music", v.holdsMusic},
            {"modified", v.modified},
            {"edit_page", v.editPage},
            {"pages", std::move(pages)}};
}

// Machine and generator mode go out as the numbers of their enumerators, so renumbering either
// enum would change the meaning of songs already saved.
json trackToJson(const SequencerTrack& t)
{
    json variations = json::array();
    for (const auto& v : t.variations)
        variations.push_back(variationToJson(v));
    return {{"machine", static_cast<int>(t.machine)},
            {"generator_mode", static_cast<int>(t.generatorMode)},
            {"params", valuesToJson(t.params.values.data(), kTrackParameterCount)},
            {"playing", t.playing},
            {"editing", t.editing},
            {"muted", t.muted},
            {"live_page", pageToJson(t.livePage)},
            {"variations", std::move(variations)}};
}

// A whole number within [lo, hi] at `key` of an object, else nothing.
std::optional<int> intIn(const json& object, const char* key, int lo, int hi)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    // The range test runs on 64 bits before the narrowing. With a direct read as int, 4294967297
    // could wrap to 1 and pass for a small valid value.
    const auto value = it->get<std::int64_t>();
    if (value < lo || value > hi)
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<bool> boolAt(const json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

// The pointer refers into the caller's document and is good only while that document lives
// unchanged. Null covers a missing key, a value that is no array and a parent that is no object.
const json* arrayAt(const json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it != object.end() && it->is_array() ? &*it : nullptr;
}

// Flag and value change together or not at all. A velocity of 0 misses the range 1 to 127, so the
// step keeps its default velocity and stays unauthored. Callers must keep hi within 255 for the
// cast.
void readStepValue(const json& in, const char* key, int lo, int hi, bool& authored, std::uint8_t& value)
{
    if (const auto v = intIn(in, key, lo, hi))
    {
        authored = true;
        value = static_cast<std::uint8_t>(*v);
    }
}

// Sets just the steps that are listed and does not clear the rest, so callers that want an exact
// copy reset the page first. A null list changes nothing.
void readPage(const json* steps, SequencerPage& page)
{
    if (steps == nullptr)
        return;
    for (const auto& in : *steps)
    {
        const auto index = intIn(in, "index", 0, kStepsPerPage - 1);
        if (!index)
            continue;
        // Built from a fresh step and stored whole, so when an index appears twice the later entry
        // wins and nothing of the earlier one remains.
        SequencerStep s;
        s.on = boolAt(in, "on").value_or(false);
        readStepValue(in, "pitch", 0, 127, s.pitchAuthored, s.pitch);
        readStepValue(in, "velocity", 1, 127, s.velocityAuthored, s.velocity);
        readStepValue(in, "gate", 1, 100, s.gateAuthored, s.gate);
        readStepValue(in, "probability", 0, 100, s.probabilityAuthored, s.probability);
        readStepValue(in, "repeats", 1, 8, s.repeatsAuthored, s.repeats);
        page.steps[static_cast<std::size_t>(*index)] = s;
    }
}

// The two enumerators act as the lowest and highest accepted numbers. A machine added outside them
// would be refused on load until these bounds move.
std::optional<MachineType> machineAt(const json& object)
{
    if (const auto m = intIn(object, "machine", static_cast<int>(MachineType::Euclidean),
                             static_cast<int>(MachineType::Arpeggiator)))
        return static_cast<MachineType>(*m);
    return std::nullopt;
}

std::optional<GenMode> generatorModeAt(const json& object)
{
    if (const auto m = intIn(object, "generator_mode", static_cast<int>(GenMode::Euclid),
                             static_cast<int>(GenMode::Walk)))
        return static_cast<GenMode>(*m);
    return std::nullopt;
}

// Parameter values, each taken only when its descriptor accepts it as it is.
void readParams(const json* in, const SequencerTrack& track, std::int32_t* values, int count)
{
    if (in == nullptr)
        return;
    // Stops at the shorter of the two lengths, so a short list leaves the remaining parameters as
    // they were and extra entries are ignored. A rejected entry is skipped without shifting the
    // ids after it.
    for (int id = 0; id < count && id < static_cast<int>(in->size()); ++id)
    {
        const auto& value = (*in)[static_cast<std::size_t>(id)];
        const auto* descriptor = trackParameter(track, id);
        if (descriptor == nullptr || !value.is_number_integer())
            continue;
        const auto v = value.get<std::int64_t>();
        if (v >= descriptor->min && v <= descriptor->max)
            values[id] = static_cast<std::int32_t>(v);
    }
}

void readVariation(const json& in, const SequencerTrack& track, SequencerVariation& v)
{
    if (const auto m = machineAt(in))
        v.machine = *m;
    if (const auto g = generatorModeAt(in))
        v.generatorMode = *g;
    readParams(arrayAt(in, "params"), track, v.params.data(), kStoredMachineParameterCount);
    v.holdsMusic = boolAt(in, "holds_music").value_or(v.holdsMusic);
    v.modified = boolAt(in, "modified").value_or(v.modified);
    // An empty list is treated like a missing one, which keeps pageCount from being set to 0.
    if (const auto* pages = arrayAt(in, "pages"); pages != nullptr && !pages->empty())
    {
        const auto count = std::min<std::size_t>(pages->size(), kPageCount);
        for (std::size_t p = 0; p < count; ++p)
        {
            // Cleared first because the list names only the changed steps. An entry that is no
            // array still takes its place as a fresh page, so later pages keep their numbers.
            v.pages[p] = SequencerPage{};
            readPage((*pages)[p].is_array() ? &(*pages)[p] : nullptr, v.pages[p]);
        }
        v.pageCount = static_cast<std::uint8_t>(count);
    }
    // Must follow the page count, which sets the upper limit. With two pages, an edit_page of 3 is
    // out of range and becomes 0; the old editPage is no fallback because it could lie past the
    // new count.
    v.editPage = static_cast<std::uint8_t>(intIn(in, "edit_page", 0, v.pageCount - 1).value_or(0));
}

void readTrack(const json& in, SequencerTrack& t)
{
    if (const auto m = machineAt(in))
        t.machine = *m;
    if (const auto g = generatorModeAt(in))
        t.generatorMode = *g;
    // Comes after the machine and generator mode because readParams looks up each descriptor
    // through this track and should see the values just loaded.
    readParams(arrayAt(in, "params"), t, t.params.values.data(), kTrackParameterCount);
    t.playing = static_cast<std::uint8_t>(intIn(in, "playing", 0, kVariationCount - 1).value_or(t.playing));
    t.editing = static_cast<std::uint8_t>(intIn(in, "editing", 0, kVariationCount - 1).value_or(t.editing));
    t.muted = boolAt(in, "muted").value_or(t.muted);
    if (const auto* live = arrayAt(in, "live_page"))
    {
        t.livePage = SequencerPage{};
        readPage(live, t.livePage);
    }
    if (const auto* variations = arrayAt(in, "variations"))
        for (std::size_t v = 0; v < variations->size() && v < kVariationCount; ++v)
            readVariation((*variations)[v], t, t.variations[v]);
}

} // namespace

// Each scene becomes a row with one variation number per track, in track order. songFromJson reads
// back the same keys apart from the version, which it does not consult.
json songToJson(const SequencerSong& song)
{
    json tracks = json::array();
    for (const auto& t : song.tracks)
        tracks.push_back(trackToJson(t));
    json scenes = json::array();
    for (const auto& scene : song.scenes)
    {
        json row = json::array();
        for (const auto variation : scene)
            row.push_back(variation);
        scenes.push_back(std::move(row));
    }
    return {{"version", 1},
            {"master", valuesToJson(song.master.data(), static_cast<int>(song.master.size()))},
            {"scenes", std::move(scenes)},
            {"current_scene", song.currentScene},
            {"keyboard_locked", song.keyboardLocked},
            {"keyboard_lock_track", song.keyboardLockTrack},
            {"tracks", std::move(tracks)}};
}

void songFromJson(const json& in, SequencerSong& song) noexcept
{
    // Every read above checks the type before it converts, so nothing here throws but a failed
    // allocation, which leaves the song partly read.
    try
    {
        if (!in.is_object())
            return;
        if (const auto* master = arrayAt(in, "master"))
            for (std::size_t i = 0; i < master->size() && i < song.master.size(); ++i)
            {
                const auto& value = (*master)[i];
                // Master values sit in the file from position 0 but have parameter ids from 20 up,
                // so position 2 is checked and set as id 22.
                const auto* descriptor = findSequencerParameter(20 + static_cast<int>(i));
                if (descriptor != nullptr && value.is_number_integer() &&
                    value.get<std::int64_t>() >= descriptor->min &&
                    value.get<std::int64_t>() <= descriptor->max)
                    song.setMasterValue(20 + static_cast<int>(i),
                                        static_cast<std::int32_t>(value.get<std::int64_t>()));
            }
        // A row that is no array is skipped and its scene keeps its values. Inside a row, a bad
        // entry affects only its own track.
        if (const auto* scenes = arrayAt(in, "scenes"))
            for (std::size_t s = 0; s < scenes->size() && s < kSceneCount; ++s)
                if ((*scenes)[s].is_array())
                    for (std::size_t t = 0; t < (*scenes)[s].size() && t < kSequencerTrackCount; ++t)
                    {
                        const auto& v = (*scenes)[s][t];
                        if (v.is_number_integer() && v.get<std::int64_t>() >= 0 &&
                            v.get<std::int64_t>() < kVariationCount)
                            song.scenes[s][t] = static_cast<std::uint8_t>(v.get<std::int64_t>());
                    }
        song.currentScene = static_cast<std::uint8_t>(
            intIn(in, "current_scene", 0, kSceneCount - 1).value_or(song.currentScene));
        song.keyboardLocked = boolAt(in, "keyboard_locked").value_or(song.keyboardLocked);
        song.keyboardLockTrack = static_cast<std::uint8_t>(
            intIn(in, "keyboard_lock_track", 0, kSequencerTrackCount - 1).value_or(song.keyboardLockTrack));
        if (const auto* tracks = arrayAt(in, "tracks"))
            for (std::size_t t = 0; t < tracks->size() && t < kSequencerTrackCount; ++t)
                readTrack((*tracks)[t], song.tracks[t]);
    }
    catch (...)
    {
    }
}

} // namespace vesk
