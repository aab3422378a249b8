/*
 * Resolves slot addresses within a track, moves its selection and checks the rack's track numbers.
 * A missing slot yields null, while a bad track number throws. The selection is a kind and index,
 * not a pointer, so it is looked up anew on each use.
 */
#include "core/SetModel.h"

#include <stdexcept>
#include <utility>

namespace vesk::core
{

namespace
{

bool isTrackIndex(int i)
{
    // A negative i wraps to a large unsigned value, so one comparison rejects both ends.
    return static_cast<unsigned>(i) <= 15u;
}

template <std::size_t... I>
std::array<Track, Rack::trackCount> makeTracks(std::index_sequence<I...>)
{
    // Track has no default constructor, so the pack expands to Track(0) through Track(15).
    return {Track(static_cast<std::int32_t>(I))...};
}

// SlotT is const Slot for a const track, letting both slot() overloads share this lookup.
template <typename SlotT, typename TrackT>
SlotT* lookUp(TrackT& track, const SlotRef& ref)
{
    if (ref.kind == SlotKind::Voice)
        return track.voice.has_value() ? &*track.voice : nullptr;
    // The negative test comes first because the cast would turn -1 into a huge index.
    if (ref.fxIndex < 0 || static_cast<std::size_t>(ref.fxIndex) >= track.fx.size())
        return nullptr;
    return &track.fx[static_cast<std::size_t>(ref.fxIndex)];
}

} // namespace

Slot* Track::slot(const SlotRef& ref)
{
    return lookUp<Slot>(*this, ref);
}

const Slot* Track::slot(const SlotRef& ref) const
{
    return lookUp<const Slot>(*this, ref);
}

Slot* Track::currentSlot()
{
    return slot(selectedSlot);
}

const Slot* Track::currentSlot() const
{
    return slot(selectedSlot);
}

void Track::selectNextFx()
{
    if (fx.empty())
        return;
    if (selectedSlot.kind == SlotKind::Fx)
    {
        selectedPage = 0;
        // With three effects, index 2 goes to (2 + 1) % 3 = 0.
        selectedSlot.fxIndex = (selectedSlot.fxIndex + 1) % static_cast<std::int32_t>(fx.size());
        return;
    }
    selectedSlot = SlotRef{SlotKind::Fx, 0};
    selectedPage = 0;
}

void Track::resetSelection()
{
    if (voice.has_value())
    {
        selectedSlot = SlotRef{SlotKind::Voice, 0};
        selectedPage = 0;
        return;
    }
    selectedSlot.fxIndex = 0;
    selectedPage = 0;
    // With no slots at all this selects the absent voice, so currentSlot() returns null.
    selectedSlot.kind = fx.empty() ? SlotKind::Voice : SlotKind::Fx;
}

bool Track::toggleMute()
{
    muted = !muted;
    return muted;
}

bool Track::toggleSolo()
{
    soloed = !soloed;
    return soloed;
}

void Track::setParameterValue(const SlotRef& ref, const std::string& id, float value)
{
    // An id not yet in the map is added.
    if (auto* target = slot(ref))
        target->parameters[id] = value;
}

Rack::Rack() : tracks(makeTracks(std::make_index_sequence<trackCount>{})) {}

Track& Rack::track(int i)
{
    if (!isTrackIndex(i))
        throw std::out_of_range("Rack::track index out of range");
    return tracks[static_cast<std::size_t>(i)];
}

const Track& Rack::track(int i) const
{
    if (!isTrackIndex(i))
        throw std::out_of_range("Rack::track index out of range");
    return tracks[static_cast<std::size_t>(i)];
}

void Rack::setSelectedTrack(int i)
{
    if (!isTrackIndex(i))
        throw std::out_of_range("Rack::setSelectedTrack index out of range");
    selectedTrack = i;
}

} // namespace vesk::core
