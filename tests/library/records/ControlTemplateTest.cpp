/*
 * Checks how control templates are stored as JSON: the exact text written, the way back, and the
 * reader's treatment of lenient, foreign, too new and damaged input. A StoredTemplate pairs the
 * typed ControlTemplate with extras, the unknown top-level keys carried through a rewrite. The
 * file functions handle that pair, while templateToJson, templateFromJson and their text forms
 * handle the ControlTemplate alone. Most file tests go through the fixture, whose readText stores
 * raw text and reads it, and whose rewritten adds a write on top.
 */
#include "library/records/ControlTemplate.h"

#include "library/LibraryTestSupport.h"
#include "library/records/RecordTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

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

namespace
{

class TemplateFile : public ::testing::Test
{
protected:
    // Has to be declared before file, whose initialiser calls folder.path(); members are set up in
    // declaration order.
    TempFolder folder;
    fs::path file = folder.path() / "templates" / "drive.json";

    // The writer reports an error when the parent folder is missing, as the last test shows, so
    // the folder is made before any test writes.
    TemplateFile() { fs::create_directories(file.parent_path()); }

    // Overwrites the same file on each call and lets the reader's exceptions through, which lets
    // tables of bad texts run in one loop.
    StoredTemplate readText(const std::string& text)
    {
        writeBytes(file, text);
        return readTemplate(file);
    }

