// The look every card-like surface shares: the card plate, the placeholder colour of a name,
// and a card's artwork or its coloured placeholder.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

// Paints the card plate into bounds and returns its image and text areas.
void drawCardBackground(juce::Graphics& g, juce::Rectangle<int> bounds, bool selected,
                        juce::Rectangle<int>& imageArea, juce::Rectangle<int>& textArea);

// A stable, muted colour for a name (FNV-1a of its bytes as the hue).
juce::Colour colourForName(const std::string& name);

// The card's artwork below the library root through the image cache, or a null image.
juce::Image loadCardImage(const juce::File& libraryRoot, const std::string& imageRef);

// The artwork scaled into area, or a plate coloured from colourKey with the title ("—" when empty).
void drawCardArt(juce::Graphics& g, juce::Rectangle<int> area, const juce::Image& image,
                 const std::string& title, const std::string& colourKey);
