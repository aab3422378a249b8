/*
 * Paints one track card and turns a mouse press into a select callback. Data comes in through
 * setState and setBadge, which store what they are given and request a repaint only on a change;
 * paint then draws from those stored values alone. A press does not alter the card: the selection
 * shows up once the owner passes back a state with selected set. Painting goes from back to front,
 * so the order of the steps in paint matters.
 */
#include "ui/TrackCard.h"

#include "ui/AppLookAndFeel.h"
#include "ui/CardDrawing.h"

#include <algorithm>

namespace
{

constexpr juce::uint32 selectedPlate = AppPalette::raised;
constexpr juce::uint32 silencedShade = AppPalette::window;

} // namespace

void TrackCard::setState(const TrackCardState& next)
{
    // The defaulted operator== compares every field, so a field added to TrackCardState takes part
    // in this check without a change here.
    if (next == state)
        return;
    state = next;
    repaint();
}

void TrackCard::setBadge(const juce::String& label, bool running, bool active)
{
    // These three values are compared by hand, so a further badge value has to join both this test
    // and the assignments below, or its changes would not trigger a repaint.
    if (label == badgeLabel && running == badgeRunning && active == badgeActive)
        return;
    badgeLabel = label;
    badgeRunning = running;
    badgeActive = active;
    repaint();
}

void TrackCard::mouseDown(const juce::MouseEvent&)
{
    // Any mouse button gets here. Replacing the callback with an empty std::function would make
    // this call throw std::bad_function_call; the default is a lambda that does nothing.
    actions.select();
}

