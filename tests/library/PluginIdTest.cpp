/*
 * Checks how vendor and product names are reduced to slugs and joined into a plugin id. slugify
 * lowers ASCII letters, keeps digits, turns each run of other bytes into one hyphen and trims
 * hyphens at the ends; makePluginId puts two underscores between two slugs. The tests call both as
 * plain functions of their arguments, and one changes the process locale and sets it back.
 */
#include "library/PluginId.h"

#include <gtest/gtest.h>

#include <clocale>

using vesk::library::makePluginId;
using vesk::library::slugify;

namespace
{

struct SlugCase
{
    const char* name;
    const char* slug;
};

TEST(Slugify, TableOfNames)
{
    // Different names can share a slug: the two bytes of either accented letter in "m-ller" become
    // one hyphen. The literal before "d" is split because the hex escape would otherwise take in
    // the d.
    const SlugCase cases[] = {
        {"North Hill Audio", "north-hill-audio"},
        {"Poly Pad 2 (x64)", "poly-pad-2-x64"},
        {"  --Space__Echo--  ", "space-echo"},
        {"Caf\xC3\xA9 Bleu", "caf-bleu"},
        {"\xC3\x89T\xC3\x89", "t"},
        {"+++", ""},
        {"", ""},
        {"M\xC3\xBCller", "m-ller"},
        {"M\xC3\xB6ller", "m-ller"},
        {"Pro-Q 3", "pro-q-3"},
        {"PRO Q 3", "pro-q-3"},
        {"pro_q_3", "pro-q-3"},
        {"3 Band EQ", "3-band-eq"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", ""},
        {"a\tb\nc\x7f"
         "d",
         "a-b-c-d"},
        {"Z", "z"},
        {"..//\\", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(slugify(c.name), c.slug) << "name: " << c.name;
}

TEST(Slugify, KeepsToTheSlugAlphabet)
{
    std::string everyByte;
    // NUL is left out. The remaining 255 bytes give the digits, then the alphabet twice, since
    // capitals are lowered, with a hyphen between the groups.
    for (int b = 1; b < 256; ++b)
        everyByte.push_back(static_cast<char>(b));
    const std::string slug = slugify(everyByte);
    EXPECT_EQ(slug.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos);
    EXPECT_EQ(slug.find("--"), std::string::npos);
    EXPECT_NE(slug.front(), '-');
    EXPECT_NE(slug.back(), '-');
}

TEST(Slugify, IgnoresTheProcessLocale)
{
    const std::string before = slugify("\xC3\x89T\xC3\x89 Caf\xC3\xA9 \xC4\xB0stanbul");
    const char* set = std::setlocale(LC_ALL, "C.UTF-8");
    const std::string after = slugify("\xC3\x89T\xC3\x89 Caf\xC3\xA9 \xC4\xB0stanbul");
    // The locale belongs to the whole process, so it is set back before the skip below can leave
    // the test.
    std::setlocale(LC_ALL, "C");
    // A null result means the locale was not changed, and comparing the two slugs would then prove
    // nothing.
    if (set == nullptr)
        GTEST_SKIP() << "no UTF-8 locale here";
    EXPECT_EQ(before, after);
}

TEST(MakePluginId, JoinsVendorAndProductSlugs)
{
    // A slug holds no underscore, so the double one marks the border even for "Acme_Audio" and
    // "Synth__One". It stays when either side is empty, which is why two empty names give "__".
    const struct
    {
        const char* vendor;
        const char* product;
        const char* id;
    } cases[] = {
        {"North Hill Audio", "Poly Pad 2 (x64)", "north-hill-audio__poly-pad-2-x64"},
        {"", "Poly Pad", "__poly-pad"},
        {"", "", "__"},
        {"Acme", "", "acme__"},
        {"+++", "\xC3\x89\xC3\x89", "__"},
        {"Acme_Audio", "Synth__One", "acme-audio__synth-one"},
        // Letters outside ASCII separate words, whatever their script: accented Latin,
        // Japanese (やあ) and Arabic (مرحبًا) alike.
        {"Harvo Media "
         "\xC3\xB6\xC3\xBC-\xE3\x82\x84\xE3\x81\x82-\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD9\x8B\xD8\xA7",
         "Harvo Test Unicode \xC3\xA9\xC3\xA8-\xE3\x82\x84\xE3\x81\x82", "harvo-media__harvo-test-unicode"},
        {"\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD9\x8B\xD8\xA7 Audio", "\xE3\x82\x84\xE3\x81\x82 Synth 2",
         "audio__synth-2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(makePluginId(c.vendor, c.product), c.id) << c.vendor << " / " << c.product;
}

} // namespace
