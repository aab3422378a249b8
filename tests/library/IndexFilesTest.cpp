/*
 * Checks how the browser and plug-in index files are written and read back. The writers are
 * compared byte for byte, so member order, indentation and escaping are all part of the contract.
 * The readers are given raw text and show three outcomes: a missing file is an empty list, text
 * that is not JSON is a parse_error, and JSON of the wrong shape is a type_error. References that
 * leave the library are blanked without failing the read. A failed write has to leave the folder
 * as it was.
 */
#include "library/IndexFiles.h"

#include "library/LibraryTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace vesk::library;
using harvo::test::crlf;
using harvo::test::readBytes;
using harvo::test::TempFolder;
using harvo::test::writeBytes;

namespace
{

// Gives each test its own index folder and puts raw text in the place of either file, bypassing
// the writers, which could not produce the damaged forms.
class IndexFiles : public ::testing::Test
{
protected:
    TempFolder temp;
    // Built from temp, so the order of these two members matters.
    LibraryPaths paths{temp.path()};

    void SetUp() override { fs::create_directories(paths.index); }
    void writeBrowser(const std::string& text) { writeBytes(paths.index / "browser-index.json", text); }
    void writePlugins(const std::string& text) { writeBytes(paths.index / "plugin-index.json", text); }
};

// Sets each member that the browser index stores to something other than its default, so a member
// lost in writing or reading shows up in the comparison. Quote, backslash, tab, line break and the
// control character 1 each need an escape of their own.
BrowserCard fullCard()
{
    BrowserCard card;
    card.presetId = "pad-1";
    card.title = "Warm \"Pad\"";
    card.subtitle = "Acme \xC2\xB7 Synth";
    card.imageRef = "assets/plugins/acme__synth.png";
    card.category = "Pads";
    card.character = "warm \xC2\xB7 dark";
    card.vendor = "Acme";
    card.product = "Synth";
    card.favorite = true;
    card.kind = "instrument";
    card.bank = "Factory\\A";
    card.pack = "Tab\there";
    card.author = "Ann\x01";
    card.loadMechanism = "vesk_state";
    card.loadRef = "plugin-states/pad-1.vststate";
    card.sourceDependent = true;
    card.pluginPath = "/usr/lib/vst3/Synth.vst3";
    card.pluginFormat = "VST3";
    card.pluginUniqueId = "1a2b";
    card.macros = {{3, "Cutoff"}, {12, "Line\nBreak"}};
    return card;
}

// An empty list stays on one line as "[]". The two files carry separate version numbers, 5 for
// cards and 1 for plug-ins.
TEST_F(IndexFiles, EmptyCardListIsFourLines)
{
    writeBrowserIndex({}, paths);
    EXPECT_EQ(readBytes(paths.index / "browser-index.json"),
              crlf({"{", "  \"cards\": [],", "  \"schema_version\": 5", "}"}));
    writePluginIndex({}, paths);
    EXPECT_EQ(readBytes(paths.index / "plugin-index.json"),
              crlf({"{", "  \"plugins\": [],", "  \"schema_version\": 1", "}"}));
}

TEST_F(IndexFiles, CardIsWrittenByteExact)
{
    BrowserCard empty;
    writeBrowserIndex({fullCard(), empty}, paths);
    const std::string expected = crlf({
        "{",
        "  \"cards\": [",
        "    {",
        "      \"author\": \"Ann\\u0001\",",
        "      \"bank\": \"Factory\\\\A\",",
        "      \"category\": \"Pads\",",
        "      \"character\": \"warm \xC2\xB7 dark\",",
        "      \"favorite\": true,",
        "      \"imageRef\": \"assets/plugins/acme__synth.png\",",
        "      \"kind\": \"instrument\",",
        "      \"loadMechanism\": \"vesk_state\",",
        "      \"loadRef\": \"plugin-states/pad-1.vststate\",",
        "      \"macros\": [",
        "        {",
        "          \"label\": \"Cutoff\",",
        "          \"paramIndex\": 3",
        "        },",
        "        {",
        "          \"label\": \"Line\\nBreak\",",
        "          \"paramIndex\": 12",
        "        }",
        "      ],",
        "      \"pack\": \"Tab\\there\",",
        "      \"pluginFormat\": \"VST3\",",
        "      \"pluginPath\": \"/usr/lib/vst3/Synth.vst3\",",
        "      \"pluginUniqueId\": \"1a2b\",",
        "      \"presetId\": \"pad-1\",",
        "      \"product\": \"Synth\",",
        "      \"sourceDependent\": true,",
        "      \"subtitle\": \"Acme \xC2\xB7 Synth\",",
        "      \"title\": \"Warm \\\"Pad\\\"\",",
        "      \"vendor\": \"Acme\"",
        "    },",
        "    {",
        "      \"author\": \"\",",
        "      \"bank\": \"\",",
        "      \"category\": \"\",",
        "      \"character\": \"\",",
        "      \"favorite\": false,",
        "      \"imageRef\": \"\",",
        "      \"kind\": \"\",",
        "      \"loadMechanism\": \"\",",
        "      \"loadRef\": \"\",",
        "      \"macros\": [],",
        "      \"pack\": \"\",",
        "      \"pluginFormat\": \"\",",
        "      \"pluginPath\": \"\",",
        "      \"pluginUniqueId\": \"\",",
        "      \"presetId\": \"\",",
        "      \"product\": \"\",",
        "      \"sourceDependent\": false,",
        "      \"subtitle\": \"\",",
        "      \"title\": \"\",",
        "      \"vendor\": \"\"",
        "    }",
        "  ],",
        "  \"schema_version\": 5",
        "}",
    });
    EXPECT_EQ(readBytes(paths.index / "browser-index.json"), expected);
    EXPECT_EQ(readBrowserIndex(paths), (std::vector<BrowserCard>{fullCard(), empty}));
}

TEST_F(IndexFiles, PluginIsWrittenByteExactAndReadBack)
{
    PluginCard plugin;
    plugin.pluginId = "acme__synth";
    plugin.vendor = "Acme";
    plugin.product = "Synth";
    plugin.type = "fx";
    plugin.imageRef = "assets/plugins/acme__synth.png";
    plugin.presetCount = 42;
    // A filled list takes one line per entry, and the accented letter is written as its two raw
    // bytes.
    plugin.categories = {"Pads", "Caf\xC3\xA9"};
    plugin.source = "both";
    plugin.path = "/p/Synth.vst3";
    plugin.format = "VST3";
    plugin.uniqueId = "-17";
    writePluginIndex({plugin}, paths);
    EXPECT_EQ(readBytes(paths.index / "plugin-index.json"),
              crlf({
                  "{",
                  "  \"plugins\": [",
                  "    {",
                  "      \"categories\": [",
                  "        \"Pads\",",
                  "        \"Caf\xC3\xA9\"",
                  "      ],",
                  "      \"format\": \"VST3\",",
                  "      \"imageRef\": \"assets/plugins/acme__synth.png\",",
                  "      \"path\": \"/p/Synth.vst3\",",
                  "      \"pluginId\": \"acme__synth\",",
                  "      \"presetCount\": 42,",
                  "      \"product\": \"Synth\",",
                  "      \"source\": \"both\",",
                  "      \"type\": \"fx\",",
                  "      \"uniqueId\": \"-17\",",
                  "      \"vendor\": \"Acme\"",
                  "    }",
                  "  ],",
                  "  \"schema_version\": 1",
                  "}",
              }));
    EXPECT_EQ(readPluginIndex(paths), std::vector<PluginCard>{plugin});
}

TEST_F(IndexFiles, MissingFilesGiveEmptyLists)
{
    EXPECT_TRUE(readBrowserIndex(paths).empty());
    EXPECT_TRUE(readPluginIndex(paths).empty());
    // Here even the folder is missing, which makes no difference to the readers.
    const LibraryPaths nowhere(temp.path() / "no-library");
    EXPECT_TRUE(readBrowserIndex(nowhere).empty());
    EXPECT_TRUE(readPluginIndex(nowhere).empty());

    // A folder or a pipe in place of an index file reads as missing, without blocking.
    fs::create_directory(paths.index / "browser-index.json");
    EXPECT_TRUE(readBrowserIndex(paths).empty());
    // Opening a pipe for reading normally waits for a writer, and there is none here. A reader
    // that opened it like an ordinary file would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((paths.index / "plugin-index.json").c_str(), 0600), 0);
    EXPECT_TRUE(readPluginIndex(paths).empty());
}

TEST_F(IndexFiles, ReadersFillDefaultsAndIgnoreForeignMembers)
{
    // The unknown version 99, the foreign members and the text after the closing brace are all
    // accepted. In the macros a missing index is 0, true is 1 and 3.9 is cut to 3.
    writeBrowser(R"({"cards": [{"title": "Only", "unknown": [1, {"x": null}]},
                               {"macros": [{"label": "L"}, {"paramIndex": true}, {"paramIndex": 3.9}]}],
                     "schema_version": 99, "extra": {}} trailing text is ignored)");
    const auto cards = readBrowserIndex(paths);
    ASSERT_EQ(cards.size(), 2u);
    BrowserCard only;
    only.title = "Only";
    EXPECT_EQ(cards[0], only);
    EXPECT_EQ(cards[0].kind, "");
    EXPECT_EQ(cards[1].macros, (std::vector<CardMacro>{{0, "L"}, {1, ""}, {3, ""}}));

    // Counts arrive as fractions, unsigned and signed 64-bit integers, and each form has to be
    // brought into the range of an int without overflowing. 3.9 is cut to 3, both 1e300 and
    // 18446744073709551615 end at INT_MAX, and -1e300 and the smallest 64-bit number end at
    // INT_MIN.
    writePlugins(R"({"plugins": [{"pluginId": "a__b", "presetCount": 3.9}, {"presetCount": -1e300},
                                 {"presetCount": 1e300}, {"presetCount": 18446744073709551615},
                                 {"presetCount": -5}, {"presetCount": -9223372036854775808}]})");
    const auto plugins = readPluginIndex(paths);
    ASSERT_EQ(plugins.size(), 6u);
    EXPECT_EQ(plugins[0].pluginId, "a__b");
    EXPECT_EQ(plugins[0].type, "instrument");
    EXPECT_EQ(plugins[0].source, "nks");
    EXPECT_EQ(plugins[0].presetCount, 3);
    EXPECT_TRUE(plugins[0].categories.empty());
    EXPECT_EQ(plugins[1].presetCount, INT_MIN);
    EXPECT_EQ(plugins[2].presetCount, INT_MAX);
    EXPECT_EQ(plugins[3].presetCount, INT_MAX);
    EXPECT_EQ(plugins[4].presetCount, -5);
    EXPECT_EQ(plugins[5].presetCount, INT_MIN);

    // Foreign members are gone after writing the list again.
    writeBrowserIndex(cards, paths);
    const std::string rewritten = readBytes(paths.index / "browser-index.json");
    EXPECT_EQ(rewritten.find("unknown"), std::string::npos);
    EXPECT_EQ(rewritten.find("extra"), std::string::npos);
    EXPECT_NE(rewritten.find("\"schema_version\": 5"), std::string::npos);
}

