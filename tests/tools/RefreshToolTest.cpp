// Runs the built refresh tool "vesk-refresh.exe" and checks the lines it prints, its exit
// code and the library files it leaves behind.
#include "host/JucePluginHost.h"
#include "host/TestPlugins.h"
#include "library/IndexFiles.h"
#include "library/records/AssetManifest.h"
#include "library/records/PresetRecord.h"
#include "library/records/RegistryFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vesk::library;

namespace
{

using vesk::test::TempFolder;

std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct ToolRun
{
    int exitCode = -1;
    std::vector<std::string> lines;    // every output line, standard output and error together
    std::vector<std::string> protocol; // only the "@PROGRESS " and "@RESULT " lines

    std::string result() const
    {
        for (auto it = protocol.rbegin(); it != protocol.rend(); ++it)
            if (it->rfind("@RESULT ", 0) == 0)
                return it->substr(8);
        return {};
    }
};

// Runs the tool with the arguments and environment (NAME=value) given. The plug-in folders
// and artwork folders default to empty ones, so the machine's own never leak in.
ToolRun runTool(const std::vector<std::string>& arguments, std::vector<std::string> environment = {})
{
    std::string command = "env";
    bool vst3 = false, pub = false;
    for (const auto& variable : environment)
    {
        vst3 = vst3 || variable.rfind("VESK_VST3_PATH=", 0) == 0;
        pub = pub || variable.rfind("PUBLIC=", 0) == 0;
    }
    if (!vst3)
        environment.push_back("VESK_VST3_PATH=");
    if (!pub)
        environment.push_back("PUBLIC=");
    environment.push_back("USERPROFILE=");
    for (const auto& variable : environment)
        command += " " + quoted(variable);
    command += " " + quoted(VESK_REFRESH_TOOL);
    for (const auto& argument : arguments)
        command += " " + quoted(argument);
    command += " 2>&1";

    ToolRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    std::string output;
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, count);
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);)
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        run.lines.push_back(line);
        if (line.rfind("@PROGRESS ", 0) == 0 || line.rfind("@RESULT ", 0) == 0)
            run.protocol.push_back(line);
    }
    return run;
}

std::string readBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& file, const std::string& bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Progress lines in order, percentages never going back, one result line at the very end.
void expectWellFormed(const ToolRun& run)
{
    for (const auto& line : run.lines)
        EXPECT_EQ(line.find("Assertion failure"), std::string::npos) << line;
    ASSERT_FALSE(run.protocol.empty());
    int last = -1;
    for (std::size_t i = 0; i + 1 < run.protocol.size(); ++i)
    {
        const std::string& line = run.protocol[i];
        ASSERT_EQ(line.rfind("@PROGRESS ", 0), 0u) << line;
        const int percent = std::stoi(line.substr(10));
        EXPECT_GE(percent, last) << line;
        EXPECT_LE(percent, 100) << line;
        EXPECT_NE(line.find(' ', 10), std::string::npos) << "a progress line carries a text: " << line;
        last = percent;
    }
    EXPECT_EQ(run.protocol.back().rfind("@RESULT ", 0), 0u) << run.protocol.back();
}

// ".../Name.vst3/Contents/x86_64-linux/Name.so" -> the folder that holds "Name.vst3"
std::string pluginFolderOf(const char* binary)
{
    return fs::path(binary).parent_path().parent_path().parent_path().parent_path().string();
}

TEST(RefreshTool, IsBuiltNextToTheProgram)
{
    const fs::path tool(VESK_REFRESH_TOOL);
    EXPECT_EQ(tool.filename(), "vesk-refresh.exe");
    EXPECT_EQ(tool.parent_path(), fs::path(HARVO_PROGRAM).parent_path());
}

TEST(RefreshTool, CommandLineErrors)
{
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{}, {""}, {"a", "b"}, {"lib", "--full"}})
    {
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.exitCode, 2);
        ASSERT_EQ(run.protocol.size(), 1u);
        EXPECT_NE(run.result().find("Usage: vesk-refresh.exe <library folder> [--assets-only]"),
                  std::string::npos);
    }
    const ToolRun help = runTool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(std::find(help.lines.begin(), help.lines.end(),
                        "Usage: vesk-refresh.exe <library folder> [--assets-only]"),
              help.lines.end());
    EXPECT_NE(std::find(help.lines.begin(), help.lines.end(), "Environment:"), help.lines.end());
    EXPECT_TRUE(help.protocol.empty());
}

