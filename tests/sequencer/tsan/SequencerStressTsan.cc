// The sequencer's two hand-overs under load, for a ThreadSanitizer build (no JUCE, no gtest): one
// thread plays the message thread (commands, tempo, snapshot reads), another renders blocks.
// Then the snapshot triple buffer alone, under a fast writer and a reader that is often preempted.
// Then sets loaded while blocks run, whose songs must never share edits, and sets saved right
// after a load, whose songs must hold the edits given since.
// Exit code 0 when both sides made progress, no snapshot was ever seen half-written, no read
// ever returned an older snapshot than the read before it, no song got another song's edits and
// no save lost the edits given since a load.
#include "sequencer/SequencerLink.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace
{

class CountingSink final : public vesk::SequencerMidiSink
{
public:
    void noteOn(int, int, float, int) noexcept override { ++ons; }
    void noteOff(int, int, int) noexcept override { ++offs; }
    unsigned long long ons = 0;
    unsigned long long offs = 0;
};

// A snapshot is whole when the fields that the builder always writes together agree.
bool whole(const vesk::SequencerSnapshot& s)
{
    if (s.focusTrack != s.selectedTrack || s.soundEngineIndex != s.soundEngineIndex2)
        return false;
    for (int i = 0; i < 16; ++i)
        if (s.tracks[i].hue != (i * 211) % 360 || s.tracks[i].selected != (i == s.selectedTrack))
            return false;
    return true;
}

// The triple buffer alone: a writer publishes as fast as it can while the reader reads as fast as
// it can and is preempted often (it shares its processor with a spinning thread), so now and then it
// is suspended in the middle of a read while many publishes land. No read may ever return an older
// snapshot than the read before it. Returns the number of reads that went backwards.
unsigned long long readsThatWentBackwards(std::chrono::milliseconds duration, unsigned long long& reads)
{
    auto buffer = std::make_unique<vesk::SequencerSnapshotBuffer>();
    std::atomic<bool> stop{false};
    const auto pin = [](unsigned cpu)
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        (void)pthread_setaffinity_np(pthread_self(), sizeof set, &set); // best effort
    };

    std::thread writer(
        [&]
        {
            pin(1);
            const vesk::SequencerSnapshot snapshot;
            while (!stop.load(std::memory_order_relaxed))
                buffer->publish(snapshot);
        });
    std::thread spinner(
        [&]
        {
            pin(0);
            while (!stop.load(std::memory_order_relaxed))
            {
            }
        });

    pin(0);
    unsigned long long backwards = 0;
    std::uint32_t last = 0;
    const auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until)
        for (int i = 0; i < 1024; ++i)
        {
            const std::uint32_t count = buffer->read().publishCount;
            ++reads;
            if (count < last)
                ++backwards;
            last = count;
        }
    stop.store(true);
    writer.join();
    spinner.join();
    return backwards;
}

