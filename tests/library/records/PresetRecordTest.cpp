/*
 * Checks how a preset record becomes JSON and how JSON becomes a preset again: the exact bytes on
 * disk, the defaults for absent members, the version limit and the error texts. The fixture keeps
 * one path per test; readText puts raw text there and parses it, and rewritten also writes the
 * parsed result back, so a test can compare input, preset and output. Members the reader does not
 * know travel in extras beside the preset, and the writer merges them into the same JSON object.
 * Tests of bad input collect the exception text through thrownText and look for the part that
 * identifies the cause.
 */
#include "library/records/PresetRecord.h"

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
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace
{

// GoogleTest builds a new fixture object for each test, so a file written by one test is not seen
// by the next. Within a test the path is shared, and each readText call replaces what was there
// before.
class PresetFile : public ::testing::Test
{
protected:
    // Must stay declared ahead of file: members are initialised in declaration order, and the
    // initialiser of file calls folder.path().
    TempFolder folder;
    fs::path file = folder.path() / "presets" / "warm-pad.json";

    // Only the parent folder is made, not the preset itself. Tests that start with writePreset
    // need it, because that function throws when the folder is missing, as
    // MissingFilesAndFoldersNameThePath shows.
    PresetFile() { fs::create_directories(file.parent_path()); }

    // Exceptions from readPreset pass straight through, which lets the error tests wrap this call
    // in thrownText. The text is written as given, so it may hold a byte-order mark, broken JSON
    // or bytes that are not UTF-8.
    StoredPreset readText(const std::string& text)
    {
        writeBytes(file, text);
        return readPreset(file);
    }

    // A preset text written back after reading.
    std::string rewritten(const std::string& text)
    {
        // The argument is evaluated before writePreset runs, so parsing has finished by the time
        // the source text is overwritten. If parsing throws, nothing is written back.
        writePreset(readText(text), file);
        return readBytes(file);
    }
};

// Sample for the round trip. Its values mostly differ from the defaults, so a field lost on the
// way shows up as an inequality: resolved is false where the default is true, and confidence is
// 0.9 where the default is 1.0. A new preset field should get a non-default value here too, or the
// round trip will not notice its loss.
Preset fullPreset()
{
    Preset p;
    p.presetId = "north-hill__poly-pad--warm";
    // Quotes and the tab need escaping in JSON, while the umlaut is stored as UTF-8, so one name
    // covers both paths.
    p.name = "Wärm \"Pad\"\t1";
    p.kind = PresetKind::Fx;
    p.pluginIdentity = {"vst3", "North Hill", "Poly Pad", "ABCD", "1.0", "/vst3/Poly Pad.vst3"};
    p.source = {"nks", "Factory/Warm.nksf", false};
    p.load = {"vesk_state", "plugin-states/warm.vststate", true};
    p.templateRef = "north-hill__poly-pad";
    p.metadata.category = "Pad";
    p.metadata.subcategory = "Warm";
    // The second pair has an empty subcategory, so the round trip also proves that a half-filled
    // pair is neither dropped nor merged with its neighbour.
    p.metadata.categories = {{"Pad", "Warm"}, {"Synth", ""}};
    p.metadata.description = "line1\nline2";
    p.metadata.vendor = "North Hill";
    p.metadata.product = "Poly Pad";
    p.metadata.bank = "Factory";
    p.metadata.pack = "Core";
    p.metadata.author = "A. Person";
    p.metadata.tags = {"warm", "slow"};
    p.metadata.character = {"soft"};
    p.browser = {"Warm Pad", "WARM", "assets/plugins/x.png", "previews/warm.ogg", true};
    p.provenance = {"nks", "2.1", "2026-03-04T05:06:07Z", 0.9f};
    return p;
}

// Fixes the smallest file the writer produces. The blocks for browser, metadata and provenance are
// absent because nothing in them is set, while load, plugin_identity and source are written even
// when blank. Unset references become null, but other blank texts stay as empty strings. Members
// are in alphabetical order on each level, so reordering assignments in the writer leaves the
// bytes alone, while renaming a member can move it.
TEST_F(PresetFile, WritesADefaultPresetByteForByte)
{
    writePreset(StoredPreset{}, file);
    EXPECT_EQ(readBytes(file), crlf({
                                   "{",
                                   "  \"kind\": \"instrument\",",
                                   "  \"load\": {",
                                   "    \"mechanism\": \"vesk_state\",",
                                   "    \"ref\": null,",
                                   "    \"source_dependent\": false",
                                   "  },",
                                   "  \"name\": \"\",",
                                   "  \"plugin_identity\": {",
                                   "    \"format\": \"\",",
                                   "    \"path\": \"\",",
                                   "    \"product\": \"\",",
                                   "    \"unique_id\": \"\",",
                                   "    \"vendor\": \"\",",
                                   "    \"version\": \"\"",
                                   "  },",
                                   "  \"preset_id\": \"\",",
                                   "  \"schema_version\": 1,",
                                   "  \"source\": {",
                                   "    \"resolved\": true,",
                                   "    \"source_ref\": null,",
                                   "    \"type\": \"\"",
                                   "  },",
                                   "  \"template_ref\": null",
                                   "}",
                               }));
}

TEST_F(PresetFile, WritesOptionalBlocksAndExtrasByteForByte)
{
    StoredPreset stored;
    stored.preset.presetId = "p1";
    stored.preset.name = "Tab\there \x01 Ünï";
    stored.preset.kind = PresetKind::Fx;
    stored.preset.metadata.tags = {"warm"};           // one tag: all eleven members are written
    stored.preset.browser.favorite = true;            // favourite only: empty texts and null refs
    // The float 0.9f is not exactly 0.9; widened to double it prints as 0.8999999761581421, which
    // is the number expected below. The two blank texts also differ on disk: imported_at becomes
    // null, importer_version stays an empty string.
    stored.preset.provenance = {"nks", "", "", 0.9f}; // importer set: all four members
    // Extras are merged into the sorted object rather than appended, so this key lands ahead of
    // browser.
    stored.extras["aaa_first"] = json::array({1, 2});
    // An extra whose key matches a known member wins: the whole source block, with its three
    // members, is replaced by this string.
    stored.extras["source"] = "replaced by the extra";
    writePreset(stored, file);
    EXPECT_EQ(readBytes(file), crlf({
                                   "{",
                                   "  \"aaa_first\": [",
                                   "    1,",
                                   "    2",
                                   "  ],",
                                   "  \"browser\": {",
                                   "    \"artwork_ref\": null,",
                                   "    \"display_name\": \"\",",
                                   "    \"favorite\": true,",
                                   "    \"hardware_label\": \"\",",
                                   "    \"preview_audio_ref\": null",
                                   "  },",
                                   "  \"kind\": \"fx\",",
                                   "  \"load\": {",
                                   "    \"mechanism\": \"vesk_state\",",
                                   "    \"ref\": null,",
                                   "    \"source_dependent\": false",
                                   "  },",
                                   "  \"metadata\": {",
                                   "    \"author\": \"\",",
                                   "    \"bank\": \"\",",
                                   "    \"categories\": [],",
                                   "    \"category\": \"\",",
                                   "    \"character\": [],",
                                   "    \"description\": \"\",",
                                   "    \"pack\": \"\",",
                                   "    \"product\": \"\",",
                                   "    \"subcategory\": \"\",",
                                   "    \"tags\": [",
                                   "      \"warm\"",
                                   "    ],",
                                   "    \"vendor\": \"\"",
                                   "  },",
                                   "  \"name\": \"Tab\\there \\u0001 Ünï\",",
                                   "  \"plugin_identity\": {",
                                   "    \"format\": \"\",",
                                   "    \"path\": \"\",",
                                   "    \"product\": \"\",",
                                   "    \"unique_id\": \"\",",
                                   "    \"vendor\": \"\",",
                                   "    \"version\": \"\"",
                                   "  },",
                                   "  \"preset_id\": \"p1\",",
                                   "  \"provenance\": {",
                                   "    \"confidence\": 0.8999999761581421,",
                                   "    \"imported_at\": null,",
                                   "    \"importer\": \"nks\",",
                                   "    \"importer_version\": \"\"",
                                   "  },",
                                   "  \"schema_version\": 1,",
                                   "  \"source\": \"replaced by the extra\",",
                                   "  \"template_ref\": null",
                                   "}",
                               }));
}

TEST_F(PresetFile, TextFormUsesSingleLineFeedsAndNoFinalBreak)
{
    // The in-memory text has the same two-space indentation and member order as the disk form, but
    // not its line ends: files end with a carriage return and line feed after the last brace, this
    // text ends on the brace itself.
    const std::string text = presetToJsonText(Preset{});
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_THAT(text, StartsWith("{\n  \"kind\": \"instrument\",\n  \"load\": {\n"));
    EXPECT_EQ(text.back(), '}');
    // The unknown member causes no error here, and the name beside it is still read.
    EXPECT_EQ(presetFromJsonText(R"({"name": "x", "unknown": 1})").name, "x");
    EXPECT_EQ(presetFromJsonText(text), Preset{});
}

TEST_F(PresetFile, RoundTripKeepsEveryFieldAndTheExtras)
{
    StoredPreset stored{fullPreset(), {}};
    // The braces build an object whose member nested is an array of a number, a text and a null,
    // so extras are shown to keep mixed types and nesting, not just flat values.
    stored.extras["x_custom"] = json{{"nested", {1, "two", nullptr}}};
    stored.extras["aaa"] = 1.5;
    writePreset(stored, file);
    const StoredPreset back = readPreset(file);
    // Compares the preset and its extras together, so an unknown member that was lost, changed or
    // wrongly added also fails here.
    EXPECT_EQ(back, stored);
    // Exact comparison is right although 0.9 has no exact binary form: the float widens to double
    // without loss, prints with enough digits to be read back exactly, and narrows to the same
    // float.
    EXPECT_EQ(back.preset.provenance.confidence, 0.9f);
    // The same trip without disk or extras, so a failure here points at the JSON conversion rather
    // than at file handling.
    EXPECT_EQ(presetFromJson(presetToJson(fullPreset())), fullPreset());
}

TEST_F(PresetFile, ReadsAnEmptyObjectAsTheDefaultPreset)
{
    const StoredPreset stored = readText("\xEF\xBB\xBF{}\r\n"); // a byte-order mark is skipped
    EXPECT_EQ(stored.preset, Preset{});
    EXPECT_TRUE(stored.extras.empty());
    // The defaults are spelled out because the comparison with Preset{} alone would still pass if
    // someone changed a default in the type. Existing files that leave these members out depend on
    // these values.
    EXPECT_EQ(stored.preset.load.mechanism, "vesk_state");
    EXPECT_TRUE(stored.preset.source.resolved);
    EXPECT_EQ(stored.preset.provenance.confidence, 1.0f);
}

TEST_F(PresetFile, NormalisesWhatItDoesNotKnow)
{
    // Kinds are matched exactly, including case: "fx" is known, "FX" and "effect" are not. An
    // unknown kind falls back to instrument without an error.
    EXPECT_EQ(readText(R"({"kind": "FX"})").preset.kind, PresetKind::Instrument);
    EXPECT_EQ(readText(R"({"kind": "effect"})").preset.kind, PresetKind::Instrument);
    // The fallback becomes permanent on the next write: the file then says instrument and the
    // original word is gone.
    EXPECT_THAT(rewritten(R"({"kind": "FX"})"), HasSubstr("\"kind\": \"instrument\""));

    // An empty text, a null and an absent member all read as an empty reference and are all
    // written as null, so after one rewrite the three forms can no longer be told apart.
    for (const char* source :
         {R"({"source": {"source_ref": ""}})", R"({"source": {"source_ref": null}})", R"({"source": {}})"})
    {
        EXPECT_EQ(readText(source).preset.source.sourceRef, "") << source;
        EXPECT_THAT(rewritten(source), HasSubstr("\"source_ref\": null")) << source;
    }

    // An object where the list of categories belongs counts as no categories. This leniency is not
    // general: a text in place of tags is refused in DamagedAndForeignFilesGiveClearErrors.
    EXPECT_TRUE(readText(R"({"metadata": {"categories": {"a": 1}}})").preset.metadata.categories.empty());
    // Null is valid for a reference because the writer itself stores an empty one that way;
    // refusing it would make the default preset unreadable. For preset_id, null is an error.
    EXPECT_EQ(readText(R"({"template_ref": null})").preset.templateRef, "");

    // Unknown top-level members survive at their place; unknown nested members are lost.
    const std::string back =
        rewritten(R"({"zz": {"deep": [true]}, "source": {"mine": 1}, "metadata": {"x": 2, "bank": "B"}})");
    // The expected text runs to the end of the file, since zz sorts behind template_ref. It
    // therefore checks position, indentation and line ends together.
    EXPECT_THAT(back, HasSubstr("  \"zz\": {\r\n    \"deep\": [\r\n      true\r\n    ]\r\n  }\r\n}\r\n"));
    EXPECT_THAT(back, Not(HasSubstr("mine")));
    EXPECT_THAT(back, Not(HasSubstr("\"x\"")));

    // A provenance without importer is not written, whatever else it holds.
    EXPECT_THAT(rewritten(R"({"provenance": {"importer_version": "3", "confidence": 0.5}})"),
                Not(HasSubstr("provenance")));
}

// Versions up to 1 are accepted, whether absent, zero or negative, and anything from 2 upward is
// refused before the preset can be used. Texts and null are type errors instead of being taken for
// an old version.
TEST_F(PresetFile, SchemaVersionRule)
{
    // A fraction is cut off before the comparison: 1.5 counts as 1 and passes, while 2.5 further
    // down is reported as 2. The value -1e300 fits no integer type and must still count as old.
    for (const char* accepted :
         {"{}", R"({"schema_version": 0})", R"({"schema_version": -7})", R"({"schema_version": 1})",
          R"({"schema_version": 1.5})", R"({"schema_version": -1e300})", R"({"schema_version": true})"})
        EXPECT_EQ(thrownText([&] { readText(accepted); }), "<nothing thrown>") << accepted;

    // In 32 bits 4294967297 would wrap to 1 and be accepted, and 18446744073709551615 read as a
    // signed 64-bit number would be -1. The value 1e20 exceeds 64 bits altogether, so it is
    // reported in floating form.
    const std::pair<const char*, const char*> refused[] = {
        {R"({"schema_version": 2})", "preset schema_version 2 is newer than supported"},
        {R"({"schema_version": 2.5})", "preset schema_version 2 is newer than supported"},
        // Numbers beyond 32 bits stay newer instead of wrapping round to an old version.
        {R"({"schema_version": 4294967297})", "preset schema_version 4294967297 is newer than supported"},
        {R"({"schema_version": 18446744073709551615})",
         "preset schema_version 18446744073709551615 is newer than supported"},
        {R"({"schema_version": 1e20})", "preset schema_version 1e+20 is newer than supported"},
        {R"({"schema_version": "1"})", "type must be number, but is string"},
        {R"({"schema_version": null})", "type must be number, but is null"},
    };
    for (const auto& [text, error] : refused)
        EXPECT_THAT(thrownText([&] { readText(text); }), HasSubstr(error)) << text;

    // Migration changes the object in place and raises the version to 1 even from a negative
    // number, adding no other members.
    json migrated = {{"schema_version", -3}};
    migratePresetJson(migrated);
    EXPECT_EQ(migrated, (json{{"schema_version", 1}}));
}

TEST_F(PresetFile, DamagedAndForeignFilesGiveClearErrors)
{
    // The expected texts fall into three groups. Input that is not one complete JSON value gives
    // parse_error; a value of the wrong shape where an object belongs gives "cannot use value()";
    // a member of the wrong type gives "type must be". An absent block takes its defaults, but a
    // block that is present as null is an error.
    const std::pair<const char*, const char*> cases[] = {
        {"", "parse_error"},
        {"{} {}", "parse_error"},
        {"// note\n{}", "parse_error"},
        {"{\"name\": \"\xFF\"}", "parse_error"}, // not UTF-8
        {"[1, 2]", "cannot use value() with array"},
        {"null", "cannot use value() with null"},
        {R"({"preset_id": null})", "type must be string, but is null"},
        {R"({"name": 5})", "type must be string, but is number"},
        {R"({"kind": null})", "type must be string, but is null"},
        {R"({"plugin_identity": null})", "cannot use value() with null"},
        {R"({"plugin_identity": {"vendor": []}})", "type must be string, but is array"},
        {R"({"source": {"resolved": "yes"}})", "type must be boolean, but is string"},
        {R"({"load": "vesk_state"})", "cannot use value() with string"},
        {R"({"template_ref": 3})", "type must be string, but is number"},
        {R"({"metadata": null})", "cannot use value() with null"},
        {R"({"metadata": {"tags": "warm"}})", "type must be array, but is string"},
        {R"({"metadata": {"character": [1]}})", "type must be string, but is number"},
        {R"({"metadata": {"categories": [5]}})", "cannot use value() with number"},
        {R"({"browser": {"favorite": 1}})", "type must be boolean, but is number"},
        {R"({"provenance": {"confidence": "high"}})", "type must be number, but is string"},
    };
    // Only part of the message is compared, because the JSON library puts an exception identifier
    // in front of it.
    for (const auto& [text, error] : cases)
        EXPECT_THAT(thrownText([&] { readText(text); }), HasSubstr(error)) << text;
}

TEST_F(PresetFile, MissingFilesAndFoldersNameThePath)
{
    const fs::path missing = folder.path() / "presets" / "nothing.json";
    EXPECT_EQ(thrownText([&] { readPreset(missing); }), "no preset at " + missing.string());
    // A folder at the given path is reported exactly like a missing preset, so callers have one
    // case to handle.
    EXPECT_EQ(thrownText([&] { readPreset(folder.path()); }), "no preset at " + folder.path().string());
    const fs::path nowhere = folder.path() / "no-folder" / "x.json";
    EXPECT_EQ(thrownText([&] { writePreset(StoredPreset{}, nowhere); }),
              "cannot write preset " + nowhere.string());
    // A failed write must leave no trace, so the missing parent folder may not have been created
    // on the way. The registry writer behaves differently and creates its folder.
    EXPECT_FALSE(fs::exists(nowhere.parent_path()));
}

} // namespace
