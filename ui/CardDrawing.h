// The one look of every card-like surface: the rounded card plate with its image and
// text areas, a muted colour derived from a name, a card's artwork from the content
// library, and that artwork or a coloured placeholder. Stateless; message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

// Paints the card plate into `bounds` (outlined in the accent colour when `selected`) and
// returns the image area and the text area inside it. Nothing is drawn into either area.
void drawCardBackground(juce::Graphics& g, juce::Rectangle<int> bounds, bool selected,
                        juce::Rectangle<int>& imageArea, juce::Rectangle<int>& textArea);

// A stable, muted colour for a name: the 32-bit FNV-1a hash of its UTF-8 bytes picks the
// hue; saturation and brightness are fixed, so every name looks at home on the palette.
juce::Colour colourForName(const std::string& name);

// The card's artwork below the library root, or a null image (empty reference, missing
// or undecodable file). Decoded files are kept in the framework's image cache.
juce::Image loadCardImage(const juce::File& libraryRoot, const std::string& imageRef);

// The artwork scaled to fit and centred in `area`; without artwork, the area in the
// colour of `colourKey` with the title (or "—") on it.
void drawCardArt(juce::Graphics& g, juce::Rectangle<int> area, const juce::Image& image,
                 const std::string& title, const std::string& colourKey);