TEST(RefreshTool, FullRefreshOfANewLibrary)
{
    TempFolder temp;
    const fs::path root = temp.path() / "My Library"; // a space: still one argument
    const ToolRun run = runTool({root.string()});
    EXPECT_EQ(run.exitCode, 0);
    expectWellFormed(run);
    EXPECT_EQ(run.protocol.front(), "@PROGRESS 0 Preparing the library folders");
    EXPECT_NE(std::find(run.protocol.begin(), run.protocol.end(), "@PROGRESS 5 Looking for VST3 plug-ins"),
              run.protocol.end());
    EXPECT_EQ(run.protocol.back(), "@RESULT Library refreshed: 0 presets, 0 plug-ins, 0 images.");

    for (const char* folder :
         {"presets", "templates", "plugin-states", "assets/plugins", "index", "registry"})
        EXPECT_TRUE(fs::is_directory(root / folder)) << folder;
    EXPECT_EQ(readBytes(root / "index" / "browser-index.json"),
              "{\r\n  \"cards\": [],\r\n  \"schema_version\": 5\r\n}\r\n");
    EXPECT_EQ(readBytes(root / "index" / "plugin-index.json"),
              "{\r\n  \"plugins\": [],\r\n  \"schema_version\": 1\r\n}\r\n");
    EXPECT_TRUE(readRegistry(root / "registry" / "plugins.json").empty());
    EXPECT_TRUE(fs::exists(root / "registry" / "plugins.json"));
}

TEST(RefreshTool, AssetsOnlyIndexesRecordsWithoutScanning)
{
    TempFolder temp;
    const fs::path root = temp.path() / "lib";
    StoredPreset preset;
    preset.preset.presetId = "warm-pad";
    preset.preset.name = "Warm Pad";
    preset.preset.pluginIdentity.vendor = "Acme";
    preset.preset.pluginIdentity.product = "Synth";
    preset.preset.metadata.category = "Pads";
    fs::create_directories(root / "presets");
    writePreset(preset, root / "presets" / "warm-pad.json");
    RegistryEntry known;
    known.vendor = "Acme Inc.";
    known.product = "Synth";
    known.path = "/nowhere/Synth.vst3";
    known.kind = "instrument";
    writeRegistry({known}, root / "registry" / "plugins.json");
    const std::string registryBefore = readBytes(root / "registry" / "plugins.json");

    const std::string plugins = "VESK_VST3_PATH=" + pluginFolderOf(HARVO_TEST_SYNTH_BINARY);
    const ToolRun run = runTool({root.string(), "--assets-only"}, {plugins});
    EXPECT_EQ(run.exitCode, 0);
    expectWellFormed(run);
    EXPECT_EQ(run.result(), "Assets refreshed: 1 preset, 1 plug-in, 0 images.");
    for (const auto& line : run.protocol)
        EXPECT_EQ(line.find("Scanning"), std::string::npos) << line;
    EXPECT_EQ(readBytes(root / "registry" / "plugins.json"), registryBefore);

    const LibraryPaths paths(root);
    const auto cards = readBrowserIndex(paths);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].title, "Warm Pad");
    EXPECT_EQ(cards[0].pluginPath, "/nowhere/Synth.vst3");
    const auto entries = readPluginIndex(paths);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].pluginId, "acme__synth");
    EXPECT_EQ(entries[0].source, "both");
}

