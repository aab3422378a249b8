/*
 * Checks the plug-in registry, a single JSON document holding a list of entries, and the clean-up
 * of vendor names. The fixture's readText stores raw text and reads it back as entries, while the
 * writing tests compare exact bytes or the entries after a round trip. Reading is more lenient
 * than for presets: a missing registry is an empty list, a higher version is accepted and text
 * after the JSON value is ignored. Wrong types inside the list still throw. The vendor table
 * stands apart and needs no files.
 */
#include "library/records/RegistryFile.h"

#include "library/LibraryTestSupport.h"
#include "library/records/RecordTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace vesk::library;
using harvo::test::crlf;
using harvo::test::readBytes;
using harvo::test::TempFolder;
using harvo::test::thrownText;
using harvo::test::writeBytes;
using ::testing::HasSubstr;

namespace
{

// Leaves the registry folder uncreated on purpose, so the first writing test can show that
// writeRegistry creates it. The order of the two members matters, since file is built from folder.
class RegistryFile : public ::testing::Test
{
protected:
    TempFolder folder;
    fs::path file = folder.path() / "registry" / "plugins.json";

    std::vector<RegistryEntry> readText(const std::string& text)
    {
        writeBytes(file, text);
        return readRegistry(file);
    }
};

// Besides the layout this fixes the defaults of a new entry: format is "vst3", source is
// "vst3_scan" and resolved is true, while the other fields are blank. Entry members use camel
// case, the version member does not.
TEST_F(RegistryFile, WritesOneNewEntryByteForByte)
{
    writeRegistry({RegistryEntry{}}, file); // the "registry" folder does not exist yet
    EXPECT_EQ(readBytes(file), crlf({
                                   "{",
                                   "  \"plugins\": [",
                                   "    {",
                                   "      \"architecture\": \"\",",
                                   "      \"category\": \"\",",
                                   "      \"discoveredAt\": \"\",",
                                   "      \"format\": \"vst3\",",
                                   "      \"kind\": \"\",",
                                   "      \"path\": \"\",",
                                   "      \"product\": \"\",",
                                   "      \"registryId\": \"\",",
                                   "      \"resolved\": true,",
                                   "      \"source\": \"vst3_scan\",",
                                   "      \"uniqueId\": \"\",",
                                   "      \"updatedAt\": \"\",",
                                   "      \"vendor\": \"\",",
                                   "      \"version\": \"\"",
                                   "    }",
                                   "  ],",
                                   "  \"schema_version\": 1",
                                   "}",
                               }));
}

TEST_F(RegistryFile, WritesAnEmptyListByteForByte)
{
    // An empty registry still gets its plugins member, written as [] on one line.
    writeRegistry({}, file);
    EXPECT_EQ(readBytes(file), crlf({"{", "  \"plugins\": [],", "  \"schema_version\": 1", "}"}));
}

TEST_F(RegistryFile, RoundTripKeepsEveryFieldAndTheOrder)
{
    RegistryEntry first;
    first.registryId = "r1";
    first.format = "vst3";
    first.path = "/usr/lib/vst3/Poly Pad.vst3";
    first.vendor = "Nörth \"Hill\" Audio";
    first.product = "Poly\tPad";
    first.uniqueId = "ABCD1234";
    first.version = "1.2.3";
    first.kind = "instrument";
    first.architecture = "x86_64";
    first.category = "Instrument|Synth";
    first.discoveredAt = "2026-01-01T10:00:00Z";
    first.updatedAt = "2026-02-01T10:00:00Z";
    first.resolved = false;
    first.source = "manual";
    // Only the product is set, so kind is blank. The writer stores it as an empty text, and it
    // comes back blank; were it left out, the reader would fill in "unknown" and the comparison
    // would fail.
    RegistryEntry second;
    second.product = "Echo";

    writeRegistry({first, second}, file);
    // Comparing whole vectors also checks the order of the entries.
    EXPECT_EQ(readRegistry(file), (std::vector<RegistryEntry>{first, second}));
    EXPECT_THAT(readBytes(file), HasSubstr("\"vendor\": \"Nörth \\\"Hill\\\" Audio\"")); // UTF-8 kept
}

TEST_F(RegistryFile, ReadsDefaultsAndForeignShapes)
{
    EXPECT_TRUE(readRegistry(folder.path() / "missing.json").empty());
    EXPECT_TRUE(readRegistry(folder.path()).empty()); // a folder cannot be opened as a file
    EXPECT_TRUE(readText("{}").empty());
    EXPECT_TRUE(readText(R"({"plugins": []})").empty());
    // Null counts as an empty list, and version 7 is not refused, whereas a preset of version 2
    // already is.
    EXPECT_TRUE(readText(R"({"plugins": null, "schema_version": 7})").empty());

    // An absent kind reads as "unknown", while a newly built entry has a blank one. That is why
    // the expected entry is adjusted before comparing.
    RegistryEntry absent;
    absent.kind = "unknown";
    EXPECT_EQ(readText(R"({"plugins": [{}], "schema_version": 7})"), std::vector<RegistryEntry>{absent});

    // Reading stops after the first complete JSON value, so the trailing word does no harm. A kind
    // that is present but blank stays blank, and the extra member is ignored.
    const auto kept = readText(R"({"plugins": [{"kind": "", "resolved": false, "extra": 1}]} trailing)");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].kind, "");
    EXPECT_FALSE(kept[0].resolved);

    // An object in place of the array is read member by member, in key order.
    const auto members = readText(R"({"plugins": {"b": {"product": "B"}, "a": {"product": "A"}}})");
    ASSERT_EQ(members.size(), 2u);
    // The text names "b" first, but the JSON library keeps object members sorted by key, so "a" is
    // the first entry.
    EXPECT_EQ(members[0].product, "A");
    EXPECT_EQ(members[1].product, "B");
}

