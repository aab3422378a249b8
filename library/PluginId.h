#pragma once

// The plug-in identifier: one text key for a plug-in across the whole system, made from its
// vendor and product names. Pure functions of their input: no locale, no files.

#include <string>

namespace vesk::library
{

// Lower-case ASCII letters and digits, runs of anything else folded into one "-", no "-" at
// either end. Every byte 0x80-0xFF counts as a separator, so non-ASCII letters drop out.
std::string slugify(const std::string& name);

// slugify(vendor) + "__" + slugify(product); either side may be empty.
std::string makePluginId(const std::string& vendor, const std::string& product);

} // namespace vesk::library
