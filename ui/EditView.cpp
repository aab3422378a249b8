#include "ui/EditView.h"

#include "ui/AppLookAndFeel.h"
#include "ui/AppMetrics.h"

namespace
{

constexpr juce::uint32 badgeFill = AppPalette::monogram;

} // namespace

EditView::EditView()
{
    // The view paints every pixel of its bounds, so nothing behind it needs painting.
    setOpaque(true);
    titleLabel.setColour(juce::Label::textColourId, juce::Colour(AppPalette::text));
    titleLabel.setFont(AppLookAndFeel::font(18.0f, true));
    addAndMakeVisible(titleLabel);

    editorButton.setColour(juce::TextButton::textColourOffId, juce::Colour(AppPalette::accent));
    // Like the perform view's panel, the button and the knobs act on the slot and the plug-in
    // instance they showed, or not at all.
    editorButton.onClick = [this] { tapped(true, [this] { actions.openEditor(); }); };
    addAndMakeVisible(editorButton);

    page.onChange = [this](const std::string& id, float value)
    { tapped(false, [&] { actions.parameter(id, value); }); };
    addAndMakeVisible(page);
}

EditViewState makeEditViewState(const vesk::core::Rack& rack, juce::String caption, bool hasInstance,
                                std::vector<vesk::core::ParameterDescriptor> parameters,
                                harvo::rack::ui::PluginIdentity instance)
{
    const auto& track = rack.track(rack.selectedTrack);
    const auto* slot = track.currentSlot();
    return {std::move(caption),    hasInstance,
            std::move(parameters), slot != nullptr ? slot->parameters : std::map<std::string, float>{},
            track.index,           track.selectedSlot,
            std::move(instance)};
}

void EditView::setState(const EditViewState& next)
{
    if (stateShown && next == state)
        return;
    // The page is rebuilt only when what it shows changed: a rebuild drops a knob the user is
    // turning. Knobs of another slot or plug-in instance are other knobs, however alike.
    const bool pageChanged = !stateShown || next.parameters != state.parameters ||
                             next.values != state.values || next.track != state.track ||
                             next.slot != state.slot || next.instance != state.instance;
    stateShown = true;
    state = next;
    const auto& title = state.title;
    const bool hasInstance = state.hasInstance;
    titleLabel.setText(title, juce::dontSendNotification);
    badgeText = hasInstance && title.isNotEmpty() ? title.substring(0, 1).toUpperCase() : juce::String();
    editorButton.setEnabled(hasInstance);
    if (pageChanged)
        page.setParameters({}, state.parameters, state.values);
    repaint();
}

std::optional<EditView::Target> EditView::target(bool editor) const
{
    if (!stateShown || (editor && !state.hasInstance))
        return std::nullopt;
    return Target{state.track, state.slot, state.instance};
}

void EditView::tapped(bool editor, const std::function<void()>& act)
{
    const auto seen = target(editor);
    if (!seen)
        return;
    const int knobs = page.builds;
    // The catch-up may show a newer state; a page it rebuilds retires the knob that moved, which
    // lives on until the posted deletion.
    actions.catchUp();
    if (target(editor) == seen && (editor || page.builds == knobs))
        act();
}

void EditView::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(AppPalette::window));
    if (badgeText.isEmpty() || badgeBounds.getWidth() <= 0 || badgeBounds.getHeight() <= 0)
        return;
    g.setColour(juce::Colour(badgeFill));
    g.fillRoundedRectangle(badgeBounds.toFloat(), AppMetrics::badgeCorner);
    g.setColour(juce::Colour(AppPalette::accentLight));
    g.setFont(AppLookAndFeel::font(16.0f, true));
    g.drawText(badgeText, badgeBounds, juce::Justification::centred, true);
}

namespace
{
constexpr int insetX = 18;
constexpr int insetY = 16;
constexpr int pageGap = 8;
} // namespace

int EditView::spareHeightIn(juce::Rectangle<int> full) const
{
    return page.spareHeightIn(
        {std::max(0, full.getWidth() - 2 * insetX),
         std::max(0, full.getHeight() - 2 * insetY - AppMetrics::viewHeaderHeight - pageGap)});
}

void EditView::resized()
{
    auto area = getLocalBounds().reduced(insetX, insetY);
    auto headerRow = area.removeFromTop(AppMetrics::viewHeaderHeight);
    editorButton.setBounds(headerRow.removeFromRight(168).withSizeKeepingCentre(168, 30));
    badgeBounds = headerRow.removeFromLeft(AppMetrics::badgeColumn).withSizeKeepingCentre(40, 40);
    headerRow.removeFromLeft(AppMetrics::badgeGap);
    titleLabel.setBounds(headerRow);
    area.removeFromTop(pageGap);
    page.setBounds(area);
}
