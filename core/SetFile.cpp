#include "core/SetFile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "core/AtomicFile.h"
#include "core/JsonFile.h"

namespace vesk::core
{

using nlohmann::json;

namespace
{

constexpr std::array<const char*, 10> targetTypeNames = {
    "Empty", "Dummy",        "VstInstrument", "AuInstrument",   "VstFx",
    "AuFx",  "ExternalMidi", "AudioInput",    "InternalMirror", "SceneLane",
};

constexpr std::array<std::string_view, 10> knownTopLevelKeys = {
    "schema_version", "project_id",     "origin", "paired_vesk_project_id",
    "name",           "selected_track", "tracks", "scenes",
    "plock_lanes",    "snapshots",
};

bool isKnownTopLevelKey(std::string_view key)
{
    for (const auto known : knownTopLevelKeys)
        if (known == key)
            return true;
    return false;
}

bool isTrackIndex(std::int64_t i)
{
    return i >= 0 && i < Rack::trackCount;
}

// Reads an integer member with a default. Numbers and true/false are accepted, a fraction is cut toward
// zero, and a value beyond the 32-bit range is held at the nearest end of it (so a huge index can never
// wrap around into a valid one). Other JSON types throw the library's type error, and a lookup on a
// value that isn't an object throws "cannot use value() with ...", as a plain lookup with default does.
std::int32_t readInt(const json& j, const char* key, std::int32_t fallback)
{
    if (!j.is_object())
        return j.value(key, fallback);
    const auto it = j.find(key);
    if (it == j.end())
        return fallback;

    constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
    constexpr auto highest = std::numeric_limits<std::int32_t>::max();
    switch (it->type())
    {
        case json::value_t::number_float:
        {
            const double d = it->get<double>();
            if (!(d > static_cast<double>(lowest)))
                return lowest;
            if (d > static_cast<double>(highest))
                return highest;
            return static_cast<std::int32_t>(d);
        }
        case json::value_t::number_unsigned:
        {
            const auto u = it->get<std::uint64_t>();
            return u > static_cast<std::uint64_t>(highest) ? highest : static_cast<std::int32_t>(u);
        }
        case json::value_t::number_integer:
        {
            const auto i = it->get<std::int64_t>();
            if (i < lowest)
                return lowest;
            if (i > highest)
                return highest;
            return static_cast<std::int32_t>(i);
        }
        default:
            return it->get<std::int32_t>(); // true/false, or the library's type error
    }
}

// A number as float: numbers and true/false, anything else throws the library's type error. A number
// beyond the float range gives an infinity of its sign (never an undefined conversion).
float toFloat(const json& value)
{
    if (value.is_number_float())
    {
        const double d = value.get<double>();
        if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        {
            constexpr auto infinity = std::numeric_limits<float>::infinity();
            return d > 0 ? infinity : -infinity;
        }
        return static_cast<float>(d);
    }
    return value.get<float>();
}

float readFloat(const json& j, const char* key, float fallback)
{
    if (!j.is_object())
        return j.value(key, fallback);
    const auto it = j.find(key);
    return it == j.end() ? fallback : toFloat(*it);
}

bool readBool(const json& j, const char* key, bool fallback)
{
    return j.value(key, fallback);
}

std::string readString(const json& j, const char* key, const char* fallback)
{
    return j.value(key, std::string(fallback));
}

// A string member that may be missing or null (both read as empty).
std::string readNullableString(const json& j, const char* key)
{
    const auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return {};
    return it->get<std::string>();
}

// The file never holds NaN or infinity (the JSON library would write them as null, which no reader takes
// for a number). Parameter values and snapshot entries that are not finite are left out; a non-finite
// morph position is written as 0.0.
bool isWritable(float value)
{
    return std::isfinite(value);
}

} // namespace

std::string slotKindName(SlotKind kind)
{
    return kind == SlotKind::Voice ? "Voice" : "Fx";
}

SlotKind parseSlotKind(const std::string& name)
{
    return name == "Fx" ? SlotKind::Fx : SlotKind::Voice;
}

const char* targetTypeName(TargetType type)
{
    const auto i = static_cast<std::int32_t>(type);
    if (i < 1 || i > 9)
        return targetTypeNames[0];
    return targetTypeNames[static_cast<std::size_t>(i)];
}

TargetType parseTargetType(const std::string& name)
{
    for (std::size_t i = 0; i < targetTypeNames.size(); ++i)
        if (name == targetTypeNames[i])
            return static_cast<TargetType>(i);
    return TargetType::Empty;
}

void migrateProjectJson(json& project)
{
    const auto version = readInt(project, "schema_version", 0);
    if (version < 1)
    {
        if (!project.contains("scenes"))
            project["scenes"] = json::array();
        if (!project.contains("plock_lanes"))
            project["plock_lanes"] = json::array();
        const auto tracks = project.find("tracks");
        if (tracks != project.end() && tracks->is_array())
        {
            for (auto& element : *tracks)
                if (!(element.is_object() && element.contains("selected_page")))
                    element["selected_page"] = 0;
        }
    }
    if (version > setSchemaVersion)
        throw NewerSetFileError("project schema_version " + std::to_string(version) +
                                " is newer than supported (" + std::to_string(setSchemaVersion) + ")");
    project["schema_version"] = setSchemaVersion;
}

namespace
{

// Readers of the parts of "project.json"; each fills or returns model values.

Slot slotFromJson(const json& j, SlotKind kind)
{
    Slot slot;
    slot.kind = kind;
    slot.name = readString(j, "name", "");
    slot.presetName = readNullableString(j, "preset_name");
    slot.targetType = parseTargetType(readString(j, "target_type", "Empty"));
    slot.templateRef = readNullableString(j, "template_ref");
    if (const auto identity = j.find("identity"); identity != j.end() && identity->is_object())
    {
        slot.identityFormat = readString(*identity, "format", "");
        slot.identityPath = readString(*identity, "path", "");
    }
    slot.stateRef = readNullableString(j, "state_ref");
    if (const auto parameters = j.find("parameters"); parameters != j.end() && parameters->is_object())
    {
        for (const auto& [id, value] : parameters->items())
        {
            // Values beyond the float range are read as infinities; like the writer, the model keeps
            // no value that isn't finite.
            const float v = toFloat(value);
            if (std::isfinite(v))
                slot.parameters[id] = v;
        }
    }
    slot.bypassed = readBool(j, "bypassed", false);
    slot.inputDevice = readNullableString(j, "input_device");
    slot.inputChannelBase = readInt(j, "input_channel_base", -1);
    if (slot.inputChannelBase >= 0 && slot.inputChannelBase % 2 != 0)
        slot.inputChannelBase = -1;
    return slot;
}

void trackFromJson(const json& j, Track& track)
{
    track.name = readString(j, "name", "");
    if (const auto voice = j.find("voice"); voice != j.end() && !voice->is_null())
        track.voice = slotFromJson(*voice, SlotKind::Voice);
    if (const auto fx = j.find("fx"); fx != j.end() && fx->is_array())
    {
        for (const auto& element : *fx)
            track.fx.push_back(slotFromJson(element, SlotKind::Fx));
    }
    if (const auto selected = j.find("selected_slot"); selected != j.end())
    {
        const auto kind = parseSlotKind(readString(*selected, "kind", "Voice"));
        if (kind == SlotKind::Fx)
        {
            const auto n = readInt(*selected, "fx_index", 0);
            if (n >= 0 && static_cast<std::size_t>(n) < track.fx.size())
            {
                track.selectedSlot = SlotRef{SlotKind::Fx, n};
                track.selectedPage = 0;
            }
        }
        else
        {
            track.selectedSlot = SlotRef{SlotKind::Voice, 0};
            track.selectedPage = 0;
        }
    }
    track.selectedPage = readInt(j, "selected_page", 0);
    track.muted = readBool(j, "muted", false);
    track.soloed = readBool(j, "soloed", false);
}

std::vector<SnapshotEntry> snapshotEntriesFromJson(const json& j)
{
    std::vector<SnapshotEntry> entries;
    if (!j.is_object())
        return entries;
    const auto params = j.find("params");
    if (params == j.end() || !params->is_array())
        return entries;

    entries.reserve(params->size());
    for (const auto& element : *params)
    {
        SnapshotEntry entry;
        entry.track = readInt(element, "track", 0);
        entry.slot = readString(element, "slot", "voice") == "fx" ? SlotKind::Fx : SlotKind::Voice;
        entry.fxIndex = readInt(element, "fx_index", 0);
        entry.id = readString(element, "id", "");
        entry.value = readFloat(element, "value", 0.0f);
        entry.discrete = readBool(element, "discrete", false);
        // An entry without identifier names nothing, one for a track the rack doesn't have could never be
        // applied, and one without a finite value would morph to nonsense: none of them is kept.
        if (entry.id.empty() || !isTrackIndex(entry.track) || !std::isfinite(entry.value))
            continue;
        entries.push_back(std::move(entry));
    }
    return entries;
}

Snapshots snapshotsFromJson(const json& j)
{
    Snapshots snapshots;
    if (!j.is_object())
        return snapshots;

    const auto takes = [&j](const char* key)
    {
        const auto it = j.find(key);
        if (it == j.end() || !it->is_object())
            return false;
        const auto params = it->find("params");
        return params != it->end() && params->is_array();
    };
    if (takes("a"))
    {
        snapshots.hasA = true;
        snapshots.a = snapshotEntriesFromJson(j.at("a"));
    }
    if (takes("b"))
    {
        snapshots.hasB = true;
        snapshots.b = snapshotEntriesFromJson(j.at("b"));
    }
    snapshots.morph = readFloat(j, "morph", 0.0f);
    if (!std::isfinite(snapshots.morph))
        snapshots.morph = 0.0f;
    return snapshots;
}

// Writes the text of "project.json" straight from the model, byte for byte as the JSON library would
// dump the set's document with an indentation of 2 (members in key order, numbers and strings in the
// library's forms), without building the document first.
class ProjectTextWriter
{
public:
    std::string text;