TEST(RefreshTool, FailureExitsNonZeroAndKeepsTheIndex)
{
    TempFolder temp;
    const fs::path root = temp.path() / "lib";
    ASSERT_EQ(runTool({root.string(), "--assets-only"}).exitCode, 0);
    const std::string before = readBytes(root / "index" / "browser-index.json");

    writeBytes(root / "registry" / "plugins.json", "{\"plugins\": [ damaged");
    const ToolRun damaged = runTool({root.string(), "--assets-only"});
    EXPECT_EQ(damaged.exitCode, 1);
    expectWellFormed(damaged);
    EXPECT_EQ(damaged.result().rfind("Refresh failed: ", 0), 0u) << damaged.result();
    EXPECT_NE(damaged.result().find("parse error"), std::string::npos) << damaged.result();
    EXPECT_EQ(readBytes(root / "index" / "browser-index.json"), before);

    // A full refresh cannot keep a registry it cannot read either.
    const ToolRun full = runTool({root.string()});
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_EQ(readBytes(root / "registry" / "plugins.json"), "{\"plugins\": [ damaged");

    // A library folder that cannot be made.
    writeBytes(temp.path() / "file", "x");
    const ToolRun notAFolder = runTool({(temp.path() / "file").string()});
    EXPECT_EQ(notAFolder.exitCode, 1);
    expectWellFormed(notAFolder);
    EXPECT_EQ(notAFolder.result().rfind("Refresh failed: cannot create the library folder ", 0), 0u)
        << notAFolder.result();
}

TEST(RefreshTool, ImportsVendorArtworkScaledToFit)
{
    const juce::ScopedJuceInitialiser_GUI framework; // for drawing the test image
    TempFolder temp;
    const fs::path root = temp.path() / "lib";
    const fs::path publicFolder = temp.path() / "Public";
    const fs::path productFolder = publicFolder / "NI Resources" / "image" / "Acme" / "Synth";
    fs::create_directories(productFolder);
    {
        juce::Image image(juce::Image::RGB, 1024, 600, true);
        image.clear(image.getBounds(), juce::Colours::orange);
        juce::FileOutputStream out(juce::File((productFolder / "MST_plugin.png").string()));
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    }
    writeBytes(publicFolder / "NI Resources" / "image" / "Broken" / "MST_plugin.png", "not an image");

    const ToolRun run = runTool({root.string(), "--assets-only"}, {"PUBLIC=" + publicFolder.string()});
    EXPECT_EQ(run.exitCode, 0);
    expectWellFormed(run);
    EXPECT_EQ(run.result(), "Assets refreshed: 0 presets, 0 plug-ins, 1 image.");

    const fs::path imported = root / "assets" / "plugins" / "acme__synth.png";
    const juce::Image scaled = juce::ImageFileFormat::loadFrom(juce::File(imported.string()));
    ASSERT_TRUE(scaled.isValid());
    EXPECT_EQ(scaled.getWidth(), 512);
    EXPECT_EQ(scaled.getHeight(), 300);
    const auto manifest = readAssetManifest(root / "assets" / "manifest.json");
    ASSERT_EQ(manifest.assets.size(), 1u);
    EXPECT_EQ(manifest.assets[0].ref, "plugins/acme__synth.png");
    EXPECT_EQ(manifest.assets[0].vendor, "Acme");
    EXPECT_EQ(manifest.assets[0].product, "Synth");
    EXPECT_EQ(manifest.assets[0].sourceHash.size(), 16u);
}

