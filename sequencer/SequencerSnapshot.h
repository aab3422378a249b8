#pragma once

#include "sequencer/SequencerModel.h"
#include "sequencer/StepView.h"

#include <cstdint>

namespace vesk
{

// One parameter of a track as the views show it.
struct ParameterView
{
    std::uint8_t id = 0;
    std::uint8_t scope = 0;
    const char* name = "";
    std::int32_t value = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::int32_t defaultValue = 0;
    std::uint8_t format = 0;
    const char* valueLabel = nullptr;
};

// One encoder of the generator page.
struct EncoderView
{
    const char* label = "";
    std::int32_t value = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::int32_t defaultValue = 0;
    std::uint8_t format = 0;
    std::uint8_t parameterFormat = 0;
    bool linked = false;
    const char* valueLabel = nullptr;
};

// The summary of one track.
struct SequencerTrackView
{
    bool muted = false;
    bool selected = false;
    bool lit = false;
    std::int32_t hue = 0;
    std::int32_t pulses = 4;
    std::int32_t steps = 16;
    std::uint8_t stepCounter = 0;
    std::uint8_t lastStep = 255;
    std::uint8_t hold = 0;
    std::uint8_t voicePreset = 0;
    std::uint8_t genre = 0;
    std::uint8_t soundVariant = 0;
    std::uint8_t patternTemplate = 0;
    std::uint8_t patternVariant = 0;
    std::uint8_t machineIndex = 0;
    std::uint8_t soundEngineIndex = 0;
    std::uint8_t playing = 0;
    std::uint8_t editing = 0;
    std::uint8_t queued = 255;
    std::uint8_t holdsMusicMask = 1;
    std::uint8_t modifiedMask = 0;
    std::uint8_t soundingMask = 0;
    std::uint8_t editPage = 0;
    std::uint8_t editPageFirstStep = 0;
    bool isStepMachine = false;
    std::uint16_t pageStepMask = 0;
    SequencerTrackOutput output{false, {}, 0}; // zero until filled from the track
    ParameterView params[20] = {};
};

// Details of the focus (selected) track.
struct FocusView
{
    std::uint8_t machine = 0;
    std::uint8_t machineCopy = 0;
    std::uint8_t patternTemplate = 0;
    std::uint8_t patternVariant = 0;
    const char* templateName = "";
    const char* templateDescription = "";
    std::uint8_t playing = 0;
    std::uint8_t editing = 0;
    std::uint8_t queued = 255;
    std::uint8_t holdsMusicMask = 1;
    std::uint8_t modifiedMask = 0;
    std::uint8_t soundingMask = 0;
    bool editingPlaying = false;
    std::uint8_t editedMachine = 0;
    std::uint8_t editPage = 0;
    const char* playingName = "A";
    std::uint8_t editPageNumber = 1;
    std::uint8_t stepCounter = 0;
    std::uint8_t lastStep = 255;
    StepView steps[kStepsPerPage] = {};
    // Two spare fields, always 0. The byte sits before the int32 so the record has no tail padding.
    std::uint8_t spareByte = 0;
    std::int32_t spare = 0;
};

static_assert(sizeof(FocusView) == 264);

// Everything the views show of the sequencer, published after every block. Plain data: text
// pointers refer to constant tables or to the preset list, which live for the whole run.
struct SequencerSnapshot
{
    bool playing = false;
    bool flagB = false;
    double tempo = 120.0;
    std::int32_t swing = 0;
    std::int32_t master = 80;
    double beatPosition = 0.0;
    std::int32_t selectedTrack = 0;
    std::int32_t focusTrack = 0;
    bool flagA = false;
    std::uint8_t padMode = 0;
    std::uint8_t encoderPage = 0;
    bool shiftHeld = false;
    std::int32_t keyboardTarget = 0;
    bool keyboardLocked = false;
    std::uint8_t focusMachine = 0;
    std::uint8_t focusSoundEngine = 0;
    FocusView focus{};
    std::uint8_t generatorMode = 1;
    const char* generatorModeName = "";
    EncoderView encoders[8] = {};
    std::int32_t generatorCycles = 0;
    std::uint8_t pageCount = 1;
    std::uint8_t playPage = 0;
    std::uint8_t playStep = 0;
    std::uint16_t pageMasks[8] = {};
    std::int32_t spare = 0;
    std::uint8_t soundEngineIndex = 0;
    std::uint8_t soundEngineIndex2 = 0;
    std::uint8_t voicePreset = 0;
    std::uint8_t role = 0;
    std::uint8_t genre = 0;
    std::uint8_t soundVariant = 0;
    const char* roleName = "";
    const char* presetName = "";
    const char* genreName = "";
    const char* presetDescription = "";
    const char* userPresetName = "";
    std::int32_t userPresetId = 0;
    std::uint16_t presetPosition = 0;
    std::uint16_t presetCount = 0;
    std::uint8_t reserved = 0;
    // Stamped by the snapshot buffer as it publishes: 1 for the first snapshot, one more for each
    // later one, so a reader can tell a newer snapshot from an older one. It sits in what would
    // otherwise be padding before the track summaries.
    std::uint32_t publishCount = 0;
    SequencerTrackView tracks[kSequencerTrackCount] = {};
};

static_assert(sizeof(SequencerTrackView) == 1016);
static_assert(sizeof(SequencerSnapshot) == 17008);

} // namespace vesk
