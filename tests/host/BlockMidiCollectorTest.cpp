// The device MIDI collector: one block takes at most its share, what is dropped is what arrives once
// the share is used up, and a drained block frees the share for the next one.
#include "host/BlockMidiCollector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using vesk::host::BlockMidiCollector;

namespace
{

juce::MidiMessage noteOn(int note)
{
    auto m = juce::MidiMessage::noteOn(1, note % 128, 0.5f);
    m.setTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001);
    return m;
}

std::size_t bytesOf(const juce::MidiBuffer& midi)
{
    std::size_t bytes = 0;
    for (const auto meta : midi)
        bytes += BlockMidiCollector::eventBytes(static_cast<std::size_t>(meta.numBytes));
    return bytes;
}

constexpr int share = static_cast<int>(BlockMidiCollector::bytesPerBlock / BlockMidiCollector::eventBytes(3));

// The framework's collector drops messages older than 32 blocks when a block comes late. A loaded
// test machine can take that long between queueing a flood and taking it, so the blocks here are
// long enough that only the share, never the clock, decides what a block takes.
constexpr int longBlock = 1 << 14;

} // namespace

TEST(BlockMidiCollector, ABlockTakesItsShareAndTheNextBlockAnotherShare)
{
    BlockMidiCollector collector;
    collector.reset(44100.0);

    const struct
    {
        const char* name;
        int sent;
        int taken;
    } cases[] = {{"a few", 3, 3}, {"exactly the share", share, share}, {"a flood", 5 * share, share}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < c.sent; ++i)
            collector.addMessageToQueue(noteOn(i));
        juce::MidiBuffer midi;
        collector.removeNextBlockOfMessages(midi, longBlock);
        EXPECT_EQ(midi.getNumEvents(), c.taken);
        EXPECT_LE(bytesOf(midi), BlockMidiCollector::bytesPerBlock);
        // The first messages are kept, the late ones dropped: note numbers run in order.
        int expected = 0;
        for (const auto meta : midi)
            EXPECT_EQ(meta.getMessage().getNoteNumber(), expected++ % 128);
    }

    // A block of no samples takes nothing and frees nothing: the messages wait for the next one.
    collector.addMessageToQueue(noteOn(1));
    juce::MidiBuffer none;
    collector.removeNextBlockOfMessages(none, 0);
    EXPECT_TRUE(none.isEmpty());
    juce::MidiBuffer next;
    collector.removeNextBlockOfMessages(next, 64);
    EXPECT_EQ(next.getNumEvents(), 1);

    // A message larger than a whole share never passes; reset drops what waits and frees the share.
    std::vector<juce::uint8> huge(BlockMidiCollector::bytesPerBlock, 0x10);
    collector.addMessageToQueue(
        juce::MidiMessage::createSysExMessage(huge.data(), static_cast<int>(huge.size())));
    for (int i = 0; i < share; ++i)
        collector.addMessageToQueue(noteOn(i));
    collector.reset(48000.0);
    collector.addMessageToQueue(noteOn(7));
    juce::MidiBuffer afterReset;
    collector.removeNextBlockOfMessages(afterReset, 64);
    EXPECT_EQ(afterReset.getNumEvents(), 1);
}

TEST(BlockMidiCollector, SendersOnOtherThreadsNeverPushABlockPastItsShare)
{
    BlockMidiCollector collector;
    collector.reset(44100.0);
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (int s = 0; s < 3; ++s)
        senders.emplace_back(
            [&]
            {
                for (int i = 0; !stop.load(); ++i)
                    collector.addMessageToQueue(noteOn(i));
            });

    juce::MidiBuffer midi;
    std::size_t most = 0;
    long total = 0;
    // Runs until plenty has passed (or a generous limit on a loaded machine), long blocks as above.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const auto least = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until &&
           (std::chrono::steady_clock::now() < least || total <= 2000))
    {
        midi.clear();
        collector.removeNextBlockOfMessages(midi, longBlock);
        most = std::max(most, bytesOf(midi));
        total += midi.getNumEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop.store(true);
    for (auto& sender : senders)
        sender.join();

    EXPECT_LE(most, BlockMidiCollector::bytesPerBlock);
    EXPECT_GT(total, 2000);
}

// A device block played in short pieces: after the wait for the block, the pieces follow one
// another at once. A note played early in the wait is taken by the first piece, not dropped as
// older than the framework's 32 blocks of the piece's size.
TEST(BlockMidiCollector, ANotePlayedEarlyInALongWaitReachesTheFirstShortPieceAfterIt)
{
    BlockMidiCollector collector;
    collector.reset(96000.0);
    juce::MidiBuffer midi;
    midi.ensureSize(BlockMidiCollector::bytesPerBlock);
    collector.removeNextBlockOfMessages(midi, 64); // the block before the wait
    collector.addMessageToQueue(noteOn(60));
    std::this_thread::sleep_for(std::chrono::milliseconds(60)); // a 4096-frame period and more
    collector.addMessageToQueue(noteOn(62));

    midi.clear();
    collector.removeNextBlockOfMessages(midi, 64);
    std::vector<int> notes;
    for (const auto meta : midi)
    {
        EXPECT_GE(meta.samplePosition, 0);
        EXPECT_LT(meta.samplePosition, 64);
        notes.push_back(meta.getMessage().getNoteNumber());
    }
    EXPECT_EQ(notes, (std::vector<int>{60, 62}));

    midi.clear();
    collector.removeNextBlockOfMessages(midi, 64);
    EXPECT_TRUE(midi.isEmpty()) << "each message is taken once";
}
