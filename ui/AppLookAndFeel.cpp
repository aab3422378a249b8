/*
 * Paints the program's widgets from the shared palette and picks the typeface for their text. The
 * constructor loads the palette into JUCE's colour table, which stock drawing code and the button
 * background read; the other draw overrides use palette constants directly, so recolouring one
 * combo box's background or outline changes nothing they paint. Fonts follow one path: the first
 * request settles a family and two style names, and later requests only build a font from them.
 * Knob drawing takes its geometry from dialIn, which is public so that other code can ask for the
 * same square.
 */
#include "ui/AppLookAndFeel.h"

#include "ui/TextFields.h"

#include <algorithm>
#include <initializer_list>
#include <memory>

namespace
{

// When family is empty both styles are empty too, because the search stops before it looks for
// styles.
struct FaceChoice
{
    juce::String family;        // empty: the system's default sans-serif face
    juce::String plainStyle;    // empty: the family's own choice
    juce::String emphasisStyle; // empty: the bold flag
};

// The order of `preferred` is the ranking, not the order of the installed styles: {"Bold", "Book"}
// asked for "Regular" then "Book" gives "Book". Case is ignored, and the system's own spelling is
// returned. An empty result means no match.
juce::String pickStyle(const juce::StringArray& styles, std::initializer_list<const char*> preferred)
{
    for (const char* want : preferred)
    {
        const int index = styles.indexOf(want, true);
        if (index >= 0)
            return styles[index];
    }
    return {};
}

// Chosen once per run: the design's face when the system has it, else a plain sans
// face that every Debian desktop carries.
const FaceChoice& faceChoice()
{
    static const FaceChoice choice = []
    {
        FaceChoice c;
        const auto families = juce::Font::findAllTypefaceNames();
        for (const char* candidate : {"Avenir Next", "DejaVu Sans", "Liberation Sans", "Noto Sans"})
        {
            if (families.contains(candidate, true))
            {
                // The match ignores case, so the name is read back from the system's list and
                // later lookups use its exact spelling.
                c.family = families[families.indexOf(candidate, true)];
                break;
            }
        }
        if (c.family.isEmpty())
            return c;

        const auto styles = juce::Font::findAllTypefaceStyles(c.family);
        // "Medium" comes last here and first for emphasis. A family with only "Medium" and "Bold"
        // therefore uses "Medium" for both, while one with "Book" and "Bold" gets one of each.
        c.plainStyle = pickStyle(styles, {"Regular", "Book", "Roman", "Normal", "Medium"});
        c.emphasisStyle =
            pickStyle(styles, {"Medium", "DemiBold", "Demibold", "SemiBold", "Semibold", "Bold"});
        return c;
    }();
    return choice;
}

// A one-pixel stroke is centred on its path, so the path runs through pixel centres to keep the
// line sharp and inside the component. For 100 by 30 the edges lie at 0.5 and 99.5, 0.5 and 29.5.
// The clamp keeps an empty component from giving a negative size.
juce::Rectangle<float> insetHalfPixel(int width, int height)
{
    return {0.5f, 0.5f, static_cast<float>(std::max(width - 1, 0)),
            static_cast<float>(std::max(height - 1, 0))};
}

} // namespace

const juce::String& AppLookAndFeel::fontFamily()
{
    static const juce::String name =
        faceChoice().family.isNotEmpty() ? faceChoice().family : juce::Font::getDefaultSansSerifFontName();
    return name;
}

juce::Font AppLookAndFeel::font(float height, bool emphasis)
{
    const auto& face = faceChoice();
    if (face.family.isEmpty())
        return juce::Font(height, emphasis ? juce::Font::bold : juce::Font::plain);

    const auto& style = emphasis ? face.emphasisStyle : face.plainStyle;
    // Without a named style the weight has to come from the bold flag; with one, the style name
    // already carries it.
    if (style.isEmpty())
        return juce::Font(face.family, height, emphasis ? juce::Font::bold : juce::Font::plain);
    return juce::Font(face.family, style, height);
}

