#pragma once

// Lock-free hand-over of an immutable configuration from the message thread to the audio thread.
//
// The audio thread reads the configuration through one pointer load per block and never owns,
// copies or frees it. The message thread keeps the current configuration and every replaced one
// ("retired") alive until no block can still be using it.
//
// Ordering (all operations sequentially consistent):
//   audio thread, per block:  inBlock := true; p := config; counter += 1; ...use p...; inBlock := false
//   message thread, publish:  config := new; stamp := counter        (store first, then stamp)
// A block that loaded the old pointer either raised the counter before the stamp was read (then
// the next raise, by a later block, comes after it ended) or raises it to stamp + 1 afterwards
// (then the raise to stamp + 2 comes from a later block that started after it ended and loaded the
// new pointer). So counter >= stamp + 2 proves the old configuration is unused. Taking the stamp
// after the store means a stalled message thread only makes the stamp larger, never unsafe.
//
// This header has no JUCE dependency so that the mechanism can be tested on its own (also under
// ThreadSanitizer).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace vesk::host
{

// The audio-facing half: the published pointer, the block counter and the in-block flag.
template <typename Config>
class ConfigExchange
{
public:
    // Audio thread: call once at the start of each block; the pointer stays valid until leaveBlock.
    const Config* enterBlock() noexcept
    {
        inBlock.store(true);
        const Config* current = config.load();
        counter.fetch_add(1);
        return current;
    }

    // Audio thread: call once at the end of each block, after the last use of the pointer.
    void leaveBlock() noexcept { inBlock.store(false); }

    // Message thread.
    void store(const Config* next) noexcept { config.store(next); }
    const Config* load() const noexcept { return config.load(); }
    std::uint64_t blocksStarted() const noexcept { return counter.load(); }
    bool blockInProgress() const noexcept { return inBlock.load(); }

private:
    std::atomic<const Config*> config{nullptr};
    std::atomic<std::uint64_t> counter{0};
    std::atomic<bool> inBlock{false};
};

// Message thread: waits until a whole block has run after the call, so that whatever the message
// thread did before the call was there for that block to see. The block that raises the counter
// past the value read here did its work after the read; once the counter is two past it, a later
// block has started, so that block has ended. False when that did not happen within timeout (no
// blocks run, or one is stuck).
template <typename Config>
bool waitForWholeBlock(const ConfigExchange<Config>& exchange, std::chrono::milliseconds timeout)
{
    const std::uint64_t stamp = exchange.blocksStarted();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (exchange.blocksStarted() < stamp + 2)
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}

// One replaced configuration and the block counter read right after its replacement was stored.
template <typename Config>
struct RetiredConfig
{
    std::shared_ptr<Config> config;
    std::uint64_t stamp = 0;
};

// The message-thread half: the current configuration and the retired ones, oldest first.
// Every operation runs on the message thread only. `exchange` may be null (no audio side yet):
// then stamps and the counter are 0 and retired entries stay until this object goes away.
template <typename Config>
class ConfigPublisher
{
public:
    using Retired = RetiredConfig<Config>;

    // Makes next current: the pointer is stored first, then the stamp is read.
    void publish(std::shared_ptr<Config> next, ConfigExchange<Config>* exchange)
    {
        std::shared_ptr<Config> previous = std::move(current);
        current = std::move(next);
        if (exchange != nullptr)
            exchange->store(current.get());
        if (previous != nullptr)
            retired.push_back({std::move(previous), exchange != nullptr ? exchange->blocksStarted() : 0});
        releaseRetired(exchange);
    }

    // Frees every retired configuration that the audio thread has moved 2 blocks past.
    void releaseRetired(const ConfigExchange<Config>* exchange)
    {
        const std::uint64_t counter = exchange != nullptr ? exchange->blocksStarted() : 0;
        retired.erase(std::remove_if(retired.begin(), retired.end(),
                                     [counter](const Retired& r) { return counter >= r.stamp + 2; }),
                      retired.end());
    }

    // True when the audio thread can no longer be running the retired entry: the counter has
    // moved 2 past its stamp, or no block is in progress (every later block loads a newer pointer).
    static bool isUnused(const Retired& entry, const ConfigExchange<Config>* exchange) noexcept
    {
        if (exchange == nullptr)
            return true;
        return exchange->blocksStarted() >= entry.stamp + 2 || !exchange->blockInProgress();
    }

    // Waits until no retired configuration for which holds(config) is true can still be running.
    // Returns false when that did not happen within timeout (an audio thread stuck in a block).
    template <typename Predicate>
    bool waitUntilUnused(Predicate holds, const ConfigExchange<Config>* exchange,
                         std::chrono::milliseconds timeout) const
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;)
        {
            const bool busy =
                std::any_of(retired.begin(), retired.end(),
                            [&](const Retired& r) { return holds(*r.config) && !isUnused(r, exchange); });
            if (!busy)
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    const std::shared_ptr<Config>& currentConfig() const noexcept { return current; }
    const std::vector<Retired>& retiredConfigs() const noexcept { return retired; }

    // Releases everything (only once the audio side no longer runs).
    void reset()
    {
        retired.clear();
        current.reset();
    }

private:
    std::shared_ptr<Config> current;
    std::vector<Retired> retired;
};

} // namespace vesk::host
