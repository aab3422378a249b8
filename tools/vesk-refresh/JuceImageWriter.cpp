/*
 * Decodes an image file, shrinks it when its longer side exceeds the limit, encodes it to PNG in
 * memory and only then writes the target, so an unreadable source or a failed encoding returns
 * false with the target untouched.
 */
#include "tools/vesk-refresh/JuceImageWriter.h"

#include "core/AtomicFile.h"

#include <juce_graphics/juce_graphics.h>

namespace vesk::refresh
{

bool JuceImageWriter::write(const std::filesystem::path& source, const std::filesystem::path& target,
                            int maxSize)
{
    juce::Image image = juce::ImageFileFormat::loadFrom(juce::File(juce::String(source.string())));
    if (!image.isValid())
        return false;
    const int width = image.getWidth();
    const int height = image.getHeight();
    if (maxSize > 0 && (width > maxSize || height > maxSize))
    {
        // The longer side sets one scale for both: 1000 × 10 with maxSize 256 gives 0.256, so 256
        // × 3. The floor of 1 keeps a very thin image from rounding to nothing.
        const double scale = static_cast<double>(maxSize) / static_cast<double>(juce::jmax(width, height));
        image = image.rescaled(juce::jmax(1, juce::roundToInt(width * scale)),
                               juce::jmax(1, juce::roundToInt(height * scale)),
                               juce::Graphics::highResamplingQuality);
    }
    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;
    if (!format.writeImageToStream(image, png))
        return false;
    return vesk::core::writeFileAtomically(
        target, std::string_view(static_cast<const char*>(png.getData()), png.getDataSize()));
}

} // namespace vesk::refresh
