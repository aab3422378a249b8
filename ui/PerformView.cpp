#include "ui/PerformView.h"

#include "ui/AppLookAndFeel.h"
#include "ui/AppMetrics.h"
#include "ui/Utf8.h"

#include <algorithm>
#include <cmath>

namespace
{

using harvo::rack::ui::fromUtf8;
using vesk::core::TargetType;

constexpr juce::uint32 panelFill = AppPalette::panel;
constexpr juce::uint32 monogramFill = AppPalette::monogram;

bool isInstrument(const vesk::core::Track& track)
{
    return track.voice.has_value() && (track.voice->targetType == TargetType::VstInstrument ||
                                       track.voice->targetType == TargetType::AuInstrument);
}

// A w x h box centred in a cell; its size is kept even when the cell is smaller.
juce::Rectangle<int> centredIn(juce::Rectangle<int> cell, int w, int h)
{
    return {cell.getX() + (cell.getWidth() - w) / 2, cell.getY() + (cell.getHeight() - h) / 2, w, h};
}

void setTextColour(juce::Button& button, juce::uint32 colour)
{
    button.setColour(juce::TextButton::textColourOffId, juce::Colour(colour));
}

void setTextColour(juce::Label& label, juce::uint32 colour)
{
    label.setColour(juce::Label::textColourId, juce::Colour(colour));
}

} // namespace

PerformView::PerformView()
{
    // The view paints every pixel of its bounds, so nothing behind it needs painting.
    setOpaque(true);
    titleLabel.setFont(AppLookAndFeel::font(15.0f, true));
    setTextColour(titleLabel, AppPalette::text);

    addAndMakeVisible(statusBar);
    addAndMakeVisible(morphBar);
    morphBar.onCapture = [this](vesk::core::SnapshotSlot slot)
    {
        if (onCapture)
            onCapture(slot);
    };
    morphBar.onRecall = [this](vesk::core::SnapshotSlot slot)
    {
        if (onRecall)
            onRecall(slot);
    };
    morphBar.onMorph = [this](float position)
    {
        if (onMorph)
            onMorph(position);
    };

    addAndMakeVisible(titleLabel);

    setTextColour(openEditorButton, AppPalette::textSecondary);
    openEditorButton.onClick = [this]
    {
        if (onOpenEditor)
            onOpenEditor();
    };
    addChildComponent(openEditorButton);

    setTextColour(muteButton, AppPalette::textSecondary);
    muteButton.onClick = [this]
    {
        if (onToggleMute)
            onToggleMute();
    };
    addAndMakeVisible(muteButton);

    setTextColour(soloButton, AppPalette::textSecondary);
    soloButton.onClick = [this]
    {
        if (onToggleSolo)
            onToggleSolo();
    };
    addAndMakeVisible(soloButton);

    setTextColour(lockMidiButton, AppPalette::textSecondary);
    lockMidiButton.onClick = [this]
    {
        if (onToggleMidiLock)
            onToggleMidiLock();
    };
    addChildComponent(lockMidiButton);

    for (auto* caption : {&voiceCaption, &fxCaption})
    {
        caption->setFont(AppLookAndFeel::font(11.0f));
        setTextColour(*caption, AppPalette::textSecondary);
        addAndMakeVisible(*caption);
    }

    noSourceLabel.setText(juce::CharPointer_UTF8("No source \xe2\x80\x94 tap + source to add one"),
                          juce::dontSendNotification);
    noEffectLabel.setText(juce::CharPointer_UTF8("No effect \xe2\x80\x94 tap + FX to add one"),
                          juce::dontSendNotification);
    for (auto* label : {&noSourceLabel, &noEffectLabel})
    {
        label->setJustificationType(juce::Justification::centred);
        setTextColour(*label, AppPalette::textQuiet);
        label->setFont(AppLookAndFeel::font(12.5f));
        addChildComponent(*label);
    }

    chain.onSelectVoice = [this]
    {
        closeAuxPanel();
        if (onSelectVoice)
            onSelectVoice();
    };
    chain.onAddSource = [this]
    {
        closeAuxPanel();
        if (onAddSource)
            onAddSource();
    };
    chain.onSelectFx = [this](int fxIndex)
    {
        closeAuxPanel();
        if (onSelectFx)
            onSelectFx(fxIndex);
    };
    chain.onAddFx = [this]
    {
        closeAuxPanel();
        if (onAddFx)
            onAddFx();
    };
    chain.onToggleBypass = [this]
    {
        if (onToggleBypass)
            onToggleBypass();
    };
    chain.onMoveEarlier = [this]
    {
        if (onMoveFxEarlier)
            onMoveFxEarlier();
    };
    chain.onMoveLater = [this]
    {
        if (onMoveFxLater)
            onMoveFxLater();
    };
    chain.onRemoveFx = [this]
    {
        if (onRemoveFx)
            onRemoveFx();
    };
    chain.onRemoveVoice = [this]
    {
        if (onRemoveVoice)
            onRemoveVoice();
    };
    addAndMakeVisible(chain);

    voicePage.onChange = [this](const std::string& id, float value)
    {
        if (onVoiceParameter)
            onVoiceParameter(id, value);
    };
    fxPage.onChange = [this](const std::string& id, float value)
    {
        if (onFxParameter)
            onFxParameter(id, value);
    };
    addAndMakeVisible(voicePage);
    addAndMakeVisible(fxPage);

    for (int i = 0; i < vesk::core::Rack::trackCount; ++i)
    {
        auto* card = cards.add(new TrackCard());
        card->onClick = [this, i]
        {
            if (onSelectTrack)
                onSelectTrack(i);
        };
        addAndMakeVisible(card);
    }
}