TEST(RefreshTool, FullRefreshFindsInstalledPlugins)
{
    TempFolder temp;
    const fs::path root = temp.path() / "lib";
    // The registry keeps what it knew: an entry of another source and one whose file is gone.
    RegistryEntry manual;
    manual.registryId = "manual-1";
    manual.vendor = "Hand";
    manual.product = "Made";
    manual.source = "manual";
    RegistryEntry gone;
    gone.registryId = "gone-1";
    gone.vendor = "Old";
    gone.product = "Gone";
    gone.path = (temp.path() / "Gone.vst3").string();
    writeRegistry({manual, gone}, root / "registry" / "plugins.json");

    const std::string folders = "VESK_VST3_PATH=" + pluginFolderOf(HARVO_TEST_SYNTH_BINARY) + ":" +
                                pluginFolderOf(HARVO_TEST_EFFECT_BINARY);
    const ToolRun run = runTool({root.string()}, {folders});
    EXPECT_EQ(run.exitCode, 0);
    expectWellFormed(run);
    EXPECT_NE(
        std::find(run.protocol.begin(), run.protocol.end(), "@PROGRESS 5 Scanning HarvoTestEffect.vst3"),
        run.protocol.end());
    // The plug-in whose file is gone stays in the registry, unresolved, but not in the index.
    EXPECT_NE(std::find(run.protocol.begin(), run.protocol.end(),
                        "@PROGRESS 80 Leaving Gone out of the plug-in index: its plug-in file is gone"),
              run.protocol.end());
    EXPECT_EQ(run.result(), "Library refreshed: 0 presets, 3 plug-ins, 0 images.");

    const auto registry = readRegistry(root / "registry" / "plugins.json");
    ASSERT_EQ(registry.size(), 4u);
    EXPECT_EQ(registry[0], manual);
    EXPECT_EQ(registry[1].registryId, "gone-1");
    EXPECT_FALSE(registry[1].resolved);
    const RegistryEntry& effect = registry[2];
    EXPECT_EQ(effect.product, "Harvo Test Effect");
    EXPECT_EQ(effect.vendor, "Harvo");
    EXPECT_EQ(effect.kind, "fx");
    EXPECT_EQ(effect.format, "vst3");
    EXPECT_EQ(effect.source, "vst3_scan");
    EXPECT_TRUE(effect.resolved);
    EXPECT_FALSE(effect.discoveredAt.empty());
    EXPECT_EQ(fs::path(effect.path).filename(), "HarvoTestEffect.vst3");
    EXPECT_EQ(registry[3].product, "Harvo Test Synth");
    EXPECT_EQ(registry[3].kind, "instrument");

    const auto plugins = readPluginIndex(LibraryPaths(root));
    std::vector<std::string> ids;
    for (const auto& plugin : plugins)
        ids.push_back(plugin.pluginId);
    EXPECT_EQ(
        ids, (std::vector<std::string>{"hand__made", "harvo__harvo-test-effect", "harvo__harvo-test-synth"}));
    EXPECT_EQ(plugins[2].type, "instrument");
    EXPECT_EQ(plugins[2].source, "vst3_scan");
    EXPECT_EQ(plugins[2].path, registry[3].path);

    // A second scan updates the same entries and keeps their discovery times.
    auto edited = registry;
    edited[3].discoveredAt = "2001-01-01T00:00:00Z";
    writeRegistry(edited, root / "registry" / "plugins.json");
    ASSERT_EQ(runTool({root.string()}, {folders}).exitCode, 0);
    const auto again = readRegistry(root / "registry" / "plugins.json");
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again[3].discoveredAt, "2001-01-01T00:00:00Z");
    EXPECT_EQ(again[3].registryId, registry[3].registryId);
}

