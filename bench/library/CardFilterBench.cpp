// One filter change of the browsers over 20,000 cards against a plain loop that compares the
// same strings of the same cards (the aim: at most twice the plain loop).
//
//   build/release/bench/library/harvo_bench_library --benchmark_filter=Filter
#include "library/CardFilters.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace vesk::library;

namespace
{

// Both card sets hold this many cards, and each filter benchmark reports iterations times this
// number as processed items, so the rates read as cards per second and compare directly.
constexpr int cardCount = 20000;

// The first call builds the cards and later calls return the same vector. The benchmarks fetch it
// before their timed loops, which keeps construction out of the measurement.
const std::vector<BrowserCard>& presetCards()
{
    static const std::vector<BrowserCard> cards = []
    {
        std::vector<BrowserCard> made;
        made.reserve(cardCount);
        for (int i = 0; i < cardCount; ++i)
        {
            BrowserCard card;
            card.title = "Warm Analog Pad " + std::to_string(i);
            // The remainders set how much each filter keeps: "Vendor 42" matches 206 cards (42,
            // 139, 236 and so on), while a given product number matches 20.
            card.vendor = "Vendor " + std::to_string(i % 97);
            card.product = "Product " + std::to_string(i % 1000);
            card.category = i % 3 == 0 ? "Pads" : i % 3 == 1 ? "Bass" : "Keys";
            // The space after each \xB7 also ends the hex escape; without it the d of "dark" or
            // the a of "airy" would be read as another hex digit. Odd cards carry "dark", so that
            // filter keeps half of them.
            card.character = i % 2 ? "warm \xC2\xB7 dark \xC2\xB7 evolving" : "bright \xC2\xB7 airy";
            card.kind = i % 5 == 0 ? "fx" : "instrument";
            made.push_back(std::move(card));
        }
        return made;
    }();
    return cards;
}

const std::vector<PluginCard>& pluginCards()
{
    static const std::vector<PluginCard> cards = []
    {
        std::vector<PluginCard> made;
        made.reserve(cardCount);
        for (int i = 0; i < cardCount; ++i)
        {
            PluginCard card;
            card.vendor = "Vendor " + std::to_string(i % 97);
            // Every fiftieth card, 400 in all, gets a different product name, so wrapperFlags sees
            // two kinds of names.
            card.product = i % 50 == 0 ? "Maschine " + std::to_string(i) : "Product " + std::to_string(i);
            card.type = i % 3 == 0 ? "fx" : "instrument";
            made.push_back(std::move(card));
        }
        return made;
    }();
    return cards;
}

// Which filter a run changes: 0 none, 1 kind, 2 category, 3 vendor, 4 product, 5 character,
// 6 all of them at once.
PresetCardFilter presetFilter(int which)
{
    // A field left empty means that filter is off, which is how the plain loop tests it too.
    PresetCardFilter filter;
    if (which == 1 || which == 6)
        filter.kind = "instrument";
    if (which == 2 || which == 6)
        filter.category = "Pads";
    if (which == 3 || which == 6)
        filter.vendor = "Vendor 42";
    // Product stays empty in case 6: only card 10421 is both "Vendor 42" and "Product 421", and
    // its category is "Keys", so adding it would leave nothing visible. As set, case 6 keeps 27
    // cards, the first being 333.
    if (which == 4)
        filter.product = "Product 421";
    if (which == 5 || which == 6)
        filter.character = "dark";
    return filter;
}

void BM_PresetFilterChange(benchmark::State& state)
{
    const auto& cards = presetCards();
    const auto filter = presetFilter(static_cast<int>(state.range(0)));
    std::vector<int> visible;
    for (auto _ : state)
    {
        filterPresetCards(cards, filter, visible);
        benchmark::DoNotOptimize(visible.data());
    }
    state.SetItemsProcessed(state.iterations() * cardCount);
}

// The same comparisons written out as a plain loop: each set filter compares its string with
// the card's, the character filter looks for the tag between separators.
void BM_PresetFilterPlainLoop(benchmark::State& state)
{
    const auto& cards = presetCards();
    const auto filter = presetFilter(static_cast<int>(state.range(0)));
    std::vector<int> visible;
    for (auto _ : state)
    {
        // Clearing keeps the capacity, so after the first pass the loop no longer pays for growing
        // the vector.
        visible.clear();
        for (std::size_t i = 0; i < cards.size(); ++i)
        {
            const auto& card = cards[i];
            if (!filter.kind.empty() && card.kind != filter.kind)
                continue;
            if (!filter.category.empty() && card.category != filter.category)
                continue;
            if (!filter.vendor.empty() && card.vendor != filter.vendor)
                continue;
            if (!filter.product.empty() && card.product != filter.product)
                continue;
            if (!filter.character.empty())
            {
                const std::string_view text = card.character;
                bool found = false;
                std::size_t start = 0;
                // With <= an empty text, or one ending in a separator, still yields a final empty
                // tag. After the last tag cut equals the size, so adding the separator length
                // moves start past the end and stops the loop.
                while (start <= text.size())
                {
                    auto cut = text.find(characterTagSeparator, start);
                    if (cut == std::string_view::npos)
                        cut = text.size();
                    // Whole tags are compared, so "dark" would not match a tag "darker".
                    if (text.substr(start, cut - start) == filter.character)
                    {
                        found = true;
                        break;
                    }
                    start = cut + characterTagSeparator.size();
                }
                // This continue belongs to the loop over the cards, since the tag loop has already
                // ended.
                if (!found)
                    continue;
            }
            visible.push_back(static_cast<int>(i));
        }
        benchmark::DoNotOptimize(visible.data());
    }
    state.SetItemsProcessed(state.iterations() * cardCount);
}

void BM_PluginFilterChange(benchmark::State& state)
{
    const auto& cards = pluginCards();
    // The flags depend only on the cards, so they are computed once here and a filter change does
    // not pay for them.
    const auto wrapper = wrapperFlags(cards);
    PluginCardFilter filter;
    // The argument is a bit mask: bit 0 sets the type and bit 1 the vendor, so 0 filters nothing
    // and 3 applies both.
    filter.type = state.range(0) & 1 ? "fx" : "";
    filter.vendor = state.range(0) & 2 ? "Vendor 42" : "";
    std::vector<int> visible;
    for (auto _ : state)
    {
        filterPluginCards(cards, wrapper, filter, visible);
        benchmark::DoNotOptimize(visible.data());
    }
    state.SetItemsProcessed(state.iterations() * cardCount);
}

void BM_PluginFilterPlainLoop(benchmark::State& state)
{
    const auto& cards = pluginCards();
    const auto wrapper = wrapperFlags(cards);
    const std::string type = state.range(0) & 1 ? "fx" : "";
    const std::string vendor = state.range(0) & 2 ? "Vendor 42" : "";
    std::vector<int> visible;
    for (auto _ : state)
    {
        visible.clear();
        for (std::size_t i = 0; i < cards.size(); ++i)
        {
            // Flagged cards are dropped whatever the filter says, even when both strings are
            // empty.
            if (wrapper[i] != 0)
                continue;
            if (!type.empty() && cards[i].type != type)
                continue;
            if (!vendor.empty() && cards[i].vendor != vendor)
                continue;
            visible.push_back(static_cast<int>(i));
        }
        benchmark::DoNotOptimize(visible.data());
    }
    state.SetItemsProcessed(state.iterations() * cardCount);
}

} // namespace

// Both ends are included, giving seven runs that match the cases of presetFilter. The plain loop
// must keep the same range so that each run has its counterpart.
BENCHMARK(BM_PresetFilterChange)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresetFilterPlainLoop)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PluginFilterChange)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PluginFilterPlainLoop)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
