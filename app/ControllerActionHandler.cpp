/*
 * Turns each action a controller router delivers into a rack command or a hook call. handle()
 * settles selection, mute, solo, lock, panic and rail actions itself and passes the other kinds to
 * moveParameter(), which finds the track, slot and parameter, works out the new value and hands it
 * to hooks.moveParameter. An absolute control needs at least two messages to move a parameter: the
 * first only records a position in the takeover map, and later ones scale from it.
 */
#include "app/ControllerActionHandler.h"

#include "host/ControllerProfiles.h"

#include <algorithm>

namespace
{

using vesk::core::SlotKind;
using vesk::core::SlotRef;
namespace commands = vesk::core::commands;
using Kind = vesk::app::ControllerActionKind;

} // namespace

ControllerActionHandler::ControllerActionHandler(vesk::core::Rack& rackToEdit,
                                                 vesk::core::RackController& rackController)
    : rack(rackToEdit)
    , controller(rackController)
{
    hooks.moveParameter = [this](const commands::SetParameter& command) { controller.apply(command); };
}

void ControllerActionHandler::handle(const vesk::app::ControllerRouter::Action& action)
{
    // Mute, solo and slot steps act on the selected track even while another is locked; only
    // parameter moves follow the lock.
    const int selected = rack.selectedTrack;
    const int n = action.param;

    const auto kind = static_cast<Kind>(action.kind);
    switch (kind)
    {
        case Kind::SelectTrack:
            if (n >= 0 && n < vesk::core::Rack::trackCount)
                hooks.dispatch(commands::SelectTrack{n});
            return;
        case Kind::PreviousTrack: // no wrap at either end
        case Kind::NextTrack:
        {
            // At track 0, PreviousTrack clamps -1 back to 0, which equals the selection, so no
            // command goes out.
            const int target = std::clamp(selected + (kind == Kind::PreviousTrack ? -1 : 1), 0,
                                          vesk::core::Rack::trackCount - 1);
            if (target != selected)
                hooks.dispatch(commands::SelectTrack{target});
            return;
        }
        case Kind::PreviousSlot: // wraps at both ends
        case Kind::NextSlot:
            if (auto command = slotStepCommand(rack.track(selected), kind == Kind::PreviousSlot ? -1 : 1))
                hooks.dispatch(*command);
            return;
        case Kind::RailEntry:
            // The entries are asked for at each press, so the number counts through the rail as it
            // stands now.
            if (auto id = railModeAt(hooks.railEntries(), n))
                hooks.selectRail(*id);
            return;
        case Kind::Mute:
            hooks.dispatch(commands::ToggleMute{selected});
            return;
        case Kind::Solo:
            hooks.dispatch(commands::ToggleSolo{selected});
            return;
        case Kind::MidiLock:
            hooks.toggleMidiLock();
            return;
        case Kind::Panic:
            hooks.panic();
            return;
        case Kind::VoiceParameter:
        case Kind::EffectParameter:
        default: // a kind no profile names moves the effect page, like EffectParameter
            moveParameter(action);
            return;
    }
}

void ControllerActionHandler::moveParameter(const vesk::app::ControllerRouter::Action& action)
{
    const int locked = hooks.lockedTrack();
    const int trackIndex = locked >= 0 ? locked : rack.selectedTrack;
    if (trackIndex < 0 || trackIndex >= vesk::core::Rack::trackCount)
        return;
    auto& track = rack.track(trackIndex);

    SlotRef ref{SlotKind::Voice, 0};
    if (static_cast<Kind>(action.kind) == Kind::VoiceParameter)
    {
        if (!track.voice)
            return;
    }
    else
    {
        const int fxIndex = effectPageIndex(track);
        if (fxIndex < 0)
            return;
        ref = SlotRef{SlotKind::Fx, fxIndex};
    }

    const auto descriptors = hooks.listParameters(trackIndex, ref);
    const int n = action.param;
    // A control may be numbered past the end of the list: with 5 parameters, n = 5 does nothing.
    if (n < 0 || n >= static_cast<int>(descriptors.size()))
        return;
    const auto& descriptor = descriptors[static_cast<size_t>(n)];

    // The stored value when the model has one, else the plug-in's live value.
    float current = descriptor.defaultValue;
    if (const auto* slot = track.slot(ref))
        if (auto it = slot->parameters.find(descriptor.id); it != slot->parameters.end())
            current = it->second;

    const TakeoverTarget target{trackIndex, ref.kind, ref.kind == SlotKind::Fx ? ref.fxIndex : 0,
                                descriptor.id};
    // The first touch creates an empty entry here; the reference lets takeoverStep() update it in
    // place.
    auto& state = takeover[{action.deviceIndex, action.controlIndex}];

    float value = current;
    if (static_cast<vesk::app::ValueEncoding>(action.encoding) == vesk::app::ValueEncoding::Absolute)
    {
        const auto picked = takeoverStep(state, target, action.value, current);
        if (!picked)
            return;
        value = *picked;
    }
    else
    {
        // A relative step needs no pickup, as it adds to the current value: 3 steps from 0.5 give
        // 0.5 + 3/127, about 0.524.
        const int step = decodeRelative(action.encoding, action.value);
        if (step == 0)
            return;
        value = std::clamp(current + static_cast<float>(step) / 127.0f, 0.0f, 1.0f);
    }

    hooks.moveParameter(commands::SetParameter{trackIndex, ref, descriptor.id, value});
    // Called last, since the shown values follow the model, which the move has to change first.
    hooks.parameterMoved();
}
