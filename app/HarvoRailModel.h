// The program's rail: the seven modes and three actions of the main window, and the
// studio layer's workspaces for "sequence" and "session".
#pragma once

#include "ui/RailModel.h"

namespace harvo::studio
{

class SeqTrackAux;

class HarvoRailModel : public harvo::rack::ui::RailModel
{
public:
    // `trackAux` is the studio layer (may be null); it is not owned and must outlive
    // the rail model.
    explicit HarvoRailModel(SeqTrackAux* trackAux);

    const std::vector<harvo::rack::ui::RailEntry>& modes() const override { return entries; }
    juce::Component* viewFor(const juce::String& id) override;

private:
    SeqTrackAux* trackAux;
    std::vector<harvo::rack::ui::RailEntry> entries;
};

} // namespace harvo::studio