TEST_F(IndexFiles, ListMemberShapes)
{
    // A list that is absent or null counts as empty, so the type errors further down begin with
    // other values such as a number or a text.
    for (const char* text : {R"({})", R"({"cards": []})", R"({"cards": null})", R"({"schema_version": 5})"})
    {
        writeBrowser(text);
        EXPECT_TRUE(readBrowserIndex(paths).empty()) << text;
    }
    writePlugins(R"({"plugins": null})");
    EXPECT_TRUE(readPluginIndex(paths).empty());

    // An object is taken member value by member value, in key order.
    writeBrowser(R"({"cards": {"b": {"title": "second"}, "a": {"title": "first"}}})");
    const auto cards = readBrowserIndex(paths);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].title, "first");
    EXPECT_EQ(cards[1].title, "second");
}

TEST_F(IndexFiles, DamagedFilesThrowParseErrors)
{
    // An empty or blank file is damaged, unlike a missing one, which is an empty list. Trailing
    // commas and comments are refused too, and a byte order mark does not help when the object
    // behind it is left open.
    for (const char* text : {"", "   ", "{\"cards\": [}", "{\"cards\": [],}", "// note\n{}",
                             "{\"cards\": [{\"title\": \"cut", "\xEF\xBB\xBF{", "\x00\x01\x02"})
    {
        writeBrowser(text);
        EXPECT_THROW(readBrowserIndex(paths), nlohmann::json::parse_error) << text;
        // The same texts serve both readers, because the error arises before the name of the list
        // member matters.
        writePlugins(text);
        EXPECT_THROW(readPluginIndex(paths), nlohmann::json::parse_error) << text;
    }
}

