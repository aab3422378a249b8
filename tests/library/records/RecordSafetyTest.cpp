// Library files come from outside: identifiers and references in them must never lead to a file
// outside the library, a failed write must never destroy the previous file, and no damaged file
// may crash a reader.
#include "library/records/AssetManifest.h"
#include "library/records/ControlTemplate.h"
#include "library/records/PresetRecord.h"
#include "library/records/RecordPaths.h"
#include "library/records/RegistryFile.h"

#include "library/LibraryTestSupport.h"
#include "library/records/RecordTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace vesk::library;
using harvo::test::readBytes;
using harvo::test::TempFolder;
using harvo::test::thrownText;
using harvo::test::writeBytes;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace
{

// The last entry needs its explicit length: built from the plain literal, the string would end at
// the zero byte and become "a", which is a valid identifier.
const std::string unsafeIdentifiers[] = {
    "", ".", "..", "/etc/passwd", "../escape", "a/b", "a\\b", "presets/../../x", std::string("a\0b", 3),
};

TEST(RecordPaths, UnsafeIdentifiersAreRefusedAndUnsafeReferencesMissing)
{
    const LibraryPaths paths("/lib");
    // One list, two outcomes. Building a path from an identifier throws, because the caller needs
    // a file name; looking up a reference gives nullopt, so a record with a bad or empty reference
    // is treated as having no template.
    for (const auto& id : unsafeIdentifiers)
    {
        EXPECT_THAT(thrownText([&] { presetFilePath(paths, id); }), StartsWith("invalid preset identifier"))
            << id;
        EXPECT_THAT(thrownText([&] { templateFilePath(paths, id); }),
                    StartsWith("invalid template identifier"))
            << id;
        EXPECT_EQ(templateFileForRef(paths, id), std::nullopt) << id;
    }
    EXPECT_EQ(presetFilePath(paths, "north__pad-warm"), fs::path("/lib/presets/north__pad-warm.json"));
    // Dots are refused only when they form the whole name "." or ".."; inside a longer name they
    // are ordinary characters. The ending is appended, not exchanged: "t.1" gives "t.1.json",
    // where replacing the extension would give "t.json" and let different identifiers share a
    // file.
    EXPECT_EQ(presetFilePath(paths, "..hidden.v2"), fs::path("/lib/presets/..hidden.v2.json"));
    EXPECT_EQ(templateFilePath(paths, "t.1"), fs::path("/lib/templates/t.1.json"));
    EXPECT_EQ(templateFileForRef(paths, "acme__echo"), fs::path("/lib/templates/acme__echo.json"));
    EXPECT_EQ(registryFilePath(paths), fs::path("/lib/registry/plugins.json"));
    EXPECT_EQ(assetManifestFilePath(paths), fs::path("/lib/assets/manifest.json"));
}

TEST(RecordPaths, AssetReferencesStayInsideTheAssetsFolder)
{
    const LibraryPaths paths("/lib");
    EXPECT_EQ(assetFileForRef(paths, "plugins/acme__pad.png"), fs::path("/lib/assets/plugins/acme__pad.png"));
    // Asset references, unlike identifiers, may contain slashes. They are reduced first: "."
    // vanishes and "x/.." cancels out, which leaves plugins/y.png.
    EXPECT_EQ(assetFileForRef(paths, "plugins/./x/../y.png"), fs::path("/lib/assets/plugins/y.png"));
    // What counts is where the reduced path ends. In "plugins/../../x" the first ".." cancels
    // plugins and the second climbs out of assets, so it is refused. An empty reference and "."
    // would name the assets folder itself, which is no asset.
    for (const char* ref : {"", ".", "..", "../index/plugin-index.json", "plugins/../../x", "/etc/passwd"})
        EXPECT_EQ(assetFileForRef(paths, ref), std::nullopt) << ref;
}

// Each writer: a good write, then one that cannot be serialised and one whose target cannot be
// replaced. Both must throw and leave the previous file exactly as it was, with no leftovers.
struct WriterCase
{
    const char* name;
    std::function<void(const fs::path&, bool)> write; // bool: with text that is not valid UTF-8
    // Start of the message for a failed replacement; the test appends the target path and compares
    // the whole text, so the trailing blank matters.
    const char* failure;
};

// The byte C3 opens a two-byte UTF-8 sequence and must be followed by a byte from 80 to BF; 28 is
// outside that range, so the text cannot be serialised.
const std::string notUtf8 = "bad \xC3\x28 text";

// Each case puts the chosen text into a single string field and leaves the rest at its defaults. A
// new record writer gets the same checks by adding a row here; its good text must be "ok", which
// the test looks for.
const WriterCase writerCases[] = {
    {"preset",
     [](const fs::path& f, bool bad)
     {
         StoredPreset s;
         s.preset.name = bad ? notUtf8 : "ok";
         writePreset(s, f);
     },
     "cannot write preset "},
    {"template",
     [](const fs::path& f, bool bad)
     {
         StoredTemplate s;
         s.tmpl.publicName = bad ? notUtf8 : "ok";
         writeTemplate(s, f);
     },
     "cannot write template "},
    {"registry",
     [](const fs::path& f, bool bad)
     {
         RegistryEntry e;
         e.vendor = bad ? notUtf8 : "ok";
         writeRegistry({e}, f);
     },
     "cannot write plug-in registry "},
    {"manifest",
     [](const fs::path& f, bool bad)
     {
         AssetManifest m;
         m.assets.push_back({bad ? notUtf8 : "ok", "", "", "", "", ""});
         writeAssetManifest(m, f);
     },
     "cannot write asset manifest "},
};

TEST(RecordWriters, FailuresThrowAndKeepThePreviousFile)
{
    for (const auto& c : writerCases)
    {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const fs::path file = folder.path() / "record.json";
        c.write(file, false);
        const std::string before = readBytes(file);
        // Stops the test if the good write left nothing useful, since comparing against an empty
        // file afterwards would prove little.
        ASSERT_THAT(before, HasSubstr("\"ok\""));

        // This is the JSON library's error for invalid UTF-8, raised while the text is being
        // produced. It must arise before the target is touched, otherwise the next comparison
        // finds a cut-off or empty file.
        EXPECT_THAT(thrownText([&] { c.write(file, true); }), HasSubstr("type_error.316"));
        EXPECT_EQ(readBytes(file), before);

        // A folder standing where the file goes cannot be replaced: an error, never silence.
        const fs::path blocked = folder.path() / "blocked.json";
        // The inner folder makes the obstacle non-empty, so the check after the write can show
        // that the writer neither removed nor emptied it to make room.
        fs::create_directories(blocked / "inside");
        EXPECT_EQ(thrownText([&] { c.write(blocked, false); }), c.failure + blocked.string());
        EXPECT_TRUE(fs::is_directory(blocked / "inside"));

        // Two entries are expected, record.json and blocked.json. The iterator does not descend,
        // so the inner folder is not counted, and a third entry can only be a leftover of a write.
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path()))
            ++entries;
        EXPECT_EQ(entries, 2u) << "temporary files left behind";
    }
}