    // Reads the text and writes the result over the same file, so the returned bytes show what
    // survives a load and save. The rewritten file stays on disk for a further read.
    std::string rewritten(const std::string& text)
    {
        writeTemplate(readText(text), file);
        return readBytes(file);
    }
};

// Uses name for both the long and the short name and leaves the other descriptor fields at their
// defaults. A memberIndex of -1 means no chain member, and the writer then leaves the key out.
TemplateEncoder encoder(int index, const char* paramId, const char* name, int memberIndex = -1)
{
    TemplateEncoder e;
    e.index = index;
    e.memberIndex = memberIndex;
    e.parameter.id = paramId;
    e.parameter.name = name;
    e.parameter.shortName = name;
    return e;
}

TEST_F(TemplateFile, WritesAnEffectTemplateByteForByte)
{
    StoredTemplate stored;
    auto& t = stored.tmpl;
    t.templateId = "drive";
    t.kind = TemplateKind::Fx;
    t.publicName = "Drive";
    t.identity.format = "vst3";
    t.identity.name = "Drive";
    TemplateEncoder drive = encoder(0, "3", "Drive");
    // 0.5 is exact in binary, so it prints as 0.5. A value such as 0.35f would show its float
    // rounding in the expected text.
    drive.parameter.defaultValue = 0.5f;
    t.controlMapping.fxPages.push_back({"Main", "Main", {drive}});
    writeTemplate(stored, file);
    // There is no "chain" key, because the kind is Fx and the template has no chain members, and
    // no "member_index", because it is -1. The absent import time, source version and raw source
    // are written as null, whereas the empty identity fields are written as empty strings.
    EXPECT_EQ(readBytes(file), crlf({
                                   "{",
                                   "  \"control_mapping\": {",
                                   "    \"chain_pages\": [],",
                                   "    \"fx_pages\": [",
                                   "      {",
                                   "        \"encoders\": [",
                                   "          {",
                                   "            \"automatable\": true,",
                                   "            \"curve\": \"linear\",",
                                   "            \"default\": 0.5,",
                                   "            \"display_name\": \"Drive\",",
                                   "            \"index\": 0,",
                                   "            \"lockable\": true,",
                                   "            \"max\": 1.0,",
                                   "            \"min\": 0.0,",
                                   "            \"param_id\": \"3\",",
                                   "            \"short_name\": \"Drive\",",
                                   "            \"unit\": \"\"",
                                   "          }",
                                   "        ],",
                                   "        \"name\": \"Main\",",
                                   "        \"short_name\": \"Main\"",
                                   "      }",
                                   "    ],",
                                   "    \"macros\": [],",
                                   "    \"voice_pages\": []",
                                   "  },",
                                   "  \"identity\": {",
                                   "    \"format\": \"vst3\",",
                                   "    \"name\": \"Drive\",",
                                   "    \"unique_id\": \"\",",
                                   "    \"vendor\": \"\",",
                                   "    \"version\": \"\"",
                                   "  },",
                                   "  \"kind\": \"fx\",",
                                   "  \"normalization\": {",
                                   "    \"mappings\": []",
                                   "  },",
                                   "  \"performance_hints\": {",
                                   "    \"favorites\": [],",
                                   "    \"suggested_plock_lanes\": []",
                                   "  },",
                                   "  \"provenance\": {",
                                   "    \"confidence\": 1.0,",
                                   "    \"imported_at\": null,",
                                   "    \"source\": \"manual\",",
                                   "    \"source_version\": null",
                                   "  },",
                                   "  \"public_name\": \"Drive\",",
                                   "  \"raw_source\": null,",
                                   "  \"schema_version\": 1,",
                                   "  \"semantic_metadata\": {",
                                   "    \"category\": \"\",",
                                   "    \"character\": [],",
                                   "    \"subcategory\": \"\",",
                                   "    \"tags\": []",
                                   "  },",
                                   "  \"template_id\": \"drive\"",
                                   "}",
                               }));
}

TEST_F(TemplateFile, WritesMacrosMappingsChainAndMemberIndexByteForByte)
{
    ControlTemplate t;
    t.kind = TemplateKind::FxChain;
    // Floats are widened to double before printing, so 0.35f appears as 0.3499999940395355 and
    // 1.0f as 1.0. The second target has no parameter id and is still written, with an empty
    // string.
    t.controlMapping.macros.push_back({"Tone", {{"7", 0.35f}, {"", 1.0f}}});
    // The empty third field is the source parameter name, which is written as null and not as an
    // empty string.
    t.normalization.mappings.push_back({"cutoff", "12", "", 0.35f});
    // An empty template reference is likewise written as null, so the key is present for each
    // member.
    t.chain.push_back({{"vst3", "Acme", "Echo", "", ""}, ""});
    // Member index 0 names the first chain member and has to be written. A test for "greater than
    // zero" in the writer would lose it; only negative values mean none.
    t.controlMapping.chainPages.push_back({"", "", {encoder(1, "", "", 0)}});
    const std::string text = templateToJsonText(t);
    EXPECT_THAT(text, HasSubstr("  \"chain\": [\n"
                                "    {\n"
                                "      \"identity\": {\n"
                                "        \"format\": \"vst3\",\n"
                                "        \"name\": \"Echo\",\n"
                                "        \"unique_id\": \"\",\n"
                                "        \"vendor\": \"Acme\",\n"
                                "        \"version\": \"\"\n"
                                "      },\n"
                                "      \"template_ref\": null\n"
                                "    }\n"
                                "  ],\n"));
    EXPECT_THAT(text, HasSubstr("            \"max\": 1.0,\n"
                                "            \"member_index\": 0,\n"
                                "            \"min\": 0.0,\n"));
    EXPECT_THAT(text, HasSubstr("    \"macros\": [\n"
                                "      {\n"
                                "        \"name\": \"Tone\",\n"
                                "        \"targets\": [\n"
                                "          {\n"
                                "            \"depth\": 0.3499999940395355,\n"
                                "            \"param_id\": \"7\"\n"
                                "          },\n"
                                "          {\n"
                                "            \"depth\": 1.0,\n"
                                "            \"param_id\": \"\"\n"));
    EXPECT_THAT(text, HasSubstr("    \"mappings\": [\n"
                                "      {\n"
                                "        \"concept\": \"cutoff\",\n"
                                "        \"confidence\": 0.3499999940395355,\n"
                                "        \"source_param_id\": \"12\",\n"
                                "        \"source_param_name\": null\n"
                                "      }\n"));
    // The text form has bare line feeds and no line end after the last brace. CR LF and the
    // closing line end appear only in the file.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.back(), '}');
}

TEST_F(TemplateFile, DefaultTemplateHasTheElevenMembersAndChainOnlyWhenItBelongs)
{
    // The default template is not a chain and has no members, so "chain" is missing from the keys.
    // The JSON library keeps object keys sorted, which is why the list can be compared in a fixed
    // order.
    const json value = templateToJson(ControlTemplate{});
    std::vector<std::string> keys;
    for (const auto& item : value.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"control_mapping", "identity", "kind", "normalization",
                                              "performance_hints", "provenance", "public_name", "raw_source",
                                              "schema_version", "semantic_metadata", "template_id"}));

    // An effect chain writes its list even when empty. Any other kind writes it only when it has
    // members, so a stray member in an Fx template is not lost.
    ControlTemplate chainTemplate;
    chainTemplate.kind = TemplateKind::FxChain;
    EXPECT_EQ(templateToJson(chainTemplate).at("chain"), json::array());
    ControlTemplate fxWithMember;
    fxWithMember.kind = TemplateKind::Fx;
    fxWithMember.chain.resize(1);
    EXPECT_EQ(templateToJson(fxWithMember).at("chain").size(), 1u);
}

