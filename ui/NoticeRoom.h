// The room a view or overlay gives the notice of the last set action along its bottom. While a
// notice shows, the shell lays each view out in its whole room less a strip along the bottom, as
// the notice must lie over no control. A view that merely shrank would squeeze its controls, so
// each says how much it can give, and takes the strip from its empty space first and from the
// controls that stretch with the window only then, by a quarter of their size at most: a knob, a
// step or a row stays big enough to read and to tap. The banner holds what fits in the room given
// and opens the rest on a tap.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace harvo::rack::ui
{

class NoticeRoom
{
public:
    virtual ~NoticeRoom() = default;

    // The most height the view can give up along the bottom of `full`, its whole room, with every
    // control it shows there keeping at least three quarters of its width and height.
    virtual int spareHeightIn(juce::Rectangle<int> full) const = 0;

    // The height the view needs at `width` to show every control whole, where it lists what grows
    // with the machine (MIDI inputs, an audio device's inputs) and may hold more than its room: the
    // shell then lays it out that high and scrolls it. 0: its controls share any room the window's
    // smallest size gives, or more.
    virtual int neededHeight(int width) const
    {
        juce::ignoreUnused(width);
        return 0;
    }

    // Set by the shell before it lays the view out: the view's bounds are then its whole room less
    // this much along the bottom (0 while no notice shows).
    void setStripHeight(int height) { stripHeight = height; }
    int getStripHeight() const { return stripHeight; }

    // Told when what the view can give, or the height it needs, changed by something other than its
    // size or what it shows (a step editor come or gone in a panel, a MIDI input come or gone): its
    // owner lays it out again.
    std::function<void()> onRoomChanged;

    // Whether a length laid out again keeps three quarters of what it was.
    static bool keepsThreeQuarters(int now, int before) { return 4 * now >= 3 * before; }

    // The most `spare` in 0..`height` for which `keeps(height - spare)` holds, where `keeps` holds
    // at `height` and, as the height falls, stops holding once for good.
    template <typename Keeps>
    static int spareWhile(int height, Keeps keeps)
    {
        int spare = 0;
        while (spare < height && keeps(height - spare - 1))
            ++spare;
        return spare;
    }

    // The most a room `height` high can give while the length `measure(h)` takes in a room `h`
    // high (a knob's dial, a cell, a list) keeps three quarters of what it is in the whole room.
    // `measure` must be the one the layout uses, so that what is given is what is laid out.
    template <typename Measure>
    static int spareKeepingThreeQuarters(int height, Measure measure)
    {
        const int whole = measure(height);
        return spareWhile(height, [&](int h) { return keepsThreeQuarters(measure(h), whole); });
    }

protected:
    void roomChanged()
    {
        if (onRoomChanged)
            onRoomChanged();
    }

    int stripHeight = 0;
};

} // namespace harvo::rack::ui
