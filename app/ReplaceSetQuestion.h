// The question the main window asks before a Save As writes into a folder that already holds a
// set: "Gig.veskrack exists. Replace it?" with "Replace" and "Cancel". No desktop chooser can be
// trusted to have asked: zenity in folder mode hands back an existing folder at once, and a name
// typed without its extension was never compared with the set folder it stands for. The question
// covers the main window's content area like the set panel; a tap outside its card cancels, and
// so does Escape, which the main window handles (it still silences every track first).
#pragma once

#include "ui/NoticeRoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ReplaceSetQuestion : public juce::Component, public harvo::rack::ui::NoticeRoom
{
public:
    ReplaceSetQuestion();

    // Shows the question about the set folder named `folderName` in front of everything else in
    // the content area; `replace` runs once, when "Replace" is tapped. An earlier question still
    // showing is dropped, unanswered.
    void ask(const juce::String& folderName, std::function<void()> replace);
    // Hides the question: nothing is replaced.
    void cancel();
    bool isAsking() const { return isVisible(); }

    void paint(juce::Graphics&) override;
    void resized() override;
    // The room above and below its card.
    int spareHeightIn(juce::Rectangle<int> full) const override;
    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;

    const juce::String& getQuestion() const { return question; }
    juce::Rectangle<int> getCardBounds() const { return cardBounds; }
    juce::Rectangle<int> getReplaceBounds() const { return replaceBounds; }
    juce::Rectangle<int> getCancelBounds() const { return cancelBounds; }

private:
    void paintButton(juce::Graphics&, juce::Rectangle<int> bounds, const juce::String& text, bool strong,
                     bool highlighted) const;

    juce::String question;
    std::function<void()> onReplace;
    juce::Rectangle<int> cardBounds;
    juce::Rectangle<int> replaceBounds;
    juce::Rectangle<int> cancelBounds;
    // 0: "Replace" under the mouse, 1: "Cancel", -1: neither.
    int hoverIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ReplaceSetQuestion)
};
