/*
 * Turns clicks on the play button and vertical drags on the tempo label into sequencer control,
 * and shows the transport state it is given. A drag passes from TempoDrag to setTempo, which
 * updates the shown number, the bridge and the callback together. showTransport is the way back,
 * and it yields to the pointer so that the two directions do not fight over shownTempo.
 */
#include "studio/TransportStrip.h"

namespace harvo::studio
{

void TransportStrip::TempoDrag::mouseDown(const juce::MouseEvent&)
{
    // The baseline stays fixed for the whole gesture because the drag distance is measured from
    // the press; subtracting from the current tempo instead would apply the same distance again on
    // each move.
    owner.dragStartTempo = owner.shownTempo;
}

void TransportStrip::TempoDrag::mouseDrag(const juce::MouseEvent& e)
{
    // Positive downwards; integer division truncates toward zero, so 3 pixels change nothing.
    const int dy = e.getDistanceFromDragStartY();
    // From 120, 10 pixels up gives dy = -10, -10 / 4 = -2 and a tempo of 122.
    owner.setTempo(owner.dragStartTempo - dy / 4);
}

TransportStrip::TransportStrip(SeqToRackSource& bridge, std::function<void(double)> tempoCallback,
                               std::function<void()> toggleCallback)
    : source(&bridge)
    , onTempo(std::move(tempoCallback))
    , onToggle(std::move(toggleCallback))
{
    playButton.setColour(juce::TextButton::textColourOffId, juce::Colour(AppPalette::textSecondary));
    playButton.setTooltip("Start or stop the sequencer (Space)");
    playButton.onClick = [this] { togglePressed(); };
    addAndMakeVisible(playButton);

    tempoLabel.setJustificationType(juce::Justification::centred);
    tempoLabel.setColour(juce::Label::textColourId, juce::Colour(AppPalette::text));
    tempoLabel.setFont(studioFont(14.0f, true));
    tempoLabel.setInterceptsMouseClicks(true, false);
    tempoLabel.setTooltip(juce::String::fromUTF8("Tempo \xe2\x80\x94 drag vertically to change"));
    tempoLabel.addMouseListener(&tempoDrag, false);
    addAndMakeVisible(tempoLabel);
}

TransportStrip::~TransportStrip()
{
    // tempoDrag is declared after tempoLabel and so is destroyed first; without this the label
    // would still hold a pointer to it.
    tempoLabel.removeMouseListener(&tempoDrag);
}

void TransportStrip::togglePressed()
{
    if (onToggle)
    {
        onToggle();
        return;
    }
    // The flag is not flipped here: it follows the next showTransport, so the command is chosen
    // from the last reported state.
    sendCommand(*source, playing ? vesk::SequencerCommandType::Stop : vesk::SequencerCommandType::Start);
}

void TransportStrip::showTransport(bool isPlaying, double tempo)
{
    playing = isPlaying;
    playButton.setButtonText(playing ? "STOP" : "PLAY");
    playButton.setColour(juce::TextButton::textColourOffId,
                         juce::Colour(playing ? AppPalette::accent : AppPalette::textSecondary));
    // Returning before shownTempo is written keeps the visible number and the next drag's baseline
    // equal.
    if (tempoLabel.isMouseOverOrDragging(true))
        return;
    shownTempo = static_cast<int>(tempo);
    tempoLabel.setText(juce::String(shownTempo) + " BPM", juce::dontSendNotification);
}

void TransportStrip::setTempo(int bpm)
{
    const int clamped = juce::jlimit(minTempo, maxTempo, bpm);
    shownTempo = clamped;
    tempoLabel.setText(juce::String(shownTempo) + " BPM", juce::dontSendNotification);
    source->setTempo(clamped);
    if (onTempo)
        onTempo(static_cast<double>(clamped));
}

void TransportStrip::resized()
{
    auto area = getLocalBounds();
    const int h = area.getHeight();
    const auto centreIn = [h](juce::Rectangle<int> slot, int w, int ch) {
        return juce::Rectangle<int>(slot.getX() + (slot.getWidth() - w) / 2, slot.getY() + (h - ch) / 2, w,
                                    ch);
    };

    // The caps keep the slots within the strip's width; at a height of 40 the 26-pixel controls
    // sit at y = 7.
    const auto buttonSlot = area.removeFromLeft(std::min(66, area.getWidth()));
    playButton.setBounds(centreIn(buttonSlot, 64, 26));
    area.removeFromLeft(std::min(8, area.getWidth()));
    const auto labelSlot = area.removeFromLeft(std::min(86, area.getWidth()));
    tempoLabel.setBounds(centreIn(labelSlot, 84, 26));
}

} // namespace harvo::studio