TEST(RecordWriters, AssetManifestIntoAMissingFolderIsAnError)
{
    TempFolder folder;
    const fs::path file = folder.path() / "assets" / "manifest.json";
    EXPECT_EQ(thrownText([&] { writeAssetManifest(AssetManifest{}, file); }),
              "cannot write asset manifest " + file.string());
    // The writer reports the missing folder instead of creating it, just as the preset writer
    // does.
    EXPECT_FALSE(fs::exists(file.parent_path()));
}

TEST(RecordReaders, NestingTooDeepIsAParseErrorNotACrash)
{
    TempFolder folder;
    const fs::path file = folder.path() / "deep.json";
    // The brackets are balanced, so depth is the only thing wrong with the text. At 200000 levels,
    // code that calls itself once per level could exhaust the stack.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    // The nesting sits under a member that belongs to none of the records. The limit must
    // therefore act while parsing, before a reader picks out the members it knows.
    writeBytes(file, "{\"extra\": " + deep + "}");
    const std::pair<const char*, std::function<void()>> readers[] = {
        {"preset", [&] { readPreset(file); }},
        {"template", [&] { readTemplate(file); }},
        {"registry", [&] { readRegistry(file); }},
        {"asset manifest", [&] { readAssetManifest(file); }},
    };
    for (const auto& [name, read] : readers)
    {
        SCOPED_TRACE(name);
        EXPECT_THAT(thrownText(read), HasSubstr("nesting deeper than 512 levels"));
    }

    // Nesting a program's own data may hold is fine.
    writeBytes(file, "{\"extra\": " + std::string(500, '[') + std::string(500, ']') + "}");
    // The 500 arrays and the object around them make 501 levels, below the limit of 512. The size
    // is 1 because the outermost array holds just the next one.
    EXPECT_EQ(readPreset(file).extras.at("extra").size(), 1u);

    // A raw source too deep to keep as JSON is kept as text.
    EXPECT_TRUE(rawSourceToJson(deep).is_string());
}