TEST_F(TemplateFile, RoundTripKeepsEveryFieldAndTheExtras)
{
    StoredTemplate stored;
    auto& t = stored.tmpl;
    t.templateId = "acme__echo";
    t.kind = TemplateKind::FxChain;
    t.publicName = "Échø";
    t.identity = {"vst3", "Acme", "Echo", "U1", "2"};
    // This text is already compact with its keys in order, so it comes back unchanged. Other
    // spacing or key order would be rewritten and break the comparison below.
    t.rawSource = R"({"a":[1,2.5,"x"],"b":null})";
    t.semantic = {"Delay", "Tape", {"warm"}, {"dark", "wide"}};
    t.normalization.mappings = {{"mix", "4", "Mix", 0.5f}, {"time", "", "", 1.0f}};
    TemplateEncoder e = encoder(2, "11", "Feedback", 1);
    // The values are chosen to differ from the defaults, so a field that is not written or not
    // read back shows up as a difference. The numbers are minimum, maximum and default, in that
    // order.
    e.parameter = {"11", "Feedback", "Fbk", -1.0f, 2.0f, 0.25f, "dB", "log", false, false};
    // The parts are voice pages, effect pages, chain pages and macros; the chain pages are left
    // empty here.
    t.controlMapping = {
        {{"V", "v", {encoder(0, "1", "A")}}}, {{"F", "f", {e}}}, {}, {{"Wide", {{"4", -0.5f}}}}};
    t.performanceHints = {{"11"}, {"4", "5"}};
    // 0.35f has no exact binary form, yet it compares equal after the trip: its double is printed
    // with enough digits to give the same float again.
    t.provenance = {"nks", "1.2", "2026-01-01", 0.35f};
    t.chain = {{{"vst3", "Acme", "Echo", "", ""}, "acme__echo-fx"}, {}};
    // Extras may hold nested values. They live beside the template, so only the file round trip
    // below can carry them; the two JSON round trips compare the template alone.
    stored.extras["custom"] = json{{"z", 1}, {"a", {true, false}}};

    writeTemplate(stored, file);
    EXPECT_EQ(readTemplate(file), stored);
    EXPECT_EQ(templateFromJson(templateToJson(t)), t);
    EXPECT_EQ(templateFromJsonText(templateToJsonText(t)), t);
}

TEST_F(TemplateFile, ReadsAnEmptyObjectAsTheDefaultTemplate)
{
    const StoredTemplate stored = readText("{}");
    EXPECT_EQ(stored.tmpl, ControlTemplate{});
    EXPECT_TRUE(stored.extras.empty());
    // These literal values pin two defaults. The comparison with ControlTemplate{} would still
    // pass if the defaults themselves changed.
    EXPECT_EQ(stored.tmpl.provenance.source, "manual");
    EXPECT_EQ(stored.tmpl.provenance.confidence, 1.0f);
}

