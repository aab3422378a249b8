/*
 * Finds vendors' plug-in images by walking folders and turns each into a hit with vendor, product,
 * kind and path. The environment gives the roots, and each root's vendor decides which of two
 * folder layouts it is searched for; a plain folder of vendor folders has a scan of its own. All
 * walks share one helper that takes file system errors as codes, so an unreadable folder shortens
 * the result instead of ending the search. Hashing a file's contents is separate from the search
 * and keeps no state.
 */
#include "library/Artwork.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace vesk::library
{
namespace
{

const char* const nativeInstruments = "Native Instruments";

// Each entry directly inside folder, in listing order. An error opening or advancing the
// listing ends it; nothing is thrown.
template <typename Visit>
void forEachEntry(const fs::path& folder, Visit visit)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return;
    // Advanced by hand because a range-based for uses operator++, which throws on an error, while
    // increment reports it through the code.
    for (; it != fs::directory_iterator(); it.increment(error))
    {
        if (error)
            return;
        visit(*it);
    }
}

// Whether the entry is a folder (or a regular file); an entry whose status cannot be read
// counts as neither, so it is passed over instead of ending the scan.
bool isFolder(const fs::directory_entry& entry)
{
    std::error_code error;
    const bool result = entry.is_directory(error);
    return !error && result;
}

bool isRegularFile(const fs::directory_entry& entry)
{
    std::error_code error;
    const bool result = entry.is_regular_file(error);
    return !error && result;
}

// Follows symbolic links, so a link to an image counts as a file; a missing path gives false.
bool isRegularFile(const fs::path& file)
{
    std::error_code error;
    const bool result = fs::is_regular_file(file, error);
    return !error && result;
}

bool isFolder(const fs::path& folder)
{
    std::error_code error;
    const bool result = fs::is_directory(folder, error);
    return !error && result;
}

std::string nameOf(const fs::path& path)
{
    return path.filename().string();
}

// Reads up to two levels below the root. With an image in root/A, the hit is the root's vendor and
// product A; with none there but one in root/A/B, it is vendor A and product B.
void addProductImages(const ArtworkRoot& root, std::vector<ArtworkHit>& hits)
{
    forEachEntry(root.folder,
                 [&](const fs::directory_entry& folder)
                 {
                     if (!isFolder(folder))
                         return;
                     const fs::path image = findProductImage(folder.path());
                     if (!image.empty())
                     {
                         // A folder with its own image is a product, so its sub-folders are not
                         // searched as further products.
                         hits.push_back({root.vendor, nameOf(folder.path()), "product_art", image});
                         return;
                     }
                     // No image of its own: a vendor folder whose sub-folders are its products.
                     forEachEntry(folder.path(),
                                  [&](const fs::directory_entry& product)
                                  {
                                      if (!isFolder(product))
                                          return;
                                      const fs::path productImage = findProductImage(product.path());
                                      if (!productImage.empty())
                                          hits.push_back({nameOf(folder.path()), nameOf(product.path()),
                                                          "product_art", productImage});
                                  });
                 });
}

// Returns the first match in the order of the walk, which the standard leaves unspecified, so
// which of several splashes wins is not fixed. Extensions are compared with case, so ".JPG" does
// not match.
fs::path findSplash(const fs::path& productFolder)
{
    std::error_code error;
    // Without skip_permission_denied, one closed sub-folder would end the search of the whole
    // product with an error.
    fs::recursive_directory_iterator it(productFolder, fs::directory_options::skip_permission_denied, error);
    if (error)
        return {};
    for (; it != fs::recursive_directory_iterator(); it.increment(error))
    {
        if (error)
            return {};
        const fs::path& file = it->path();
        const auto extension = file.extension();
        if ((extension == ".jpg" || extension == ".jpeg") &&
            file.parent_path().filename() == "instrument_splash" && isRegularFile(*it))
            return file;
    }
    return {};
}

void addSplashImages(const ArtworkRoot& root, std::vector<ArtworkHit>& hits)
{
    forEachEntry(root.folder,
                 [&](const fs::directory_entry& folder)
                 {
                     if (!isFolder(folder))
                         return;
                     const fs::path splash = findSplash(folder.path());
                     if (!splash.empty())
                         hits.push_back({root.vendor, nameOf(folder.path()), "screenshot", splash});
                 });
}

} // namespace

