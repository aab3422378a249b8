// The thin strip across the top of the perform view: the set's name on the left; the
// tempo, the audio engine's CPU load and a MIDI indicator on the right.
#pragma once

#include "ui/FrameTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class StatusBar : public juce::Component, private harvo::rack::ui::FrameTimer
{
public:
    StatusBar();
    ~StatusBar() override;

    // The three value sources, owned by the bar and polled twice a second. An empty
    // source is not called; its value on display stays as it is.
    std::function<double()> cpuLoad;  // a proportion, 1 = 100 %
    std::function<bool()> midiActive; // true while the indicator is to be lit
    std::function<double()> tempo;    // BPM
    // False while the audio device makes no blocks (stopped, gone, or its server does not
    // answer): the CPU figure gives way to a notice in the alert colour.
    std::function<bool()> audioRunning;

    // The left-hand caption (the set's name); repaints only when it changes.
    void setText(const juce::String& newText);
    const juce::String& getText() const { return text; }
    // A short line after the caption, in the alert colour: what went wrong with the last set
    // action (a save that failed, a chooser's answer dropped); empty for none.
    void setNotice(const juce::String& newNotice);
    const juce::String& getNotice() const { return notice; }

    // What the bar shows.
    int shownCpuPercent() const { return lastCpuPercent; }
    bool shownMidiActive() const { return lastMidiActive; }
    double shownTempo() const { return lastTempo; }
    bool shownAudioRunning() const { return lastAudioRunning; }

    // One poll of the sources; repaints when anything shown changed. Returns whether it did.
    bool poll();

    // The load as the bar shows it: percent rounded half away from zero, within 0-100.
    static int cpuPercentFor(double load);

    void paint(juce::Graphics&) override;

private:
    void timerCallback() override { poll(); }
    // The figures' texts, and where the leftmost of them starts.
    juce::String tempoText() const;
    juce::String cpuText() const;
    int figuresLeft() const;

    static constexpr const char* midiText = "MIDI";
    static constexpr const char* noAudioText = "NO AUDIO";

    juce::String text;
    juce::String notice;
    int lastCpuPercent = 0;
    bool lastMidiActive = false;
    double lastTempo = 120.0;
    bool lastAudioRunning = true;
};