#if defined(HARVO_TEST_MIDI_BINARY) && defined(HARVO_TEST_SPLIT_BINARY)
// Plug-ins shaped like the ones musicians own: a MIDI-only tool, an instrument from another
// framework whose sub-categories come joined by "|", and the same instrument installed twice.
TEST(RefreshTool, ScanKeepsThePluginIndexToPlayablePlugins)
{
    TempFolder temp;
    const fs::path root = temp.path() / "lib";
    const fs::path splitBundle = fs::path(HARVO_TEST_SPLIT_BINARY).parent_path().parent_path().parent_path();
    // Both installed copies live in the test's own folder, since one of them is removed below and
    // the scan order decides which: the build's own bundle must never be the one.
    const fs::path copies = temp.path() / "copies";
    const fs::path others = temp.path() / "others";
    for (const auto& folder : {copies, others})
    {
        fs::create_directories(folder);
        fs::copy(splitBundle, folder / splitBundle.filename(), fs::copy_options::recursive);
    }

    const std::string folders = "VESK_VST3_PATH=" + pluginFolderOf(HARVO_TEST_MIDI_BINARY) + ":" +
                                others.string() + ":" + copies.string();
    const ToolRun run = runTool({root.string()}, {folders});
    EXPECT_EQ(run.exitCode, 0);
    expectWellFormed(run);
    EXPECT_NE(
        std::find(run.protocol.begin(), run.protocol.end(),
                  "@PROGRESS 80 Leaving Harvo Test Midi out of the plug-in index: it has no audio output "
                  "(MIDI only)"),
        run.protocol.end());
    // One plug-in: the MIDI tool is left out and the two copies are one plug-in.
    EXPECT_EQ(run.result(), "Library refreshed: 0 presets, 1 plug-in, 0 images.");

    const auto registry = readRegistry(root / "registry" / "plugins.json");
    ASSERT_EQ(registry.size(), 3u);
    std::vector<RegistryEntry> splits;
    for (const auto& entry : registry)
    {
        SCOPED_TRACE(entry.product);
        // The unique id reads the same, eight digits, in its own field and in the identifier.
        EXPECT_EQ(entry.uniqueId.size(), 8u);
        EXPECT_EQ(entry.registryId.substr(entry.registryId.size() - 9), "-" + entry.uniqueId);
        if (entry.product == "Harvo Test Midi")
            EXPECT_EQ(entry.kind, "midi");
        else
            splits.push_back(entry);
    }
    ASSERT_EQ(splits.size(), 2u);
    EXPECT_EQ(splits[0].kind, "instrument");
    EXPECT_EQ(splits[0].category, "Instrument|Synth");
    EXPECT_NE(splits[0].path, splits[1].path);

    auto plugins = readPluginIndex(LibraryPaths(root));
    ASSERT_EQ(plugins.size(), 1u);
    EXPECT_EQ(plugins[0].product, "Harvo Test Split");
    EXPECT_EQ(plugins[0].categories, std::vector<std::string>{"Synth"});
    EXPECT_EQ(plugins[0].path, splits[0].path);

    // The copy the index named is removed: the index points at the one that is left.
    ASSERT_EQ(splits[0].path.rfind(temp.path().string(), 0), 0u);
    fs::remove_all(splits[0].path);
    ASSERT_EQ(runTool({root.string()}, {folders}).exitCode, 0);
    plugins = readPluginIndex(LibraryPaths(root));
    ASSERT_EQ(plugins.size(), 1u);
    EXPECT_EQ(plugins[0].path, splits[1].path);
}
#endif

#ifdef HARVO_TEST_UNICODE_BINARY
// A plug-in whose class and vendor names hold accented Latin, Japanese and Arabic letters, its
// classes described in UTF-16 only, installed as a bundle whose own name is not ASCII either.
TEST(RefreshTool, ScanListsPluginsNamedOutsideAscii)
{
    TempFolder temp;
    const fs::path root = temp.path() / "lib";
    const fs::path installed = temp.path() / "plugins";
    // "ハルヴォ Tëst": <stem>.vst3/Contents/<machine>-linux/<stem>.so.
    const std::string stem = "\u30cf\u30eb\u30f4\u30a9 T\u00ebst";
    const fs::path library(HARVO_TEST_UNICODE_BINARY);
    const fs::path bundle = installed / (stem + ".vst3");
    fs::create_directories(bundle / "Contents" / library.parent_path().filename());
    fs::copy_file(library, bundle / "Contents" / library.parent_path().filename() / (stem + ".so"));

    const ToolRun run = runTool({root.string()}, {"VESK_VST3_PATH=" + installed.string()});
    EXPECT_EQ(run.exitCode, 0);
    expectWellFormed(run);
    EXPECT_NE(std::find(run.protocol.begin(), run.protocol.end(), "@PROGRESS 5 Scanning " + stem + ".vst3"),
              run.protocol.end());
    EXPECT_EQ(run.result(), "Library refreshed: 0 presets, 1 plug-in, 0 images.");

    const auto registry = readRegistry(root / "registry" / "plugins.json");
    ASSERT_EQ(registry.size(), 1u);
    EXPECT_EQ(registry[0].product, harvo::test::unicodeName);
    EXPECT_EQ(registry[0].vendor, harvo::test::unicodeVendor);
    EXPECT_EQ(registry[0].kind, "fx");
    EXPECT_EQ(registry[0].path, bundle.string());
    EXPECT_TRUE(registry[0].resolved);
    EXPECT_EQ(registry[0].uniqueId.size(), 8u);
    EXPECT_EQ(registry[0].registryId.substr(registry[0].registryId.size() - 9), "-" + registry[0].uniqueId);

    // The identifier keeps to the slug rule: every byte outside ASCII separates words.
    const auto plugins = readPluginIndex(LibraryPaths(root));
    ASSERT_EQ(plugins.size(), 1u);
    EXPECT_EQ(plugins[0].pluginId, "harvo-media__harvo-test-unicode");
    EXPECT_EQ(plugins[0].product, harvo::test::unicodeName);
    EXPECT_EQ(plugins[0].path, bundle.string());
    EXPECT_EQ(plugins[0].type, "fx");

    // A second scan finds the same entry again.
    ASSERT_EQ(runTool({root.string()}, {"VESK_VST3_PATH=" + installed.string()}).exitCode, 0);
    const auto again = readRegistry(root / "registry" / "plugins.json");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].registryId, registry[0].registryId);
    EXPECT_EQ(again[0].discoveredAt, registry[0].discoveredAt);
}
#endif

