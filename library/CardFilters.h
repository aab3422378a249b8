#pragma once

// The filters of the two browsers over index cards, kept apart from the views so that a
// filter change is one pass over the cards that compares strings and builds a list of indices,
// without copying or splitting a card's texts.

#include "library/IndexRecords.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::library
{

// The separator of a preset card's character tags: space, U+00B7 middle dot, space.
inline constexpr std::string_view characterTagSeparator = " \xC2\xB7 ";

// Calls take(tag) for each non-empty piece of text cut at every separator, left to right;
// pieces are not trimmed.
template <typename Take>
void forEachCharacterTag(std::string_view text, Take take)
{
    while (!text.empty())
    {
        const auto cut = text.find(characterTagSeparator);
        const auto piece = text.substr(0, cut);
        if (!piece.empty())
            take(piece);
        if (cut == std::string_view::npos)
            break;
        text.remove_prefix(cut + characterTagSeparator.size());
    }
}

// Whether one of the character's tags equals tag exactly.
bool hasCharacterTag(std::string_view character, std::string_view tag);

// The preset browser's filters; an empty text lets every card through.
struct PresetCardFilter
{
    std::string kind;
    std::string category;
    std::string vendor;
    std::string product;
    std::string character;
};

bool passesPresetFilter(const BrowserCard& card, const PresetCardFilter& filter);

// Replaces visible with the indices of the cards that pass, ascending.
void filterPresetCards(const std::vector<BrowserCard>& cards, const PresetCardFilter& filter,
                       std::vector<int>& visible);

// The choices the preset browser offers: the distinct non-empty values of the cards of the
// kind (every card for an empty kind), in byte order.
struct PresetFilterChoices
{
    std::set<std::string> categories;
    std::set<std::string> vendors;
    std::set<std::string> products;
    std::set<std::string> characterTags;
};

PresetFilterChoices collectPresetFilterChoices(const std::vector<BrowserCard>& cards,
                                               const std::string& kind);

// A plug-in that only hosts others: its lower-cased product contains "komplete kontrol",
// "analog lab", "maschine" or "reason rack", or is exactly "mpc", "mpc beats" or "mpc plugin".
bool isWrapperProduct(std::string_view product);

// The plug-in browser's filters; empty texts let every card through.
struct PluginCardFilter
{
    bool showWrappers = false;
    std::string type;
    std::string vendor;
};

// Replaces visible with the indices of the cards that pass, ascending; wrapper holds
// isWrapperProduct of each card's product, worked out once when the cards were read.
void filterPluginCards(const std::vector<PluginCard>& cards, const std::vector<char>& wrapper,
                       const PluginCardFilter& filter, std::vector<int>& visible);

// isWrapperProduct of every card's product, in card order.
std::vector<char> wrapperFlags(const std::vector<PluginCard>& cards);

// The distinct non-empty vendors, in byte order.
std::set<std::string> collectPluginVendors(const std::vector<PluginCard>& cards);

} // namespace vesk::library
