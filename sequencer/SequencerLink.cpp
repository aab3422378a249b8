#include "sequencer/SequencerLink.h"

#include <algorithm>
#include <thread>

namespace vesk
{

SequencerLink::SequencerLink()
{
    pendingNoteOffs.reserve(kNoteOffCapacity);
    freshSong(engine.song);
    *knownSong = engine.song;
    engine.publish(snapshots);
}

void SequencerLink::freshSong(SequencerSong& song) noexcept
{
    song = SequencerSong{};
    for (auto& track : song.tracks)
    {
        track.machine = MachineType::Step;
        track.storeLiveSettings();
        track.playingVariation().modified = false;
    }
}

void SequencerLink::waitWhileBusy() const
{
    // The audio thread copies one song and moves on; this wait is that copy's length.
    while (handOver.load(std::memory_order_acquire) == busy)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool SequencerLink::importHasNoEdits() const noexcept
{
    // Every command pushed since the song was handed over carries its number, so the newest one
    // waiting tells. The slots between the read and write positions are written by this thread
    // alone; the audio thread only reads them.
    const std::uint64_t w = commands.writeIndex.load(std::memory_order_relaxed);
    const bool editWaits = w != commands.readIndex.load(std::memory_order_acquire) &&
                           commands.slots[(w - 1) & SequencerCommandRing::kMask].song == exchangedSongNumber;
    return !editWaits && pendingTempo.load(std::memory_order_acquire) == kNoTempo;
}

bool SequencerLink::copySong(SequencerSong& out, std::chrono::milliseconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    waitWhileBusy();
    int state = handOver.load(std::memory_order_acquire);
    // A song handed over (a set loaded, a new set) waits for the next block, which takes it
    // together with the steps and the tempo given for it since. The song waiting here is the
    // answer only while nothing was given for it; else the copy comes from the block after that
    // one, and when no block takes the song in time the caller is told so, not handed the song
    // without its edits.
    while (state == importWanted)
    {
        aboutToLookAtTheWaitingSong();
        // An empty ring reads the same whether nothing was given or a block has just taken the
        // song and its edits together, so the song must still be waiting after the look.
        if (importHasNoEdits() && handOver.load(std::memory_order_acquire) == importWanted)
        {
            // The audio thread only reads the song waiting here.
            out = *exchangedSong;
            return true;
        }
        if (std::chrono::steady_clock::now() >= end)
        {
            out = *knownSong;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        waitWhileBusy();
        state = handOver.load(std::memory_order_acquire);
    }
    if (!handOver.compare_exchange_strong(state, exportWanted, std::memory_order_acq_rel))
        return false;
    while (handOver.load(std::memory_order_acquire) != exportReady)
    {
        if (std::chrono::steady_clock::now() >= end)
        {
            int wanted = exportWanted;
            if (handOver.compare_exchange_strong(wanted, idle, std::memory_order_acq_rel))
            {
                out = *knownSong;
                return false;
            }
            // The audio thread took the request just now: its copy follows at once.
            end = std::chrono::steady_clock::time_point::max();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    out = *exchangedSong;
    *knownSong = out;
    handOver.store(idle, std::memory_order_release);
    return true;
}

bool SequencerLink::takeSongAtOnce(SequencerSong& out)
{
    int expected = nobody;
    if (!owner.compare_exchange_strong(expected, messageThread, std::memory_order_acq_rel))
        return false;
    // What the next block would do before it hands out the song.
    takeImport();
    applyCommands(static_cast<int>(SequencerCommandRing::kSlots));
    std::int32_t tempo = pendingTempo.exchange(kNoTempo, std::memory_order_seq_cst);
    if (tempo > 0)
        engine.song.setMasterValue(ParamId::Tempo, std::clamp(tempo, 30, 300));
    out = engine.song;
    // The views see the applied edits as a block would have shown them.
    engine.publish(snapshots);
    owner.store(nobody, std::memory_order_release);
    *knownSong = out;
    return true;
}

void SequencerLink::replaceSong(const SequencerSong& song)
{
    for (;;)
    {
        waitWhileBusy();
        int state = importWanted;
        // An import still waiting is replaced by this one.
        if (handOver.compare_exchange_strong(state, idle, std::memory_order_acq_rel) || state == idle)
            break;
    }
    // A tempo still waiting was set for the song being replaced. (A block that takes it first
    // applies it to that song, which the import then replaces.)
    pendingTempo.store(kNoTempo, std::memory_order_seq_cst);
    *exchangedSong = song;
    *knownSong = song;
    exchangedSongNumber = ++songsGiven;
    handOver.store(importWanted, std::memory_order_release);
}

void SequencerLink::takeImport() noexcept
{
    int state = importWanted;
    if (!handOver.compare_exchange_strong(state, busy, std::memory_order_acq_rel))
        return;
    engine.apply(SequencerCommand(SequencerCommandType::Stop));
    engine.song = *exchangedSong;
    engineSongNumber = exchangedSongNumber;
    handOver.store(idle, std::memory_order_release);
}

void SequencerLink::applyCommands(int limit) noexcept
{
    int applied = 0;
    while (applied < limit)
    {
        const std::optional<SequencerCommandRing::Entry> next = commands.peek();
        if (!next)
            break;
        const auto age = static_cast<std::int32_t>(engineSongNumber - next->song);
        if (age < 0)
            break;
        commands.dropFront();
        if (age == 0)
        {
            engine.apply(next->command);
            ++applied;
        }
    }
}

void SequencerLink::serveExport() noexcept
{
    int state = exportWanted;
    if (!handOver.compare_exchange_strong(state, busy, std::memory_order_acq_rel))
        return;
    *exchangedSong = engine.song;
    handOver.store(exportReady, std::memory_order_release);
}

void SequencerLink::renderBlock(int numSamples, double sampleRate, SequencerMidiSink& sink) noexcept
{
    int expected = nobody;
    if (!owner.compare_exchange_strong(expected, audioBlock, std::memory_order_acq_rel))
        return; // the message thread is taking the song: this block plays no sequencer notes
    renderOwnedBlock(numSamples, sampleRate, sink);
    owner.store(nobody, std::memory_order_release);
}

void SequencerLink::renderOwnedBlock(int numSamples, double sampleRate, SequencerMidiSink& sink) noexcept
{
    takeImport();
    applyCommands(kCommandsPerBlock);

    std::int32_t tempo = pendingTempo.exchange(kNoTempo, std::memory_order_seq_cst);
    if (tempo > 0)
    {
        tempo = std::clamp(tempo, 30, 300);
        engine.song.setMasterValue(ParamId::Tempo, tempo);
    }
    // The song goes out with the block's edits and tempo in it.
    serveExport();

    const int length = std::max(numSamples, 0);
    SequencerBlockContext context;
    context.sampleRate = sampleRate;
    context.numSamples = length;
    context.sampleCounter = sampleCounter;
    engine.process(context, nullptr, length);
    engine.publish(snapshots);

    const std::uint64_t start = sampleCounter;
    const std::uint64_t end = start + static_cast<std::uint64_t>(length);
    const auto emitOff = [&](const SequencerNoteOff& off)
    {
        const std::uint64_t at = std::max(off.dueSample, start) - start;
        sink.noteOff(off.track + 1, off.note, static_cast<int>(at));
    };

    // Note-offs that earlier blocks left waiting.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < pendingNoteOffs.size(); ++i)
    {
        const SequencerNoteOff off = pendingNoteOffs[i];
        if (off.dueSample < end)
            emitOff(off);
        else
            pendingNoteOffs[kept++] = off;
    }
    pendingNoteOffs.resize(kept);

    // The block's notes come in pairs (note-on i ends with note-off i). A note whose note-off can
    // neither be sent now nor be held for later is not started at all. Every note-off due in this
    // block goes out before the note-ons, so at one sample position a note ends before the same
    // pitch starts again.
    const SequencerEvents& events = engine.events;
    const std::size_t ons =
        static_cast<std::size_t>(std::min<std::uint64_t>(events.noteOns.count, kSequencerEventCapacity));
    const std::size_t offs =
        static_cast<std::size_t>(std::min<std::uint64_t>(events.noteOffs.count, kSequencerEventCapacity));
    bool start_[kSequencerEventCapacity] = {};
    for (std::size_t i = 0; i < offs; ++i)
    {
        const SequencerNoteOff& off = events.noteOffs.items[i];
        if (off.track >= kSequencerTrackCount)
            continue;
        bool held = true;
        if (off.dueSample < end)
            emitOff(off);
        else if (pendingNoteOffs.size() < kNoteOffCapacity)
            pendingNoteOffs.push_back(off);
        else
            held = false;
        if (i < ons)
            start_[i] = held;
    }
    for (std::size_t i = 0; i < ons; ++i)
    {
        const SequencerNoteOn& on = events.noteOns.items[i];
        if (!start_[i] || on.track >= kSequencerTrackCount)
            continue;
        sink.noteOn(on.track + 1, on.note, static_cast<float>(on.velocity) / 127.0f,
                    std::clamp(on.sampleOffset, 0, std::max(length - 1, 0)));
    }

    sampleCounter += static_cast<std::uint64_t>(length);
}

} // namespace vesk
