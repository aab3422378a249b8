#pragma once

// The two lock-free hand-overs between the message thread and the audio thread: the command ring
// (views to engine) and the snapshot triple buffer (engine to views).

#include "sequencer/SequencerCommand.h"
#include "sequencer/SequencerSnapshot.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace vesk
{

// Single producer (message thread), single consumer (audio thread). 256 slots of which at most 255
// hold waiting commands; a push onto a full ring fails and drops the command.
struct SequencerCommandRing
{
    static constexpr std::uint64_t kSlots = 256;
    static constexpr std::uint64_t kMask = kSlots - 1;

    SequencerCommand slots[kSlots] = {};
    std::atomic<std::uint64_t> writeIndex{0};
    std::atomic<std::uint64_t> readIndex{0};

    bool push(const SequencerCommand& command) noexcept
    {
        const std::uint64_t w = writeIndex.load(std::memory_order_relaxed);
        if (((w + 1) & kMask) == readIndex.load(std::memory_order_acquire))
            return false;
        slots[w] = command;
        writeIndex.store((w + 1) & kMask, std::memory_order_release);
        return true;
    }

    std::optional<SequencerCommand> pop() noexcept
    {
        const std::uint64_t r = readIndex.load(std::memory_order_relaxed);
        if (r == writeIndex.load(std::memory_order_acquire))
            return std::nullopt;
        const SequencerCommand command = slots[r];
        readIndex.store((r + 1) & kMask, std::memory_order_release);
        return command;
    }

    // Commands waiting; exact only when called from one of the two sides while the other is idle.
    std::uint64_t size() const noexcept
    {
        return (writeIndex.load(std::memory_order_acquire) - readIndex.load(std::memory_order_acquire)) &
               kMask;
    }
};

// Three snapshots: the writer fills `back`, the reader reads `front`, `middle` holds the newest
// finished one. The three indices are always a permutation of 0, 1, 2.
struct SequencerSnapshotBuffer
{
    SequencerSnapshot buffers[3] = {};
    std::atomic<std::uint8_t> middle{2};
    std::atomic<bool> fresh{false};
    std::uint8_t back = 1;  // writer only
    std::uint8_t front = 0; // reader only

    // Writer side (audio thread).
    void publish(const SequencerSnapshot& snapshot) noexcept
    {
        buffers[back] = snapshot;
        back = middle.exchange(back, std::memory_order_seq_cst);
        fresh.store(true, std::memory_order_release);
    }

    // Reader side (message thread): the newest published snapshot. Copy it before use.
    const SequencerSnapshot& read() noexcept
    {
        if (fresh.exchange(false, std::memory_order_acq_rel))
            front = middle.exchange(front, std::memory_order_seq_cst);
        return buffers[front];
    }
};

} // namespace vesk