TEST_F(TemplateFile, RawSourceKeepsJsonAndStoresOtherTextAsAString)
{
    ControlTemplate t;
    t.rawSource = "abc";
    // Text that does not parse as JSON becomes a JSON string, so raw source of any form can be
    // stored.
    EXPECT_EQ(rawSourceToJson("abc"), json("abc"));
    writeTemplate({t, {}}, file);
    EXPECT_THAT(readBytes(file), HasSubstr("\"raw_source\": \"abc\","));
    const ControlTemplate back = readTemplate(file).tmpl;
    // Reading gives the JSON text of the value, so the string now carries its quotes. Those quotes
    // make it valid JSON, and converting it again gives the same string: the form changes once and
    // then stays.
    EXPECT_EQ(back.rawSource, "\"abc\"");
    EXPECT_EQ(rawSourceToJson(back.rawSource), json("abc"));

    EXPECT_EQ(templateFromJson(templateToJson(
                                   []
                                   {
                                       ControlTemplate o;
                                       // Valid JSON is stored as a value and not as text, so
                                       // spacing is lost and the keys come back sorted: "a" before
                                       // "z".
                                       o.rawSource = "{ \"z\" : 1 ,\n \"a\" : [ true ] }";
                                       return o;
                                   }()))
                  .rawSource,
              R"({"a":[true],"z":1})");
    // The word null and the empty text both give JSON null, and null reads back as empty text. A
    // raw source of "null" therefore comes back empty.
    EXPECT_EQ(rawSourceToJson("null"), json(nullptr));
    EXPECT_EQ(rawSourceToJson(""), json(nullptr));
    // The whole text has to parse. A valid start followed by other words is kept as one string.
    EXPECT_EQ(rawSourceToJson("{} trailing"), json("{} trailing"));
    EXPECT_EQ(readText(R"({"raw_source": null})").tmpl.rawSource, "");
}

TEST_F(TemplateFile, ListsAreReadLeniently)
{
    // These shapes count as absent and give no error. An object in place of the page list or the
    // chain is not unpacked into its values, unlike the encoders, macros and targets below.
    for (const char* pages :
         {R"({"control_mapping": {"voice_pages": {"a": {}}}})",
          R"({"control_mapping": {"voice_pages": null}})", R"({"control_mapping": {"voice_pages": "x"}})",
          R"({"control_mapping": 5})", R"({"control_mapping": null})", R"({"normalization": 5})",
          R"({"normalization": {}})", R"({"chain": {"a": {}}})", R"({"chain": null})"})
        EXPECT_EQ(readText(pages).tmpl, ControlTemplate{}) << pages;

    // Encoders held in an object are its member values in key order; null gives none.
    const auto byObject = readText(
        R"({"control_mapping": {"fx_pages": [{"encoders": {"b": {"index": 2}, "a": {"index": 1, "member_index": 3.9}}}]}})");
    const auto& encoders = byObject.tmpl.controlMapping.fxPages.at(0).encoders;
    ASSERT_EQ(encoders.size(), 2u);
    EXPECT_EQ(encoders[0].index, 1);
    // The fraction of 3.9 is cut, not rounded. The other encoder has no member_index and keeps -1.
    EXPECT_EQ(encoders[0].memberIndex, 3);
    EXPECT_EQ(encoders[1].memberIndex, -1);
    EXPECT_TRUE(readText(R"({"control_mapping": {"fx_pages": [{"encoders": null}]}})")
                    .tmpl.controlMapping.fxPages.at(0)
                    .encoders.empty());

    // Macros and targets held in objects are their member values; a target without depth has 1.
    const auto macro = readText(
        R"({"control_mapping": {"macros": {"m": {"name": "M", "targets": {"t": {"param_id": "3"}}}}}})");
    ASSERT_EQ(macro.tmpl.controlMapping.macros.size(), 1u);
    // The keys "m" and "t" leave no trace in the result; the macro's name comes from its "name"
    // member.
    EXPECT_EQ(macro.tmpl.controlMapping.macros[0].targets, (std::vector<MacroTarget>{{"3", 1.0f}}));

    // Chain elements that are not objects become empty members.
    EXPECT_EQ(readText(R"({"chain": [5, null, {"template_ref": null}]})").tmpl.chain,
              std::vector<ChainMember>(3));

    // Integers beyond 32 bits are clamped, never wrapped; a key given twice keeps its last value.
    const auto huge = readText(
        R"({"template_id": "a", "template_id": "b", "control_mapping": {"voice_pages": [{"encoders": [{"index": 1e300, "member_index": -5000000000}]}]}})");
    EXPECT_EQ(huge.tmpl.templateId, "b");
    EXPECT_EQ(huge.tmpl.controlMapping.voicePages.at(0).encoders.at(0).index, 2147483647);
    EXPECT_EQ(huge.tmpl.controlMapping.voicePages.at(0).encoders.at(0).memberIndex, -2147483647 - 1);

    // An encoder without descriptor members has the default descriptor.
    const auto bare = readText(R"({"control_mapping": {"voice_pages": [{"encoders": [{}]}]}})");
    // Comparing with TemplateEncoder{} covers the index, the member index and each descriptor
    // field at once.
    EXPECT_EQ(bare.tmpl.controlMapping.voicePages.at(0).encoders.at(0), TemplateEncoder{});
}