#if defined(HARVO_TEST_BUNDLE_BINARY) && defined(HARVO_TEST_BUNDLE_EMPTY_BINARY)
// The bundle that holds two plug-ins (tests/plugins/TestBundle.cpp): the instrument first, so it
// is the one a slot loads from the bundle, then the effect.
constexpr const char* bundlePiano = "Harvo Test Bundle Piano";
constexpr const char* bundleDelay = "Harvo Test Bundle Delay";

std::string bundlePath()
{
    return harvo::test::bundleOf(HARVO_TEST_BUNDLE_BINARY).toStdString();
}

// A library with a preset of each of the bundle's plug-ins, its state beside it as the plug-in
// gives it.
fs::path libraryWithBundlePresets(const fs::path& root)
{
    juce::OwnedArray<juce::PluginDescription> types;
    juce::VST3PluginFormat format;
    format.findAllTypesForFile(types, juce::String(bundlePath()));
    EXPECT_EQ(types.size(), 2);
    for (const auto* type : types)
    {
        juce::String error;
        const auto instance = format.createInstanceFromDescription(*type, 44100.0, 512, error);
        if (instance == nullptr)
        {
            ADD_FAILURE() << error;
            continue;
        }
        juce::MemoryBlock state;
        instance->getStateInformation(state);
        const bool fx = type->name == bundleDelay;
        const std::string id = fx ? "bundle-delay-long" : "bundle-piano-soft";
        StoredPreset preset;
        preset.preset.presetId = id;
        preset.preset.name = fx ? "Long" : "Soft";
        preset.preset.kind = fx ? PresetKind::Fx : PresetKind::Instrument;
        preset.preset.pluginIdentity.vendor = "Harvo";
        preset.preset.pluginIdentity.product = type->name.toStdString();
        preset.preset.load.ref = "plugin-states/" + id + ".vststate";
        fs::create_directories(root / "presets");
        writePreset(preset, root / "presets" / (id + ".json"));
        writeBytes(root / preset.preset.load.ref,
                   std::string(static_cast<const char*>(state.getData()), state.getSize()));
    }
    return root;
}

// The registry an older refresh wrote for the bundle: one resolved entry for every plug-in it
// lists, all with the bundle's path.
std::vector<RegistryEntry> olderRegistryOf(const std::string& bundle)
{
    std::vector<RegistryEntry> entries;
    juce::OwnedArray<juce::PluginDescription> types;
    juce::VST3PluginFormat().findAllTypesForFile(types, juce::String(bundle));
    for (const auto* type : types)
    {
        RegistryEntry entry;
        entry.registryId = type->createIdentifierString().toStdString();
        entry.path = bundle;
        entry.vendor = type->manufacturerName.toStdString();
        entry.product = type->name.toStdString();
        entry.uniqueId = juce::String::toHexString(type->uniqueId).paddedLeft('0', 8).toStdString();
        entry.kind = type->isInstrument ? "instrument" : "fx";
        entries.push_back(entry);
    }
    return entries;
}

