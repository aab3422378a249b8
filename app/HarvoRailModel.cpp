/*
 * Builds a fixed table of rail entries once, at construction, and maps an entry's id to a studio
 * workspace, asking the studio layer anew at each call.
 */
#include "app/HarvoRailModel.h"

#include "studio/SeqTrackAux.h"

namespace harvo::studio
{

HarvoRailModel::HarvoRailModel(SeqTrackAux* studio) : trackAux(studio)
{
    using harvo::rack::ui::RailEntry;
    using Glyph = harvo::rack::ui::RailGlyph;
    // viewFor compares these ids literally: "sequence" or "session" renamed here alone would get
    // null there. Designated initialisers must follow the order in which RailEntry declares its
    // members.
    entries = {
        RailEntry{.id = "perform", .label = "Perform", .icon = Glyph::Squares, .highlight = true},
        RailEntry{.id = "sequence", .label = "Sequence", .icon = Glyph::Steps, .highlight = true},
        RailEntry{.id = "session", .label = "Session", .icon = Glyph::Squares, .highlight = true},
        RailEntry{.id = "browse", .label = "Browse", .icon = Glyph::Magnifier},
        RailEntry{.id = "edit", .label = "Edit", .icon = Glyph::Sliders},
        RailEntry{.id = "set", .label = "Set", .icon = Glyph::Folder},
        RailEntry{.id = "setup", .label = "Setup", .icon = Glyph::Cog, .highlight = true},
        RailEntry{.id = "full", .label = "Full", .icon = Glyph::Corners, .isAction = true},
        RailEntry{.id = "test", .label = "Test", .icon = Glyph::Play, .isAction = true},
        RailEntry{.id = "panic", .label = "Panic", .icon = Glyph::Stop, .isAction = true, .alert = true},
    };
}

juce::Component* HarvoRailModel::viewFor(const juce::String& id)
{
    // Without a studio layer the table still lists "sequence" and "session", but their lookup
    // gives null too.
    if (trackAux == nullptr)
        return nullptr;
    if (id == "sequence")
        return trackAux->sequenceWorkspace();
    if (id == "session")
        return trackAux->sessionWorkspace();
    // Other ids, such as "browse" or the action "panic", and unknown ones end here.
    return nullptr;
}

} // namespace harvo::studio
