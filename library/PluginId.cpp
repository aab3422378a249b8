/*
 * Builds plug-in keys from names by reducing vendor and product to slugs and joining them, so
 * spellings that differ only in case or punctuation share a key.
 */
#include "library/PluginId.h"

namespace vesk::library
{

std::string slugify(const std::string& name)
{
    std::string slug;
    slug.reserve(name.size());
    for (const char c : name)
    {
        // "Foo & Bar (2)" gives "foo-bar-2": a separator adds a dash only after a letter or digit.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 'A' && byte <= 'Z')
            slug.push_back(static_cast<char>(byte - 'A' + 'a'));
        else if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9'))
            slug.push_back(c);
        else if (!slug.empty() && slug.back() != '-')
            slug.push_back('-');
    }
    while (!slug.empty() && slug.back() == '-')
        slug.pop_back();
    return slug;
}

std::string makePluginId(const std::string& vendor, const std::string& product)
{
    // A slug holds no underscore, so "__" marks the border unambiguously.
    return slugify(vendor) + "__" + slugify(product);
}

} // namespace vesk::library