// Sets loaded while the blocks run: each round hands over a fresh song and toggles steps of track 0
// in one half of the page, then at once hands over the next song and toggles steps in the other
// half. Two blocks later the views must see the second song with exactly its own steps: an edit
// meant for the first song that reached the second shows as a step in the wrong half, and an edit
// for the second song that a block applied to the first before taking the second is missing.
// Returns the rounds that saw anything else; `rounds` counts them all.
unsigned long long roundsWhereSongsMixed(std::chrono::milliseconds duration, unsigned long long& rounds)
{
    using vesk::SequencerCommand;
    using T = vesk::SequencerCommandType;
    auto link = std::make_unique<vesk::SequencerLink>();
    std::atomic<bool> stop{false};
    std::thread audio(
        [&]
        {
            CountingSink sink;
            while (!stop.load(std::memory_order_acquire))
                link->renderBlock(256, 44100.0, sink);
        });

    auto fresh = std::make_unique<vesk::SequencerSong>();
    vesk::SequencerLink::freshSong(*fresh);
    unsigned long long mixed = 0;
    const auto until = std::chrono::steady_clock::now() + duration;
    for (int r = 0; std::chrono::steady_clock::now() < until; ++r)
    {
        const int first = (r % 2) * 8;
        const int second = 8 - first;
        link->replaceSong(*fresh);
        for (int k = 0; k < 3; ++k)
            link->push(SequencerCommand(T::ToggleStep, first + (r + k) % 8));
        link->replaceSong(*fresh);
        std::uint16_t expected = 0;
        for (int k = 0; k < 3; ++k)
        {
            const int step = second + (r + 2 * k) % 8;
            link->push(SequencerCommand(T::ToggleStep, step));
            expected = static_cast<std::uint16_t>(expected | (1u << step));
        }
        // The second block published after this point started after the hand-over.
        const std::uint32_t from = link->readSnapshot().publishCount;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::uint16_t seen = 0;
        for (;;)
        {
            const vesk::SequencerSnapshot& now = link->readSnapshot();
            if (now.publishCount >= from + 2)
            {
                seen = now.tracks[0].pageStepMask;
                break;
            }
            if (std::chrono::steady_clock::now() > limit)
            {
                std::printf("no block ran for 20 s\n");
                seen = static_cast<std::uint16_t>(~expected);
                break;
            }
            std::this_thread::yield();
        }
        ++rounds;
        if (seen != expected)
            ++mixed;
    }
    stop.store(true, std::memory_order_release);
    audio.join();
    return mixed;
}

// Sets saved right after a load while the blocks run: each round hands over a fresh song, toggles
// two steps of track 0, then at once copies the song out (now and then taking it at once first, as
// a save that believes no block runs). The copy must hold exactly those steps: a copy of the song
// as it was handed over lacks them. Returns the rounds that saw anything else; `rounds` counts
// them all.
unsigned long long savesThatLostEdits(std::chrono::milliseconds duration, unsigned long long& rounds)
{
    using vesk::SequencerCommand;
    using T = vesk::SequencerCommandType;
    auto link = std::make_unique<vesk::SequencerLink>();
    std::atomic<bool> stop{false};
    std::thread audio(
        [&]
        {
            CountingSink sink;
            for (unsigned long long b = 0; !stop.load(std::memory_order_acquire); ++b)
            {
                link->renderBlock(256, 44100.0, sink);
                if (b % 8 == 0)
                    std::this_thread::yield();
            }
        });

    auto fresh = std::make_unique<vesk::SequencerSong>();
    vesk::SequencerLink::freshSong(*fresh);
    auto song = std::make_unique<vesk::SequencerSong>();
    unsigned long long lost = 0;
    const auto until = std::chrono::steady_clock::now() + duration;
    for (int r = 0; std::chrono::steady_clock::now() < until; ++r)
    {
        link->replaceSong(*fresh);
        const int a = r % 8;
        const int b = 8 + (r / 8) % 8;
        link->push(SequencerCommand(T::ToggleStep, a));
        link->push(SequencerCommand(T::ToggleStep, b));
        bool taken = r % 3 == 0 && link->takeSongAtOnce(*song);
        if (!taken && !link->copySong(*song, std::chrono::seconds(20)))
        {
            std::printf("no block ran for 20 s\n");
            taken = link->takeSongAtOnce(*song);
        }
        ++rounds;
        bool right = true;
        for (int i = 0; i < 16; ++i)
            right =
                right && song->tracks[0].livePage.steps[static_cast<std::size_t>(i)].on == (i == a || i == b);
        if (!right)
            ++lost;
    }
    stop.store(true, std::memory_order_release);
    audio.join();
    return lost;
}

} // namespace