    void write(const SetModel& set)
    {
        // Known members and extras, in key order; an extra with a known key takes its place.
        std::map<std::string, const json*> members;
        for (const auto key : knownTopLevelKeys)
            members.emplace(std::string(key), nullptr);
        for (const auto& [key, value] : set.extras)
            members[key] = &value;

        beginObject();
        for (const auto& [key, extra] : members)
        {
            member(key);
            if (extra != nullptr)
                writeDocument(*extra);
            else
                writeKnown(set, key);
        }
        endObject();
        text.push_back('\n');
    }

private:
    int depth = 0;
    bool empty = true; // the innermost open object or array has no member yet

    void newLine()
    {
        text.push_back('\n');
        text.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    void separator()
    {
        if (!empty)
            text.push_back(',');
        empty = false;
        newLine();
    }

    void beginObject()
    {
        text.push_back('{');
        ++depth;
        empty = true;
    }

    void endObject() { close('}'); }

    void beginArray()
    {
        text.push_back('[');
        ++depth;
        empty = true;
    }

    void endArray() { close(']'); }

    void close(char bracket)
    {
        --depth;
        if (!empty)
            newLine();
        text.push_back(bracket);
        empty = false;
    }

    // A member name; names are plain ASCII known here, or escaped like any string.
    void member(std::string_view key)
    {
        separator();
        writeString(key);
        text.append(": ");
    }

    void element() { separator(); }

    void writeString(std::string_view s)
    {
        const bool plain = std::all_of(s.begin(), s.end(),
                                       [](char c)
                                       {
                                           const auto u = static_cast<unsigned char>(c);
                                           return u >= 0x20 && u <= 0x7f && c != '"' && c != '\\';
                                       });
        if (plain)
        {
            text.push_back('"');
            text.append(s);
            text.push_back('"');
            return;
        }
        // Escapes and UTF-8 checks exactly as the library does them (and with its errors).
        text.append(json(std::string(s)).dump());
    }

    void writeNullableString(const std::string& s)
    {
        if (s.empty())
            text.append("null");
        else
            writeString(s);
    }

    void writeInt(std::int32_t value)
    {
        char buffer[16];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        text.append(buffer, result.ptr);
    }

    void writeFloat(float value)
    {
        char buffer[64];
        const auto end =
            nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value));
        text.append(buffer, end);
    }

