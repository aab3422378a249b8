// The program's own look: a dark palette, flat rounded widgets and one sans-serif face.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The colours of the program, as 0xAARRGGBB. Views that draw their own surfaces use
// these too, so the whole window keeps one palette.
namespace AppPalette
{
inline constexpr juce::uint32 window = 0xff17181c;        // window background; text on the accent
inline constexpr juce::uint32 card = 0xff1f2126;          // buttons, combo boxes, text editors, cards
inline constexpr juce::uint32 rail = 0xff141519;          // the mode rail
inline constexpr juce::uint32 menu = 0xff23252b;          // pop-up menus
inline constexpr juce::uint32 text = 0xffeef0f4;          // text
inline constexpr juce::uint32 textSecondary = 0xff9298a2; // secondary text, arrows
inline constexpr juce::uint32 textQuiet = 0xff6b7280;     // quiet text
inline constexpr juce::uint32 accent = 0xfff08a6e;        // button on, menu highlight, slider value
inline constexpr juce::uint32 accentLight = 0xfff4a48e;   // slider thumb, selected rail entry
inline constexpr juce::uint32 alert = 0xffd06a5a;         // alert entries
inline constexpr juce::uint32 outlineQuiet = 0x14ffffff;  // resting outline
inline constexpr juce::uint32 outlineHover = 0x22ffffff;  // outline under the mouse or while open
inline constexpr juce::uint32 accentPlate = 0x33f08a6e;   // highlight plate, text selection
inline constexpr juce::uint32 editorWindow = 0xff0e0f12;  // plug-in editor windows
} // namespace AppPalette

class AppLookAndFeel : public juce::LookAndFeel_V4
{
public:
    AppLookAndFeel();

    // The program's typeface at the given height: "Avenir Next" where it is installed,
    // else the best sans-serif face the system has (DejaVu Sans on a plain Linux
    // install). `emphasis` picks the face's "Medium" style, or the nearest heavier
    // style the family has.
    static juce::Font font(float height, bool emphasis = false);

    // The family name that font() uses on this system.
    static const juce::String& fontFamily();

    void drawScrollbar(juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                       bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                       bool isMouseDown) override;

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool isMouseOverButton, bool isButtonDown) override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;

    void fillTextEditorBackground(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline(juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;

    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};