TEST_F(TemplateFile, NormalisesOnRewrite)
{
    // Kind names match exactly, in lower case. An unknown spelling gives Instrument without an
    // error.
    for (const char* kind : {"FX", "effect", "FX_CHAIN"})
        EXPECT_EQ(readText(std::string(R"({"kind": ")") + kind + "\"}").tmpl.kind, TemplateKind::Instrument);

    // The input mixes unknown keys at three depths: "zebra" at the top, "x" in the provenance and
    // "foo" in an encoder. Only the top one is kept as an extra. The member index -4 is negative
    // and so counts as none.
    const std::string back = rewritten(R"({"kind": "fx", "zebra": [1], "provenance": {"x": 1},
        "control_mapping": {"voice_pages": [{"encoders": [{"index": 1, "member_index": -4, "foo": 2}]}]}})");
    // Extras are sorted in among the known keys and not appended, so "zebra" closes the file only
    // because it follows "template_id".
    EXPECT_THAT(back, HasSubstr("  \"template_id\": \"\",\r\n  \"zebra\": [\r\n    1\r\n  ]\r\n}\r\n"));
    EXPECT_THAT(back, Not(HasSubstr("member_index")));
    EXPECT_THAT(back, Not(HasSubstr("\"x\"")));
    EXPECT_THAT(back, Not(HasSubstr("\"foo\"")));

    StoredTemplate overridden;
    // An extra with the name of a known key wins over the typed field when written. Code that
    // fills extras by hand can therefore replace a value set in the template.
    overridden.extras["kind"] = "custom";
    writeTemplate(overridden, file);
    EXPECT_THAT(readBytes(file), HasSubstr("\"kind\": \"custom\","));
}

TEST_F(TemplateFile, NonFiniteNumbersAreWrittenAsNullAndThenRefused)
{
    ControlTemplate t;
    t.controlMapping.voicePages.push_back({"P", "P", {encoder(0, "1", "A")}});
    // JSON has no infinity, so the library prints null. The reader takes null for no number, hence
    // a template with such a value can be written but not read again.
    t.controlMapping.voicePages[0].encoders[0].parameter.min = std::numeric_limits<float>::infinity();
    writeTemplate({t, {}}, file);
    EXPECT_THAT(readBytes(file), HasSubstr("\"min\": null,"));
    EXPECT_THAT(thrownText([&] { readTemplate(file); }), HasSubstr("type must be number, but is null"));

    // A number beyond the float range reads as the largest float, so the file stays readable once rewritten.
    const auto wide = rewritten(
        R"({"control_mapping": {"voice_pages": [{"encoders": [{"param_id": "1", "min": -1e300, "max": 1e300}]}]}})");
    // -1e300 and 1e300 are clamped to the float limits. Widened to double, the largest float
    // prints as 3.4028234663852886e+38, not as the shorter 3.4028235e+38.
    EXPECT_THAT(wide, HasSubstr("\"max\": 3.4028234663852886e+38,"));
    EXPECT_THAT(wide, HasSubstr("\"min\": -3.4028234663852886e+38,"));
    // Reads the file left by the rewrite above, which shows that the printed digits lead back to
    // exactly the same float limits.
    const StoredTemplate back = readTemplate(file);
    const auto& parameter = back.tmpl.controlMapping.voicePages.at(0).encoders.at(0).parameter;
    EXPECT_EQ(parameter.min, -std::numeric_limits<float>::max());
    EXPECT_EQ(parameter.max, std::numeric_limits<float>::max());
}