TEST_F(IndexFiles, NestingDeeperThanTheRecordFilesIsAParseError)
{
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    writeBrowser("{\"cards\": [" + nested(100000) + "]}");
    try
    {
        readBrowserIndex(paths);
        ADD_FAILURE() << "no error";
    }
    catch (const nlohmann::json::parse_error& error)
    {
        // The message is checked as well, since a parse_error alone could come from some other
        // fault in the text.
        EXPECT_NE(std::string(error.what()).find("nesting deeper than 512 levels"), std::string::npos);
    }
    writePlugins("{\"plugins\": [{\"categories\": " + std::string(100000, '[') + "}");
    EXPECT_THROW(readPluginIndex(paths), nlohmann::json::parse_error);

    // 512 levels in all still parse; the file is then refused for its types only.
    writeBrowser("{\"cards\": [" + nested(510) + "]}");
    EXPECT_THROW(readBrowserIndex(paths), nlohmann::json::type_error);
    writeBrowser("{\"cards\": [" + nested(511) + "]}");
    EXPECT_THROW(readBrowserIndex(paths), nlohmann::json::parse_error);
}

TEST_F(IndexFiles, NumbersBeyondADoubleAreParseErrors)
{
    // A double ends near 1.8e308, so these cannot be held, whereas the 1e300 used for a preset
    // count above could be read and clamped. The number fails the file even in "rating", a member
    // that the reader would otherwise ignore.
    for (const char* number : {"1e400", "-1e400", "1e1234567890"})
    {
        SCOPED_TRACE(number);
        writeBrowser(std::string("{\"cards\": [{\"title\": \"t\", \"rating\": ") + number + "}]}");
        EXPECT_THROW(readBrowserIndex(paths), nlohmann::json::parse_error);
        writePlugins(std::string("{\"schema_version\": ") + number + ", \"plugins\": []}");
        EXPECT_THROW(readPluginIndex(paths), nlohmann::json::parse_error);
    }
}

