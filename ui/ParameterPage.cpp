/*
 * Builds a grid of rotary sliders from parameter descriptors and reports a move through onChange
 * by parameter id. setParameters retires the old knobs, makes new ones and lays them out;
 * setValues then moves them silently, passing over the one named by draggingId, which the sliders'
 * drag callbacks keep up to date. Both resized and the spare height estimate rest on placeOf, so
 * the room promised to a notice matches what is laid out.
 */
#include "ui/ParameterPage.h"

#include "ui/AppLookAndFeel.h"
#include "ui/NoticeRoom.h"
#include "ui/Utf8.h"

#include <algorithm>

void ParameterPage::setParameters(juce::String newTitle,
                                  std::vector<vesk::core::ParameterDescriptor> parameters,
                                  const std::map<std::string, float>& values)
{
    title = std::move(newTitle);
    retired.retire(knobs,
                   [this](Knob& knob)
                   {
                       // Discards a half-typed value, so that closing the box does not commit it.
                       knob.slider.hideTextBox(true);
                       for (juce::Component* part : {static_cast<juce::Component*>(&knob.slider),
                                                     static_cast<juce::Component*>(&knob.label)})
                       {
                           removeChildComponent(part);
                           part->setVisible(false);
                           part->setEnabled(false);
                       }
                   });
    // A knob being dragged is now among the retired ones. Kept, its id would make setValues pass
    // over the new knob with the same id.
    draggingId.clear();
    ++builds;

    for (auto& d : parameters)
    {
        auto* knob = new Knob();
        knob->id = d.id;

        auto& slider = knob->slider;
        slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, valueBoxWidth, valueBoxHeight);
        // The range goes in before the value, as a slider limits a value to the range it has at
        // that moment. An interval of 0 leaves the movement continuous.
        slider.setRange(static_cast<double>(d.min), static_cast<double>(d.max), 0.0);
        slider.setNumDecimalPlacesToDisplay(2);
        const auto found = values.find(d.id);
        slider.setValue(static_cast<double>(found != values.end() ? found->second : d.defaultValue),
                        juce::dontSendNotification);

        // The callbacks name the knob by identifier: a rebuild in the middle of a drag retires
        // the knob with its slider, which then speaks for nothing.
        slider.onValueChange = [this, knob]
        {
            if (onChange && knobs.contains(knob))
                onChange(knob->id, static_cast<float>(knob->slider.getValue()));
        };
        slider.onDragStart = [this, knob] { draggingId = knob->id; };
        slider.onDragEnd = [this, knob]
        {
            if (draggingId == knob->id)
                draggingId.clear();
        };

        auto& label = knob->label;
        const auto& labelText = d.shortName.empty() ? d.name : d.shortName;
        label.setText(harvo::rack::ui::fromUtf8(labelText), juce::dontSendNotification);
        label.setJustificationType(juce::Justification::centred);
        label.setFont(AppLookAndFeel::font(12.5f));
        label.setColour(juce::Label::textColourId, juce::Colour(AppPalette::textSecondary));

        addAndMakeVisible(slider);
        addAndMakeVisible(label);
        knobs.add(knob);
    }

    // The page's own bounds have not changed, so nothing else would place the new knobs.
    resized();
    repaint();
}

void ParameterPage::setValues(const std::map<std::string, float>& values)
{
    for (auto* knob : knobs)
    {
        if (!draggingId.empty() && knob->id == draggingId)
            continue;
        // A knob missing from the map keeps its value.
        if (const auto found = values.find(knob->id); found != values.end())
            knob->slider.setValue(static_cast<double>(found->second), juce::dontSendNotification);
    }
}

ParameterPage::KnobPlace ParameterPage::placeOf(int index, int count, juce::Rectangle<int> page, bool titled)
{
    if (titled)
        page.removeFromTop(std::min(30, page.getHeight()));
    // Rounds up: 10 knobs take 2 rows. On a titled page of 800 by 240, 210 pixels remain under the
    // title, so a row is 105 high, and knob 9 has its name at (100, 135) and its slider at (105,
    // 158), 90 by 77.
    const int rows = (count + columns - 1) / columns;
    const int columnWidth = page.getWidth() / columns;
    const int rowHeight = std::min(maxRowHeight, page.getHeight() / std::max(1, rows));
    const int x = page.getX() + (index % columns) * columnWidth;
    const int y = page.getY() + (index / columns) * rowHeight;
    const int nameHeight = std::min(labelHeight, rowHeight);
    return {
        {x, y, columnWidth, nameHeight},
        {x + 5, y + nameHeight + 5, std::max(0, columnWidth - 10), std::max(0, rowHeight - nameHeight - 10)}};
}

// A slider 77 high has the full 18 pixel box and leaves 59 for the dial; one 25 high has a box of
// 10, and one of 15 or less has none.
juce::Rectangle<float> ParameterPage::dialIn(juce::Rectangle<int> slider)
{
    // The framework gives a value box below the dial its height, less whatever would leave the
    // dial under 15 pixels.
    const int box = std::max(0, std::min(valueBoxHeight, slider.getHeight() - 15));
    return AppLookAndFeel::dialIn(slider.withTrimmedBottom(box));
}

int ParameterPage::spareHeightIn(juce::Rectangle<int> page) const
{
    using harvo::rack::ui::NoticeRoom;
    if (knobs.isEmpty())
        return page.getHeight();
    // Every knob's dial is as big as the first's; its pixels keep three quarters of their width and
    // of their height.
    const auto dialAt = [this, page](int height)
    {
        const auto place = placeOf(0, knobs.size(), page.withHeight(height), title.isNotEmpty());
        return dialIn(place.slider).getSmallestIntegerContainer();
    };
    // The tighter of the two measures decides. Rows are capped at maxRowHeight, so a single row on
    // a 200 pixel page without a title gives its first 72 pixels with the dial unchanged.
    return std::min(
        NoticeRoom::spareKeepingThreeQuarters(page.getHeight(), [&](int h) { return dialAt(h).getWidth(); }),
        NoticeRoom::spareKeepingThreeQuarters(page.getHeight(),
                                              [&](int h) { return dialAt(h).getHeight(); }));
}

void ParameterPage::resized()
{
    for (int i = 0; i < knobs.size(); ++i)
    {
        const auto place = placeOf(i, knobs.size(), getLocalBounds(), title.isNotEmpty());
        knobs[i]->label.setBounds(place.label);
        knobs[i]->slider.setBounds(place.slider);
    }
}

void ParameterPage::paint(juce::Graphics& g)
{
    if (title.isEmpty())
        return;
    g.setColour(juce::Colour(AppPalette::textSecondary));
    g.setFont(AppLookAndFeel::font(15.0f, true));
    // Stays within the 30 pixels placeOf sets aside, so the title does not run into the first row.
    g.drawText(title, getLocalBounds().withHeight(std::min(28, getHeight())).reduced(6, 0),
               juce::Justification::centredLeft, true);
}