PerformView::~PerformView()
{
    stopTimer();
    // The auxiliary panel belongs to its source, which outlives this view.
    if (trackAux != nullptr)
        if (auto* panel = trackAux->panel(); panel != nullptr && panel->getParentComponent() == this)
            removeChildComponent(panel);
    if (header != nullptr && header->getParentComponent() == this)
        removeChildComponent(header);
}

void PerformView::setRackState(const vesk::core::Rack& rack, int selectedTrack, int midiLockedTrack,
                               const juce::String& setName, const juce::String& caption, bool fxSelected,
                               bool hasInstance, bool hasVoice,
                               std::vector<vesk::core::ParameterDescriptor> voiceParameters,
                               const std::map<std::string, float>& voiceValues,
                               std::vector<vesk::core::ParameterDescriptor> fxParameters,
                               const std::map<std::string, float>& fxValues, const juce::String& fxName,
                               bool hasFx)
{
    statusBar.setText(setName);

    bool anySoloed = false;
    for (int i = 0; i < vesk::core::Rack::trackCount; ++i)
        anySoloed = anySoloed || rack.track(i).soloed;
    const int keyboardTarget = midiLockedTrack >= 0 ? midiLockedTrack : selectedTrack;

    for (int i = 0; i < vesk::core::Rack::trackCount; ++i)
    {
        const auto& track = rack.track(i);
        const bool voice = track.voice.has_value();
        const bool silenced = anySoloed ? (!track.soloed || track.muted) : track.muted;
        cards[i]->setState(i, voice ? fromUtf8(track.voice->name) : juce::String(),
                           voice ? fromUtf8(track.voice->presetName) : juce::String(), voice,
                           i == selectedTrack, track.muted, track.soloed, silenced,
                           i == keyboardTarget && isInstrument(track), i == midiLockedTrack);
        if (trackAux != nullptr)
            refreshBadge(i);
    }

    if (trackAux != nullptr && selectedTrack != lastAuxTrack)
    {
        lastAuxTrack = selectedTrack;
        trackAux->selectTrack(selectedTrack);
    }

    const auto& track = rack.track(selectedTrack);
    setTextColour(muteButton, track.muted ? AppPalette::alert : AppPalette::textSecondary);
    setTextColour(soloButton, track.soloed ? AppPalette::accent : AppPalette::textSecondary);
    muteButton.repaint();
    soloButton.repaint();
    lockMidiButton.setVisible(isInstrument(track));
    const bool locked = midiLockedTrack == selectedTrack;
    lockMidiButton.setButtonText(locked ? "MIDI LOCKED" : "LOCK MIDI");
    setTextColour(lockMidiButton, locked ? AppPalette::accent : AppPalette::textSecondary);

    chain.set(track);

    titleLabel.setText(caption, juce::dontSendNotification);
    monogram = hasInstance && caption.isNotEmpty() ? caption.substring(0, 1).toUpperCase() : juce::String();
    openEditorButton.setVisible(hasInstance);

    voiceCaption.setText("VOICE", juce::dontSendNotification);
    setTextColour(voiceCaption, fxSelected ? AppPalette::textSecondary : AppPalette::accent);
    fxCaption.setText(hasFx ? juce::String(juce::CharPointer_UTF8("FX   \xc2\xb7   ")) + fxName
                            : juce::String("FX"),
                      juce::dontSendNotification);
    setTextColour(fxCaption, fxSelected ? AppPalette::accent : AppPalette::textSecondary);

    const bool liveInput = track.voice.has_value() && track.voice->targetType == TargetType::AudioInput;
    const bool voiceShown = hasVoice && !liveInput;
    noSourceLabel.setText(
        liveInput ? juce::String(juce::CharPointer_UTF8("Live input \xe2\x80\x94 no source macros yet"))
                  : juce::String(juce::CharPointer_UTF8("No source \xe2\x80\x94 tap + source to add one")),
        juce::dontSendNotification);

    constexpr size_t maxKnobs = 8;
    if (voiceShown)
    {
        if (voiceParameters.size() > maxKnobs)
            voiceParameters.resize(maxKnobs);
        voicePage.setParameters({}, std::move(voiceParameters), voiceValues);
    }
    if (hasFx)
    {
        if (fxParameters.size() > maxKnobs)
            fxParameters.resize(maxKnobs);
        fxPage.setParameters({}, std::move(fxParameters), fxValues);
    }

    showVoicePage = voiceShown;
    showFxPage = hasFx;
    updatePanels();
    resized();
    repaint();
}

