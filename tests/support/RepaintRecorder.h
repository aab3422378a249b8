// What a component tree asks to have repainted, seen without a window. The recorder sits on the
// top component as its cached image, the one place every repaint of that component or of any of
// its visible children passes through on the way to a window; it notes each area (in the top
// component's coordinates) and lets nothing through. A test then checks the areas, and can paint
// only them over an earlier picture, as a window would, to see that they cover every change.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace harvo::test
{

class RepaintRecorder
{
public:
    // Shows `top` (a component without a parent: only a visible component passes repaints on)
    // and records from now on. `top` must outlive the recorder.
    explicit RepaintRecorder(juce::Component& top) : component(top)
    {
        component.setVisible(true);
        component.setCachedComponentImage(new Probe(*this));
        areas.clear();
    }

    ~RepaintRecorder() { component.setCachedComponentImage(nullptr); }

    RepaintRecorder(const RepaintRecorder&) = delete;
    RepaintRecorder& operator=(const RepaintRecorder&) = delete;

    // The areas asked for since the last take (or since the start), within the component; the
    // record is empty afterwards.
    juce::RectangleList<int> take()
    {
        auto taken = areas;
        taken.clipTo(component.getLocalBounds());
        areas.clear();
        return taken;
    }

    // The number of pixels the areas cover (overlaps counted once).
    static int pixelsIn(const juce::RectangleList<int>& list)
    {
        juce::RectangleList<int> merged(list);
        merged.consolidate();
        int total = 0;
        for (const auto& r : merged)
            total += r.getWidth() * r.getHeight();
        return total;
    }

    // Paints the component over `screen` within the areas only, as a window repaints what it was
    // asked to, and returns the areas.
    juce::RectangleList<int> repaintInto(juce::Image& screen, juce::Colour background)
    {
        const auto taken = take();
        if (taken.isEmpty())
            return taken;
        juce::Graphics g(screen);
        g.reduceClipRegion(taken);
        g.fillAll(background);
        component.paintEntireComponent(g, true);
        return taken;
    }

private:
    class Probe : public juce::CachedComponentImage
    {
    public:
        explicit Probe(RepaintRecorder& r) : recorder(r) {}
        void paint(juce::Graphics&) override {}
        bool invalidateAll() override
        {
            recorder.areas.add(recorder.component.getLocalBounds());
            return false;
        }
        bool invalidate(const juce::Rectangle<int>& area) override
        {
            recorder.areas.add(area);
            return false;
        }
        void releaseResources() override {}

    private:
        RepaintRecorder& recorder;
    };

    juce::Component& component;
    juce::RectangleList<int> areas;
};

} // namespace harvo::test
