// The mode rail's contents: the entries the main window's left edge shows, and the
// views a rail model supplies for some of them.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace harvo::rack::ui
{

// One rail entry: a mode of the main window or a one-shot action.
struct RailEntry
{
    juce::String id;        // key passed to MainComponent::selectRail and RailModel::viewFor
    juce::String label;     // text under the glyph
    int icon = 0;           // glyph number 0-8
    bool isAction = false;  // laid out from the bottom; not a mode
    bool alert = false;     // drawn in the alert colour
    bool highlight = false; // shows the highlight plate while it is the rail's current entry
};

class RailModel
{
public:
    virtual ~RailModel() = default;

    // The entries in display order.
    virtual const std::vector<RailEntry>& modes() const = 0;

    // The view the main window shows for an entry, or null for an entry that the main
    // window handles itself.
    virtual juce::Component* viewFor(const juce::String& id)
    {
        juce::ignoreUnused(id);
        return nullptr;
    }
};

} // namespace harvo::rack::ui