void PerformView::setStatusSources(std::function<double()> cpuLoad, std::function<bool()> midiActive,
                                   std::function<double()> tempo)
{
    statusBar.cpuLoad = std::move(cpuLoad);
    statusBar.midiActive = std::move(midiActive);
    statusBar.tempo = std::move(tempo);
}

void PerformView::setTrackAux(harvo::rack::ui::TrackAuxSource* source)
{
    trackAux = source;
    if (source == nullptr)
        return;

    auxButton = std::make_unique<juce::TextButton>(source->title());
    setTextColour(*auxButton, AppPalette::textSecondary);
    auxButton->onClick = [this]
    {
        auxOpen = !auxOpen;
        updatePanels();
        resized();
    };
    addAndMakeVisible(*auxButton);
    if (auto* panel = source->panel())
        addChildComponent(panel);
    updatePanels();
    startTimerHz(4);
}

void PerformView::setHeaderComponent(juce::Component* component)
{
    header = component;
    if (component == nullptr)
        return;
    addAndMakeVisible(component);
    resized();
}

bool PerformView::auxCovers() const
{
    return auxOpen && trackAux != nullptr;
}

void PerformView::updatePanels()
{
    const bool covers = auxCovers();
    voiceCaption.setVisible(!covers);
    fxCaption.setVisible(!covers);
    voicePage.setVisible(!covers && showVoicePage);
    noSourceLabel.setVisible(!covers && !showVoicePage);
    fxPage.setVisible(!covers && showFxPage);
    noEffectLabel.setVisible(!covers && !showFxPage);
    if (trackAux != nullptr)
        if (auto* panel = trackAux->panel())
            panel->setVisible(covers);
    if (auxButton != nullptr)
    {
        setTextColour(*auxButton, covers ? AppPalette::accent : AppPalette::textSecondary);
        auxButton->repaint();
    }
}

void PerformView::closeAuxPanel()
{
    if (!auxOpen)
        return;
    auxOpen = false;
    updatePanels();
    resized();
}

void PerformView::refreshBadge(int track)
{
    const auto badge = trackAux->badge(track);
    cards[track]->setBadge(badge.label, badge.running, badge.active);
}

void PerformView::timerCallback()
{
    if (trackAux == nullptr)
        return;
    for (int i = 0; i < cards.size(); ++i)
        refreshBadge(i);
}

