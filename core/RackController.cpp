/*
 * Turns rack commands into changes of the rack model, the morph state and the parameter sink.
 * apply picks one handler by the command's type; parameter values go to the model first and then
 * to the sink, if there is one. Captures fill the morph's two snapshots, and once both exist, a
 * morph position yields value changes that take the same route through model and sink.
 */
#include "core/RackController.h"

#include <utility>

namespace vesk::core
{

namespace
{

// Joins several lambdas into one object that has all their call operators, so std::visit selects
// the handler by command type. A command type without a handler does not compile.
template <typename... Fs>
struct Overloaded : Fs...
{
    using Fs::operator()...;
};

// Deduces the lambda types from the initializers, as they have no names to write out.
template <typename... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

void appendSlotEntries(std::vector<SnapshotEntry>& entries, std::int32_t track, SlotKind kind,
                       std::int32_t fxIndex, const Slot& slot)
{
    // The final false marks the entry as not discrete, so two snapshots captured from the model
    // morph all their parameters continuously.
    for (const auto& [id, value] : slot.parameters)
        entries.push_back(SnapshotEntry{track, kind, fxIndex, id, value, false});
}

} // namespace

// Keeps plain pointers and owns neither object, so the rack and a non-null sink must outlive the
// controller.
RackController::RackController(Rack& rackToEdit, IParameterSink* parameterSink)
    : rack(&rackToEdit)
    , sink(parameterSink)
{
}

void RackController::apply(const RackCommand& command)
{
    std::visit(
        Overloaded{
            [this](const commands::SelectTrack& c) { rack->setSelectedTrack(c.track); },
            [this](const commands::SelectVoice&)
            {
                auto& track = rack->track(rack->selectedTrack);
                track.selectedSlot = SlotRef{SlotKind::Voice, 0};
                track.selectedPage = 0;
            },
            [this](const commands::SelectNextFx&) { rack->track(rack->selectedTrack).selectNextFx(); },
            [this](const commands::SelectFx& c)
            {
                auto& track = rack->track(rack->selectedTrack);
                // An index outside the chain leaves both slot and page as they were: with three
                // effects, 0 to 2 are accepted, while -1 and 3 are ignored.
                if (c.fxIndex < 0 || static_cast<std::size_t>(c.fxIndex) >= track.fx.size())
                    return;
                track.selectedSlot = SlotRef{SlotKind::Fx, c.fxIndex};
                track.selectedPage = 0;
            },
            [this](const commands::SetPage& c) { rack->track(rack->selectedTrack).selectedPage = c.page; },
            [this](const commands::SetParameter& c)
            {
                rack->track(c.track).setParameterValue(c.slot, c.id, c.value);
                if (sink != nullptr)
                    sink->setParameter(c.track, c.slot, c.id, c.value);
            },
            [this](const commands::SetBypass& c)
            {
                // Bypass is recorded in the model alone; the sink is not told. A null slot is
                // skipped.
                if (auto* slot = rack->track(c.track).slot(c.slot))
                    slot->bypassed = c.bypassed;
            },
            [this](const commands::ToggleMute& c) { rack->track(c.track).toggleMute(); },
            [this](const commands::ToggleSolo& c) { rack->track(c.track).toggleSolo(); },
            [this](const commands::CaptureSnapshot& c)
            {
                auto entries = captureSource ? captureSource() : captureFromModel();
                // Replaces the whole snapshot and rebuilds the pairs. Nothing is sent here, but
                // the next SetMorph sends every pair afresh.
                morph.setSnapshot(c.slot, std::move(entries));
            },
            [this](const commands::SetMorph& c) { applyMorph(c.position); },
        },
        command);
}

std::vector<SnapshotEntry> RackController::captureFromModel() const
{
    std::vector<SnapshotEntry> entries;
    for (const auto& track : rack->tracks)
    {
        if (track.voice.has_value())
            appendSlotEntries(entries, track.index, SlotKind::Voice, 0, *track.voice);
        // The position in the chain becomes the entry's effect index, the same key by which
        // MorphState follows later moves and removals.
        for (std::size_t j = 0; j < track.fx.size(); ++j)
            appendSlotEntries(entries, track.index, SlotKind::Fx, static_cast<std::int32_t>(j), track.fx[j]);
    }
    return entries;
}

void RackController::applyMorph(float position)
{
    // evaluate already counts the returned changes as sent, so one that is skipped below is not
    // offered again until its value moves on. The track test casts to unsigned, which turns -1
    // into 4294967295, so a single comparison rejects negative tracks as well as those above 15.
    const auto changes = morph.evaluate(position);
    for (const auto& change : changes)
    {
        // A snapshot restored from a foreign file may name a track the rack does not have: such a change
        // addresses nothing, neither in the model nor at the sink, and is skipped.
        if (static_cast<unsigned>(change.track) > 15u)
            continue;
        const SlotRef ref{change.slot, change.fxIndex};
        rack->track(change.track).setParameterValue(ref, change.id, change.value);
        if (sink != nullptr)
            sink->setParameter(change.track, ref, change.id, change.value);
    }
}

void RackController::setCaptureSource(CaptureSource source)
{
    // Takes effect at the next capture; snapshots already held stay unchanged.
    captureSource = std::move(source);
}

} // namespace vesk::core