void TrackCard::paint(juce::Graphics& g)
{
    const int x = 0;
    const int y = 0;
    const int w = getWidth();
    const int h = getHeight();
    // The names bind by position, not by name: reordering the bool fields of TrackCardState would
    // still compile but swap their meanings here, while adding or removing a field stops the
    // build.
    const auto& [index, voiceName, presetName, hasVoice, selected, muted, soloed, silenced, keyboardTarget,
                 midiLocked] = state;

    const juce::Rectangle<float> plate(static_cast<float>(x + 3), static_cast<float>(y + 3),
                                       static_cast<float>(std::max(0, w - 6)),
                                       static_cast<float>(std::max(0, h - 6)));
    // Each voice tints its card with its own hue: the tint laid over the plate colour is
    // filled in one pass.
    auto plateColour = juce::Colour(selected   ? selectedPlate
                                    : hasVoice ? AppPalette::card
                                               : AppPalette::window);
    // The tint depends on the voice name, not the preset, and also covers the raised plate of a
    // selected card. A selected card without a voice stays untinted.
    if (hasVoice)
        plateColour = plateColour.overlaidWith(colourForName(voiceName.toStdString()).withAlpha(0.22f));
    g.setColour(plateColour);
    g.fillRoundedRectangle(plate, 8.0f);

    // A stroke is centred on its path, so the half pixel inset keeps the 1 px outline inside the
    // plate's edge. The 1.5 px one reaches 0.25 px past it, into the 3 px margin.
    const juce::Rectangle<float> outline(plate.getX() + 0.5f, plate.getY() + 0.5f,
                                         std::max(0.0f, plate.getWidth() - 1.0f),
                                         std::max(0.0f, plate.getHeight() - 1.0f));
    if (selected)
    {
        g.setColour(juce::Colour(AppPalette::accent));
        g.drawRoundedRectangle(outline, 8.0f, 1.5f);
    }
    else
    {
        g.setColour(juce::Colour(AppPalette::outlineQuiet));
        g.drawRoundedRectangle(outline, 8.0f, 1.0f);
    }

    auto content = juce::Rectangle<int>(x + 12, y + 10, std::max(0, w - 24), std::max(0, h - 20));
    const int contentBottom = content.getBottom();

    // Top row: the number on the left; from the right the voice dot, "S" and "M".
    auto top = content.removeFromTop(std::min(15, content.getHeight()));
    g.setFont(AppLookAndFeel::font(11.0f));
    g.setColour(juce::Colour(selected ? AppPalette::accent : AppPalette::textQuiet));
    // The index counts from zero: 0 is shown as "01" and 9 as "10".
    g.drawText(juce::String(index + 1).paddedLeft('0', 2), top.withWidth(std::min(22, top.getWidth())),
               juce::Justification::centredLeft, true);

    // Each mark cuts its cell off the right end of this copy, so a missing mark leaves no gap:
    // with all three the row reads M, S, dot, and without a voice S moves to the edge.
    auto marks = top;
    if (hasVoice)
    {
        const auto cell = marks.removeFromRight(std::min(9, marks.getWidth()));
        g.setColour(juce::Colour(AppPalette::accent));
        g.fillEllipse(static_cast<float>(cell.getX() + (9 - 7) / 2),
                      static_cast<float>(cell.getY()) + (static_cast<float>(cell.getHeight()) - 7.0f) / 2.0f,
                      7.0f, 7.0f);
    }
    g.setFont(AppLookAndFeel::font(10.5f, true));
    if (soloed)
    {
        g.setColour(juce::Colour(AppPalette::accent));
        g.drawText("S", marks.removeFromRight(std::min(13, marks.getWidth())), juce::Justification::centred,
                   false);
    }
    if (muted)
    {
        g.setColour(juce::Colour(AppPalette::alert));
        g.drawText("M", marks.removeFromRight(std::min(13, marks.getWidth())), juce::Justification::centred,
                   false);
    }

    content.removeFromTop(std::min(2, content.getHeight()));

    const auto nameLine = content.removeFromTop(std::min(18, content.getHeight()));
    g.setFont(AppLookAndFeel::font(14.0f, true));
    g.setColour(juce::Colour(hasVoice ? AppPalette::text : AppPalette::textQuiet));
    g.drawText(hasVoice ? voiceName : juce::String("empty"), nameLine, juce::Justification::topLeft, true);

    if (hasVoice && presetName.isNotEmpty())
    {
        const auto presetLine = content.removeFromTop(std::min(15, content.getHeight()));
        g.setFont(AppLookAndFeel::font(11.5f));
        g.setColour(juce::Colour(AppPalette::textSecondary));
        g.drawText(presetName, presetLine, juce::Justification::topLeft, true);
    }

    // The bottom row hangs from contentBottom rather than following the text, so it stays put when
    // there is no preset line. It is 11 px high from h = 31 up, 4 px at h = 24, and at h = 20 or
    // less both the badge and the keyboard mark are left out.
    const int usable = std::max(0, w - 20);
    const int rowHeight = std::min(11, std::max(0, h - 20));

    if (keyboardTarget && rowHeight > 0 && usable > 0)
    {
        g.setColour(juce::Colour(AppPalette::accent));
        const float kw = static_cast<float>(std::min(17, usable));
        const float kh = static_cast<float>(rowHeight);
        const juce::Rectangle<float> key(static_cast<float>(x + 10 + usable) - kw,
                                         static_cast<float>(contentBottom) - kh, kw, kh);
        g.drawRoundedRectangle(key, 1.6f, 1.1f);
        // Three dividers make four white keys; the black keys sit on the first and third, leaving
        // the middle one plain.
        for (int i = 1; i <= 3; ++i)
        {
            const float lx = key.getX() + static_cast<float>(i) * key.getWidth() * 0.25f;
            g.drawLine(lx, key.getY() + 1.0f, lx, key.getBottom() - 1.0f, 0.9f);
        }
        const float blackWidth = key.getWidth() * 0.125f;
        const float blackHeight = key.getHeight() * 0.52f;
        for (const float centre : {0.25f, 0.75f})
            g.fillRect(key.getX() + key.getWidth() * centre - blackWidth / 2.0f, key.getY() + 1.0f,
                       blackWidth, blackHeight);

        // The lock is drawn only beside the keyboard mark, so midiLocked without keyboardTarget
        // shows nothing.
        if (midiLocked)
        {
            // The lock gets what is left of the keyboard mark, gap first. At w = 100 the mark
            // starts at 73, leaving 63, so the lock is 8 wide at 62. At w = 44 only 7 is left and
            // it shrinks to 4; at w = 40 the gap takes all 3 and it is dropped.
            const float left = key.getX() - static_cast<float>(x + 10);
            const float gap = std::min(3.0f, std::max(0.0f, left));
            const float lw = std::min(8.0f, std::max(0.0f, left - gap));
            if (lw > 0.0f)
            {
                const juce::Rectangle<float> lock(key.getX() - gap - lw, key.getY(), lw, kh);
                const float shackleWidth = 0.62f * lock.getWidth();
                // The shackle is a full rounded outline whose lower part runs behind the body, so
                // only its arch shows. With kh = 11 it is about 8.8 high and the body starts at
                // 4.6.
                const juce::Rectangle<float> shackle(lock.getCentreX() - shackleWidth / 2.0f, lock.getY(),
                                                     shackleWidth, 1.9f * 0.42f * kh);
                g.drawRoundedRectangle(shackle, shackleWidth / 2.0f, 1.0f);
                const float bodyTop = lock.getY() + 0.42f * kh;
                g.fillRoundedRectangle({lock.getX(), bodyTop, lock.getWidth(), lock.getBottom() - bodyTop},
                                       1.3f);
            }
        }
    }

    if (badgeLabel.isNotEmpty() && rowHeight > 0)
    {
        // The badge shares its row with the marks on the right: 44 + 8 + 3 + 17 = 72, so they stay
        // apart from w = 92 up. An active badge takes its colour from that even when it is also
        // running.
        const juce::Rectangle<int> badge(x + 10, contentBottom - rowHeight, std::min(44, usable), rowHeight);
        g.setFont(AppLookAndFeel::font(9.5f, true));
        g.setColour(juce::Colour(badgeActive    ? AppPalette::accentLight
                                 : badgeRunning ? AppPalette::accent
                                                : AppPalette::textQuiet));
        g.drawText(badgeLabel, badge, juce::Justification::centredLeft, true);
    }

    // Silenced tracks are dimmed with everything on them.
    if (silenced)
    {
        // This has to remain the last step, since anything drawn after it would keep its full
        // colour.
        g.setColour(juce::Colour(silencedShade).withAlpha(0.55f));
        g.fillRoundedRectangle(plate, 8.0f);
    }
}
