#include "app/HarvoRailModel.h"

#include "studio/SeqTrackAux.h"

namespace harvo::studio
{

HarvoRailModel::HarvoRailModel(SeqTrackAux* studio) : trackAux(studio)
{
    using harvo::rack::ui::RailEntry;
    //          id          label       icon action alert  highlight
    entries = {
        RailEntry{"perform", "Perform", 0, false, false, true},
        RailEntry{"sequence", "Sequence", 8, false, false, true},
        RailEntry{"session", "Session", 0, false, false, true},
        RailEntry{"browse", "Browse", 1, false, false, false},
        RailEntry{"edit", "Edit", 2, false, false, false},
        RailEntry{"set", "Set", 4, false, false, false},
        RailEntry{"setup", "Setup", 3, false, false, true},
        RailEntry{"full", "Full", 6, true, false, false},
        RailEntry{"test", "Test", 5, true, false, false},
        RailEntry{"panic", "Panic", 7, true, true, false},
    };
}

juce::Component* HarvoRailModel::viewFor(const juce::String& id)
{
    if (trackAux == nullptr)
        return nullptr;
    if (id == "sequence")
        return trackAux->sequenceWorkspace();
    if (id == "session")
        return trackAux->sessionWorkspace();
    return nullptr;
}

} // namespace harvo::studio
