/*
 * Decides which preset and plug-in cards a browser shows and which values its filters offer.
 * Filtering yields positions in the card list instead of cards, so a visible list holds good only
 * while the vector it was made from stays unchanged. Wrapper flags are worked out once per card
 * list and handed to the filter passes, which spares lower-casing the product names again.
 */
#include "library/CardFilters.h"

#include <algorithm>

namespace vesk::library
{

bool hasCharacterTag(std::string_view character, std::string_view tag)
{
    if (tag.empty() || character.size() < tag.size())
        return false;
    // Pieces are compared whole: in "Warm · Dark Pad" the tag "Dark Pad" is found and "Dark" is
    // not. The walk has no early exit, so found is only ever set, not cleared.
    bool found = false;
    forEachCharacterTag(character,
                        [&](std::string_view piece)
                        {
                            if (piece == tag)
                                found = true;
                        });
    return found;
}

bool passesPresetFilter(const BrowserCard& card, const PresetCardFilter& filter)
{
    // The tests run left to right and stop at the first failure, so the tags are split only for a
    // card that passed the other four.
    return (filter.kind.empty() || card.kind == filter.kind) &&
           (filter.category.empty() || card.category == filter.category) &&
           (filter.vendor.empty() || card.vendor == filter.vendor) &&
           (filter.product.empty() || card.product == filter.product) &&
           (filter.character.empty() || hasCharacterTag(card.character, filter.character));
}

void filterPresetCards(const std::vector<BrowserCard>& cards, const PresetCardFilter& filter,
                       std::vector<int>& visible)
{
    visible.clear();
    for (std::size_t i = 0; i < cards.size(); ++i)
        if (passesPresetFilter(cards[i], filter))
            visible.push_back(static_cast<int>(i));
}

PresetFilterChoices collectPresetFilterChoices(const std::vector<BrowserCard>& cards, const std::string& kind)
{
    PresetFilterChoices choices;
    for (const auto& card : cards)
    {
        if (!kind.empty() && card.kind != kind)
            continue;
        if (!card.category.empty())
            choices.categories.insert(card.category);
        if (!card.vendor.empty())
            choices.vendors.insert(card.vendor);
        if (!card.product.empty())
            choices.products.insert(card.product);
        forEachCharacterTag(card.character,
                            [&](std::string_view tag) { choices.characterTags.emplace(tag); });
    }
    return choices;
}

bool isWrapperProduct(std::string_view product)
{
    std::string lower(product);
    // Folds A to Z alone, so the result does not depend on the locale.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    for (const char* part : {"komplete kontrol", "analog lab", "maschine", "reason rack"})
        if (lower.find(part) != std::string::npos)
            return true;
    // These are compared whole, as a substring test for "mpc" would also catch longer names that
    // contain it.
    return lower == "mpc" || lower == "mpc beats" || lower == "mpc plugin";
}

std::vector<char> wrapperFlags(const std::vector<PluginCard>& cards)
{
    std::vector<char> flags;
    flags.reserve(cards.size());
    for (const auto& card : cards)
        flags.push_back(isWrapperProduct(card.product) ? 1 : 0);
    return flags;
}

void filterPluginCards(const std::vector<PluginCard>& cards, const std::vector<char>& wrapper,
                       const PluginCardFilter& filter, std::vector<int>& visible)
{
    visible.clear();
    for (std::size_t i = 0; i < cards.size(); ++i)
    {
        const auto& card = cards[i];
        // A card beyond the end of wrapper has its flag worked out here, so a short or empty list
        // gives the same result at a higher cost.
        if (!filter.showWrappers && (i < wrapper.size() ? wrapper[i] != 0 : isWrapperProduct(card.product)))
            continue;
        if (!filter.type.empty() && card.type != filter.type)
            continue;
        if (!filter.vendor.empty() && card.vendor != filter.vendor)
            continue;
        visible.push_back(static_cast<int>(i));
    }
}

std::set<std::string> collectPluginVendors(const std::vector<PluginCard>& cards)
{
    std::set<std::string> vendors;
    for (const auto& card : cards)
        if (!card.vendor.empty())
            vendors.insert(card.vendor);
    return vendors;
}

} // namespace vesk::library
