/*
 * Runs the artwork import on real files in a temporary folder, with a small writer in place of a
 * real image decoder. The tests lay out source images, pass hits or vendor roots to the import
 * together with the writer, then check the two counters, the manifest and the files under
 * assets/plugins. The writer records its calls, so a hit it refused can be told from one that
 * never reached it. No state is shared between tests: each has its own folder and writer.
 */
#include "library/ArtworkImport.h"

#include "library/LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace vesk::library;
using harvo::test::readBytes;
using harvo::test::TempFolder;
using harvo::test::writeBytes;

namespace
{

// Copies the source as it is; refuses sources whose name holds "bad", throws for "throw".
class CopyWriter final : public ArtworkImageWriter
{
public:
    std::vector<int> sizes;

    bool write(const fs::path& source, const fs::path& target, int maxSize) override
    {
        // Recorded before any refusal, so sizes counts attempts rather than successes.
        sizes.push_back(maxSize);
        const std::string name = source.string();
        // The search covers the whole path, not only the file name, so a temporary folder whose
        // own name held one of these words would trip it too.
        if (name.find("throw") != std::string::npos)
            throw std::runtime_error("decoder failed");
        if (name.find("bad") != std::string::npos)
            return false;
        std::error_code error;
        fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
        return !error;
    }
};

TEST(ArtworkImport, ImportsFirstImageOfEachPlugin)
{
    TempFolder temp;
    const fs::path assets = temp.path() / "lib" / "assets";
    const std::vector<ArtworkHit> hits{
        {"Acme", "Synth", "product_art", temp.path() / "synth.png"},
        {"ACME", "synth!", "screenshot", temp.path() / "other.png"}, // same identifier: ignored
        {"Acme", "Pad", "product_art", temp.path() / "bad.png"},     // the writer refuses it
        {"Acme", "Pad", "screenshot", temp.path() / "pad.jpg"},      // so the next one may try
        {"Acme", "Keys", "product_art", temp.path() / "throw.png"},
    };
    for (const auto& hit : hits)
        writeBytes(hit.file, "image " + hit.file.filename().string());

    CopyWriter writer;
    AssetManifest manifest;
    // Starting at -1 shows that the call sets both counters itself instead of adding to them.
    int imported = -1;
    int skipped = -1;
    importArtworkHits(hits, assets, writer, manifest, imported, skipped);
    EXPECT_EQ(imported, 2);
    // bad.png and throw.png are the two skipped ones: an exception from the writer counts like a
    // refusal and does not stop the import. The duplicate other.png is in neither count.
    EXPECT_EQ(skipped, 2);
    // Four calls for five hits, since the duplicate never reaches the writer.
    EXPECT_EQ(writer.sizes, (std::vector<int>{512, 512, 512, 512}));
    ASSERT_EQ(manifest.assets.size(), 2u);
    const AssetEntry& synth = manifest.assets[0];
    EXPECT_EQ(synth.vendor, "Acme");
    EXPECT_EQ(synth.product, "Synth");
    EXPECT_EQ(synth.kind, "product_art");
    // The name is the lower-cased vendor and product joined by two underscores. It ends in .png
    // even for a .jpg source, as with pad.jpg below.
    EXPECT_EQ(synth.ref, "plugins/acme__synth.png");
    EXPECT_EQ(synth.sourcePath, (temp.path() / "synth.png").string());
    EXPECT_EQ(synth.sourceHash, hashFileContents(temp.path() / "synth.png"));
    EXPECT_EQ(manifest.assets[1].ref, "plugins/acme__pad.png");
    EXPECT_EQ(manifest.assets[1].kind, "screenshot");
    EXPECT_EQ(readBytes(assets / "plugins" / "acme__synth.png"), "image synth.png");

    // A manifest that already lists an identifier keeps it.
    importArtworkHits({hits[0]}, assets, writer, manifest, imported, skipped);
    // Both counters go from 2 to 0: a hit already listed is neither imported nor skipped.
    EXPECT_EQ(imported, 0);
    EXPECT_EQ(skipped, 0);
    EXPECT_EQ(manifest.assets.size(), 2u);
}

TEST(ArtworkImport, PackFromVendorFoldersWritesTheManifest)
{
    TempFolder temp;
    const fs::path root = temp.path() / "image";
    // Massive holds an image itself, so its vendor comes from the root. Synth sits one level
    // deeper, so its vendor is the folder Acme.
    writeBytes(root / "Massive" / "MST_plugin.png", "m");
    writeBytes(root / "Acme" / "Synth" / "MST_artwork.png", "s");
    const fs::path assets = temp.path() / "assets";
    fs::create_directories(assets);
    // Not valid JSON, so the import has to replace the old manifest without needing to parse it.
    writeBytes(assets / "manifest.json", "old");

    CopyWriter writer;
    int imported = 0;
    int skipped = 0;
    const AssetManifest manifest =
        importArtworkPack({{"Native Instruments", root}}, assets, writer, imported, skipped);
    EXPECT_EQ(imported, 2);
    EXPECT_EQ(manifest.schemaVersion, 1);
    EXPECT_EQ(manifest.assets.size(), 2u);
    EXPECT_EQ(readAssetManifest(assets / "manifest.json"), manifest);
    EXPECT_TRUE(fs::exists(assets / "plugins" / "native-instruments__massive.png"));
    EXPECT_TRUE(fs::exists(assets / "plugins" / "acme__synth.png"));

    // Nothing found: the manifest is rebuilt empty, the images stay.
    importArtworkPack({}, assets, writer, imported, skipped);
    EXPECT_TRUE(readAssetManifest(assets / "manifest.json").assets.empty());
    EXPECT_TRUE(fs::exists(assets / "plugins" / "acme__synth.png"));
}

TEST(ArtworkImport, ManifestThatCannotBeWrittenThrows)
{
    TempFolder temp;
    // A plain file under the folder's name means nothing can be created below it. With no roots
    // there is no image to import, so the error has to come from preparing the folder or writing
    // the manifest.
    writeBytes(temp.path() / "assets", "a file where the folder should be");
    CopyWriter writer;
    int imported = 0;
    int skipped = 0;
    EXPECT_THROW(importArtworkPack({}, temp.path() / "assets", writer, imported, skipped),
                 std::runtime_error);
    EXPECT_EQ(readBytes(temp.path() / "assets"), "a file where the folder should be");
}

} // namespace
