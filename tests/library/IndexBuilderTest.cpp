/*
 * Builds small libraries on disk and checks the index that buildLibraryIndex derives from them.
 * The helper functions for ids, joined text and artwork lookup are tested on their own first,
 * because the larger tests rely on the same results. After that a fixture writes presets and
 * templates through the record writers, and damaged files as raw bytes. The index is then built
 * from the folder paths alone, so the files on disk are the only link between the setup and the
 * expectations. Each test sets its files up before the build and compares cards by position, so
 * the order of the result is checked as well.
 */
#include "library/IndexBuilder.h"

#include "library/LibraryTestSupport.h"
#include "library/records/AssetManifest.h"
#include "library/records/ControlTemplate.h"
#include "library/records/PresetRecord.h"
#include "library/records/RegistryFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using namespace vesk::library;
using harvo::test::TempFolder;
using harvo::test::writeBytes;

namespace
{

TEST(VersionlessId, DropsDigitsAfterV)
{
    // Trailing digits go only when a v stands directly before them, and the v itself stays:
    // "acme__synth-v10" becomes "acme__synth-v", while "acme__synth2" and "2024" are left alone.
    // Because the v is kept, a versioned id never collapses into the id of a product without a
    // version.
    const std::pair<const char*, const char*> cases[] = {
        {"acme__synth-v2", "acme__synth-v"},
        {"acme__synth-v10", "acme__synth-v"},
        {"acme__synth2", "acme__synth2"},
        {"acme__synth-v", "acme__synth-v"},
        {"2024", "2024"},
        {"v2", "v"},
        {"", ""},
        {"__", "__"},
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(versionlessId(id), expected) << id;
}

// The separator depends on the text gathered so far, not on the part being added. An empty first
// part therefore leaves no leading dot, but an empty last part still leaves the dot and its spaces
// behind "warm".
TEST(JoinWithMiddleDot, SeparatorsOnlyAfterText)
{
    EXPECT_EQ(joinWithMiddleDot({"warm", "dark"}), "warm \xC2\xB7 dark");
    EXPECT_EQ(joinWithMiddleDot({"", "dark"}), "dark");
    EXPECT_EQ(joinWithMiddleDot({"warm", ""}), "warm \xC2\xB7 ");
    EXPECT_EQ(joinWithMiddleDot({}), "");
}

TEST(FindArtworkRef, ExactThenVersionless)
{
    // Both maps describe one image, known by its full id and by its versionless id. The v3 lookup
    // hits the first map. The v2 lookup misses there, is cut to "acme__synth-v" and hits the
    // second. "acme__synth" has no v to cut at and matches neither, which gives an empty reference
    // instead of an error.
    const ArtworkMap byId{{"acme__synth-v3", "assets/a.png"}};
    const ArtworkMap byVersionless{{"acme__synth-v", "assets/a.png"}};
    EXPECT_EQ(findArtworkRef(byId, byVersionless, "acme__synth-v3"), "assets/a.png");
    EXPECT_EQ(findArtworkRef(byId, byVersionless, "acme__synth-v2"), "assets/a.png");
    EXPECT_EQ(findArtworkRef(byId, byVersionless, "acme__synth"), "");
}

// A small library: presets of three plug-ins, two templates, a manifest and a registry.
class IndexBuilder : public ::testing::Test
{
protected:
    TempFolder temp;
    // Initialised from temp, so it has to stay declared after it.
    LibraryPaths paths{temp.path()};

    // Runs before each test body, because the helpers and the raw writes below put files straight
    // into the library folders.
    void SetUp() override { ensureLibraryFolders(paths.root); }

    // The file is named after the preset id unless a name is given, so two presets with the same
    // id would overwrite each other and count as one.
    void addPreset(const Preset& preset, const std::string& fileName = {})
    {
        StoredPreset stored;
        stored.preset = preset;
        writePreset(stored, paths.presets / ((fileName.empty() ? preset.presetId : fileName) + ".json"));
    }

    // An empty id list leaves that side of the template without pages. Voice ids always get a
    // second page holding "99", which makes it visible if macros are ever taken from more than the
    // first page.
    void addTemplate(const std::string& id, const std::vector<std::string>& voiceIds,
                     const std::vector<std::string>& fxIds)
    {
        StoredTemplate stored;
        stored.tmpl.templateId = id;
        auto page = [](const std::vector<std::string>& ids)
        {
            ControlPage p;
            p.name = "Main";
            for (std::size_t i = 0; i < ids.size(); ++i)
            {
                TemplateEncoder encoder;
                // The encoder's position and its parameter id are kept apart on purpose: the
                // expected macros carry the number read from the id, not the position on the page.
                encoder.index = static_cast<int>(i);
                encoder.parameter.id = ids[i];
                encoder.parameter.name = "Knob " + ids[i];
                p.encoders.push_back(encoder);
            }
            return p;
        };
        if (!voiceIds.empty())
            stored.tmpl.controlMapping.voicePages = {page(voiceIds), page({"99"})};
        if (!fxIds.empty())
            stored.tmpl.controlMapping.fxPages = {page(fxIds)};
        writeTemplate(stored, paths.templates / (id + ".json"));
    }

    // Fills only the plug-in identity and leaves the metadata vendor and product empty, so a test
    // that wants the fallback to metadata has to set those itself.
    static Preset preset(const std::string& id, const std::string& vendor, const std::string& product)
    {
        Preset p;
        p.presetId = id;
        p.name = id + " name";
        p.pluginIdentity.vendor = vendor;
        p.pluginIdentity.product = product;
        return p;
    }
};

TEST_F(IndexBuilder, EmptyLibraryGivesEmptyLists)
{
    const auto index = buildLibraryIndex(paths);
    EXPECT_TRUE(index.cards.empty());
    EXPECT_TRUE(index.plugins.empty());
    // A root that does not exist gives the same empty result and does not throw.
    const auto nowhere = buildLibraryIndex(LibraryPaths(temp.path() / "missing"));
    EXPECT_TRUE(nowhere.cards.empty());
}

TEST_F(IndexBuilder, CardsFromPresetRecords)
{
    Preset first = preset("a-pad", "Acme", "Synth");
    // The metadata disagrees with the plug-in identity here, so the card can show "Acme" and
    // "Synth" only if the identity takes precedence.
    first.metadata.vendor = "Other";
    first.metadata.product = "Other";
    first.browser.displayName = "Warm Pad";
    first.browser.favorite = true;
    first.metadata.category = "Pads";
    first.metadata.character = {"warm", "dark"};
    first.metadata.bank = "Factory";
    first.metadata.pack = "Starter";
    first.metadata.author = "Ann";
    first.load.ref = "plugin-states/a-pad.vststate";
    first.load.sourceDependent = true;
    first.templateRef = "synth";
    addPreset(first);
    // Ids are read as leading integers: " 7" gives 7, "12x" gives 12 and "+4" gives 4, while "",
    // "abc" and "-" hold no number and are dropped. 2147483648 is one above INT_MAX and is
    // skipped, not clamped, whereas -2147483648 is exactly INT_MIN and stays. Six of the eleven
    // ids survive.
    addTemplate("synth",
                {"3", "", "abc", " 7", "12x", "-2", "+4", "-", "2147483648", "99999999999", "-2147483648"},
                {});

    // With an empty identity, vendor and product come from the metadata, and with no display name
    // the title comes from the record's name.
    Preset second = preset("b-bass", "", "");
    second.name = "Deep";
    second.kind = PresetKind::Fx;
    second.metadata.vendor = "Acme";
    second.metadata.product = "Synth";
    second.templateRef = "synth"; // no fx pages: no macros
    addPreset(second);

    Preset third = preset("c-keys", "", "Keys");
    third.kind = PresetKind::Fx;
    third.templateRef = "many";
    addPreset(third);
    // Twelve fx ids against a limit of eight macros: 0 to 7 are kept and 8 to 11 are cut. The
    // single voice id would give just one macro, so a count of eight also shows that an fx preset
    // reads the fx pages.
    addTemplate("many", {"1"}, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"});

    Preset fourth = preset("d-evil", "Acme", "");
    fourth.templateRef = "../templates/synth";
    fourth.load.ref = "../../etc/passwd";
    addPreset(fourth);

    const auto index = buildLibraryIndex(paths);
    ASSERT_EQ(index.cards.size(), 4u);

    // The positions used from here on rely on the cards coming out in the order of the preset ids,
    // which are also the file names.
    const BrowserCard& a = index.cards[0];
    EXPECT_EQ(a.presetId, "a-pad");
    EXPECT_EQ(a.title, "Warm Pad");
    EXPECT_EQ(a.vendor, "Acme");
    EXPECT_EQ(a.product, "Synth");
    EXPECT_EQ(a.subtitle, "Acme \xC2\xB7 Synth");
    EXPECT_EQ(a.category, "Pads");
    EXPECT_EQ(a.character, "warm \xC2\xB7 dark");
    EXPECT_TRUE(a.favorite);
    EXPECT_EQ(a.kind, "instrument");
    EXPECT_EQ(a.bank, "Factory");
    EXPECT_EQ(a.pack, "Starter");
    EXPECT_EQ(a.author, "Ann");
    EXPECT_EQ(a.loadMechanism, "vesk_state");
    EXPECT_EQ(a.loadRef, "plugin-states/a-pad.vststate");
    EXPECT_TRUE(a.sourceDependent);
    EXPECT_EQ(a.macros, (std::vector<CardMacro>{{3, "Knob 3"},
                                                {7, "Knob  7"},
                                                {12, "Knob 12x"},
                                                {-2, "Knob -2"},
                                                {4, "Knob +4"},
                                                {INT_MIN, "Knob -2147483648"}}))
        << "signs are read, numbers that do not fit an int are skipped";

    const BrowserCard& b = index.cards[1];
    EXPECT_EQ(b.title, "Deep");
    EXPECT_EQ(b.vendor, "Acme");
    EXPECT_EQ(b.product, "Synth");
    EXPECT_EQ(b.kind, "fx");
    EXPECT_TRUE(b.macros.empty());

    const BrowserCard& c = index.cards[2];
    EXPECT_EQ(c.subtitle, "Keys");
    ASSERT_EQ(c.macros.size(), 8u);
    EXPECT_EQ(c.macros.back(), (CardMacro{7, "Knob 7"}));

    const BrowserCard& d = index.cards[3];
    EXPECT_EQ(d.subtitle, "Acme");
    EXPECT_TRUE(d.macros.empty()) << "a template reference with a separator is not followed";
    EXPECT_EQ(d.loadRef, "") << "a state file outside the library is not handed on";
}

TEST_F(IndexBuilder, SkipsRecordsItCannotRead)
{
    addPreset(preset("good", "Acme", "Synth"));
    addPreset(preset("upper", "Acme", "Synth"));
    // The extension is compared with case, so "upper.JSON" is passed over although its content is
    // a valid record.
    fs::rename(paths.presets / "upper.json", paths.presets / "upper.JSON");
    writeBytes(paths.presets / "broken.json", "{\"preset_id\": ");
    writeBytes(paths.presets / "null.json", "null");
    writeBytes(paths.presets / "newer.json", R"({"schema_version": 2, "preset_id": "newer"})");
    // The version is too large for a 64-bit integer. Like the newer, the null and the cut-off
    // record it costs only its own card: the build goes on and does not throw.
    writeBytes(paths.presets / "huge.json",
               R"({"schema_version": 18446744073709551616000, "preset_id": "huge"})");
    writeBytes(paths.presets / "notes.txt", "{}");
    const auto index = buildLibraryIndex(paths);
    ASSERT_EQ(index.cards.size(), 1u);
    EXPECT_EQ(index.cards[0].presetId, "good");
}

TEST_F(IndexBuilder, PluginTallyTypesAndCategories)
{
    Preset a = preset("1", "Acme", "Synth");
    a.metadata.category = "Pads";
    // "ACME" and "Acme" lead to the same plug-in id, so both presets count for one entry, which
    // keeps the spelling of the first.
    Preset b = preset("2", "ACME", "Synth");
    b.kind = PresetKind::Fx;
    b.metadata.category = "Ignored";
    // Once a preset has a categories list its single category is not used, hence no "Ignored". The
    // first name of each pair counts, empty names are left out and "Pads" is already there from
    // the first preset, which adds just "Bass" and "Lead".
    b.metadata.categories = {{"Bass", "Sub"}, {"", ""}, {"Pads", ""}, {"Lead", ""}};
    Preset c = preset("3", "Beta", "Verb");
    c.kind = PresetKind::Fx;
    Preset d = preset("4", "Beta", "Verb");
    d.kind = PresetKind::Fx;
    Preset e = preset("5", "Beta", "Verb");
    Preset nameless = preset("6", "", "");
    for (const auto& p : {a, b, c, d, e, nameless})
        addPreset(p);

    const auto index = buildLibraryIndex(paths);
    EXPECT_EQ(index.cards.size(), 6u);
    ASSERT_EQ(index.plugins.size(), 2u) << "a preset without vendor and product makes no plug-in entry";
    const PluginCard& acme = index.plugins[0];
    EXPECT_EQ(acme.pluginId, "acme__synth");
    EXPECT_EQ(acme.vendor, "Acme");
    EXPECT_EQ(acme.presetCount, 2);
    // One instrument and one fx preset are a draw and give "instrument". Beta has two fx presets
    // against one instrument and becomes "fx".
    EXPECT_EQ(acme.type, "instrument");
    EXPECT_EQ(acme.categories, (std::vector<std::string>{"Pads", "Bass", "Lead"}));
    EXPECT_EQ(acme.source, "nks");
    EXPECT_EQ(acme.path, "");
    const PluginCard& beta = index.plugins[1];
    EXPECT_EQ(beta.presetCount, 3);
    EXPECT_EQ(beta.type, "fx");
}

TEST_F(IndexBuilder, RegistryMergeArtworkAndOrder)
{
    Preset acme = preset("1", "Acme", "Synth");
    acme.metadata.category = "Pads";
    addPreset(acme);
    addPreset(preset("2", "Beta", "Keys v2"));

    AssetManifest manifest;
    auto asset = [](const char* vendor, const char* product, const char* ref)
    {
        AssetEntry entry;
        entry.vendor = vendor;
        entry.product = product;
        entry.kind = "product_art";
        entry.ref = ref;
        return entry;
    };
    // Acme Synth appears twice and the first reference is the one kept. The asset for "Keys v3"
    // serves the preset of "Keys v2" through the versionless id.
    manifest.assets = {
        asset("Acme", "Synth", "plugins/acme__synth.png"),
        asset("Beta", "Keys v3", "plugins/beta__keys-v3.png"), asset("Acme", "Synth", "plugins/second.png"),
        asset("Zeta", "Delay", "../../outside.png"), asset("alpha", "Verb", "plugins/alpha__verb.png")};
    writeAssetManifest(manifest, paths.assets / "manifest.json");

    auto entry = [](const char* vendor, const char* product, const char* kind, const char* path)
    {
        RegistryEntry r;
        r.vendor = vendor;
        r.product = product;
        r.kind = kind;
        r.path = path;
        r.uniqueId = std::string("id-") + path;
        return r;
    };
    RegistryEntry verb = entry("alpha", "Verb", "fx", "/v/verb.vst3");
    verb.category = "Reverb";
    // "Acme Inc" and "Zeta GmbH" are matched with the plain vendor names, so four registry entries
    // give three plug-ins. For Zeta the first entry decides: its path is used, and its empty kind
    // gives "unknown" even though the second entry says "fx".
    writeRegistry({entry("Acme Inc", "Synth", "instrument", "/v/synth.vst3"),
                   entry("Zeta", "Delay", "", "/v/d1.vst3"), entry("Zeta GmbH", "Delay", "fx", "/v/d2.vst3"),
                   verb},
                  paths.registry / "plugins.json");

    const auto index = buildLibraryIndex(paths);
    ASSERT_EQ(index.plugins.size(), 4u);
    std::vector<std::string> vendors;
    for (const auto& p : index.plugins)
        vendors.push_back(p.vendor);
    // Vendors are sorted with case, and capitals come before small letters, which puts "alpha"
    // behind "Zeta".
    EXPECT_EQ(vendors, (std::vector<std::string>{"Acme", "Beta", "Zeta", "alpha"}));

    const PluginCard& synth = index.plugins[0];
    EXPECT_EQ(synth.pluginId, "acme__synth");
    EXPECT_EQ(synth.source, "both");
    EXPECT_EQ(synth.path, "/v/synth.vst3");
    EXPECT_EQ(synth.format, "vst3");
    EXPECT_EQ(synth.uniqueId, "id-/v/synth.vst3");
    EXPECT_EQ(synth.presetCount, 1);
    // Manifest references are relative to the assets folder, while those in the index start at the
    // library root, hence the added "assets/".
    EXPECT_EQ(synth.imageRef, "assets/plugins/acme__synth.png");

    const PluginCard& keys = index.plugins[1];
    EXPECT_EQ(keys.imageRef, "assets/plugins/beta__keys-v3.png");
    EXPECT_EQ(keys.source, "nks");

    const PluginCard& delay = index.plugins[2];
    EXPECT_EQ(delay.pluginId, "zeta__delay");
    EXPECT_EQ(delay.type, "unknown");
    EXPECT_EQ(delay.path, "/v/d1.vst3");
    EXPECT_EQ(delay.source, "vst3_scan");
    EXPECT_EQ(delay.imageRef, "") << "an asset outside the library is not used";
    EXPECT_EQ(delay.presetCount, 0);

    const PluginCard& alpha = index.plugins[3];
    EXPECT_EQ(alpha.type, "fx");
    EXPECT_EQ(alpha.categories, std::vector<std::string>{"Reverb"});
    EXPECT_EQ(alpha.imageRef, "assets/plugins/alpha__verb.png");

    ASSERT_EQ(index.cards.size(), 2u);
    EXPECT_EQ(index.cards[0].pluginPath, "/v/synth.vst3");
    EXPECT_EQ(index.cards[0].pluginFormat, "vst3");
    EXPECT_EQ(index.cards[0].pluginUniqueId, "id-/v/synth.vst3");
    EXPECT_EQ(index.cards[0].imageRef, "assets/plugins/acme__synth.png");
    // Without a registry entry the card has no plug-in path, but the artwork does not depend on
    // the registry and is still found.
    EXPECT_EQ(index.cards[1].pluginPath, "");
    EXPECT_EQ(index.cards[1].imageRef, "assets/plugins/beta__keys-v3.png");
}

// Unlike a broken preset, which is skipped, a broken registry or manifest stops the whole build.
TEST_F(IndexBuilder, MalformedManifestOrRegistryThrows)
{
    addPreset(preset("1", "Acme", "Synth"));
    writeBytes(paths.registry / "plugins.json", "{\"plugins\": [");
    EXPECT_THROW(buildLibraryIndex(paths), nlohmann::json::parse_error);
    // The broken registry has to go first, or it could raise the second error in place of the
    // manifest. The manifest is valid JSON with a number where text belongs, so the error is a
    // type_error and not a parse_error.
    fs::remove(paths.registry / "plugins.json");
    writeBytes(paths.assets / "manifest.json", R"({"assets": [{"ref": 3}]})");
    EXPECT_THROW(buildLibraryIndex(paths), nlohmann::json::type_error);
}

} // namespace
