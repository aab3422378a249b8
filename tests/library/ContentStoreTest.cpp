/*
 * Checks saving and loading of presets, with their optional templates, in a library folder on
 * disk. The fixture creates a fresh library for each test and offers helpers that write presets
 * and an asset manifest; the tests then load entries or read the written JSON back. Loading joins
 * the stored preset with an image reference looked up in the manifest by vendor and product.
 * Further tests fix what happens with identifiers, references and folders that cannot be used.
 */
#include "library/ContentStore.h"

#include "library/LibraryTestSupport.h"
#include "library/records/AssetManifest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using namespace vesk::library;
using harvo::test::readBytes;
using harvo::test::TempFolder;
using harvo::test::writeBytes;

namespace
{

class ContentStore : public ::testing::Test
{
protected:
    // temp must stay above paths: members are initialised in the order they are declared, and
    // paths is built from temp.path().
    TempFolder temp;
    LibraryPaths paths{temp.path()};

    // Needed before any save, since saving does not create missing folders, as
    // SaveIntoMissingFoldersFails shows.
    void SetUp() override { ensureLibraryFolders(paths.root); }

    void save(const std::string& id, const std::string& vendor, const std::string& product)
    {
        Preset p;
        p.presetId = id;
        p.pluginIdentity.vendor = vendor;
        p.pluginIdentity.product = product;
        p.load.ref = "plugin-states/" + id + ".vststate";
        // No template is passed below, so this reference must survive the save unchanged.
        p.templateRef = "kept";
        savePresetWithTemplate(paths, p, nullptr);
    }

    // Writes the whole manifest anew in the order given. The order matters, since the first
    // matching entry wins.
    void manifest(std::vector<std::array<const char*, 4>> entries)
    {
        AssetManifest m;
        for (const auto& [vendor, product, kind, ref] : entries)
        {
            AssetEntry e;
            e.vendor = vendor;
            e.product = product;
            e.kind = kind;
            e.ref = ref;
            m.assets.push_back(e);
        }
        writeAssetManifest(m, paths.assets / "manifest.json");
    }
};

TEST_F(ContentStore, LoadsPresetWithArtwork)
{
    save("pad", "North Hill", "Poly Pad");
    save("bare", "", "Poly Pad");
    save("none", "", "");
    manifest({{{"North  Hill", "Poly-Pad", "screenshot", "plugins/first.png"}},
              {{"North Hill", "Poly Pad", "product_art", "plugins/second.png"}},
              {{"", "Poly Pad", "product_art", "plugins/__poly-pad.png"}}});

    const PresetEntry pad = loadPresetEntry(paths, "pad");
    EXPECT_EQ(pad.preset.presetId, "pad");
    EXPECT_EQ(pad.templateRef, "kept");
    EXPECT_EQ(pad.loadRef, "plugin-states/pad.vststate");
    // Names are compared in a normalised form: "North  Hill" with two spaces and "Poly-Pad" match
    // "North Hill" and "Poly Pad". The first two entries both fit, and the earlier one wins
    // although its kind is screenshot.
    EXPECT_EQ(pad.imageRef, "assets/plugins/first.png");
    // An empty vendor is not a wildcard: the first two entries have the same product, yet the
    // third, whose vendor is empty too, is chosen.
    EXPECT_EQ(loadPresetEntry(paths, "bare").imageRef, "assets/plugins/__poly-pad.png");

    // Without vendor and product the manifest is not read, so a damaged one does not matter.
    writeBytes(paths.assets / "manifest.json", "{ damaged");
    EXPECT_EQ(loadPresetEntry(paths, "none").imageRef, "");
    // pad has a vendor and a product, so its lookup does read the file, and the parse error
    // reaches the caller.
    EXPECT_THROW(loadPresetEntry(paths, "pad"), nlohmann::json::parse_error);
}

TEST_F(ContentStore, RefusesIdentifiersOutsideTheFolder)
{
    // A real file outside the presets folder, because a missing one would raise std::runtime_error
    // too.
    writeBytes(temp.path() / "secret.json", R"({"preset_id": "secret"})");
    for (const char* id : {"", ".", "..", "../secret", "/etc/passwd", "a/b", "..\\secret"})
        EXPECT_THROW(loadPresetEntry(paths, id), std::runtime_error) << id;

    try
    {
        loadPresetEntry(paths, "missing");
        // Reached only when nothing was thrown; FAIL records that and returns from the test.
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()), "no preset at " + (paths.presets / "missing.json").string());
    }
}

