// Reading the two index files against plain JSON parsing of the same files, and building the
// index from a library of preset records.
//
//   build/release/bench/library/harvo_bench_library
#include "library/IndexBuilder.h"
#include "library/IndexFiles.h"
#include "library/records/AssetManifest.h"
#include "library/records/ControlTemplate.h"
#include "library/records/PresetRecord.h"
#include "library/records/RegistryFile.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vesk::library;

namespace
{

// These sizes drive both the fixtures and the item counts below, so changing one keeps the
// reported rates correct.
constexpr int browserCards = 20000;
constexpr int indexPlugins = 2000;
constexpr int presetRecords = 5000;

// The process id keeps two benchmark processes from sharing a folder, and the name keeps the two
// fixtures of one process apart. This matters because each fixture deletes its whole folder at the
// end.
fs::path benchFolder(const char* name)
{
    return fs::temp_directory_path() / ("harvo-bench-" + std::to_string(::getpid()) + "-" + name);
}

// A library folder with both index files, written once per run and removed at exit.
struct IndexFixture
{
    LibraryPaths paths{benchFolder("index")};

    IndexFixture()
    {
        // This comes before the first write so that the library's folders exist by then.
        ensureLibraryFolders(paths.root);
        std::vector<BrowserCard> cards;
        cards.reserve(browserCards);
        for (int i = 0; i < browserCards; ++i)
        {
            BrowserCard card;
            const std::string n = std::to_string(i);
            card.presetId = "preset-" + n;
            card.title = "Warm Analog Pad " + n;
            card.vendor = "Vendor " + std::to_string(i % 97);
            card.product = "Product " + std::to_string(i % 1000);
            // The subtitle is joined from vendor and product, so both must be set before this
            // line.
            card.subtitle = card.vendor + " \xC2\xB7 " + card.product;
            // Products repeat every 1000 cards, so 20 cards share one image reference; card 1005
            // names the same picture as card 5.
            card.imageRef = "assets/plugins/vendor__product-" + std::to_string(i % 1000) + ".png";
            card.category = "Pads";
            card.character = "warm \xC2\xB7 dark \xC2\xB7 evolving";
            card.favorite = i % 7 == 0;
            card.kind = i % 5 == 0 ? "fx" : "instrument";
            card.bank = "Factory";
            card.pack = "Starter Pack";
            card.author = "Sound Designer";
            card.loadMechanism = "vesk_state";
            card.loadRef = "plugin-states/preset-" + n + ".vststate";
            card.pluginPath = "/usr/lib/vst3/Product " + std::to_string(i % 1000) + ".vst3";
            card.pluginFormat = "vst3";
            card.pluginUniqueId = "5cb7e269";
            // Each card gets four macros numbered 0, 3, 6 and 9, which adds 80,000 nested entries
            // to the browser index.
            for (int m = 0; m < 4; ++m)
                card.macros.push_back({m * 3, "Macro " + std::to_string(m)});
            cards.push_back(std::move(card));
        }
        writeBrowserIndex(cards, paths);

        std::vector<PluginCard> plugins;
        for (int i = 0; i < indexPlugins; ++i)
        {
            PluginCard plugin;
            plugin.vendor = "Vendor " + std::to_string(i % 97);
            // Unlike the cards' products, these numbers do not wrap, so each plugin has its own
            // product, and the id, image and path derived from it are distinct as well.
            plugin.product = "Product " + std::to_string(i);
            plugin.pluginId = "vendor-" + std::to_string(i % 97) + "__product-" + std::to_string(i);
            plugin.type = i % 3 == 0 ? "fx" : "instrument";
            plugin.imageRef = "assets/plugins/" + plugin.pluginId + ".png";
            plugin.presetCount = i % 50;
            plugin.categories = {"Pads", "Bass", "Keys"};
            plugin.source = "both";
            plugin.path = "/usr/lib/vst3/" + plugin.product + ".vst3";
            plugin.format = "vst3";
            plugin.uniqueId = "5cb7e269";
            plugins.push_back(std::move(plugin));
        }
        writePluginIndex(plugins, paths);
    }
    ~IndexFixture()
    {
        // The error_code overload reports a failed removal here instead of throwing; an exception
        // leaving a destructor would end the process.
        std::error_code ignored;
        fs::remove_all(paths.root, ignored);
    }
};

// A library of preset records with templates, a manifest and a registry.
struct RecordFixture
{
    LibraryPaths paths{benchFolder("records")};

