/*
 * Does the arithmetic behind controller actions: takeoverStep() and scaleTakeover() turn an
 * absolute control's raw positions into parameter values, and the rest decode relative steps or
 * map numbers to slots, effects and rail entries. Nothing is kept here; the pickup state belongs
 * to the caller and is updated through a reference.
 */
#include "app/ControllerActions.h"

#include "host/ControllerRouter.h"

#include <algorithm>

int decodeRelative(int encoding, int raw)
{
    return vesk::app::ControllerRouter::relativeDelta(static_cast<vesk::app::ValueEncoding>(encoding), raw);
}

std::optional<float> takeoverStep(TakeoverState& state, const TakeoverTarget& target, int raw, float current)
{
    std::optional<float> result;
    if (!state.target || !(*state.target == target))
        state.target = target; // first touch, or the control now addresses another parameter
    else if (state.lastRaw)
        result = scaleTakeover(current, *state.lastRaw, raw);
    // Stored on the first touch too, so the next message has a position to scale from.
    state.lastRaw = raw;
    return result;
}

float scaleTakeover(float current, int lastRaw, int raw)
{
    const float c = std::clamp(current, 0.0f, 1.0f);
    if (raw == lastRaw)
        return c;
    float y = c;
    if (raw > lastRaw)
    {
        // At 127 no upward travel is left, and the division below would be by zero.
        if (127 - lastRaw <= 0)
            return 1.0f;
        // From 0.5 at raw 64 to raw 96: 0.5 + 32/63 * 0.5, about 0.754.
        y = c + static_cast<float>(raw - lastRaw) / static_cast<float>(127 - lastRaw) * (1.0f - c);
    }
    else
    {
        if (lastRaw <= 0)
            return 0.0f;
        y = c + static_cast<float>(raw - lastRaw) / static_cast<float>(lastRaw) * c;
    }
    return std::clamp(y, 0.0f, 1.0f);
}

std::optional<vesk::core::RackCommand> slotStepCommand(const vesk::core::Track& track, int step)
{
    namespace commands = vesk::core::commands;
    const int v = track.voice ? 1 : 0;
    const int n = v + static_cast<int>(track.fx.size());
    if (n <= 1)
        return std::nullopt;
    // A selected voice that is missing counts as position 0, like a present one.
    const int p = track.selectedSlot.kind == vesk::core::SlotKind::Fx ? v + track.selectedSlot.fxIndex : 0;
    // Stays in 0..n-1 even for a selected effect index beyond the chain.
    const int q = (((p + n + step) % n) + n) % n;
    // With a voice and two effects, n is 3: stepping on from the last effect gives (2 + 3 + 1) % 3
    // = 0, the voice.
    if (v == 1 && q == 0)
        return commands::SelectVoice{};
    return commands::SelectFx{q - v};
}

int effectPageIndex(const vesk::core::Track& track)
{
    if (track.selectedSlot.kind == vesk::core::SlotKind::Fx)
        return track.selectedSlot.fxIndex;
    return track.fx.empty() ? -1 : 0;
}

std::optional<juce::String> railModeAt(const std::vector<harvo::rack::ui::RailEntry>& entries, int n)
{
    int count = 0;
    for (const auto& entry : entries)
    {
        if (entry.isAction)
            continue;
        if (count == n)
            return entry.id;
        ++count;
    }
    // Reached for a negative n too, since count starts at 0.
    return std::nullopt;
}
