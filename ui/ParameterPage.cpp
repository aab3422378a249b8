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
                       knob.slider.hideTextBox(true);
                       for (juce::Component* part : {static_cast<juce::Component*>(&knob.slider),
                                                     static_cast<juce::Component*>(&knob.label)})
                       {
                           removeChildComponent(part);
                           part->setVisible(false);
                           part->setEnabled(false);
                       }
                   });
    draggingId.clear();
    ++builds;

    for (auto& d : parameters)
    {
        auto* knob = new Knob();
        knob->id = d.id;

        auto& slider = knob->slider;
        slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 72, 18);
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

    resized();
    repaint();
}

void ParameterPage::setValues(const std::map<std::string, float>& values)
{
    for (auto* knob : knobs)
    {
        if (!draggingId.empty() && knob->id == draggingId)
            continue;
        if (const auto found = values.find(knob->id); found != values.end())
            knob->slider.setValue(static_cast<double>(found->second), juce::dontSendNotification);
    }
}

int ParameterPage::rowHeightIn(int height) const
{
    if (title.isNotEmpty())
        height -= std::min(30, height);
    const int rows = (knobs.size() + columns - 1) / columns;
    return std::min(maxRowHeight, height / std::max(1, rows));
}

int ParameterPage::spareHeightIn(int height) const
{
    using harvo::rack::ui::NoticeRoom;
    if (knobs.isEmpty())
        return height;
    // The knob is what is left of its row below its name.
    const auto knobHeight = [this](int h)
    {
        const int row = rowHeightIn(h);
        return std::max(0, row - std::min(18, row) - 10);
    };
    return NoticeRoom::spareKeepingThreeQuarters(height, knobHeight);
}

void ParameterPage::resized()
{
    auto r = getLocalBounds();
    if (title.isNotEmpty())
        r.removeFromTop(std::min(30, r.getHeight()));

    const int n = knobs.size();
    const int columnWidth = r.getWidth() / columns;
    const int rowHeight = rowHeightIn(getHeight());

    for (int i = 0; i < n; ++i)
    {
        auto* knob = knobs[i];
        const int x = r.getX() + (i % columns) * columnWidth;
        const int y = r.getY() + (i / columns) * rowHeight;
        const int labelHeight = std::min(18, rowHeight);
        knob->label.setBounds(x, y, columnWidth, labelHeight);
        knob->slider.setBounds(x + 5, y + labelHeight + 5, std::max(0, columnWidth - 10),
                               std::max(0, rowHeight - labelHeight - 10));
    }
}

void ParameterPage::paint(juce::Graphics& g)
{
    if (title.isEmpty())
        return;
    g.setColour(juce::Colour(AppPalette::textSecondary));
    g.setFont(AppLookAndFeel::font(15.0f, true));
    g.drawText(title, getLocalBounds().withHeight(std::min(28, getHeight())).reduced(6, 0),
               juce::Justification::centredLeft, true);
}