    void writeBool(bool value) { text.append(value ? "true" : "false"); }

    // A whole JSON value at the current depth.
    void writeDocument(const json& value)
    {
        const auto dumped = value.dump(2);
        for (const char c : dumped)
        {
            text.push_back(c);
            if (c == '\n') // only the layout's own line breaks: strings never hold a raw one
                text.append(static_cast<std::size_t>(depth) * 2, ' ');
        }
    }

    void writeKnown(const SetModel& set, std::string_view key)
    {
        if (key == "name")
            writeString(set.name);
        else if (key == "origin")
            writeString(set.origin);
        else if (key == "paired_vesk_project_id")
            writeNullableString(set.pairedProjectId);
        else if (key == "plock_lanes" || key == "scenes")
            text.append("[]");
        else if (key == "project_id")
            writeString(set.projectId);
        else if (key == "schema_version")
            writeInt(setSchemaVersion);
        else if (key == "selected_track")
            writeInt(set.rack.selectedTrack);
        else if (key == "snapshots")
            writeSnapshots(set.snapshots);
        else if (key == "tracks")
        {
            beginArray();
            for (const auto& track : set.rack.tracks)
            {
                element();
                writeTrack(track);
            }
            endArray();
        }
    }

    void writeTrack(const Track& track)
    {
        beginObject();
        member("fx");
        beginArray();
        for (const auto& slot : track.fx)
        {
            element();
            writeSlot(slot);
        }
        endArray();
        member("index");
        writeInt(track.index);
        member("muted");
        writeBool(track.muted);
        member("name");
        writeString(track.name);
        member("selected_page");
        writeInt(track.selectedPage);
        member("selected_slot");
        beginObject();
        member("fx_index");
        writeInt(track.selectedSlot.fxIndex);
        member("kind");
        writeString(slotKindName(track.selectedSlot.kind));
        endObject();
        member("soloed");
        writeBool(track.soloed);
        member("voice");
        if (track.voice.has_value())
            writeSlot(*track.voice);
        else
            text.append("null");
        endObject();
    }

