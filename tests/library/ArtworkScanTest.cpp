/*
 * Checks how artwork is found on disk: which roots the environment gives, which file stands for a
 * product, how folder layouts turn into vendor and product names, and how file contents are
 * hashed. The scanning tests build a small tree in a temporary folder, mix in entries that must be
 * ignored, and compare the complete list of hits, so one hit too many fails as well as one too
 * few. The test of the roots changes process-wide environment variables and depends on guards to
 * put them back.
 */
#include "library/Artwork.h"

#include "library/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace fs = std::filesystem;
using namespace vesk::library;
using harvo::test::TempFolder;
using harvo::test::writeBytes;

namespace
{

const std::string ni = "Native Instruments";

// Directory iteration has no fixed order, so hits are put in order of vendor and product before
// comparing. Two hits with the same pair could still come out either way round, as std::sort is
// not stable; the expected lists hold no such pairs.
std::vector<ArtworkHit> sorted(std::vector<ArtworkHit> hits)
{
    std::sort(hits.begin(), hits.end(),
              [](const ArtworkHit& a, const ArtworkHit& b)
              { return std::tie(a.vendor, a.product) < std::tie(b.vendor, b.product); });
    return hits;
}

// Remembers one environment variable and restores it at the end of the scope, also when a fatal
// assertion leaves the test early.
class EnvGuard
{
public:
    explicit EnvGuard(const char* name) : name_(name)
    {
        // Copied into a string at once, because a later setenv or unsetenv may invalidate the
        // pointer getenv returned.
        if (const char* v = std::getenv(name))
            old_ = v;
    }
    ~EnvGuard()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; the string literals used here
    // do.
    const char* name_;
    // No value means the variable was not set, which the destructor restores with unsetenv. A
    // variable set to an empty string is held as an empty string and set again.
    std::optional<std::string> old_;
};

TEST(ArtworkRoots, FromTheEnvironment)
{
    EnvGuard a("PUBLIC"), b("USERPROFILE"), c("HOME");
    ::unsetenv("PUBLIC");
    ::setenv("USERPROFILE", "/users/ann", 1);
    EXPECT_EQ(findArtworkRoots(),
              (std::vector<ArtworkRoot>{{ni, "/users/ann/Documents/Native Instruments/NI Resources/image"}}));

    ::setenv("PUBLIC", "/users/public", 1);
    // With both variables set, the public root comes first, and its path has no Documents part.
    const auto both = findArtworkRoots();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0], (ArtworkRoot{ni, "/users/public/NI Resources/image"}));

    ::setenv("PUBLIC", "", 1);
    ::setenv("USERPROFILE", "", 1);
    // An empty USERPROFILE is still set, so HOME does not step in for it, whatever the machine
    // running the test has there.
    EXPECT_TRUE(findArtworkRoots().empty());

    // Without a USERPROFILE at all the home folder stands in for it.
    ::unsetenv("USERPROFILE");
    ::setenv("HOME", "/home/ann", 1);
    EXPECT_EQ(findArtworkRoots(),
              (std::vector<ArtworkRoot>{{ni, "/home/ann/Documents/Native Instruments/NI Resources/image"}}));
}

TEST(ProductImage, PrefersPluginImage)
{
    TempFolder temp;
    // A folder without an image gives an empty path rather than an error.
    EXPECT_EQ(findProductImage(temp.path()), fs::path());
    writeBytes(temp.path() / "MST_artwork.png", "a");
    EXPECT_EQ(findProductImage(temp.path()), temp.path() / "MST_artwork.png");
    writeBytes(temp.path() / "MST_plugin.png", "p");
    EXPECT_EQ(findProductImage(temp.path()), temp.path() / "MST_plugin.png");
    // A folder that carries the image's name must not be taken for the image.
    fs::create_directories(temp.path() / "only-folder" / "MST_plugin.png");
    EXPECT_EQ(findProductImage(temp.path() / "only-folder"), fs::path());
}

TEST(ProductArtwork, ProductAndVendorLayout)
{
    TempFolder temp;
    const fs::path root = temp.path() / "image";
    // A product of the root's vendor; its sub-folders are not looked at.
    writeBytes(root / "Massive" / "MST_plugin.png", "m");
    writeBytes(root / "Massive" / "Inner" / "MST_plugin.png", "x");
    // A vendor folder with two products and one folder too deep.
    writeBytes(root / "Acme" / "Synth" / "MST_artwork.png", "s");
    writeBytes(root / "Acme" / "Pad" / "MST_plugin.png", "p");
    writeBytes(root / "Acme" / "Deep" / "Level" / "MST_plugin.png", "d");
    writeBytes(root / "loose.png", "l");
    // An entry whose kind cannot be read (a symbolic link loop) is passed over.
    fs::create_symlink(root / "loop", root / "loop");

    // The missing root adds nothing and does not stop the scan of the other one.
    const auto hits = sorted(findProductArtwork({{ni, root}, {ni, temp.path() / "missing"}}));
    const std::vector<ArtworkHit> expected{
        {"Acme", "Pad", "product_art", root / "Acme" / "Pad" / "MST_plugin.png"},
        {"Acme", "Synth", "product_art", root / "Acme" / "Synth" / "MST_artwork.png"},
        {ni, "Massive", "product_art", root / "Massive" / "MST_plugin.png"},
    };
    EXPECT_EQ(hits, expected);
}