TEST_F(RegistryFile, DamagedFilesGiveTheJsonLibrarysErrors)
{
    // The number 5 fails with "cannot use value()" because the JSON library iterates over a plain
    // value as if it were one element, and that element is then read as an entry. Null has no
    // elements, which is why it passes as empty in the test above.
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "parse_error"},
        {"\x89PNG\r\n\x1a\n", "parse_error"},
        {"{\"plugins\": [", "parse_error"},
        {"[]", "cannot use value() with array"},
        {R"({"plugins": [null]})", "cannot use value() with null"},
        {R"({"plugins": 5})", "cannot use value() with number"},
        {R"({"plugins": [{"vendor": 5}]})", "type must be string, but is number"},
        {R"({"plugins": [{"path": null}]})", "type must be string, but is null"},
        {R"({"plugins": [{"resolved": "yes"}]})", "type must be boolean, but is string"},
    };
    for (const auto& c : cases)
        EXPECT_THAT(thrownText([&] { readText(c.text); }), HasSubstr(c.error)) << c.text;
}

TEST(NormaliseVendor, DropsBlanksAndCompanyForms)
{
    // Several forms can go in a row: "Acme Software, Inc." loses "Inc." with its comma, then
    // "Software", and leaves "Acme". A form standing alone is kept, so "Software" stays and "Inc."
    // loses just its dot. B.V. is not among the dropped forms, so only its last dot goes. A tab is
    // trimmed at the ends but does not separate a name from its form. Matching ignores ASCII case,
    // and what remains keeps its own.
    const std::pair<const char*, const char*> cases[] = {
        {"Acme Audio GmbH", "Acme Audio"},
        {"Acme Software, Inc.", "Acme"},
        {"Acme Co., Ltd.", "Acme"},
        {"Foo,Inc", "Foo"},
        {"Acme, LLC", "Acme"},
        {"Acme S.A.S.", "Acme"},
        {"Acme B.V.", "Acme B.V"},
        {"Acme Incorporated", "Acme Incorporated"},
        {"Software", "Software"},
        {"Inc.", "Inc"},
        {"Foo\tInc", "Foo\tInc"},
        {"   ", ""},
        {"", ""},
        {" \tAcme Audio ,,. ", "Acme Audio"},
        {"ÉCOLE GMBH", "ÉCOLE"},
        {"Acme ÇO", "Acme ÇO"}, // only A-Z are lowered
    };
    // The quotes around the vendor make blanks at either end visible in a failure message.
    for (const auto& [vendor, expected] : cases)
        EXPECT_EQ(normaliseVendor(vendor), expected) << '"' << vendor << '"';
}

} // namespace