TEST_F(IndexFiles, MistypedFilesThrowTypeErrorsNamingThePlace)
{
    // Null is accepted for the list itself but not for a card, a title or the macros. An object
    // may likewise stand in for the card list, but not for the macros.
    const char* browserCases[] = {
        R"([])",
        R"("text")",
        R"({"cards": 3})",
        R"({"cards": "x"})",
        R"({"cards": [1]})",
        R"({"cards": [null]})",
        R"({"cards": [{"favorite": "yes"}]})",
        R"({"cards": [{"title": null}]})",
        R"({"cards": [{"macros": null}]})",
        R"({"cards": [{"macros": {}}]})",
        R"({"cards": [{"macros": [3]}]})",
        R"({"cards": [{"macros": [{"paramIndex": "4"}]}]})",
        R"({"cards": [{"macros": [{"label": 4}]}]})",
    };
    for (const char* text : browserCases)
    {
        writeBrowser(text);
        EXPECT_THROW(readBrowserIndex(paths), nlohmann::json::type_error) << text;
    }
    const char* pluginCases[] = {
        R"({"plugins": [{"categories": "Pads"}]})",
        R"({"plugins": [{"categories": ["Pads", 3]}]})",
        R"({"plugins": [{"categories": null}]})",
        R"({"plugins": [{"presetCount": null}]})",
        R"({"plugins": [{"type": 1}]})",
    };
    for (const char* text : pluginCases)
    {
        writePlugins(text);
        EXPECT_THROW(readPluginIndex(paths), nlohmann::json::type_error) << text;
    }

    writeBrowser(R"({"cards": [{}, {"title": null}]})");
    try
    {
        readBrowserIndex(paths);
        FAIL();
    }
    catch (const nlohmann::json::type_error& e)
    {
        // Cards are counted from zero, so "card 1" is the second one, the one with the null title.
        // The message has to name both card and member for the place to be found in a long file.
        EXPECT_NE(std::string(e.what()).find("card 1, \"title\": type must be string, but is null"),
                  std::string::npos)
            << e.what();
    }
}