TEST(ProductArtwork, SplashLayoutForOtherVendors)
{
    TempFolder temp;
    const fs::path root = temp.path() / "splash";
    // The product is the first folder below the root, however deep instrument_splash lies: Keys
    // here, not a or b.
    writeBytes(root / "Keys" / "a" / "b" / "instrument_splash" / "shot.jpg", "k");
    // Folder name and extension are matched with their case, so Upper and Case give nothing. Jpeg
    // shows that .jpeg counts like .jpg, and Elsewhere gives nothing for lack of an
    // instrument_splash folder.
    writeBytes(root / "Upper" / "instrument_splash" / "shot.JPG", "u");
    writeBytes(root / "Case" / "Instrument_Splash" / "shot.jpg", "c");
    writeBytes(root / "Jpeg" / "instrument_splash" / "one.jpeg", "j");
    writeBytes(root / "Elsewhere" / "shot.jpg", "e");
    fs::create_symlink(root / "loop", root / "loop");

    const auto hits = sorted(findProductArtwork({{"Acme", root}}));
    const std::vector<ArtworkHit> expected{
        {"Acme", "Jpeg", "screenshot", root / "Jpeg" / "instrument_splash" / "one.jpeg"},
        {"Acme", "Keys", "screenshot", root / "Keys" / "a" / "b" / "instrument_splash" / "shot.jpg"},
    };
    EXPECT_EQ(hits, expected);

    // The same folder under the product-image vendor finds nothing of this.
    EXPECT_TRUE(findProductArtwork({{ni, root}}).empty());
}

TEST(ArtworkFolder, VendorFoldersOfImages)
{
    TempFolder temp;
    const fs::path root = temp.path();
    writeBytes(root / "Acme" / "Synth.png", "1");
    writeBytes(root / "Acme" / "Pad.jpeg", "2");
    // Notes.txt, Sub/Deep.png, loose.png and loop.png must give no hit: wrong extension, one
    // folder too deep, no vendor folder, and a link that points to itself.
    writeBytes(root / "Acme" / "Notes.txt", "3");
    writeBytes(root / "Acme" / "Sub" / "Deep.png", "4");
    // Only the last extension is cut off, so the product is Keys.v2.
    writeBytes(root / "Beta" / "Keys.v2.jpg", "5");
    writeBytes(root / "loose.png", "6");
    fs::create_symlink(root / "Acme" / "loop.png", root / "Acme" / "loop.png");

    const std::vector<ArtworkHit> expected{
        {"Acme", "Pad", "screenshot", root / "Acme" / "Pad.jpeg"},
        {"Acme", "Synth", "screenshot", root / "Acme" / "Synth.png"},
        {"Beta", "Keys.v2", "screenshot", root / "Beta" / "Keys.v2.jpg"},
    };
    EXPECT_EQ(sorted(scanArtworkFolder(root)), expected);
    EXPECT_TRUE(scanArtworkFolder(root / "missing").empty());
}

TEST(HashFileContents, FnvOfTheBytes)
{
    TempFolder temp;
    writeBytes(temp.path() / "empty", "");
    // With no bytes to mix in, the FNV starting value comes out as it is.
    EXPECT_EQ(hashFileContents(temp.path() / "empty"), "cbf29ce484222325");
    writeBytes(temp.path() / "a", "a");
    // A single byte already tells the variant that xors before multiplying from the one that
    // multiplies first.
    EXPECT_EQ(hashFileContents(temp.path() / "a"), "af63dc4c8601ec8c");
    // Larger than one chunk: the same as hashing in one go.
    writeBytes(temp.path() / "big", std::string(10000, 'x'));
    // A 64-bit value in hexadecimal, four bits a digit, fills 16 digits.
    EXPECT_EQ(hashFileContents(temp.path() / "big").size(), 16u);
    EXPECT_NE(hashFileContents(temp.path() / "big"), hashFileContents(temp.path() / "empty"));
    // A missing file and a folder give an empty string, which differs from the hash of an empty
    // file, so a caller can tell failure from emptiness.
    EXPECT_EQ(hashFileContents(temp.path() / "missing"), "");
    EXPECT_EQ(hashFileContents(temp.path()), "");
}

} // namespace
