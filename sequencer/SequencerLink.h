#pragma once

// The sequencer's side of the bridge to the rack, free of any audio framework: the engine, the
// command ring, the tempo slot, the snapshot triple buffer and the note-offs waiting for later blocks.
// The rack bridge (bridge/SeqToRackSource.h) turns what a block emits into MIDI.

#include "sequencer/SequencerEngine.h"
#include "sequencer/SequencerHandOver.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vesk
{

// Receives the MIDI notes of one block; channel is 1..16 (track + 1), offset is within the block.
class SequencerMidiSink
{
public:
    virtual ~SequencerMidiSink() = default;
    virtual void noteOn(int channel, int note, float velocity, int offset) noexcept = 0;
    virtual void noteOff(int channel, int note, int offset) noexcept = 0;
};

class SequencerLink
{
public:
    static constexpr int kCommandsPerBlock = 64;
    static constexpr std::size_t kNoteOffCapacity = 1024;
    static constexpr std::int32_t kNoTempo = -1;

    // Message thread: engine defaults with every track on the step machine, an empty ring, and a
    // first snapshot already published.
    SequencerLink();
    virtual ~SequencerLink() = default;
    SequencerLink(const SequencerLink&) = delete;
    SequencerLink& operator=(const SequencerLink&) = delete;

    // Message thread. False when the ring is full (the command is dropped). The command is for
    // the song given last: should another song replace that one before a block applies the
    // command, the command is dropped rather than applied to the new song.
    bool push(const SequencerCommand& command) noexcept { return commands.push(command, songsGiven); }
    // Message thread: the tempo for the next block (BPM; 30..300 after clamping, 0 or less ignored).
    void setTempo(std::int32_t bpm) noexcept { pendingTempo.store(bpm, std::memory_order_release); }
    // Message thread: the newest published snapshot (copy it before use).
    const SequencerSnapshot& readSnapshot() noexcept { return snapshots.read(); }

    // Message thread: a copy of the song (what a set keeps of the sequencer) as the engine holds
    // it once the commands and the tempo given so far are applied. The audio thread copies it out at the end
    // of its next block. False when no block ran within `limit` (no audio device runs): `out`
    // then holds the song last handed over or copied, which no block has changed since; the
    // commands and the tempo given since still wait (takeSongAtOnce applies them).
    bool copySong(SequencerSong& out, std::chrono::milliseconds limit);
    // Message thread, when no block is expected to run (no audio device plays): the song as the
    // next block would find it, taken at once. The message thread applies what waits for that
    // block (a new song, the commands, the tempo) itself. False, with nothing done, when a block
    // is under way; a block that starts meanwhile is skipped whole, so the two never meet.
    bool takeSongAtOnce(SequencerSong& out);
    // Message thread: the engine stops and goes on from `song` at the start of the next block,
    // before the commands pushed after this call. The commands and the tempo given before this
    // call were for the song it replaces: they never reach `song`.
    void replaceSong(const SequencerSong& song);
    // The song of a new sequencer: every track on the step machine.
    static void freshSong(SequencerSong& song) noexcept;

    // Audio thread: the oldest waiting command, whatever song it was made for.
    std::optional<SequencerCommand> pop() noexcept { return commands.pop(); }
    // One block: applies up to 64 commands, takes the pending tempo, processes the engine, publishes
    // a snapshot and hands the block's notes to the sink.
    void renderBlock(int numSamples, double sampleRate, SequencerMidiSink& sink) noexcept;

    SequencerEngine engine;
    SequencerCommandRing commands;
    SequencerSnapshotBuffer snapshots;
    std::atomic<std::int32_t> pendingTempo{kNoTempo};
    std::vector<SequencerNoteOff> pendingNoteOffs;
    std::uint64_t sampleCounter = 0;

protected:
    // Message thread, inside copySong: a song handed over was seen waiting and copySong is about
    // to look whether anything was given for it since. A block may take it here at any moment;
    // tests run one here to be sure it is read right.
    virtual void aboutToLookAtTheWaitingSong() {}

private:
    // The song's way between the threads: the message thread fills `exchangedSong` and asks for
    // an import, or asks for an export and reads it once the audio thread says it is ready. The
    // audio thread takes a request by moving it to `busy`, so a request withdrawn before that is
    // never served.
    enum HandOver : int
    {
        idle,
        importWanted,
        exportWanted,
        exportReady,
        busy,
    };
    void renderOwnedBlock(int numSamples, double sampleRate, SequencerMidiSink& sink) noexcept;
    void takeImport() noexcept;
    // Applies up to `limit` waiting commands made for the engine's song, in order. Those made for
    // a song replaced since are dropped on the way (bounded by the ring's size); one made for a
    // song not taken yet stops the walk and waits for the block that takes that song.
    void applyCommands(int limit) noexcept;
    void serveExport() noexcept;
    // Message thread, while a song handed over waits for a block: whether no command and no
    // tempo were given for it since, so that the song waiting is the song as the block will
    // have it.
    bool importHasNoEdits() const noexcept;
    void waitWhileBusy() const;

    // Who works on the engine: the audio thread for one block, or the message thread taking the
    // song at once. Neither ever waits for the other.
    enum Owner : int
    {
        nobody,
        audioBlock,
        messageThread,
    };
    std::atomic<int> owner{nobody};

    std::atomic<int> handOver{idle};
    std::unique_ptr<SequencerSong> exchangedSong = std::make_unique<SequencerSong>();
    // Songs are numbered as they are handed over; each command carries the number of the song
    // it was made for. Wrapping is harmless: numbers are compared by their difference.
    std::uint32_t songsGiven = 0;          // message thread: the number of the song given last
    std::uint32_t exchangedSongNumber = 0; // travels with exchangedSong
    std::uint32_t engineSongNumber = 0;    // whoever holds `owner`: the song the engine plays
    std::unique_ptr<SequencerSong> knownSong = std::make_unique<SequencerSong>(); // message thread's
};

} // namespace vesk