AppLookAndFeel::AppLookAndFeel()
{
    // This must come first: setting a scheme refills the colour table and would overwrite the
    // colours below.
    setColourScheme(getDarkColourScheme());

    using juce::Colour;
    setColour(juce::ResizableWindow::backgroundColourId, Colour(AppPalette::window));
    setColour(juce::TextButton::buttonColourId, Colour(AppPalette::card));
    setColour(juce::TextButton::buttonOnColourId, Colour(AppPalette::accent));
    setColour(juce::TextButton::textColourOffId, Colour(AppPalette::text));
    setColour(juce::TextButton::textColourOnId, Colour(AppPalette::window));
    setColour(juce::ComboBox::backgroundColourId, Colour(AppPalette::card));
    setColour(juce::ComboBox::textColourId, Colour(AppPalette::text));
    setColour(juce::ComboBox::outlineColourId, Colour(AppPalette::outlineQuiet));
    setColour(juce::ComboBox::arrowColourId, Colour(AppPalette::textSecondary));
    setColour(juce::PopupMenu::backgroundColourId, Colour(AppPalette::menu));
    setColour(juce::PopupMenu::textColourId, Colour(AppPalette::text));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, Colour(AppPalette::accent));
    setColour(juce::PopupMenu::highlightedTextColourId, Colour(AppPalette::window));
    setColour(juce::Slider::rotarySliderFillColourId, Colour(AppPalette::accent));
    setColour(juce::Slider::rotarySliderOutlineColourId, Colour(AppPalette::outlineQuiet));
    setColour(juce::Slider::textBoxTextColourId, Colour(AppPalette::textSecondary));
    setColour(juce::Slider::textBoxOutlineColourId, Colour(AppPalette::transparent));
    setColour(juce::Label::textColourId, Colour(AppPalette::text));
    setColour(juce::TextEditor::backgroundColourId, Colour(AppPalette::card));
    setColour(juce::TextEditor::textColourId, Colour(AppPalette::text));
    setColour(juce::TextEditor::highlightColourId, Colour(AppPalette::accentPlate));
    setColour(juce::ScrollBar::thumbColourId, Colour(AppPalette::outlineHover));
}

void AppLookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                   bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                   bool isMouseOver, bool)
{
    if (thumbSize <= 0)
        return;

    // The thumb is a six-pixel bar centred across the scrollbar: a vertical one 14 wide at x 0
    // gets a thumb from 4 to 10. The corner radius of 3 is half that thickness, which rounds the
    // ends fully.
    const auto thumb = isScrollbarVertical
                           ? juce::Rectangle<int>(x + width / 2 - 3, thumbStartPosition, 6, thumbSize)
                           : juce::Rectangle<int>(thumbStartPosition, y + height / 2 - 3, thumbSize, 6);
    g.setColour(juce::Colour(isMouseOver ? AppPalette::outlineHover : AppPalette::outlineQuiet));
    g.fillRoundedRectangle(thumb.toFloat(), 3.0f);
}

void AppLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                          const juce::Colour& backgroundColour, bool isMouseOverButton,
                                          bool isButtonDown)
{
    const auto area = insetHalfPixel(button.getWidth(), button.getHeight());

    auto colour =
        button.getToggleState() ? button.findColour(juce::TextButton::buttonOnColourId) : backgroundColour;
    // Pressed is tested before hover because a button held down is normally under the mouse as
    // well.
    if (isButtonDown)
        colour = colour.darker(0.18f);
    else if (isMouseOverButton)
        colour = colour.brighter(0.1f);

    g.setColour(colour);
    g.fillRoundedRectangle(area, 8.0f);
    g.setColour(juce::Colour(isMouseOverButton ? AppPalette::outlineHover : AppPalette::outlineQuiet));
    g.drawRoundedRectangle(area, 8.0f, 1.0f);
}

juce::Font AppLookAndFeel::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    // Text grows with the button but stops shrinking at 13: a height of 50 gives 17, and heights
    // up to 38 all give 13.
    return font(std::max(0.34f * static_cast<float>(buttonHeight), 13.0f));
}

void AppLookAndFeel::fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour(juce::Colour(AppPalette::card));
    g.fillRoundedRectangle(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 8.0f);
}

void AppLookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour(juce::Colour(AppPalette::outlineQuiet));
    // The radius matches the one in fillTextEditorBackground; change both together or the fill
    // shows outside the corners.
    g.drawRoundedRectangle(insetHalfPixel(width, height), 8.0f, 1.0f);
}

void AppLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                  juce::ComboBox& box)
{
    const auto area = insetHalfPixel(width, height);
    g.setColour(juce::Colour(AppPalette::card));
    g.fillRoundedRectangle(area, 8.0f);
    g.setColour(juce::Colour(box.isPopupActive() ? AppPalette::outlineHover : AppPalette::outlineQuiet));
    g.drawRoundedRectangle(area, 8.0f, 1.0f);

    // The arrow sits 15 pixels in from the right edge. In a 120 by 28 box it runs from (101, 12)
    // down to (105, 16.5) and up to (109, 12).
    const float cx = static_cast<float>(width) - 15.0f;
    const float cy = static_cast<float>(height) * 0.5f;
    juce::Path chevron;
    chevron.startNewSubPath(cx - 4.0f, cy - 2.0f);
    chevron.lineTo(cx, cy + 2.5f);
    chevron.lineTo(cx + 4.0f, cy - 2.0f);
    g.setColour(juce::Colour(AppPalette::textSecondary));
    g.strokePath(chevron,
                 juce::PathStrokeType(1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Font AppLookAndFeel::getComboBoxFont(juce::ComboBox&)
{
    return font(14.0f);
}

// The framework's label serves only as a source of settings and is deleted on return. The caller
// owns the returned box.
juce::Label* AppLookAndFeel::createSliderTextBox(juce::Slider& slider)
{
    // The framework's box sets the colours up; the program's box takes them over.
    const std::unique_ptr<juce::Label> framework(juce::LookAndFeel_V4::createSliderTextBox(slider));
    auto box = std::make_unique<ValueBox>();
    box->setJustificationType(framework->getJustificationType());
    box->setKeyboardType(juce::TextInputTarget::decimalKeyboard);
    framework->copyAllExplicitColoursTo(*box);
    return box.release();
}

// Six pixels are taken off each side and two more off the radius, leaving room for the stroke and
// the thumb dot, which reach beyond the ring. An 80 by 100 area at the origin gives radius 32
// around (40, 50), so the square is (8, 18, 64, 64). Sides of 16 or less give an empty square,
// never a negative one.
juce::Rectangle<float> AppLookAndFeel::dialIn(juce::Rectangle<int> area)
{
    const float w = static_cast<float>(std::max(area.getWidth() - 12, 0));
    const float h = static_cast<float>(std::max(area.getHeight() - 12, 0));
    const float r = std::max(0.0f, std::min(w, h) * 0.5f - 2.0f);
    const float cx = static_cast<float>(area.getX()) + 6.0f + w * 0.5f;
    const float cy = static_cast<float>(area.getY()) + 6.0f + h * 0.5f;
    return {cx - r, cy - r, 2.0f * r, 2.0f * r};
}

void AppLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                      float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    const auto dial = dialIn({x, y, width, height});
    const float r = dial.getWidth() * 0.5f;
    const float cx = dial.getCentreX();
    const float cy = dial.getCentreY();
    // sliderPos is a proportion from 0 to 1. Angles run clockwise from twelve o'clock, in radians.
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    if (r > 0.0f)
    {
        const juce::PathStrokeType roundStroke(2.0f, juce::PathStrokeType::curved,
                                               juce::PathStrokeType::rounded);

        juce::Path track;
        track.addCentredArc(cx, cy, r, r, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
        g.setColour(juce::Colour(AppPalette::outlineQuiet));
        g.strokePath(track, roundStroke);

        juce::Path value;
        // Same radius as the track but drawn later and slightly thicker, so it covers the track up
        // to the current value.
        value.addCentredArc(cx, cy, r, r, 0.0f, rotaryStartAngle, angle, true);
        g.setColour(juce::Colour(AppPalette::accent));
        g.strokePath(value,
                     juce::PathStrokeType(2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Sine gives x and minus cosine gives y because the angle starts at the top and y grows
    // downwards: at angle 0 the dot is at (cx, cy - r). With no radius the dot is still drawn, at
    // the centre.
    const float tx = cx + r * std::sin(angle);
    const float ty = cy - r * std::cos(angle);
    g.setColour(juce::Colour(AppPalette::accentLight));
    g.fillEllipse(tx - 3.0f, ty - 3.0f, 6.0f, 6.0f);
}
