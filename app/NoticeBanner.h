// What went wrong with the last set action (a load or a save that failed, a save that kept a
// plug-in's last state, a state not applied, a Save As answer dropped), shown in front of
// whatever the content area shows: every view, the set panel and the question before a set is
// replaced. The set panel opens over every view and neither a load nor a save changes the view,
// so a notice kept to one view would go unseen from all the others.
//
// A dark plate edged in the alert colour in the bottom right corner of the content area, clear of the mode
// rail and its panic button. While it shows, the views and overlays give up the strip along the
// bottom where it sits, so it never lies over a control: a tap meant for a mute button must mute,
// not dismiss a notice. The views give that strip from their empty space, and from their controls
// by a quarter of their size at most (ui/NoticeRoom.h), so the plate holds as many lines as that
// room allows: a notice longer than that shows its first lines, ending in "…", and "More", whose
// tap opens the whole text over the content area until the next tap, wherever it lands (a tap
// beside the text still reaches what it was meant for). It stays until the next set
// action replaces or clears it, or until the musician taps it (anywhere but "More"): a musician on
// stage reads it when they look, not when a timer allows.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class NoticeBanner : public juce::Component
{
public:
    NoticeBanner();
    ~NoticeBanner() override;

    // Shows the text (it may hold several lines), or hides the banner for the empty text; then
    // tells `onChange`.
    void show(const juce::String& text);
    // What the musician's tap does: the banner goes until the next notice.
    void dismiss();
    const juce::String& getText() const { return text; }

    // Opens the whole text of a cut notice over the content area, or closes it back to the plate
    // its room holds; then tells `onChange`.
    void setOpen(bool shouldBeOpen);
    bool isOpen() const { return open; }
    // Whether the plate shows only the first lines of the text (and "More").
    bool isCut() const { return !open && shown != text; }
    // Where "More" is, in the banner's own coordinates; empty while the text is not cut.
    juce::Rectangle<int> moreArea() const;

    // Told after each show, a tap's dismissal included: the owner lays its content out again, as
    // the banner's height, or its absence, decides the room left to the views.
    std::function<void()> onChange;

    // Where the banner goes in `area` (the content area beside the rail) when the views can give
    // at most `room` along its bottom: `maxWidth` wide, or the area's whole width less the margins
    // for a text that needs fewer lines there, and the height its text needs; a text the room
    // cannot hold takes the whole width and the lines that fit, one at least.
    juce::Rectangle<int> boundsIn(juce::Rectangle<int> area, int room = noLimit) const;
    // The strip along the bottom of `area` that the banner takes while it shows: the whole width,
    // from `margin` above the banner down; empty while it is hidden.
    juce::Rectangle<int> stripIn(juce::Rectangle<int> area, int room = noLimit) const;
    // Puts the banner where boundsIn says, with the lines that fit there; while it is open, over
    // as much of the area as its whole text needs.
    void place(juce::Rectangle<int> area, int room);

    void paint(juce::Graphics&) override;
    void mouseUp(const juce::MouseEvent&) override;

    static constexpr int maxWidth = 560;
    static constexpr int margin = 12;
    static constexpr int noLimit = 1 << 24;

private:
    // The plate's width and height in `area`, at most `mostHeight` high unless one line needs more,
    // and the text it shows there.
    struct Fit
    {
        int width = 0;
        int height = 0;
        juce::String shown;
    };
    Fit fitIn(juce::Rectangle<int> area, int mostHeight) const;
    // The first of the text's lines that fit in `height` at `width`, ending in "…".
    juce::String firstLines(float width, float height) const;
    static juce::TextLayout layoutFor(const juce::String& text, float width);
    juce::Rectangle<int> textArea() const;

    // While the whole text is open, a press anywhere in the banner's parent (the content area, the
    // rail, whatever lies beside the text) closes it; a press on the banner is its own tap's.
    class TapElsewhere : public juce::MouseListener
    {
    public:
        explicit TapElsewhere(NoticeBanner& b) : banner(b) {}
        void mouseDown(const juce::MouseEvent&) override;

    private:
        NoticeBanner& banner;
    };
    // Listens for that press exactly while the text is open.
    void followOpen();

    juce::String text;
    // What the plate shows: the text, or its first lines where the room cannot hold it.
    juce::String shown;
    bool open = false;
    TapElsewhere tapElsewhere{*this};
    // The parent listened to while the text is open.
    juce::Component::SafePointer<juce::Component> listenedTo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NoticeBanner)
};
