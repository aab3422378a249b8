/*
 * Checks the asset manifest file in both directions: the exact bytes the writer produces, and what
 * the reader makes of complete, partial, oddly shaped and damaged JSON. The fixture gives each
 * test its own temporary folder with one manifest path. Tests either write a manifest and look at
 * the bytes, or store raw text and read it back through readText. Absent values fall back to
 * defaults, while values of the wrong type mostly end in an exception.
 */
#include "library/records/AssetManifest.h"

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

class AssetManifestFile : public ::testing::Test
{
protected:
    TempFolder folder;
    // Members are initialised in the order declared, so folder has to stand before file, which is
    // built from its path.
    fs::path file = folder.path() / "assets" / "manifest.json";

    // Creates "assets" up front, because some tests call writeAssetManifest before anything else
    // has made the folder.
    AssetManifestFile() { fs::create_directories(file.parent_path()); }

    // Replaces the whole file on each call, so one test can run many texts in a loop. Exceptions
    // from the reader pass through to the caller.
    AssetManifest readText(const std::string& text)
    {
        writeBytes(file, text);
        return readAssetManifest(file);
    }
};

TEST_F(AssetManifestFile, WritesByteForByte)
{
    writeAssetManifest(AssetManifest{}, file);
    EXPECT_EQ(readBytes(file), crlf({"{", "  \"assets\": [],", "  \"schema_version\": 1", "}"}));

    AssetManifest manifest;
    // The initialiser order is vendor, product, kind, ref, source path and hash, while the written
    // keys are alphabetical.
    manifest.assets.push_back({"Acme", "Pad", "plugin_image", "plugins/acme__pad.png", "/x/pad.png", "0a1b"});
    writeAssetManifest(manifest, file);
    EXPECT_EQ(readBytes(file), crlf({
                                   "{",
                                   "  \"assets\": [",
                                   "    {",
                                   "      \"kind\": \"plugin_image\",",
                                   "      \"product\": \"Pad\",",
                                   "      \"ref\": \"plugins/acme__pad.png\",",
                                   "      \"source_hash\": \"0a1b\",",
                                   "      \"source_path\": \"/x/pad.png\",",
                                   "      \"vendor\": \"Acme\"",
                                   "    }",
                                   "  ],",
                                   "  \"schema_version\": 1",
                                   "}",
                               }));
}

TEST_F(AssetManifestFile, RoundTripKeepsVersionAndEntries)
{
    AssetManifest manifest;
    // A version other than 1 has to survive reading and writing, not be reset to the default.
    manifest.schemaVersion = 3;
    manifest.assets.push_back({"Vëndor", "Prod", "plugin_image", "plugins/v__p.png", "C:\\a b\\c.jpg", "ff"});
    // An entry with all fields empty is kept as an entry and not dropped.
    manifest.assets.push_back({});
    writeAssetManifest(manifest, file);
    EXPECT_EQ(readAssetManifest(file), manifest);
}

TEST_F(AssetManifestFile, ReadsDefaultsAndForeignShapes)
{
    // A missing manifest is no error: it reads as the default one, just like an empty object.
    EXPECT_EQ(readAssetManifest(folder.path() / "none.json"), AssetManifest{});
    EXPECT_EQ(readText("{}"), AssetManifest{});

    const auto versionOnly = readText(R"({"schema_version": 3})");
    EXPECT_EQ(versionOnly.schemaVersion, 3);
    EXPECT_TRUE(versionOnly.assets.empty());

    // Unknown keys are skipped. "sourcePath" is not "source_path", so the source path stays empty.
    const auto refOnly = readText(R"({"assets": [{"ref": "plugins/x.png", "sourcePath": "ignored"}]})");
    ASSERT_EQ(refOnly.assets.size(), 1u);
    EXPECT_EQ(refOnly.assets[0], (AssetEntry{"", "", "", "plugins/x.png", "", ""}));

    // Fractions are cut, so 2.9 gives 2, and booleans count as 1 and 0. 4294967297 is 2^32 + 1 and
    // would become 1 if it wrapped.
    const std::pair<const char*, int> versions[] = {
        {R"({"schema_version": 2.9})", 2},
        {R"({"schema_version": true})", 1},
        {R"({"schema_version": false})", 0},
        {R"({"schema_version": 1e300})", 2147483647}, // clamped, never wrapped to an old version
        {R"({"schema_version": 4294967297})", 2147483647},
        {R"({"schema_version": -1e300})", -2147483647 - 1},
    };
    for (const auto& [text, version] : versions)
        EXPECT_EQ(readText(text).schemaVersion, version) << text;

    EXPECT_TRUE(readText(R"({"assets": null})").assets.empty());
    // An object in place of the list supplies its member values in key order, so "a" comes first
    // although "b" is written first.
    EXPECT_EQ(readText(R"({"assets": {"b": {"ref": "b"}, "a": {"ref": "a"}}})").assets.at(0).ref, "a");
}

TEST_F(AssetManifestFile, DamagedFilesGiveTheJsonLibrarysErrors)
{
    // Null is accepted for the whole list but not for the version or for an entry. Each error is
    // only a fragment of the message, as the test looks for a substring.
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "parse_error"},
        {"assets", "parse_error"},
        {"\"just a string\"", "cannot use value() with string"},
        {R"({"schema_version": "1"})", "type must be number, but is string"},
        {R"({"schema_version": null})", "type must be number, but is null"},
        {R"({"assets": [null]})", "cannot use value() with null"},
        {R"({"assets": [{"ref": 7}]})", "type must be string, but is number"},
        {R"({"assets": "plugins"})", "cannot use value() with string"},
    };
    for (const auto& c : cases)
        EXPECT_THAT(thrownText([&] { readText(c.text); }), HasSubstr(c.error)) << c.text;
}

} // namespace
