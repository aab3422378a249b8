/*
 * Checks the single-pass reader for the two index files, which returns either the finished list or
 * no value at all. One test sends cards and plug-ins through the index writers and expects them
 * back unchanged. The others feed it hand-written text: first unusual forms that it accepts, then
 * forms that it declines. Declining does not mean that a text is damaged, only that the slower
 * document reader has to decide.
 */
#include "library/IndexFastRead.h"
#include "library/IndexFiles.h"
#include "library/records/RecordJson.h"

#include "library/LibraryTestSupport.h"

#include <gtest/gtest.h>

using namespace vesk::library;
using harvo::test::readBytes;
using harvo::test::TempFolder;

namespace
{

// The number varies the flags and the category: card 1 has "Pads" and both flags off, card 2 has
// no category and is source dependent, card 3 has "Pads" and is a favourite.
BrowserCard oddCard(int i)
{
    BrowserCard card;
    card.presetId = "p-" + std::to_string(i);
    // Mixes characters that JSON must escape with a slash, which needs no escape. The subtitle
    // below holds UTF-8 sequences of two, three and four bytes.
    card.title = "Quote \" back \\ slash / tab\t ctl\x01\x1f end";
    card.subtitle = "Acme \xC2\xB7 Synth \xE2\x82\xAC \xF0\x9F\x8E\xB9";
    card.imageRef = "assets/a.png";
    card.category = i % 2 ? "Pads" : "";
    card.character = "warm \xC2\xB7 dark";
    card.vendor = "Acme";
    card.product = "Synth";
    card.favorite = i % 3 == 0;
    card.kind = "fx";
    card.loadMechanism = "vesk_state";
    card.loadRef = "plugin-states/x.vststate";
    card.sourceDependent = i % 2 == 0;
    card.pluginPath = "C:\\Program Files\\Common Files\\VST3\\Synth.vst3";
    card.macros = {{-7, "Cut\noff"}, {2147483647, ""}};
    return card;
}

// What the index writer writes, the single pass reads back exactly.
TEST(IndexFastRead, ReadsWhatTheWriterWritesExactly)
{
    TempFolder temp;
    LibraryPaths paths{temp.path()};
    std::filesystem::create_directories(paths.index);

    // The default card covers empty texts and an empty macro list.
    std::vector<BrowserCard> cards{BrowserCard{}, oddCard(1), oddCard(2), oddCard(3)};
    writeBrowserIndex(cards, paths);
    const auto read = fastread::browserCards(readBytes(paths.index / "browser-index.json"));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, cards);

    PluginCard plugin;
    plugin.pluginId = "acme__synth";
    plugin.vendor = "Acme \xC3\xA9";
    plugin.product = "Synth \"2\"";
    plugin.type = "fx";
    plugin.presetCount = 42;
    plugin.categories = {"Pads", "", "Keys"};
    plugin.source = "both";
    plugin.path = "/x.vst3";
    std::vector<PluginCard> plugins{plugin, PluginCard{}};
    writePluginIndex(plugins, paths);
    const auto readPlugins = fastread::pluginCards(readBytes(paths.index / "plugin-index.json"));
    ASSERT_TRUE(readPlugins.has_value());
    EXPECT_EQ(*readPlugins, plugins);
}

