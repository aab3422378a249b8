// What went wrong with the last set action (a load or a save that failed, a save that kept a
// plug-in's last state, a state not applied, a Save As answer dropped), shown in front of
// whatever the content area shows: every view, the set panel and the question before a set is
// replaced. The set panel opens over every view and neither a load nor a save changes the view,
// so a notice kept to one view would go unseen from all the others.
//
// A dark plate edged in the alert colour in the bottom right corner of the content area, clear of the mode
// rail and its panic button. While it shows, the views and overlays give up the strip along the
// bottom where it sits, so it never lies over a control: a tap meant for a mute button must mute,
// not dismiss a notice. It stays until the next set action replaces or clears it, or until the
// musician taps it: a musician on stage reads it when they look, not when a timer allows.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class NoticeBanner : public juce::Component
{
public:
    NoticeBanner();

    // Shows the text (it may hold several lines), or hides the banner for the empty text; then
    // tells `onChange`.
    void show(const juce::String& text);
    // What the musician's tap does: the banner goes until the next notice.
    void dismiss();
    const juce::String& getText() const { return text; }

    // Told after each show, a tap's dismissal included: the owner lays its content out again, as
    // the banner's height, or its absence, decides the room left to the views.
    std::function<void()> onChange;

    // Where the banner goes in `area` (the content area beside the rail): `maxWidth` wide, or the
    // area's whole width less the margins for a text that needs fewer lines there, and the height
    // its text needs.
    juce::Rectangle<int> boundsIn(juce::Rectangle<int> area) const;
    // The strip along the bottom of `area` that the banner takes while it shows: the whole width,
    // from `margin` above the banner down; empty while it is hidden.
    juce::Rectangle<int> stripIn(juce::Rectangle<int> area) const;

    void paint(juce::Graphics&) override;
    void mouseUp(const juce::MouseEvent&) override;

    static constexpr int maxWidth = 560;
    static constexpr int margin = 16;

private:
    juce::TextLayout layoutFor(float width) const;
    juce::Rectangle<int> textArea() const;

    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NoticeBanner)
};
