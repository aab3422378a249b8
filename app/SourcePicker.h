// The overlay through which the user chooses what goes into a track's voice: a plug-in or
// preset from the browsers, or one of the audio interface's inputs. It covers the main
// window's content area and reports the tapped card through its callbacks.
#pragma once

#include "ui/NoticeRoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class SourcePicker : public juce::Component, public harvo::rack::ui::NoticeRoom
{
public:
    // One input choice of the audio device: a stereo pair or a mono channel.
    struct InputPair
    {
        juce::String label;
        int firstChannel = 0; // the device's input channel index of the pair's first channel
    };

    // One card as laid out.
    struct Card
    {
        enum Kind
        {
            plugin = 0,    // the plug-in and preset browsers
            liveInput = 1, // an input pair of the device
            addInput = 2,  // no inputs: pick an interface in the setup view
        };

        juce::String title;
        juce::String subtitle;
        int kind = plugin;
        int pairIndex = -1; // into `pairs`, for a live-input card
        juce::Rectangle<int> bounds;
    };

    static constexpr int cardWidth = 220;
    static constexpr int cardHeight = 132;
    static constexpr int cardGap = 18;
    static constexpr int maxColumns = 3;

    SourcePicker();

    // The current input device's name, its input pairs and the track the picker fills (1-16).
    void setSources(const juce::String& deviceName, std::vector<InputPair> pairs, int trackNumber);

    void paint(juce::Graphics&) override;
    void resized() override;
    // The room around its cards, which stay centred in what is left.
    int spareHeightIn(juce::Rectangle<int> full) const override;
    // Every row of cards: an audio device with many inputs has a card for each pair.
    int neededHeight(int width) const override;
    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;

    // "Add source  ·  track NN"
    juce::String title() const;

    std::function<void()> onPickPlugin;
    std::function<void(int firstChannel, juce::String label)> onPickLiveInput;
    std::function<void()> onDismiss;
    std::function<void()> onOpenSetup;

    const std::vector<Card>& getCards() const { return cards; }
    int getHoverIndex() const { return hoverIndex; }
    juce::Rectangle<int> getHeaderArea() const { return headerArea; }

private:
    void rebuildCards();
    void layoutCards();
    // The height of the rows of cards, from the first card's top to the last one's foot.
    int cardsHeight() const;
    void drawCard(juce::Graphics&, const Card&, bool hovered) const;
    int cardAt(juce::Point<int> position) const;
    void setHover(int index);

    juce::String deviceName;
    std::vector<InputPair> pairs;
    std::vector<Card> cards;
    int trackNumber = 1;
    int hoverIndex = -1;
    juce::Rectangle<int> headerArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SourcePicker)
};
