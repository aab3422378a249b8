// The mode rail's contents: the entries the main window's left edge shows, and the
// views a rail model supplies for some of them.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace harvo::rack::ui
{

// The rail's glyphs (ModeRail::drawIcon), named by their shape. A number outside 0-8 draws nothing.
enum class RailGlyph
{
    Squares = 0,   // four outlined squares: perform, session
    Magnifier = 1, // browse
    Sliders = 2,   // edit
    Cog = 3,       // setup
    Folder = 4,    // set
    Play = 5,      // test
    Corners = 6,   // full screen
    Stop = 7,      // panic
    Steps = 8,     // four steps, the outer two lit: sequence
};

// One rail entry: a mode of the main window or a one-shot action.
struct RailEntry
{
    juce::String id;    // key passed to MainComponent::selectRail and RailModel::viewFor
    juce::String label; // text under the glyph
    RailGlyph icon = RailGlyph::Squares;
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
