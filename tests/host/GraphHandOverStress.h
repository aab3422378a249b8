#pragma once

// A stress run of the graph hand-over: one thread publishes configurations as fast as it can
// while another runs "blocks" that read every byte of the configuration it was given. Now and
// then the publishing thread makes an "edit" and waits for a whole block, as a state read does:
// a block that has ended by then must have seen the edit. Used by
// the main suite and, on its own (no JUCE), by the ThreadSanitizer build in tests/host/tsan.

#include "host/GraphHandOver.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace harvo::test
{

struct StressConfig
{
    static constexpr std::uint32_t aliveMark = 0x600DC0DEu;

    explicit StressConfig(std::uint32_t seed) : values(64, seed) {}
    ~StressConfig() { mark = 0; }

    std::uint32_t mark = aliveMark;
    std::vector<std::uint32_t> values;
};

struct StressResult
{
    std::uint64_t blocks = 0;
    std::uint64_t publications = 0;
    std::uint64_t torn = 0; // blocks that saw a configuration that was freed or inconsistent
    std::uint64_t waits = 0;
};

inline StressResult runHandOverStress(std::chrono::milliseconds duration)
{
    vesk::host::ConfigExchange<StressConfig> exchange;
    vesk::host::ConfigPublisher<StressConfig> publisher;
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> blocks{0};
    std::atomic<std::uint64_t> torn{0};
    std::atomic<std::uint32_t> edit{0};
    std::atomic<std::uint32_t> editSeenByAnEndedBlock{0};

    std::thread audio(
        [&]
        {
            std::uint64_t localTorn = 0;
            std::uint64_t localBlocks = 0;
            while (!stop.load())
            {
                const StressConfig* config = exchange.enterBlock();
                const std::uint32_t seen = edit.load();
                if (config != nullptr)
                {
                    if (config->mark != StressConfig::aliveMark)
                        ++localTorn;
                    const std::uint32_t first = config->values.front();
                    for (const auto v : config->values)
                        if (v != first)
                            ++localTorn;
                    if (config->mark != StressConfig::aliveMark)
                        ++localTorn;
                }
                editSeenByAnEndedBlock.store(seen);
                exchange.leaveBlock();
                ++localBlocks;
            }
            blocks.store(localBlocks);
            torn.store(localTorn);
        });

    StressResult result;
    const auto end = std::chrono::steady_clock::now() + duration;
    std::uint32_t seed = 1;
    while (std::chrono::steady_clock::now() < end)
    {
        publisher.publish(std::make_shared<StressConfig>(seed++), &exchange);
        ++result.publications;
        if (seed % 64 == 0)
        {
            // What the engine does before it prepares an instance again that a retired
            // configuration may still run: wait until no block can be using one.
            const bool ok = publisher.waitUntilUnused([](const StressConfig&) { return true; }, &exchange,
                                                      std::chrono::milliseconds(2000));
            if (!ok)
                ++result.torn;
            ++result.waits;
        }
        else if (seed % 64 == 32)
        {
            edit.store(seed);
            if (!vesk::host::waitForWholeBlock(exchange, std::chrono::milliseconds(2000)) ||
                editSeenByAnEndedBlock.load() != seed)
                ++result.torn;
            ++result.waits;
        }
    }
    stop.store(true);
    audio.join();
    publisher.reset();
    result.blocks = blocks.load();
    result.torn += torn.load();
    return result;
}

} // namespace harvo::test
