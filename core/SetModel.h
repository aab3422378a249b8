#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vesk::core
{

// Where a slot sits in its track.
enum class SlotKind : std::int32_t
{
    Voice = 0,
    Fx = 1,
};

// The address of one slot inside a track. For a voice fxIndex is 0 by convention and never looked at.
struct SlotRef
{
    SlotKind kind = SlotKind::Voice;
    std::int32_t fxIndex = 0;

    friend bool operator==(const SlotRef&, const SlotRef&) = default;
};

// What a slot holds; the set file stores it by name.
enum class TargetType : std::int32_t
{
    Empty = 0,
    Dummy = 1,
    VstInstrument = 2,
    AuInstrument = 3,
    VstFx = 4,
    AuFx = 5,
    ExternalMidi = 6,
    AudioInput = 7,
    InternalMirror = 8,
    SceneLane = 9,
};

// One voice or effect slot.
struct Slot
{
    SlotKind kind = SlotKind::Voice;
    std::string name;
    TargetType targetType = TargetType::Empty;
    std::map<std::string, float> parameters; // last known value per parameter identifier ("p0", ...)
    std::string templateRef;
    std::string identityFormat;
    std::string identityPath; // empty = no plug-in identity
    std::string stateRef;     // plug-in state file in the set folder's "plugin-states"
    bool bypassed = false;
    std::string presetName;
    std::string inputDevice;
    std::int32_t inputChannelBase = -1; // first input channel of a live-input voice; -1 = none
};

// One of the 16 tracks of the rack.
class Track
{
public:
    explicit Track(std::int32_t trackIndex) : index(trackIndex) {}

    std::int32_t index;
    std::string name;
    std::optional<Slot> voice;
    std::vector<Slot> fx;
    SlotRef selectedSlot{};
    std::int32_t selectedPage = 0;
    bool muted = false;
    bool soloed = false;

    // The slot that ref names, or null (absent voice, index outside the chain).
    Slot* slot(const SlotRef& ref);
    const Slot* slot(const SlotRef& ref) const;

    // The slot that selectedSlot names, or null.
    Slot* currentSlot();
    const Slot* currentSlot() const;

    // Moves the selection to the next effect, wrapping at the end; nothing when there are no effects.
    void selectNextFx();

    // Puts the selection on the first slot that exists (the voice, else effect 0).
    void resetSelection();

    bool toggleMute();
    bool toggleSolo();

    // Stores a parameter value in the slot ref names; nothing when there is no such slot.
    void setParameterValue(const SlotRef& ref, const std::string& id, float value);
};

// The 16 tracks (held inline) and the selected track.
class Rack
{
public:
    static constexpr int trackCount = 16;

    Rack();

    std::array<Track, trackCount> tracks;
    std::int32_t selectedTrack = 0;

    // Track i; throws std::out_of_range outside 0..15.
    Track& track(int i);
    const Track& track(int i) const;

    // Throws std::out_of_range outside 0..15 and leaves the selection as it was.
    void setSelectedTrack(int i);
};

// Which end of the morph a snapshot is.
enum class SnapshotSlot : std::int32_t
{
    A = 0,
    B = 1,
};

// One captured parameter value.
struct SnapshotEntry
{
    std::int32_t track = 0;
    SlotKind slot = SlotKind::Voice;
    std::int32_t fxIndex = 0;
    std::string id;
    float value = 0.0f;
    bool discrete = false;
};

// The morph snapshots stored with a set.
struct Snapshots
{
    bool hasA = false;
    bool hasB = false;
    std::vector<SnapshotEntry> a;
    std::vector<SnapshotEntry> b;
    float morph = 0.0f;
};

// One set: identity, rack, snapshots and the file's unknown top-level keys.
struct SetModel
{
    std::string name = "Untitled set";
    std::string projectId;
    std::string origin = "vesk-rack";
    std::string pairedProjectId; // empty = none (stored as null)
    Rack rack;
    Snapshots snapshots;
    std::map<std::string, nlohmann::json> extras; // top-level keys of the file that the reader does not know

    // Writes the set folder: "project.json" and the folders "plugin-states", "thumbnails", "templates".
    // Throws std::filesystem::filesystem_error, std::runtime_error and the JSON library's errors.
    void saveSetFolder(const std::filesystem::path& folder) const;
};

} // namespace vesk::core
