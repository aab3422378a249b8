// The row that starts and stops the sequencer and shows and sets its tempo: a PLAY/STOP
// button and a tempo label dragged vertically. Its owner feeds it the transport state from
// every snapshot; a drag writes the tempo into the bridge's pending-tempo slot.
#pragma once

#include "studio/StudioShared.h"

#include <functional>

namespace harvo::studio
{

class TransportStrip : public juce::Component
{
public:
    // Turns drags on the tempo label into tempo changes: 1 BPM per 4 pixels, up is faster.
    class TempoDrag : public juce::MouseListener
    {
    public:
        explicit TempoDrag(TransportStrip& strip) : owner(strip) {}
        void mouseDown(const juce::MouseEvent&) override;
        void mouseDrag(const juce::MouseEvent& e) override;

        TransportStrip& owner;
    };

    static constexpr int minTempo = 30;
    static constexpr int maxTempo = 300;

    TransportStrip(SeqToRackSource& source, std::function<void(double)> onTempo,
                   std::function<void()> onToggle);
    ~TransportStrip() override;

    // The transport as the latest snapshot reports it. The tempo is not shown while the
    // pointer is over the label, so a drag in progress is never overwritten.
    void showTransport(bool playing, double tempo);
    // A tempo from a drag: clamped to 30-300, shown, stored as pending and reported.
    void setTempo(int bpm);

    void resized() override;

    juce::TextButton& getPlayButton() { return playButton; }
    juce::Label& getTempoLabel() { return tempoLabel; }
    TempoDrag& getTempoDrag() { return tempoDrag; }
    bool isPlaying() const { return playing; }
    int getShownTempo() const { return shownTempo; }

private:
    void togglePressed();

    SeqToRackSource* source;
    std::function<void(double)> onTempo;
    std::function<void()> onToggle;
    juce::TextButton playButton{"PLAY"};
    juce::Label tempoLabel;
    TempoDrag tempoDrag{*this};
    bool playing = false;
    int shownTempo = 120;
    int dragStartTempo = 120;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TransportStrip)
};

} // namespace harvo::studio
