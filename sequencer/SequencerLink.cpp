#include "sequencer/SequencerLink.h"

#include <algorithm>

namespace vesk
{

SequencerLink::SequencerLink()
{
    pendingNoteOffs.reserve(kNoteOffCapacity);
    for (auto& track : engine.song.tracks)
    {
        track.machine = MachineType::Step;
        track.storeLiveSettings();
        track.playingVariation().modified = false;
    }
    engine.publish(snapshots);
}

void SequencerLink::renderBlock(int numSamples, double sampleRate, SequencerMidiSink& sink) noexcept
{
    for (int i = 0; i < kCommandsPerBlock; ++i)
    {
        const std::optional<SequencerCommand> command = pop();
        if (!command)
            break;
        engine.apply(*command);
    }

    std::int32_t tempo = pendingTempo.exchange(kNoTempo, std::memory_order_seq_cst);
    if (tempo > 0)
    {
        tempo = std::clamp(tempo, 30, 300);
        engine.song.setMasterValue(ParamId::Tempo, tempo);
    }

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
