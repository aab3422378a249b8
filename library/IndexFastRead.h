#pragma once

// A single pass over the text of an index file straight into cards, without building a JSON
// document first: the program opens the browser index at start and after every refresh, and a
// large library would otherwise hold the window back.
//
// The pass takes only text that it reads exactly as the document reader would: well-formed
// JSON whose members have the types the cards want. Anything else (damage, a member of the
// wrong type, fractions or exponents, very deep nesting, a list given as an object) gives no
// result, and the caller reads the file through the JSON library instead, which then reports
// the documented errors.

#include "library/IndexRecords.h"

#include <optional>
#include <string_view>
#include <vector>

namespace vesk::library::fastread
{

// The cards of the "cards" list of a browser index text, in file order, before references are
// checked; nothing when the text needs the document reader.
std::optional<std::vector<BrowserCard>> browserCards(std::string_view text);

// The entries of the "plugins" list of a plug-in index text, in file order, before references
// are checked; nothing when the text needs the document reader.
std::optional<std::vector<PluginCard>> pluginCards(std::string_view text);

} // namespace vesk::library::fastread
