#pragma once

#include "sequencer/Arpeggiator.h"
#include "sequencer/GenerativeMachine.h"
#include "sequencer/Machines.h"
#include "sequencer/SequencerCatalog.h"
#include "sequencer/SequencerCommand.h"
#include "sequencer/SequencerEvents.h"
#include "sequencer/SequencerModel.h"
#include "sequencer/SequencerSnapshot.h"
#include "sequencer/voices/SequencerVoices.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vesk
{

struct SequencerSnapshotBuffer;

// What the bridge hands the engine for one block.
struct SequencerBlockContext
{
    double sampleRate = 44100.0;
    std::int32_t numSamples = 0;
    std::uint64_t sampleCounter = 0; // the bridge's running counter at the block's first sample
};

// The whole in-process sequencer. Plain fixed-size data owned by the bridge; after construction only
// the audio thread touches it. Nothing on the per-block path allocates, locks or throws.
class SequencerEngine
{
public:
    SequencerEngine();

    // --- Block processing (audio thread) ---
    // Clears the block's events, decays activity, takes TEMPO, and while playing runs the clocks and
    // machines, schedules notes, renders the built-in voices into `output` (two channels, or null)
    // and advances the clock.
    void process(const SequencerBlockContext& context, float* const* output, int numSamples) noexcept;
    void runMachines(std::uint64_t blockStart, std::uint32_t numSamples, double sampleRate) noexcept;
    void resetClocks(std::uint64_t position) noexcept;
    void advanceClock(int numSamples, double sampleRate) noexcept { clock.advance(numSamples, sampleRate); }
    void setPosition(std::uint64_t position) noexcept { clock.setPosition(position); }
    void applyTempo(double bpm) noexcept { clock.applyTempo(bpm); }
    bool scheduleNotes(std::uint64_t blockStart, int numSamples, double sampleRate, double tempo,
                       std::uint64_t releaseBase) noexcept;

    // --- Commands (audio thread, before process) ---
    void apply(const SequencerCommand& command) noexcept;

    // --- Snapshot ---
    void buildSnapshot(SequencerSnapshot& out) const noexcept;
    void publish(SequencerSnapshotBuffer& buffer) const noexcept;

    // --- Voice presets, sounds and pattern templates (applied by commands) ---
    // Replaces the voice preset list (the built-in list when the new one is empty). Allocates: call
    // only while no block runs and before views read snapshots that point into the old list.
    void setVoicePresets(std::vector<VoicePresetEntry> list);
    const VoicePresetEntry* currentPreset(int track) const noexcept;
    bool voiceTrack(int track, int preset, int genre) noexcept;
    std::int32_t roleDefault(int track, int id) const noexcept;
    bool applyLibraryPreset(int track, const VoicePresetEntry& entry) noexcept;
    bool setSoundEngine(int track, int engine) noexcept;
    bool setRole(int track, int preset) noexcept;
    bool loadRolePreset(int track, int role) noexcept;
    bool setGenre(int track, int genre) noexcept;
    bool setSoundVariant(int track, int variant) noexcept;
    bool setPatternTemplate(int track, int templateId) noexcept;
    bool setPatternVariant(int track, int variant) noexcept;
    bool applyPatternTemplate(int track, int templateId) noexcept;
    void stepPreset(bool backwards) noexcept;
    void stepPresetRole(bool backwards) noexcept;
    void stepGenre(bool backwards) noexcept;
    void stepPatternTemplate(bool backwards) noexcept;
    void stepSoundVariant(bool backwards) noexcept;
    void stepPatternVariant(bool backwards) noexcept;

    // --- Generative encoder page ---
    void adjustGeneratorSlot(int slot, int amount) noexcept;
    void resetGeneratorSlot(int slot) noexcept;

    // --- Live machine settings ---
    bool setLiveMachine(int track, int machine) noexcept;
    bool setLiveGeneratorMode(int track, int mode) noexcept;

    // The track that keyboard notes reach now.
    int keyboardTarget() const noexcept;
    int selected() const noexcept;
    bool playing() const noexcept { return status.playing; }

    SequencerClock clock;
    SequencerSong song;
    SequencerEvents events;
    SequencerVoices voices;
    std::vector<VoicePresetEntry> presets;
    EuclideanSequencerMachine euclidean;
    StepSequencerMachine step;
    Arpeggiator arpeggiator;
    GenerativeMachine generative;
    std::array<TrackPlayState, kSequencerTrackCount> playState{};
    std::array<GeneratorState, kSequencerTrackCount> generatorState{};
    std::array<HeldNotes, kSequencerTrackCount> heldNotes{};
    std::array<TrackActivity, kSequencerTrackCount> activity{};
    std::array<PresetSelection, kSequencerTrackCount> presetSelection{};
    SequencerSnapshot status;
    bool flagA = false;
    bool shiftHeld = false;
    bool flagB = false;

private:
    bool callMachine(int track, const StepTick& tick) noexcept;
    void launchQueued(int track) noexcept;
    void loadVariation(SequencerTrack& track, int variation) noexcept;
    void stop() noexcept;
    void pad(int index) noexcept;
    void adjustParameter(int slot, int amount) noexcept;
    void resetParameter(int slot) noexcept;
    // One change of a machine parameter: moved by an encoder amount, or reset to a value.
    struct ParameterChange
    {
        bool storedEdit = false; // the edited variation's stored value instead of the live one
        int amount = 0;
        bool reset = false; // set to resetValue instead of moving by amount
        std::int32_t resetValue = 0;
        bool markModified = false; // a live change marks the track modified too
    };
    void setMachineParameter(int trackIndex, const SequencerParameter& d,
                             const ParameterChange& change) noexcept;
    void editVariation(int v) noexcept;
    void newVariation() noexcept;
    void clearVariation() noexcept;
    void launchVariation() noexcept;
    void launchScene(int scene) noexcept;
    void noteOn(int note, float velocity) noexcept;
    void noteOff(int note) noexcept;
    void stepGeneratorMode(bool backwards) noexcept;
    void setStepProperty(SequencerCommandType type, int stepIndex, float value) noexcept;
    void pageEdit(SequencerCommandType type, float value) noexcept;
    void selectPage(int page) noexcept;
    void addPage() noexcept;
    void toggleStep(int stepIndex) noexcept;
    void setMachineCommand(int track, float value) noexcept;
    void setGeneratorModeCommand(int track, float value) noexcept;
    void fillFocusSteps(SequencerSnapshot& out, int t) const noexcept;
    void fillGeneratorPage(SequencerSnapshot& out, int t) const noexcept;

    SequencerVariation scratch_{}; // room for a whole variation copy
};

// A parameter descriptor for a track: the sound engine's own one for the id when it has one, else
// the global one.
const SequencerParameter* trackParameter(const SequencerTrack& track, int id) noexcept;

} // namespace vesk
