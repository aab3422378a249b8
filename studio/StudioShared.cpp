/*
 * Small helpers that give views short texts for machines and voices, carry commands and snapshots
 * across the bridge, and place the transport strip. They keep no changing state: the caller owns
 * the text, snapshot or component being updated.
 */
#include "studio/StudioShared.h"

#include "ui/AppMetrics.h"

#include <algorithm>

namespace harvo::studio
{

juce::String machineKindName(vesk::MachineType type)
{
    switch (type)
    {
        case vesk::MachineType::Euclidean:
            return "EUC";
        case vesk::MachineType::Step:
            return "STEP";
        case vesk::MachineType::Generative:
            return "GEN";
        case vesk::MachineType::Arpeggiator:
            return "ARP";
        default:
            return {};
    }
}

bool sendCommand(SeqToRackSource& source, vesk::SequencerCommandType type, int index, float value)
{
    vesk::SequencerCommand command(type, index, value);
    command.reserved = 0;
    command.reserved2 = 0;
    return source.push(command);
}

bool refreshText(juce::String& shown, const std::string& utf8)
{
    // Compares through a pointer wrapper, so no temporary string is built when the text is
    // unchanged.
    if (shown == juce::CharPointer_UTF8(utf8.c_str()))
        return false;
    shown = juce::String::fromUTF8(utf8.c_str(), static_cast<int>(utf8.size()));
    return true;
}

const std::string& voiceNameOf(const vesk::core::Track& track)
{
    // Static because the function returns a reference, which must outlive the call when the track
    // has no voice.
    static const std::string none;
    return track.voice ? track.voice->name : none;
}

void takeSnapshot(SeqToRackSource& source, vesk::SequencerSnapshot& into)
{
    // Exchange the fresh flag, then (when it was set) the middle index with the front one;
    // the copy is of the front snapshot, which only this thread touches.
    into = source.readSnapshot();
}

juce::Rectangle<int> placeTransport(juce::Rectangle<int> bounds, juce::Component& transport)
{
    auto area = juce::Rectangle<int>(bounds.getX() + AppMetrics::workspaceInsetX,
                                     bounds.getY() + AppMetrics::workspaceInsetY,
                                     std::max(0, bounds.getWidth() - 2 * AppMetrics::workspaceInsetX),
                                     std::max(0, bounds.getHeight() - 2 * AppMetrics::workspaceInsetY));
    // Each cut is limited to the height left, so a short workspace shrinks the strip first and
    // returns an empty area. SessionWorkspace::spareHeightIn subtracts the same insets, strip and
    // gap, and must change along with this.
    transport.setBounds(area.removeFromTop(std::min(AppMetrics::transportHeight, area.getHeight())));
    area.removeFromTop(std::min(AppMetrics::transportGap, area.getHeight()));
    return area;
}

} // namespace harvo::studio