TEST_F(TemplateFile, SchemaVersionRule)
{
    // Only versions above 1 are refused, so a missing, zero or negative one passes, and so does
    // 1.5, whose whole part is 1. thrownText returns the fixed text "<nothing thrown>" when the
    // call ends normally.
    for (const char* accepted :
         {"{}", R"({"schema_version": 0})", R"({"schema_version": -2})", R"({"schema_version": 1.5})"})
        EXPECT_EQ(thrownText([&] { readText(accepted); }), "<nothing thrown>") << accepted;

    // 4294967297 is 2^32 + 1 and would pass as version 1 if it were cut to 32 bits before the
    // check. The message repeats the number from the file, not a clamped one. Manifests differ
    // here: their reader accepts version 3.
    const std::pair<const char*, const char*> refused[] = {
        {R"({"schema_version": 2})", "template schema_version 2 is newer than supported"},
        {R"({"schema_version": 4294967297})", "template schema_version 4294967297 is newer than supported"},
        {R"({"schema_version": 1e300})", "template schema_version 1e+300 is newer than supported"},
        {R"({"schema_version": "1"})", "type must be number, but is string"},
    };
    for (const auto& [text, error] : refused)
        EXPECT_THAT(thrownText([&] { readText(text); }), HasSubstr(error)) << text;
}

TEST_F(TemplateFile, DamagedAndForeignFilesGiveClearErrors)
{
    // Leniency ends at the sections and elements themselves: a null control_mapping passes, but a
    // null identity, semantic_metadata or provenance does not. A page or mapping that is no object
    // is refused as well, while such a chain element is accepted. "cannot use value()" appears
    // where an object was needed, "type must be" where a single field or list has the wrong type.
    const std::pair<const char*, const char*> cases[] = {
        {"", "parse_error"},
        {"{\"a\": 1 /* note */}", "parse_error"},
        {"[]", "cannot use value() with array"},
        {"true", "cannot use value() with boolean"},
        {R"({"template_id": null})", "type must be string, but is null"},
        {R"({"identity": 5})", "cannot use value() with number"},
        {R"({"identity": null})", "cannot use value() with null"},
        {R"({"semantic_metadata": null})", "cannot use value() with null"},
        {R"({"performance_hints": 5})", "cannot use value() with number"},
        {R"({"provenance": null})", "cannot use value() with null"},
        {R"({"provenance": {"confidence": null}})", "type must be number, but is null"},
        {R"({"control_mapping": {"voice_pages": ["page"]}})", "cannot use value() with string"},
        {R"({"control_mapping": {"fx_pages": [{"encoders": 5}]}})", "cannot use value() with number"},
        {R"({"control_mapping": {"fx_pages": [{"encoders": [{"param_id": null}]}]}})",
         "type must be string, but is null"},
        {R"({"control_mapping": {"fx_pages": [{"encoders": [{"min": null}]}]}})",
         "type must be number, but is null"},
        {R"({"control_mapping": {"macros": [{"name": null}]}})", "type must be string, but is null"},
        {R"({"normalization": {"mappings": [1]}})", "cannot use value() with number"},
        {R"({"chain": [{"identity": "Acme"}]})", "cannot use value() with string"},
        {R"({"performance_hints": {"favorites": "1"}})", "type must be array, but is string"},
    };
    for (const auto& [text, error] : cases)
        EXPECT_THAT(thrownText([&] { readText(text); }), HasSubstr(error)) << text;

    // Null counts as absent where a reference may be missing.
    const auto nulls = readText(R"({"normalization": {"mappings": [{"source_param_id": null}]},
        "provenance": {"source_version": null, "imported_at": null}, "chain": [{"template_ref": null}]})");
    // The same null in an encoder's param_id is refused in the table above. It is accepted here
    // because the writer itself uses null for some empty references, and its files have to be
    // readable.
    EXPECT_EQ(nulls.tmpl.normalization.mappings.at(0).sourceParamId, "");
    EXPECT_EQ(nulls.tmpl.provenance.sourceVersion, "");
}

TEST_F(TemplateFile, MissingFilesAndFoldersNameThePath)
{
    // The folder exists and only the file is missing. Unlike the manifest reader, which returns a
    // default, this one throws, and the whole message is compared, path included.
    const fs::path missing = folder.path() / "templates" / "nothing.json";
    EXPECT_EQ(thrownText([&] { readTemplate(missing); }), "no template at " + missing.string());
    // The writer does not create parent folders; the fixture made only "templates", so this write
    // fails with the full path in the message.
    const fs::path nowhere = folder.path() / "no-folder" / "x.json";
    EXPECT_EQ(thrownText([&] { writeTemplate(StoredTemplate{}, nowhere); }),
              "cannot write template " + nowhere.string());
}

} // namespace