TEST_F(ContentStore, LoadRefOutsideTheLibraryIsMissing)
{
    Preset p;
    p.presetId = "evil";
    // Saving takes the reference as it is. Loading drops it, giving an empty loadRef instead of an
    // exception, so the preset itself still loads.
    p.load.ref = "../../home/user/.ssh/id_rsa";
    savePresetWithTemplate(paths, p, nullptr);
    EXPECT_EQ(loadPresetEntry(paths, "evil").loadRef, "");
}

TEST_F(ContentStore, SavesPresetWithTemplate)
{
    StoredPreset stored;
    stored.preset.presetId = "lead";
    stored.preset.templateRef = "old";
    // A key outside the Preset fields, which has to come back from the file unchanged.
    stored.extras["x_custom"] = 5;
    ControlTemplate tmpl;
    tmpl.templateId = "lead-template";
    savePresetWithTemplate(paths, stored, &tmpl);

    EXPECT_EQ(stored.preset.templateRef, "old") << "the caller's preset is left unchanged";
    const auto written = readPreset(paths.presets / "lead.json");
    // The id of the saved template replaces the reference "old", but in the file only.
    EXPECT_EQ(written.preset.templateRef, "lead-template");
    EXPECT_EQ(written.extras.at("x_custom"), 5);
    const auto storedTemplate = readTemplate(paths.templates / "lead-template.json");
    EXPECT_EQ(storedTemplate.tmpl.templateId, "lead-template");
    EXPECT_TRUE(storedTemplate.extras.empty());
}

TEST_F(ContentStore, SaveChecksIdentifiersBeforeWriting)
{
    ControlTemplate tmpl;
    tmpl.templateId = "../../escape";
    Preset p;
    p.presetId = "ok";
    // Each half pairs one bad identifier with one good one and checks that the good one's file was
    // not written. Both identifiers must therefore be checked before the first write, or a failed
    // save could leave half a pair behind.
    EXPECT_THROW(savePresetWithTemplate(paths, p, &tmpl), std::runtime_error);
    EXPECT_FALSE(fs::exists(paths.presets / "ok.json"));

    tmpl.templateId = "fine";
    p.presetId = "../escape";
    EXPECT_THROW(savePresetWithTemplate(paths, p, &tmpl), std::runtime_error);
    EXPECT_FALSE(fs::exists(paths.templates / "fine.json"));
    EXPECT_FALSE(fs::exists(temp.path() / "escape.json"));
}

TEST_F(ContentStore, SaveIntoMissingFoldersFails)
{
    // These paths never pass through ensureLibraryFolders. Only the presets folder is made, so it
    // is the template that cannot be written.
    const LibraryPaths bare(temp.path() / "bare");
    fs::create_directories(bare.presets);
    Preset p;
    p.presetId = "p";
    ControlTemplate tmpl;
    tmpl.templateId = "t";
    try
    {
        savePresetWithTemplate(bare, p, &tmpl);
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        // rfind with position 0 looks only at the start of the message, so this is a prefix test
        // that leaves the rest open.
        EXPECT_EQ(std::string(e.what()).rfind("cannot write template ", 0), 0u) << e.what();
    }
    // Now the other way round: the templates folder exists and the presets folder does not.
    fs::remove_all(bare.presets);
    fs::create_directories(bare.templates);
    try
    {
        savePresetWithTemplate(bare, p, &tmpl);
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()).rfind("cannot write preset ", 0), 0u) << e.what();
    }
}

} // namespace