    void writeSlot(const Slot& slot)
    {
        beginObject();
        member("bypassed");
        writeBool(slot.bypassed);
        member("identity");
        if (slot.identityPath.empty())
            text.append("null");
        else
        {
            beginObject();
            member("format");
            writeString(slot.identityFormat);
            member("path");
            writeString(slot.identityPath);
            endObject();
        }
        member("input_channel_base");
        writeInt(slot.inputChannelBase);
        member("input_device");
        writeNullableString(slot.inputDevice);
        member("kind");
        writeString(slotKindName(slot.kind));
        member("name");
        writeString(slot.name);
        member("parameters");
        beginObject();
        for (const auto& [id, value] : slot.parameters)
        {
            if (!isWritable(value))
                continue;
            member(id);
            writeFloat(value);
        }
        endObject();
        member("preset_name");
        writeNullableString(slot.presetName);
        member("state_ref");
        writeNullableString(slot.stateRef);
        member("target_type");
        writeString(targetTypeName(slot.targetType));
        member("template_ref");
        writeNullableString(slot.templateRef);
        endObject();
    }

    void writeEntries(const std::vector<SnapshotEntry>& entries)
    {
        beginObject();
        member("params");
        beginArray();
        for (const auto& entry : entries)
        {
            if (!isWritable(entry.value))
                continue;
            const bool isFx = entry.slot != SlotKind::Voice;
            element();
            beginObject();
            member("discrete");
            writeBool(entry.discrete);
            member("fx_index");
            writeInt(isFx ? entry.fxIndex : 0);
            member("id");
            writeString(entry.id);
            member("slot");
            writeString(isFx ? "fx" : "voice");
            member("track");
            writeInt(entry.track);
            member("value");
            writeFloat(entry.value);
            endObject();
        }
        endArray();
        endObject();
    }