    RecordFixture()
    {
        ensureLibraryFolders(paths.root);
        // The presets below pick their template by i % 50, so this count and that remainder must
        // change together or some references would name no template. Each template serves 100
        // presets.
        for (int t = 0; t < 50; ++t)
        {
            StoredTemplate stored;
            stored.tmpl.templateId = "template-" + std::to_string(t);
            ControlPage page;
            page.name = "Main";
            for (int e = 0; e < 8; ++e)
            {
                TemplateEncoder encoder;
                encoder.index = e;
                // Parameter ids are the even numbers 0 to 14, so an encoder's index and its
                // parameter id differ from the second encoder on.
                encoder.parameter.id = std::to_string(e * 2);
                encoder.parameter.name = "Knob " + std::to_string(e);
                page.encoders.push_back(encoder);
            }
            // The same page is copied into the voice and the fx mapping, so each template stores
            // sixteen encoders.
            stored.tmpl.controlMapping.voicePages = {page};
            stored.tmpl.controlMapping.fxPages = {page};
            writeTemplate(stored, paths.templates / (stored.tmpl.templateId + ".json"));
        }
        AssetManifest manifest;
        std::vector<RegistryEntry> registry;
        for (int p = 0; p < 200; ++p)
        {
            AssetEntry asset;
            asset.vendor = "Vendor " + std::to_string(p % 20);
            asset.product = "Product " + std::to_string(p);
            asset.kind = "product_art";
            asset.ref = "plugins/p" + std::to_string(p) + ".png";
            manifest.assets.push_back(asset);
            RegistryEntry entry;
            // The registry's vendor carries a suffix that the manifest and the presets lack, so
            // for one product the vendor strings are not equal across the records.
            entry.vendor = asset.vendor + " GmbH";
            entry.product = asset.product;
            entry.path = "/usr/lib/vst3/" + asset.product + ".vst3";
            entry.kind = "instrument";
            registry.push_back(entry);
        }
        writeAssetManifest(manifest, paths.assets / "manifest.json");
        writeRegistry(registry, paths.registry / "plugins.json");
        for (int i = 0; i < presetRecords; ++i)
        {
            StoredPreset stored;
            Preset& preset = stored.preset;
            preset.presetId = "preset-" + std::to_string(i);
            preset.name = "Preset " + std::to_string(i);
            preset.kind = i % 4 == 0 ? PresetKind::Fx : PresetKind::Instrument;
            preset.pluginIdentity.vendor = "Vendor " + std::to_string(i % 20);
            // Products run to 299 while the manifest and registry stop at 199, so 1600 of the 5000
            // presets have no entry in either. Because 300 is a multiple of 20, a product keeps
            // one vendor: preset 305 is "Product 5" of "Vendor 5", as in the manifest.
            preset.pluginIdentity.product = "Product " + std::to_string(i % 300);
            // Only the reference is stored; the fixture creates no state file behind it.
            preset.load.ref = "plugin-states/" + preset.presetId + ".vststate";
            preset.templateRef = "template-" + std::to_string(i % 50);
            preset.metadata.category = "Pads";
            // One category pair has a second part and the other leaves it empty, so the records
            // contain both forms.
            preset.metadata.categories = {{"Pads", "Warm"}, {"Keys", ""}};
            preset.metadata.character = {"warm", "dark"};
            preset.metadata.bank = "Factory";
            preset.browser.displayName = "Preset " + std::to_string(i);
            writePreset(stored, paths.presets / (preset.presetId + ".json"));
        }
    }
    ~RecordFixture()
    {
        std::error_code ignored;
        fs::remove_all(paths.root, ignored);
    }
};

// The folder is written on the first call, so a run filtered to other benchmarks never creates it.
// The static object's destructor removes it at normal program exit.
IndexFixture& indexFixture()
{
    static IndexFixture fixture;
    return fixture;
}

RecordFixture& recordFixture()
{
    static RecordFixture fixture;
    return fixture;
}

// Sizes the string from the file first and fills it with one read. Binary mode keeps the byte
// count equal to the file size, and file_size throws if the file does not exist.
std::string readWhole(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(fs::file_size(file)), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void BM_ReadBrowserIndex(benchmark::State& state)
{
    // Fetching the fixture before the loop keeps the writing of the index files out of the timing.
    const auto& paths = indexFixture().paths;
    for (auto _ : state)
    {
        auto cards = readBrowserIndex(paths);
        benchmark::DoNotOptimize(cards.data());
    }
    state.SetItemsProcessed(state.iterations() * browserCards);
}

void BM_PlainParseBrowserIndex(benchmark::State& state)
{
    const auto file = indexFixture().paths.index / "browser-index.json";
    for (auto _ : state)
    {
        // The file is read again in each iteration because readBrowserIndex also starts from the
        // folder, not from bytes in memory. The parse builds a complete JSON tree but no cards,
        // and malformed text would throw.
        auto value = nlohmann::json::parse(readWhole(file));
        benchmark::DoNotOptimize(value.size());
    }
    state.SetItemsProcessed(state.iterations() * browserCards);
}

void BM_ReadPluginIndex(benchmark::State& state)
{
    const auto& paths = indexFixture().paths;
    for (auto _ : state)
    {
        auto plugins = readPluginIndex(paths);
        benchmark::DoNotOptimize(plugins.data());
    }
    state.SetItemsProcessed(state.iterations() * indexPlugins);
}

void BM_PlainParsePluginIndex(benchmark::State& state)
{
    const auto file = indexFixture().paths.index / "plugin-index.json";
    for (auto _ : state)
    {
        // As with the browser index, reading the file is part of the timed work.
        auto value = nlohmann::json::parse(readWhole(file));
        benchmark::DoNotOptimize(value.size());
    }
    state.SetItemsProcessed(state.iterations() * indexPlugins);
}

void BM_BuildIndexFromPresetRecords(benchmark::State& state)
{
    const auto& paths = recordFixture().paths;
    for (auto _ : state)
    {
        auto index = buildLibraryIndex(paths);
        benchmark::DoNotOptimize(index.cards.data());
    }
    // The rate counts presets only; the templates, manifest and registry in the same library add
    // to the time but not to the items.
    state.SetItemsProcessed(state.iterations() * presetRecords);
}

void BM_WriteBrowserIndex(benchmark::State& state)
{
    const auto& paths = indexFixture().paths;
    // The cards come from the index the fixture wrote, read before timing starts. The loop then
    // writes the same cards back to the same library, so the reading benchmarks still find the
    // same set of cards there.
    const auto cards = readBrowserIndex(paths);
    for (auto _ : state)
        writeBrowserIndex(cards, paths);
    state.SetItemsProcessed(state.iterations() * browserCards);
}

} // namespace

// Google Benchmark runs these in the order registered, so by default each reader is followed by
// the plain parse of the same file, and the rewriting of the browser index comes last.
BENCHMARK(BM_ReadBrowserIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainParseBrowserIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPluginIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainParsePluginIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildIndexFromPresetRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBrowserIndex)->Unit(benchmark::kMillisecond);