// A bad reference costs only itself: the card stays in the list, the reference becomes empty and
// nothing is thrown.
TEST_F(IndexFiles, ReferencesOutsideTheLibraryReadAsMissing)
{
    writeBrowser(R"({"cards": [{"loadRef": "../../etc/passwd", "imageRef": "/etc/x.png"},
                               {"loadRef": "plugin-states/a.vststate", "imageRef": "assets/plugins/a.png"}]})");
    const auto cards = readBrowserIndex(paths);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].loadRef, "");
    EXPECT_EQ(cards[0].imageRef, "");
    EXPECT_EQ(cards[1].loadRef, "plugin-states/a.vststate");
    EXPECT_EQ(cards[1].imageRef, "assets/plugins/a.png");

    // A check of the first folder alone would let this through. The two steps up lead from assets
    // to the root and then out of it.
    writePlugins(R"({"plugins": [{"imageRef": "assets/../../x.png"}]})");
    EXPECT_EQ(readPluginIndex(paths).at(0).imageRef, "");
}

TEST_F(IndexFiles, FailedWriteThrowsAndKeepsThePreviousFile)
{
    // Puts a good file in place first, so that there is something a failed write could destroy.
    writeBrowserIndex({fullCard()}, paths);
    const std::string before = readBytes(paths.index / "browser-index.json");

    BrowserCard bad;
    bad.title = "\xFF\xFE not UTF-8";
    // The JSON library refuses to write text that is not UTF-8. The old file has to survive this,
    // so nothing of it may be replaced before the new text is complete.
    EXPECT_THROW(writeBrowserIndex({bad}, paths), nlohmann::json::type_error);
    EXPECT_EQ(readBytes(paths.index / "browser-index.json"), before);

    PluginCard badPlugin;
    // The first byte of a two-byte sequence with its second one missing.
    badPlugin.categories = {"\xC3"};
    EXPECT_THROW(writePluginIndex({badPlugin}, paths), nlohmann::json::type_error);

    // The writers do not create folders. Without the index folder even an empty list fails, here
    // with a runtime_error, which nlohmann's type_error is not derived from.
    const LibraryPaths noIndex(temp.path() / "elsewhere");
    EXPECT_THROW(writeBrowserIndex({}, noIndex), std::runtime_error);
    EXPECT_THROW(writePluginIndex({}, noIndex), std::runtime_error);
    EXPECT_EQ(readBytes(paths.index / "browser-index.json"), before);

    // The one entry left is the browser index written at the start. The count would also reveal a
    // plug-in index created by its failed write.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(paths.index))
        ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file is left behind";
}

} // namespace
