// The edit mode's page: the selected slot with an initial-letter badge, its title, an
// "Open plugin editor" button and a parameter page of its own.
#pragma once

#include "core/ParameterDescriptor.h"
#include "core/SetModel.h"
#include "ui/NoticeRoom.h"
#include "ui/ParameterPage.h"
#include "ui/PluginIdentity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What the edit view shows of the selected slot; made by makeEditViewState.
struct EditViewState
{
    juce::String title;
    bool hasInstance = false;
    std::vector<vesk::core::ParameterDescriptor> parameters;
    std::map<std::string, float> values; // the knobs' starting values, by parameter identifier
    // The slot shown, as the rack names it, and the plug-in instance in it: what the knobs and the
    // button act on.
    int track = -1;
    vesk::core::SlotRef slot{};
    harvo::rack::ui::PluginIdentity instance{};

    bool operator==(const EditViewState&) const = default;
};

// The rack's selected slot: its caption, whether it holds a plug-in instance (and which) and the
// parameters its plug-in has, with the values the slot stores.
EditViewState makeEditViewState(const vesk::core::Rack& rack, juce::String caption, bool hasInstance,
                                std::vector<vesk::core::ParameterDescriptor> parameters,
                                harvo::rack::ui::PluginIdentity instance);

// What the edit view asks for. Every callback is set (it does nothing until its owner says
// otherwise).
struct EditViewActions
{
    // Before a knob's move or the button's click is answered: brings the view up to the rack (a
    // controller or the studio may have chosen another track or slot since it was last shown).
    // The control then acts only if the view still shows the track, slot and plug-in instance it
    // showed, on the rack's selected slot, which is then the one shown.
    std::function<void()> catchUp = [] {};
    std::function<void(const std::string& id, float value)> parameter = [](const std::string&, float) {};
    std::function<void()> openEditor = [] {};
};

class EditView : public juce::Component, public harvo::rack::ui::NoticeRoom
{
public:
    EditView();

    EditViewActions actions;

    // Shows a slot: its title, the badge and the button's state when it holds an
    // instance, and its parameters on the page. An unchanged state changes nothing.
    void setState(const EditViewState& next);

    void paint(juce::Graphics&) override;
    void resized() override;
    // The page below its knobs, then a quarter of the knobs.
    int spareHeightIn(juce::Rectangle<int> full) const override;

    juce::Label titleLabel;
    juce::TextButton editorButton{"Open plugin editor"};
    ParameterPage page; // the main window writes live values into it
    juce::Rectangle<int> badgeBounds;
    juce::String badgeText;
    EditViewState state;

private:
    bool stateShown = false; // until the first setState the view shows no slot at all

    // What a control acts on: the slot and the instance shown.
    struct Target
    {
        int track;
        vesk::core::SlotRef slot;
        harvo::rack::ui::PluginIdentity instance;

        bool operator==(const Target&) const = default;
    };
    // What the knobs (or, with `editor`, the button) name in the state shown now; none before the
    // first state and, for the button, without an instance.
    std::optional<Target> target(bool editor) const;
    // Runs `act` for a knob's move (`editor` false) or the button's click once the view has caught
    // up, if the view still shows what it showed and, for a knob, the page still shows the knobs
    // it showed.
    void tapped(bool editor, const std::function<void()>& act);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EditView)
};