TEST(RecordReaders, NumbersBeyondADoubleAreParseErrors)
{
    TempFolder folder;
    const fs::path file = folder.path() / "huge.json";
    const std::function<void()> readers[] = {
        [&] { readPreset(file); },
        [&] { readTemplate(file); },
        [&] { readRegistry(file); },
        [&] { readAssetManifest(file); },
    };
    // The largest double is about 1.8e308, so these values have no finite form. Each is otherwise
    // valid JSON in an unknown member, which shows that the whole text is checked and not only the
    // known fields.
    for (const char* number : {"1e400", "-1e400", "1e1234567890"})
    {
        SCOPED_TRACE(number);
        writeBytes(file, std::string("{\"schema_version\": 1, \"extra\": ") + number + "}");
        // The exception class matters here: an error of another type would fail the test, even if
        // it described the same number.
        for (const auto& read : readers)
            EXPECT_THROW(read(), nlohmann::json::parse_error);
    }
}

TEST(RecordReaders, ForeignFilesNeverCrash)
{
    TempFolder folder;
    const fs::path file = folder.path() / "foreign.json";
    const std::string foreign[] = {
        std::string("\0\0\0\0", 4),
        "\xFF\xFE{\0}\0",
        "<?xml version=\"1.0\"?><preset/>",
        "{\"plugins\": [{}], \"schema_version\": 1}",
        "{\"cards\": [], \"schema_version\": 1}",
        "[[[[",
        "\"\\ud800\"",
        "1e99999",
        "{\"a\": -0.0, \"b\": 1e-400}",
    };
    // A pipe where a record belongs reads as a missing file instead of blocking the reader.
    const fs::path pipe = folder.path() / "pipe.json";
    // If the pipe could not be made, the checks below would pass merely because nothing exists at
    // that path, so the test has to stop here. Opening a pipe for reading normally waits until
    // someone opens it for writing, and here nobody does.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_THAT(thrownText([&] { readPreset(pipe); }), StartsWith("no preset at "));
    // The registry reader treats the pipe as it treats a missing file, with an empty list, where
    // the preset reader throws.
    EXPECT_TRUE(readRegistry(pipe).empty());

    for (const auto& text : foreign)
    {
        // The results are ignored because they differ by reader: a text that is a usable registry
        // may be an odd but readable preset, or an error elsewhere.
        writeBytes(file, text);
        // Each reader either reads something or throws; none may crash or hang.
        (void)thrownText([&] { readPreset(file); });
        (void)thrownText([&] { readTemplate(file); });
        (void)thrownText([&] { readRegistry(file); });
        (void)thrownText([&] { readAssetManifest(file); });
    }
    // Getting this far is the result. A crash would end the process, and thrownText catches only
    // exceptions derived from std::exception, so anything else thrown would also fail the test.
    SUCCEED();
}

} // namespace