// What a tap on each card puts into a slot, as the program finds the card's file (its own
// file when that is there; this test's user has remembered none) and loads it through the
// plug-in host; a preset card's state goes to the new plug-in as the program hands it over.
// Every card that finds a file loads the plug-in it names. Returns the products of the plug-in
// cards and of the preset cards that found a file.
struct Offered
{
    std::set<std::string> pluginCards;
    std::set<std::string> presetCards;
};

Offered expectEveryCardLoadsThePluginItNames(const fs::path& root)
{
    Offered offered;
    JucePluginHost host;
    const auto loads = [&](const std::string& path, const std::string& product, const fs::path& sidecar)
    {
        std::error_code error;
        if (path.empty() || !fs::exists(path, error))
            return false;
        SCOPED_TRACE(product + " from " + path);
        auto prepared = host.preparePlugin(juce::String(path));
        if (!prepared)
        {
            ADD_FAILURE() << "no plug-in loads: " << host.lastLoadError();
            return true;
        }
        EXPECT_EQ(prepared->name, product);
        if (!sidecar.empty())
        {
            juce::MemoryBlock state;
            EXPECT_TRUE(juce::File(sidecar.string()).loadFileAsData(state));
            EXPECT_TRUE(JucePluginHost::applyState(*prepared->record.instance, state));
        }
        return true;
    };
    const LibraryPaths paths(root);
    for (const auto& plugin : readPluginIndex(paths))
        if (loads(plugin.path, plugin.product, {}))
            offered.pluginCards.insert(plugin.product);
    for (const auto& card : readBrowserIndex(paths))
        if (loads(card.pluginPath, card.product, root / card.loadRef))
            offered.presetCards.insert(card.product);
    return offered;
}

bool hasLine(const ToolRun& run, const std::string& line)
{
    return std::find(run.protocol.begin(), run.protocol.end(), line) != run.protocol.end();
}

// A bundle that holds several plug-ins: a slot loads the first one it lists, so that one alone
// is offered, by its plug-in card and by the cards of its presets; the presets of the others
// find no plug-in file.
TEST(RefreshTool, EveryCardOfABundleLoadsThePluginItNames)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    TempFolder temp;
    const fs::path root = libraryWithBundlePresets(temp.path() / "lib");
    const std::string folders = "VESK_VST3_PATH=" + pluginFolderOf(HARVO_TEST_BUNDLE_BINARY) + ":" +
                                pluginFolderOf(HARVO_TEST_SYNTH_BINARY);
    const ToolRun run = runTool({root.string()}, {folders});
    EXPECT_EQ(run.exitCode, 0);
    expectWellFormed(run);
    EXPECT_TRUE(hasLine(run, "@PROGRESS 5 Scanning HarvoTestBundle.vst3"));

    const auto registry = readRegistry(root / "registry" / "plugins.json");
    std::vector<std::string> products;
    for (const auto& entry : registry)
        products.push_back(entry.product);
    EXPECT_EQ(products, (std::vector<std::string>{bundlePiano, "Harvo Test Synth"}));

    const Offered offered = expectEveryCardLoadsThePluginItNames(root);
    EXPECT_EQ(offered.pluginCards, (std::set<std::string>{bundlePiano, "Harvo Test Synth"}));
    EXPECT_EQ(offered.presetCards, std::set<std::string>{bundlePiano});
    // The effect's preset names no plug-in file: the browser asks for a refresh or a located file.
    for (const auto& card : readBrowserIndex(LibraryPaths(root)))
        EXPECT_TRUE(card.product != bundleDelay || card.pluginPath.empty()) << card.pluginPath;
}