int main()
{
    using vesk::SequencerCommand;
    using T = vesk::SequencerCommandType;

    auto link = std::make_unique<vesk::SequencerLink>();
    std::atomic<bool> done{false};
    std::atomic<unsigned long long> blocks{0};

    std::thread audio(
        [&]
        {
            CountingSink sink;
            while (!done.load(std::memory_order_acquire))
            {
                link->renderBlock(256, 44100.0, sink);
                // Now and then a gap between blocks, as a device leaves one, where a save may
                // take the song at once.
                if (blocks.fetch_add(1, std::memory_order_relaxed) % 8 == 0)
                    std::this_thread::yield();
            }
            std::printf("notes on %llu off %llu\n", sink.ons, sink.offs);
        });

    unsigned long long pushed = 0;
    unsigned long long dropped = 0;
    unsigned long long reads = 0;
    unsigned long long torn = 0;
    unsigned long long backwards = 0;
    std::uint32_t lastCount = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    link->push(SequencerCommand(T::Start));
    auto song = std::make_unique<vesk::SequencerSong>();
    unsigned long long songsCopied = 0;
    unsigned long long songsTaken = 0;
    for (int i = 0; std::chrono::steady_clock::now() < until; ++i)
    {
        SequencerCommand c;
        switch (i % 6)
        {
            case 0:
                c = SequencerCommand(T::Pad, i % 16);
                break;
            case 1:
                c = SequencerCommand(T::ToggleStep, (i / 6) % 16);
                break;
            case 2:
                c = SequencerCommand(T::SetRole, (i / 6) % 16, static_cast<float>(1 + (i / 6) % 15));
                break;
            case 3:
                c = SequencerCommand(T::SetMachine, (i / 6) % 16, static_cast<float>(1 + (i / 6) % 4));
                break;
            case 4:
                c = SequencerCommand(T::AddPage);
                break;
            default:
                c = SequencerCommand(T::LaunchVariation);
                break;
        }
        if (link->push(c))
            ++pushed;
        else
            ++dropped;
        if (i % 7 == 0)
            link->setTempo(60 + i % 200);
        const vesk::SequencerSnapshot copy = link->readSnapshot();
        ++reads;
        if (!whole(copy))
            ++torn;
        if (copy.publishCount < lastCount)
            ++backwards;
        lastCount = copy.publishCount;
        if (i % 64 == 0)
            std::this_thread::yield();
        // A set saved and loaded now and then: the song crosses in both directions.
        if (i % 4096 == 0)
        {
            if (link->copySong(*song, std::chrono::seconds(5)))
                ++songsCopied;
            link->replaceSong(*song);
        }
        // A save that believes no block runs: the song is taken at once, or refused while a
        // block is under way; either way the two threads never meet.
        if (i % 256 == 128 && link->takeSongAtOnce(*song))
            ++songsTaken;
    }

    done.store(true, std::memory_order_release);
    audio.join();

    unsigned long long rawReads = 0;
    backwards += readsThatWentBackwards(std::chrono::milliseconds(3000), rawReads);
    std::printf("raw reads %llu\n", rawReads);

    unsigned long long rounds = 0;
    const unsigned long long mixed = roundsWhereSongsMixed(std::chrono::milliseconds(1000), rounds);
    std::printf("songs replaced in %llu rounds, mixed in %llu\n", rounds, mixed);

    unsigned long long saves = 0;
    const unsigned long long lost = savesThatLostEdits(std::chrono::milliseconds(1000), saves);
    std::printf("songs saved after a load %llu, edits lost in %llu\n", saves, lost);

    std::printf("blocks %llu pushed %llu dropped %llu reads %llu torn %llu backwards %llu\n", blocks.load(),
                pushed, dropped, reads, torn, backwards);
    std::printf("songs copied %llu taken at once %llu\n", songsCopied, songsTaken);
    return torn == 0 && backwards == 0 && songsCopied > 0 && blocks.load() > 0 && pushed > 0 && reads > 0 &&
                   lastCount > 0 && rounds > 0 && mixed == 0 && saves > 0 && lost == 0
               ? 0
               : 1;
}