// Hand-written texts the single pass takes, and what it makes of them.
TEST(IndexFastRead, TakesWellFormedTextLikeTheDocumentReader)
{
    const auto read = fastread::browserCards(
        "\xEF\xBB\xBF {\"x\": [1, {\"y\": [true, false, null, -0, \"s\"]}], \"cards\": [{\"title\": "
        "\"gone\"}],"
        " \"cards\" : [ { \"t\\u0069tle\": \"\\u00e9\\ud83c\\udfb9\\n\", \"title\": \"second\","
        " \"macros\": [{\"paramIndex\": 1}], \"macros\": [{\"paramIndex\": true, \"label\": \"L\"},"
        " {\"paramIndex\": 99999999999, \"z\": {}}, {\"paramIndex\": -99999999999}],"
        " \"favorite\": true, \"unknown\": {\"deep\": [[[]]]} }, {} ], \"schema_version\": 5 } trailing [");
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), 2u);
    const BrowserCard& card = (*read)[0];
    EXPECT_EQ(card.title, "second");
    EXPECT_TRUE(card.favorite);
    const std::vector<CardMacro> macros{{1, "L"}, {INT_MAX, ""}, {INT_MIN, ""}};
    EXPECT_EQ(card.macros, macros);
    EXPECT_EQ((*read)[1], BrowserCard{});

    // The surrogate pair d83c dfb9 has to be joined into the one code point U+1F3B9, which takes
    // four bytes in UTF-8.
    const auto escaped = fastread::browserCards("{\"cards\":[{\"title\":\"\\u00e9\\ud83c\\udfb9\\n\\/\"}]}");
    ASSERT_TRUE(escaped.has_value());
    EXPECT_EQ((*escaped)[0].title, "\xC3\xA9\xF0\x9F\x8E\xB9\n/");

    const auto none = fastread::browserCards("{\"cards\": null}");
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());

    const auto defaults = fastread::pluginCards("{\"plugins\":[{\"vendor\":\"V\"}]}");
    ASSERT_TRUE(defaults.has_value());
    EXPECT_EQ((*defaults)[0].type, "instrument");
    EXPECT_EQ((*defaults)[0].source, "nks");
}

// Texts the single pass leaves to the document reader, which gives the documented errors.
TEST(IndexFastRead, LeavesEverythingElseToTheDocumentReader)
{
    // 300 nested arrays are within the 512 levels that the document reader parses, so the single
    // pass gives up earlier by itself.
    const std::string deep = "{\"cards\":[{\"x\":" + std::string(300, '[') + std::string(300, ']') + "}]}";
    // Some of these are readable by the other route: an object in place of the card list, or a
    // fractional paramIndex. The raw bytes are invalid UTF-8: C0 AF is an overlong form, ED A0 80
    // encodes a surrogate and F4 90 80 80 lies above U+10FFFF.
    const std::vector<std::string> texts{
        "",
        "   ",
        "[]",
        "{\"cards\": {\"a\": {}}}",
        "{\"cards\": [null]}",
        "{\"cards\": [{\"title\": 5}]}",
        "{\"cards\": [{\"title\": null}]}",
        "{\"cards\": [{\"favorite\": 1}]}",
        "{\"cards\": [{\"macros\": [{\"paramIndex\": 1.5}]}]}",
        "{\"cards\": [{\"macros\": [{\"paramIndex\": 1e400}]}]}",
        "{\"cards\": [], \"schema_version\": 1e400}",
        "{\"cards\": [], \"schema_version\": 99999999999999999999}",
        "{\"cards\": [], \"schema_version\": 01}",
        "{\"cards\": [{\"title\": \"a\x01\"}]}",
        "{\"cards\": [{\"title\": \"\xC0\xAF\"}]}",
        "{\"cards\": [{\"title\": \"\xED\xA0\x80\"}]}",
        "{\"cards\": [{\"title\": \"\xF4\x90\x80\x80\"}]}",
        "{\"cards\": [{\"title\": \"\\ud83c\"}]}",
        "{\"cards\": [{\"title\": \"\\udfb9\"}]}",
        "{\"cards\": [{\"title\": \"\\x\"}]}",
        "{\"cards\": [{\"title\": \"open",
        "{\"cards\": [{},]}",
        "{\"cards\": [] ,}",
        "{\"cards\": [{\"title\": \"a\"} {}]}",
        "{\"cards\": tru}",
        "\xEF\xBB{\"cards\": []}",
        deep,
    };
    for (const auto& text : texts)
    {
        // Cut to 80 characters because the nested text alone is more than 600 long.
        SCOPED_TRACE(text.substr(0, 80));
        EXPECT_FALSE(fastread::browserCards(text).has_value());
    }
    EXPECT_FALSE(fastread::pluginCards("{\"plugins\": [{\"categories\": [1]}]}").has_value());
    EXPECT_FALSE(fastread::pluginCards("{\"plugins\": [{\"presetCount\": \"3\"}]}").has_value());
}

} // namespace