// A registry that an older refresh wrote, with an entry for every plug-in of the bundle: no
// card is offered that would load another plug-in than it names, whether the refresh scans the
// bundle, leaves it out of its folders or leaves the scan out; once a scan has looked at the
// bundle the registry knows which of its plug-ins a slot loads.
TEST(RefreshTool, AnOlderRegistryOffersNoOtherPluginOfABundle)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    TempFolder temp;
    const fs::path root = libraryWithBundlePresets(temp.path() / "lib");
    writeRegistry(olderRegistryOf(bundlePath()), root / "registry" / "plugins.json");
    const std::string withBundle = "VESK_VST3_PATH=" + pluginFolderOf(HARVO_TEST_BUNDLE_BINARY) + ":" +
                                   pluginFolderOf(HARVO_TEST_SYNTH_BINARY);
    const std::string withoutBundle = "VESK_VST3_PATH=" + pluginFolderOf(HARVO_TEST_SYNTH_BINARY);

    struct Step
    {
        const char* what;
        std::vector<std::string> arguments;
        std::string folders;
        bool pianoOffered;
    };
    const std::vector<Step> steps{
        {"assets only", {root.string(), "--assets-only"}, withoutBundle, false},
        {"the bundle's folder not scanned", {root.string()}, withoutBundle, false},
        {"the bundle scanned", {root.string()}, withBundle, true},
        {"the bundle's folder not scanned again", {root.string()}, withoutBundle, true},
        {"assets only again", {root.string(), "--assets-only"}, withoutBundle, true},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        const ToolRun run = runTool(step.arguments, {step.folders});
        EXPECT_EQ(run.exitCode, 0);
        expectWellFormed(run);
        const Offered offered = expectEveryCardLoadsThePluginItNames(root);
        EXPECT_EQ(offered.pluginCards.count(bundlePiano), step.pianoOffered ? 1u : 0u);
        EXPECT_EQ(offered.presetCards.count(bundlePiano), step.pianoOffered ? 1u : 0u);
        EXPECT_EQ(offered.pluginCards.count(bundleDelay), 0u);
        EXPECT_EQ(offered.presetCards.count(bundleDelay), 0u);
        // The older entries stay in the registry; once a scan has looked at the bundle, the
        // effect's is unresolved.
        const auto registry = readRegistry(root / "registry" / "plugins.json");
        for (const auto& entry : registry)
            EXPECT_EQ(entry.resolved, entry.product != bundleDelay || !step.pianoOffered) << entry.product;
    }
}

// Bundles that offer a slot no plug-in: one whose listing fails (its library is damaged) and
// one whose factory lists no plug-in class. The entries an older refresh wrote for them stay in
// the registry, unresolved, and no card is offered for them.
TEST(RefreshTool, BundlesThatOfferNoPluginAreNotOffered)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    TempFolder temp;
    const fs::path root = temp.path() / "lib";
    const fs::path installed = temp.path() / "plugins";
    fs::create_directories(installed);
    const fs::path bundle(bundlePath());
    const fs::path damaged = installed / "Damaged.vst3";
    const fs::path library(HARVO_TEST_BUNDLE_BINARY);
    writeBytes(damaged / "Contents" / library.parent_path().filename() / "Damaged.so", "not a library");
    const fs::path emptySource = harvo::test::bundleOf(HARVO_TEST_BUNDLE_EMPTY_BINARY).toStdString();
    const fs::path empty = installed / emptySource.filename();
    fs::copy(emptySource, empty, fs::copy_options::recursive);

    // What an older refresh wrote when both bundles still offered the two plug-ins.
    std::vector<RegistryEntry> older;
    for (const auto& path : {damaged, empty})
        for (auto entry : olderRegistryOf(bundle.string()))
        {
            entry.path = path.string();
            entry.registryId += "-" + path.filename().string();
            older.push_back(entry);
        }
    writeRegistry(older, root / "registry" / "plugins.json");

    // A damaged library makes the framework's listing assert in a debug build: the run is
    // judged by its result and its files.
    const ToolRun run = runTool({root.string()}, {"VESK_VST3_PATH=" + installed.string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.result(), "Library refreshed: 0 presets, 0 plug-ins, 0 images.");
    for (const char* product : {bundlePiano, bundleDelay})
        EXPECT_TRUE(hasLine(run, std::string("@PROGRESS 80 Leaving ") + product +
                                     " out of the plug-in index: a slot loads another plug-in, or none, "
                                     "from its bundle"))
            << product;
    const auto registry = readRegistry(root / "registry" / "plugins.json");
    ASSERT_EQ(registry.size(), 4u);
    for (const auto& entry : registry)
        EXPECT_FALSE(entry.resolved) << entry.path << " " << entry.product;
    EXPECT_TRUE(readPluginIndex(LibraryPaths(root)).empty());
}
#endif

} // namespace
