#include "ui/CardDrawing.h"

#include "ui/AppLookAndFeel.h"
#include "ui/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

void drawCardBackground(juce::Graphics& g, juce::Rectangle<int> bounds, bool selected,
                        juce::Rectangle<int>& imageArea, juce::Rectangle<int>& textArea)
{
    const int x = bounds.getX();
    const int y = bounds.getY();
    const int w = bounds.getWidth();
    const int h = bounds.getHeight();

    const juce::Rectangle<float> plate(static_cast<float>(x + 6), static_cast<float>(y + 6),
                                       static_cast<float>(std::max(0, w - 12)),
                                       static_cast<float>(std::max(0, h - 12)));
    g.setColour(juce::Colour(AppPalette::card));
    g.fillRoundedRectangle(plate, 12.0f);

    // Example for a card of 200 x 180: the inside is 184 x 164, the image height rounds from 98.4
    // to 98, and the text area starts 111 below the card's top, 168 wide and 56 high. A card too
    // small for its margins gets areas of size 0, not negative ones.
    const int innerWidth = (w - 12 > 0) ? std::max(0, w - 16) : 0;
    const int innerHeight = (h - 12 > 0) ? std::max(0, h - 16) : 0;
    // Rounded to nearest, ties to even (the default floating-point rounding mode).
    const int imageHeight =
        std::min(innerHeight, static_cast<int>(std::nearbyint(static_cast<float>(innerHeight) * 0.6f)));

    imageArea = {x + 8, y + 8, innerWidth, imageHeight};
    textArea = {x + 16, y + 8 + imageHeight + 5, std::max(0, innerWidth - 16),
                std::max(0, innerHeight - imageHeight - 10)};

    if (selected)
    {
        g.setColour(juce::Colour(AppPalette::accent));
        g.drawRoundedRectangle(plate, 12.0f, 2.0f);
    }
}

juce::Colour colourForName(const std::string& name)
{
    std::uint32_t hash = 2166136261u; // FNV-1a's offset basis
    for (const char c : name)
    {
        // The cast keeps bytes from 0x80 up positive; where char is signed, sign extension would
        // otherwise change the upper hash bits and so the colour.
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 16777619u;
    }
    // The remainder is 0 to 359, so the hue stays below 1.
    const float hue = static_cast<float>(hash % 360u) / 360.0f;
    return AppPalette::nameColour(hue);
}

juce::Image loadCardImage(const juce::File& libraryRoot, const std::string& imageRef)
{
    if (imageRef.empty())
        return {};
    const auto file = libraryRoot.getChildFile(harvo::rack::ui::fromUtf8(imageRef));
    if (!file.existsAsFile())
        return {};
    return juce::ImageCache::getFromFile(file);
}

void drawCardArt(juce::Graphics& g, juce::Rectangle<int> area, const juce::Image& image,
                 const std::string& title, const std::string& colourKey)
{
    if (image.isValid())
    {
        // The image keeps its proportions, so strips of the area may stay uncovered and show what
        // was drawn before.
        g.drawImageWithin(image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                          juce::RectanglePlacement::centred, false);
        return;
    }

    // The colour follows the key and not the title, so cards with the same key share a colour
    // whatever their titles are.
    g.setColour(colourForName(colourKey));
    g.fillRect(area);
    g.setColour(juce::Colour(AppPalette::white).withAlpha(0.9f));
    g.setFont(AppLookAndFeel::font(16.0f, true));
    const auto text = title.empty() ? juce::String(juce::CharPointer_UTF8("\xe2\x80\x94"))
                                    : harvo::rack::ui::fromUtf8(title);
    g.drawText(text, area, juce::Justification::centred, true);
}
