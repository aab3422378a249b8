// The program's own look: a dark palette, flat rounded widgets and one sans-serif face.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The colours of the program, as 0xAARRGGBB: the one place a colour is written. Views
// that draw their own surfaces (the rack's, the studio's and the shell's) use these too,
// so the whole window keeps one palette.
namespace AppPalette
{
inline constexpr juce::uint32 window = 0xff17181c;        // window background; text on the accent
inline constexpr juce::uint32 panel = 0xff1b1d22;         // the perform view's track panel, studio panels
inline constexpr juce::uint32 card = 0xff1f2126;          // buttons, combo boxes, text editors, cards
inline constexpr juce::uint32 raised = 0xff23252b;        // raised or selected surface, beat-grid cells
inline constexpr juce::uint32 rail = 0xff141519;          // the mode rail; dark ink on a light thumb
inline constexpr juce::uint32 menu = raised;              // pop-up menus
inline constexpr juce::uint32 text = 0xffeef0f4;          // text
inline constexpr juce::uint32 textSecondary = 0xff9298a2; // secondary text, arrows
inline constexpr juce::uint32 textQuiet = 0xff6b7280;     // quiet text
inline constexpr juce::uint32 accent = 0xfff08a6e;        // button on, menu highlight, slider value
inline constexpr juce::uint32 accentLight = 0xfff4a48e;   // slider thumb, selected rail entry
inline constexpr juce::uint32 alert = 0xffd06a5a;         // alert entries
inline constexpr juce::uint32 outlineQuiet = 0x14ffffff;  // resting outline, hairlines
inline constexpr juce::uint32 outlineHover = 0x22ffffff;  // outline under the mouse or while open
inline constexpr juce::uint32 accentPlate = 0x33f08a6e;   // highlight plate, text selection
inline constexpr juce::uint32 editorWindow = 0xff0e0f12;  // plug-in editor windows, the plug-in browser
inline constexpr juce::uint32 monogram = 0xff2b2440;      // the plate of a track's monogram or badge
inline constexpr juce::uint32 artShade = 0xcc141519;      // a dark plate over card artwork
inline constexpr juce::uint32 gold = 0xffd9a05b;          // the mark of a wrapper plug-in
inline constexpr juce::uint32 teal = 0xff175e58;          // the plug-in browser's file button
inline constexpr juce::uint32 white = 0xffffffff;         // titles on card artwork, the morph bar's outline
inline constexpr juce::uint32 transparent = 0x00000000;   // no fill or outline

// The muted colour of a hue (0-1) that colourForName gives a name: its saturation and
// brightness are fixed, so every name looks at home on the palette.
inline juce::Colour nameColour(float hue)
{
    return juce::Colour(hue, 0.45f, 0.34f, 1.0f);
}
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
    // The square a rotary knob's dial (its ring) fills in the area the framework gives the drawing,
    // its slider's bounds less the value box: what the musician sees of the knob and aims at.
    static juce::Rectangle<float> dialIn(juce::Rectangle<int> area);
    // The framework's value box under a slider, as a ValueBox (ui/TextFields.h): its edit hands
    // Escape on to the window's panic.
    juce::Label* createSliderTextBox(juce::Slider&) override;
};