    void writeSnapshots(const Snapshots& snapshots)
    {
        beginObject();
        member("a");
        if (snapshots.hasA)
            writeEntries(snapshots.a);
        else
            text.append("null");
        member("b");
        if (snapshots.hasB)
            writeEntries(snapshots.b);
        else
            text.append("null");
        member("morph");
        writeFloat(isWritable(snapshots.morph) ? snapshots.morph : 0.0f);
        endObject();
    }
};

} // namespace

std::string setToText(const SetModel& set)
{
    ProjectTextWriter writer;
    writer.write(set);
    return std::move(writer.text);
}

void SetModel::saveSetFolder(const std::filesystem::path& folder) const
{
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(folder / "plugin-states");
    std::filesystem::create_directories(folder / "thumbnails");
    std::filesystem::create_directories(folder / "templates");

    // The whole text is produced before the file is touched, and it replaces the old file in one rename:
    // a failure at any point leaves the set that was there intact.
    const auto text = setToText(*this);
    if (!writeFileAtomically(folder / "project.json", text))
        throw std::runtime_error("cannot write project.json in " + folder.string());
}

SetModel loadSetFolder(const std::filesystem::path& folder)
{
    const auto text = readFileBytes(folder / "project.json");
    if (!text)
        throw NoSetFileError("no project.json in " + folder.string());
    // Parsed with the nesting limit of every file the system reads: an unknown member nested deeper
    // would overflow the stack while it is copied into the extras, or be written back at a size that
    // grows with the square of its depth.
    auto project = parseJsonText(*text, true);
    migrateProjectJson(project);

    SetModel set;
    set.projectId = readString(project, "project_id", "");
    if (set.projectId.empty())
        set.projectId = generateUuid();
    set.origin = readString(project, "origin", "vesk-rack");
    set.pairedProjectId = readNullableString(project, "paired_vesk_project_id");
    set.name = readString(project, "name", "Untitled");

    if (const auto tracks = project.find("tracks"); tracks != project.end() && tracks->is_array())
    {
        for (const auto& element : *tracks)
        {
            const auto i = readInt(element, "index", -1);
            if (isTrackIndex(i))
                trackFromJson(element, set.rack.track(i));
        }
    }

    const auto selected = readInt(project, "selected_track", 0);
    if (isTrackIndex(selected))
        set.rack.setSelectedTrack(selected);

    if (const auto snapshots = project.find("snapshots"); snapshots != project.end())
        set.snapshots = snapshotsFromJson(*snapshots);

    for (const auto& [key, value] : project.items())
        if (!isKnownTopLevelKey(key))
            set.extras[key] = value;
    return set;
}

std::string generateUuid()
{
    static constexpr char hex[] = "0123456789abcdef";
    static constexpr std::string_view pattern = "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx";

    std::random_device source;
    std::string result;
    result.reserve(pattern.size());
    for (const char c : pattern)
    {
        if (c != 'x' && c != 'y')
        {
            result.push_back(c);
            continue;
        }
        const auto r = static_cast<std::uint32_t>(source());
        const auto d = static_cast<std::size_t>((static_cast<std::uint64_t>(r) * 16u) >> 32);
        result.push_back(c == 'x' ? hex[d] : hex[8 + (d & 3u)]);
    }
    return result;
}

} // namespace vesk::core
