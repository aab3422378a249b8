/*
 * Samples the value sources on a timer, keeps the last values and paints from those alone, so
 * painting never calls a source. poll compares each new value with the kept one and asks for a
 * repaint only when something differs. figuresLeft and paint measure the same texts with the same
 * font and offsets and must be changed together, since poll uses the former to decide which part
 * to draw again.
 */
#include "ui/StatusBar.h"

#include "ui/AppLookAndFeel.h"

#include <cmath>
#include <limits>

// Component is the first base, so it is already built when FrameTimer receives it.
StatusBar::StatusBar() : FrameTimer(static_cast<juce::Component&>(*this))
{
    setInterceptsMouseClicks(/*allowClicksOnThisComponent*/ false, /*allowClicksOnChildComponents*/ false);
    startTimer(500);
}

StatusBar::~StatusBar()
{
    // Stopped here because the callback reads members that are gone by the time the base
    // destructors run.
    stopTimer();
}

// The whole bar is repainted, since the caption's width also moves the left edge of the notice.
void StatusBar::setText(const juce::String& newText)
{
    if (newText == text)
        return;
    text = newText;
    repaint();
}

void StatusBar::setNotice(const juce::String& newNotice)
{
    if (newNotice == notice)
        return;
    notice = newNotice;
    repaint();
}

// The range is checked while the value is still a double, because converting one that does not fit
// an int is undefined. So 0.125 gives 13 and 1.5 gives 100, but NaN, infinity or a huge load such
// as 1e10 gives 0, not 100.
int StatusBar::cpuPercentFor(double load)
{
    const double scaled = std::round(load * 100.0); // halves away from zero
    if (!std::isfinite(scaled) || scaled < static_cast<double>(std::numeric_limits<int>::min()) ||
        scaled > static_cast<double>(std::numeric_limits<int>::max()))
        return 0;
    return juce::jlimit(0, 100, static_cast<int>(scaled));
}

// The 66 make room for the gaps between the figures. With a width of 1000 and texts of 90, 60 and
// 40, the tempo starts at 744.
int StatusBar::figuresLeft() const
{
    const auto groupFont = AppLookAndFeel::font(14.5f);
    const int wT = groupFont.getStringWidth(tempoText());
    const int wC = groupFont.getStringWidth(cpuText());
    const int wM = groupFont.getStringWidth(midiText);
    return getWidth() - (wT + wC + wM) - 66;
}

juce::String StatusBar::tempoText() const
{
    return juce::String(juce::CharPointer_UTF8("INT   \xc2\xb7   ")) + juce::String(lastTempo, 1);
}

// The percentage is still polled while the notice stands in for it, so the figure comes back up to
// date.
juce::String StatusBar::cpuText() const
{
    if (!lastAudioRunning)
        return noAudioText;
    return "CPU " + juce::String(lastCpuPercent) + "%";
}

bool StatusBar::poll()
{
    bool changed = false;
    // Measured before any kept value changes, as it depends on the texts now on screen.
    const int leftBefore = figuresLeft();

    if (cpuLoad)
    {
        const int percent = cpuPercentFor(cpuLoad());
        if (percent != lastCpuPercent)
        {
            lastCpuPercent = percent;
            changed = true;
        }
    }

    if (midiActive)
    {
        const bool active = midiActive();
        if (active != lastMidiActive)
        {
            lastMidiActive = active;
            changed = true;
        }
    }

    if (audioRunning)
    {
        const bool running = audioRunning();
        if (running != lastAudioRunning)
        {
            lastAudioRunning = running;
            changed = true;
        }
    }

    if (tempo)
    {
        const double bpm = tempo();
        // Half of the one decimal shown. The comparison is with the kept value, not the last
        // sample, so slow drift adds up: after 120.00, a 120.03 is ignored and a 120.06 is taken.
        if (std::abs(bpm - lastTempo) > 0.05) // false for NaN, which is never stored
        {
            lastTempo = bpm;
            changed = true;
        }
    }

    // Only the figures on the right are drawn again (their texts may have grown to the left).
    if (changed)
    {
        // The lesser of the old and new edge is used, so that a text that became shorter leaves
        // nothing behind on its left.
        const int left = std::max(0, std::min(leftBefore, figuresLeft()));
        repaint(left, 0, std::max(0, getWidth() - left), getHeight());
    }
    return changed;
}

void StatusBar::paint(juce::Graphics& g)
{
    const int W = getWidth();
    const int H = getHeight();

    const auto captionFont = AppLookAndFeel::font(19.0f, true);
    g.setColour(juce::Colour(AppPalette::text));
    g.setFont(captionFont);
    g.drawText(text, juce::Rectangle<int>(0, 0, std::max(W - 8, 0), H), juce::Justification::centredLeft,
               true);

    const auto groupFont = AppLookAndFeel::font(14.5f);
    g.setFont(groupFont);
    // The locals hide the methods of the same name, hence the explicit this.
    const juce::String tempoText = this->tempoText();
    const juce::String cpuText = this->cpuText();

    const int wT = groupFont.getStringWidth(tempoText);
    const int wC = groupFont.getStringWidth(cpuText);
    const int wM = groupFont.getStringWidth(midiText);
    const int X = W - (wT + wC + wM);

    // The notice sits between the caption and the figures, and gives way to both.
    if (notice.isNotEmpty())
    {
        // The notice keeps 18 clear on both sides and is dropped when no width remains.
        const int left = captionFont.getStringWidth(text) + 18;
        const int right = X - 66 - 18;
        g.setColour(juce::Colour(AppPalette::alert));
        if (right > left)
            g.drawText(notice, juce::Rectangle<int>(left, 0, right - left, H),
                       juce::Justification::centredLeft, true);
    }

    g.setColour(juce::Colour(AppPalette::textSecondary));
    g.drawText(tempoText, juce::Rectangle<int>(X - 66, 0, wT, H), juce::Justification::centredLeft, true);
    // Only the CPU text takes the alert colour; the indicator sets its own colour next, which the
    // "MIDI" label then shares.
    if (!lastAudioRunning)
        g.setColour(juce::Colour(AppPalette::alert));
    g.drawText(cpuText, juce::Rectangle<int>(X + wT - 44, 0, wC, H), juce::Justification::centredLeft, true);

    const juce::Colour indicator(lastMidiActive ? AppPalette::accent : AppPalette::textQuiet);
    g.setColour(indicator);

    // The ring is at most 12 across and vanishes at a height of 4 or less. It sits in the gap of
    // 44 between the CPU text and the label.
    const float s = static_cast<float>(std::min(H, 16) - 4);
    const float r = s / 2.0f;
    const float cx = static_cast<float>(X + wT + wC - 14);
    const float cy = static_cast<float>(H) / 2.0f;
    if (s > 0.0f)
    {
        g.drawEllipse(cx - r, cy - r, s, s, 1.4f);
        // The angles run symmetrically around 4.712, three quarters of a turn. As y grows
        // downwards, the five dots form an arc in the upper half of the ring.
        for (const float a : {3.61f, 4.24f, 4.712f, 5.18f, 5.81f})
        {
            const float dx = cx + std::cos(a) * 0.58f * r;
            const float dy = cy + std::sin(a) * 0.58f * r;
            g.fillEllipse(dx - 1.05f, dy - 1.05f, 2.1f, 2.1f);
        }
    }

    g.drawText(midiText, juce::Rectangle<int>(X + wT + wC, 0, wM, H), juce::Justification::centredLeft, true);
}