std::vector<ArtworkRoot> findArtworkRoots()
{
    const char* publicFolder = std::getenv("PUBLIC");
    const char* userProfile = std::getenv("USERPROFILE");
    // HOME is asked only when USERPROFILE is unset; one that is set but empty stays empty and adds
    // no root.
    if (userProfile == nullptr)
        userProfile = std::getenv("HOME");
    // A null pointer must not reach the std::string parameters, so an unset variable becomes an
    // empty string, which adds no root.
    return findArtworkRoots(publicFolder ? publicFolder : "", userProfile ? userProfile : "");
}

std::vector<ArtworkRoot> findArtworkRoots(const std::string& publicFolder, const std::string& userProfile)
{
    std::vector<ArtworkRoot> roots;
    // The order here is the order of the hits later: the public folder's come first. A product
    // present in both roots gives two hits, as nothing merges them.
    if (!publicFolder.empty())
        roots.push_back({nativeInstruments, fs::path(publicFolder + "/NI Resources/image")});
    if (!userProfile.empty())
        roots.push_back(
            {nativeInstruments, fs::path(userProfile + "/Documents/Native Instruments/NI Resources/image")});
    return roots;
}

fs::path findProductImage(const fs::path& folder)
{
    for (const char* name : {"MST_plugin.png", "MST_artwork.png"})
    {
        const fs::path candidate = folder / name;
        if (isRegularFile(candidate))
            return candidate;
    }
    return {};
}

std::vector<ArtworkHit> findProductArtwork(const std::vector<ArtworkRoot>& roots)
{
    std::vector<ArtworkHit> hits;
    for (const auto& root : roots)
    {
        if (!isFolder(root.folder))
            continue;
        // The vendor's text alone picks the layout, so any other spelling, even in case, sends the
        // root to the splash search.
        if (root.vendor == nativeInstruments)
            addProductImages(root, hits);
        else
            addSplashImages(root, hits);
    }
    return hits;
}

// Looks exactly one level into each vendor folder: folder/Acme/Synth.png gives vendor Acme and
// product Synth, while images directly in folder or deeper down are passed over. Synth.png beside
// Synth.jpg gives two hits.
std::vector<ArtworkHit> scanArtworkFolder(const fs::path& folder)
{
    std::vector<ArtworkHit> hits;
    if (!isFolder(folder))
        return hits;
    forEachEntry(folder,
                 [&](const fs::directory_entry& vendor)
                 {
                     if (!isFolder(vendor))
                         return;
                     forEachEntry(vendor.path(),
                                  [&](const fs::directory_entry& file)
                                  {
                                      if (!isRegularFile(file))
                                          return;
                                      const auto extension = file.path().extension();
                                      if (extension == ".png" || extension == ".jpg" || extension == ".jpeg")
                                          hits.push_back({nameOf(vendor.path()), file.path().stem().string(),
                                                          "screenshot", file.path()});
                                  });
                 });
    return hits;
}

std::string hashFileContents(const fs::path& file)
{
    // Some systems let a folder be opened for reading and fail only at the read, so folders are
    // turned away first.
    if (isFolder(file))
        return {};
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    // The 64-bit FNV offset basis; an empty file skips the inner loop and returns it unchanged as
    // "cbf29ce484222325".
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    std::array<char, 4096> chunk{};
    while (in)
    {
        in.read(chunk.data(), chunk.size());
        // The last read usually comes up short and sets the fail state, yet its bytes still count:
        // 5000 bytes arrive as 4096 and then 904.
        const auto count = static_cast<std::size_t>(in.gcount());
        for (std::size_t i = 0; i < count; ++i)
        {
            // Where char is signed, a byte from 0x80 up would be sign-extended and flip the upper
            // bits too, so the cast keeps the hash the same on every platform. FNV-1a needs the
            // xor before the multiplication, which wraps modulo 2^64.
            hash ^= static_cast<unsigned char>(chunk[i]);
            hash *= 0x100000001b3ULL;
        }
    }
    // Reaching the end sets only the eof and fail bits; the bad bit means a read error, and a hash
    // of part of the file must not pass for the whole.
    if (in.bad())
        return {};
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    // Fills from the right, four bits at a time, so leading zeros stay: 0x1a puts 'a' at index 15
    // and '1' at 14. The index is signed so that the loop can end below zero.
    for (int i = 15; i >= 0; --i)
    {
        text[static_cast<std::size_t>(i)] = digits[hash & 0xF];
        hash >>= 4;
    }
    return text;
}

} // namespace vesk::library
