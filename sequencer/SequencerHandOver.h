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
//
// Each command travels with the number of the song it was made for (see SequencerLink), so the
// consumer can tell a command for a song that has since been replaced from one for the song it
// plays, and from one for a song it has not taken yet.
struct SequencerCommandRing
{
    static constexpr std::uint64_t kSlots = 256;
    static constexpr std::uint64_t kMask = kSlots - 1;

    struct Entry
    {
        SequencerCommand command;
        std::uint32_t song = 0;
    };

    Entry slots[kSlots] = {};
    std::atomic<std::uint64_t> writeIndex{0};
    std::atomic<std::uint64_t> readIndex{0};

    bool push(const SequencerCommand& command, std::uint32_t song) noexcept
    {
        const std::uint64_t w = writeIndex.load(std::memory_order_relaxed);
        if (((w + 1) & kMask) == readIndex.load(std::memory_order_acquire))
            return false;
        slots[w] = Entry{command, song};
        writeIndex.store((w + 1) & kMask, std::memory_order_release);
        return true;
    }

    std::optional<SequencerCommand> pop() noexcept
    {
        const std::optional<Entry> entry = peek();
        if (!entry)
            return std::nullopt;
        dropFront();
        return entry->command;
    }

    // Consumer: the oldest waiting entry, left in the ring; empty when none waits.
    std::optional<Entry> peek() const noexcept
    {
        const std::uint64_t r = readIndex.load(std::memory_order_relaxed);
        if (r == writeIndex.load(std::memory_order_acquire))
            return std::nullopt;
        return slots[r];
    }

    // Consumer: removes the oldest waiting entry (the one peek just returned).
    void dropFront() noexcept
    {
        const std::uint64_t r = readIndex.load(std::memory_order_relaxed);
        readIndex.store((r + 1) & kMask, std::memory_order_release);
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
//
// The "fresh" mark lives in the same atomic as the middle index: one exchange by the reader takes
// the newest snapshot and clears the mark together. (With the mark in an atomic of its own, a
// publish landing between the reader's two exchanges would set the mark again on the reader's own
// older snapshot, and the next read would swap that one back: a view would go back in time.)
struct SequencerSnapshotBuffer
{
    static constexpr std::uint8_t kIndexMask = 0x03;
    static constexpr std::uint8_t kFreshBit = 0x04;

    SequencerSnapshot buffers[3] = {};
    std::atomic<std::uint8_t> middle{2}; // index of the newest finished snapshot, plus kFreshBit
    std::uint8_t back = 1;               // writer only
    std::uint8_t front = 0;              // reader only
    std::uint32_t published = 0;         // writer only: snapshots published so far

    // Writer side (audio thread).
    void publish(const SequencerSnapshot& snapshot) noexcept
    {
        SequencerSnapshot& slot = buffers[back];
        slot = snapshot;
        slot.publishCount = ++published;
        back = static_cast<std::uint8_t>(
            middle.exchange(static_cast<std::uint8_t>(back | kFreshBit), std::memory_order_acq_rel) &
            kIndexMask);
    }

    // Reader side (message thread): the newest published snapshot. Copy it before use.
    const SequencerSnapshot& read() noexcept
    {
        // Only the reader clears the mark, so once it is seen the exchange is sure to take a
        // finished snapshot at least as new as the one that set it.
        if ((middle.load(std::memory_order_acquire) & kFreshBit) != 0)
            front = static_cast<std::uint8_t>(middle.exchange(front, std::memory_order_acq_rel) & kIndexMask);
        return buffers[front];
    }
};

} // namespace vesk