void PerformView::resized()
{
    auto r = getLocalBounds();

    statusBar.setBounds(r.removeFromTop(42).reduced(16, 4));

    const auto cardArea = r.removeFromTop(152).reduced(12, 4);
    const int columnWidth = cardArea.getWidth() / 8;
    const int rowHeight = cardArea.getHeight() / 2;
    for (int i = 0; i < cards.size(); ++i)
        cards[i]->setBounds(cardArea.getX() + (i % 8) * columnWidth, cardArea.getY() + (i / 8) * rowHeight,
                            columnWidth, rowHeight);

    auto morphRow = r.removeFromTop(48).reduced(12, 4);
    const int morphWidth =
        std::min(morphRow.getWidth(), juce::jlimit(320, 560, static_cast<int>(morphRow.getWidth() * 0.42)));
    morphBar.setBounds(morphRow.removeFromRight(morphWidth));
    if (header != nullptr)
        header->setBounds(morphRow.withTrimmedRight(16));

    panelBounds = r.reduced(12, 6);
    auto content = panelBounds.reduced(14, 10);

    auto headerRow = content.removeFromTop(AppMetrics::viewHeaderHeight);
    monogramBounds = centredIn(headerRow.removeFromLeft(AppMetrics::badgeColumn), 42, 42);
    headerRow.removeFromLeft(AppMetrics::badgeGap);

    const int textWidth = static_cast<int>(
        std::ceil(AppLookAndFeel::font(15.0f, true).getStringWidthFloat(titleLabel.getText())));
    const int titleWidth = std::min(
        headerRow.getWidth(), juce::jlimit(60, std::max(60, headerRow.getWidth() - 120), textWidth + 6));
    titleLabel.setBounds(headerRow.removeFromLeft(titleWidth));
    headerRow.removeFromLeft(16);

    muteButton.setBounds(centredIn(headerRow.removeFromLeft(30), 28, 26));
    headerRow.removeFromLeft(3);
    soloButton.setBounds(centredIn(headerRow.removeFromLeft(30), 28, 26));

    if (auxButton != nullptr)
    {
        headerRow.removeFromLeft(16);
        auxButton->setBounds(centredIn(headerRow.removeFromLeft(52), 50, 26));
    }
    if (lockMidiButton.isVisible())
    {
        headerRow.removeFromLeft(16);
        lockMidiButton.setBounds(centredIn(headerRow.removeFromLeft(90), 88, 26));
    }
    if (openEditorButton.isVisible())
    {
        headerRow.removeFromLeft(lockMidiButton.isVisible() ? 3 : 16);
        openEditorButton.setBounds(centredIn(headerRow.removeFromLeft(98), 98, 28));
    }

    content.removeFromTop(6);
    chain.setBounds(content.removeFromTop(54));
    content.removeFromTop(8);

    auto* panel = trackAux != nullptr ? trackAux->panel() : nullptr;
    if (auxOpen && panel != nullptr)
    {
        panel->setBounds(content);
        return;
    }

    auto voiceSide = content.removeFromTop(content.getHeight() / 2);
    auto fxSide = content;
    voiceCaption.setBounds(voiceSide.removeFromTop(18).reduced(4, 0));
    voicePage.setBounds(voiceSide);
    noSourceLabel.setBounds(voiceSide);
    fxCaption.setBounds(fxSide.removeFromTop(18).reduced(4, 0));
    fxPage.setBounds(fxSide);
    noEffectLabel.setBounds(fxSide);
}

void PerformView::paint(juce::Graphics& g)
{
    const bool hasPanel = panelBounds.getWidth() > 0 && panelBounds.getHeight() > 0;
    {
        // The panel covers its inside except the rounded corners: the window colour is
        // only filled around it.
        juce::Graphics::ScopedSaveState outside(g);
        if (hasPanel)
        {
            g.excludeClipRegion(panelBounds.reduced(12, 0));
            g.excludeClipRegion(panelBounds.reduced(0, 12));
        }
        g.fillAll(juce::Colour(AppPalette::window));
    }
    if (hasPanel)
    {
        const auto panel = panelBounds.toFloat();
        g.setColour(juce::Colour(panelFill));
        g.fillRoundedRectangle(panel, 12.0f);
        g.setColour(juce::Colour(AppPalette::outlineQuiet));
        g.drawRoundedRectangle(panel.getX() + 0.5f, panel.getY() + 0.5f,
                               std::max(0.0f, panel.getWidth() - 1.0f),
                               std::max(0.0f, panel.getHeight() - 1.0f), 12.0f, 1.0f);
    }
    if (monogram.isNotEmpty() && monogramBounds.getWidth() > 0 && monogramBounds.getHeight() > 0)
    {
        g.setColour(juce::Colour(monogramFill));
        g.fillRoundedRectangle(monogramBounds.toFloat(), AppMetrics::badgeCorner);
        g.setColour(juce::Colour(AppPalette::accentLight));
        g.setFont(AppLookAndFeel::font(16.0f, true));
        g.drawText(monogram, monogramBounds, juce::Justification::centred, false);
    }
}
