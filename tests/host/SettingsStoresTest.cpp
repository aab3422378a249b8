// The two settings stores: their files' exact bytes, reading damaged files, and the role defaults.
#include "host/MidiRoutingStore.h"
#include "host/PluginPathStore.h"
#include "host/SettingsFile.h"
#include "support/LogLines.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace
{

// A fresh folder for the test's files, removed afterwards.
class StoreTest : public ::testing::Test
{
protected:
    // Takes its path from temp, which therefore has to stay declared before folder.
    StoreTest() : folder(temp.path().string()) {}

    // Loads the raw bytes and passes their length, so line endings and zero bytes reach the
    // comparison unchanged.
    static std::string bytesOf(const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData(block);
        return std::string(static_cast<const char*>(block.getData()), block.getSize());
    }
    // Binary mode keeps "\n" from being translated on any platform. The stream closes on return,
    // so a store opened next reads the whole text. The parent folder must exist already.
    static void write(const juce::File& file, const std::string& text)
    {
        std::ofstream out(file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
        out << text;
    }

    // Creates the missing parent folders first; the content "x" has no meaning, only the file's
    // presence counts.
    static void put(const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText("x");
    }

    vesk::test::TempFolder temp{"harvo-store-test"};
    juce::File folder;
};

} // namespace

TEST(SettingsFileText, JsonStringsEscapeOnlyWhatJsonNeeds)
{
    std::string out;
    vesk::host::settings::appendJsonString(
        out, std::string("a\"b\\c\b\t\n\f\r\x01\x1f \x7f/\xc3\xa9\xe2\x82\xac", 20));
    EXPECT_EQ(out, "\"a\\\"b\\\\c\\b\\t\\n\\f\\r\\u0001\\u001f \x7f/\xc3\xa9\xe2\x82\xac\"");
}

// Neither building the store nor a failed lookup may create the file.
TEST_F(StoreTest, PluginPathsEmptyFileIsNeverWrittenUntilTheFirstRemember)
{
    const auto file = folder.getChildFile("sub").getChildFile("plugin-paths.json");
    PluginPathStore store(file);
    EXPECT_TRUE(store.paths().empty());
    EXPECT_FALSE(file.exists());
    EXPECT_FALSE(store.find("anything"));

    // format() works with plain "\n"; the CRLF endings come only when the text is written to disk.
    // An empty list leaves a blank line between its brackets.
    const std::string empty = PluginPathStore::format({});
    EXPECT_EQ(empty, "{\n  \"version\": 1,\n  \"entries\": [\n\n  ]\n}\n");
}

// Entries go in as b, a, b and must come out as a, b, with the second b path in place of the
// first. The folder "sub" does not exist beforehand, so remember() has to create it.
TEST_F(StoreTest, PluginPathsFileBytesAreSortedEscapedAndCrLf)
{
    const auto file = folder.getChildFile("sub").getChildFile("plugin-paths.json");
    // On POSIX systems a backslash and a quote are ordinary file name characters, so this one name
    // exercises both escapes and the raw UTF-8 output.
    const auto plugin = folder.getChildFile("odd\\name \"\xc3\xa9\".vst3");
    {
        PluginPathStore store(file);
        store.remember("b__synth", folder.getChildFile("b.vst3"));
        store.remember("a__fx", plugin);
        store.remember("b__synth", folder.getChildFile("b2.vst3")); // replaces
    }
    // Goes into the expected text unescaped, which holds only while the temporary path itself has
    // no quote or backslash.
    const std::string dir = folder.getFullPathName().toStdString();
    const std::string expected = "{\r\n"
                                 "  \"version\": 1,\r\n"
                                 "  \"entries\": [\r\n"
                                 "    { \"slug\": \"a__fx\", \"path\": \"" +
                                 dir + "/odd\\\\name \\\"\xc3\xa9\\\".vst3\" },\r\n" +
                                 "    { \"slug\": \"b__synth\", \"path\": \"" + dir + "/b2.vst3\" }\r\n" +
                                 "  ]\r\n"
                                 "}\r\n";
    EXPECT_EQ(bytesOf(file), expected);

    // Read back unchanged.
    PluginPathStore again(file);
    // Two entries, not three: the repeated slug replaced its earlier path. This store was opened
    // after the first one was gone, so the values can only come from the file.
    ASSERT_EQ(again.paths().size(), 2u);
    EXPECT_EQ(again.paths().at("a__fx"), plugin.getFullPathName().toStdString());
}

TEST_F(StoreTest, PluginPathsEmptyFileHas46Bytes)
{
    const auto file = folder.getChildFile("plugin-paths.json");
    // Calls the writer directly, since a store does not write an empty list of its own accord.
    vesk::host::settings::writeWithCrLf(file, PluginPathStore::format({}));
    EXPECT_EQ(bytesOf(file), "{\r\n  \"version\": 1,\r\n  \"entries\": [\r\n\r\n  ]\r\n}\r\n");
    // The text has 40 bytes with plain line feeds, and each of its six line ends gains a carriage
    // return: 40 + 6 = 46.
    EXPECT_EQ(file.getSize(), 46);
}

// A plug-in may be a bundle folder with "Contents" inside or a single file, and find() must accept
// both.
TEST_F(StoreTest, PluginPathsFindsOnlyWhatStillExists)
{
    const auto file = folder.getChildFile("plugin-paths.json");
    const auto bundle = folder.getChildFile("Synth.vst3");
    const auto single = folder.getChildFile("Effect.vst3");
    // Carries the plug-in extension as its whole name but has no "Contents", so the name alone
    // must not make it count as a bundle.
    const auto userFolder = folder.getChildFile(".vst3");
    // Creating the inner folder creates the bundle folder around it as well.
    bundle.getChildFile("Contents").createDirectory();
    single.create();
    userFolder.createDirectory();
    PluginPathStore store(file);
    store.remember("synth", bundle);
    store.remember("effect", single);
    // Remembered by a faulty locate before: a folder that holds bundles is none itself.
    store.remember("pad", userFolder);
    EXPECT_EQ(store.find("synth"), bundle);
    EXPECT_EQ(store.find("effect"), single);
    EXPECT_FALSE(store.find("pad"));

    // The same store object now gives a different answer, so find() looks at the disk on each call
    // instead of trusting what was remembered.
    single.deleteFile();
    EXPECT_FALSE(store.find("effect"));
    EXPECT_EQ(PluginPathStore(file).paths().size(), 3u); // the entries stay
}

// Unparsable text and wrong shapes give an empty store, while a readable list keeps its usable
// entries and drops the rest one by one.
TEST_F(StoreTest, PluginPathsReadsWhatItCanOfDamagedFiles)
{
    const auto file = folder.getChildFile("plugin-paths.json");
    const auto existing = folder.getChildFile("x.vst3");
    existing.create();
    const std::string path = existing.getFullPathName().toStdString();

    // In the sixth case only "ok" survives, because the others lack a slug, have an empty one or
    // are no object. In the last case the two "a" entries merge and the numeric slug counts, which
    // gives a, 12 and rel: 3 entries.
    const struct
    {
        std::string text;
        size_t entries;
    } cases[] = {
        {"", 0},
        {"null", 0},
        {"{ \"entries\": ", 0},
        {"[1, 2]", 0},
        {"{\"entries\": {\"slug\": \"a\"}}", 0},
        {"{\"entries\": [{\"path\": \"/p\"}, {\"slug\": \"\", \"path\": \"/q\"}, 5, {\"slug\": \"ok\", "
         "\"path\": \"" +
             path + "\"}]}",
         1},
        {"{\"entries\": [{\"slug\": \"a\", \"path\": \"/one\"}, {\"slug\": \"a\", \"path\": \"/two\"}, "
         "{\"slug\": 12, \"path\": \"\"}, {\"slug\": \"rel\", \"path\": \"x.vst3\"}]}",
         3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        write(file, c.text);
        PluginPathStore store(file);
        EXPECT_EQ(store.paths().size(), c.entries);
        EXPECT_EQ(bytesOf(file), c.text) << "reading never writes";
    }

    // Relies on the loop leaving the last case's text in the file, so a case added after it would
    // break these checks. Of two entries with the same slug the later one wins.
    PluginPathStore last(file);
    EXPECT_EQ(last.paths().at("a"), "/two");
    // A number as slug is taken as its text, and an entry with an empty path is still kept in the
    // list.
    EXPECT_EQ(last.paths().at("12"), "");
    EXPECT_FALSE(last.find("12"));  // an empty path is never found
    EXPECT_FALSE(last.find("rel")); // nor a relative one

    // A damaged file is replaced by a valid one at the next remember.
    write(file, "{garbage");
    // The store starts empty from the garbage, and remember() then writes a complete file that a
    // second store can read.
    PluginPathStore store(file);
    store.remember("ok", existing);
    EXPECT_EQ(PluginPathStore(file).find("ok"), existing);

    // A store whose file is a folder reads nothing.
    EXPECT_TRUE(PluginPathStore(folder).paths().empty());
}

TEST_F(StoreTest, WriteThatCannotReplaceKeepsWhatIsThereAndTheEntryInMemory)
{
    // The store's name is taken by a folder with contents: the write fails and the folder stays whole.
    const auto taken = folder.getChildFile("plugin-paths.json");
    // Makes "plugin-paths.json" a folder, and one with contents, so it can be neither opened as a
    // file nor replaced by one without losing keep.txt.
    put(taken.getChildFile("keep.txt"));
    PluginPathStore store(taken);
    store.remember("a", folder.getChildFile("a.vst3"));
    EXPECT_EQ(store.paths().size(), 1u);
    EXPECT_TRUE(taken.isDirectory());
    EXPECT_TRUE(taken.getChildFile("keep.txt").existsAsFile());

    // The routing store gets the same blocked path and has to behave alike: the role holds for
    // this session although it cannot be saved.
    MidiRoutingStore roles(taken);
    roles.setRole("dev", MidiRole::Sequencer);
    EXPECT_EQ(roles.roleFor("dev"), MidiRole::Sequencer);
    EXPECT_TRUE(taken.getChildFile("keep.txt").existsAsFile());
}

// Here the file exists and is valid, but its folder refuses changes, so a failed save must leave
// the old bytes whole instead of truncated.
TEST_F(StoreTest, FailedWriteKeepsTheOldFileAndTheNewEntryInMemory)
{
    const auto sub = folder.getChildFile("locked");
    sub.createDirectory();
    const auto file = sub.getChildFile("plugin-paths.json");
    PluginPathStore store(file);
    store.remember("a", folder.getChildFile("a.vst3"));
    const std::string before = bytesOf(file);

    // Locks the folder, not the file. On POSIX that stops files from being created or renamed
    // inside it, while writing into the existing file would still work. The test therefore depends
    // on the store replacing the file and not overwriting it in place.
    sub.setReadOnly(true, false);
    // A privileged user such as root can write regardless of the permissions, and then the failure
    // cannot be provoked.
    if (sub.hasWriteAccess())
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    store.remember("b", folder.getChildFile("b.vst3"));
    // Unlocked before the checks, so that the temporary folder can be removed whatever their
    // outcome.
    sub.setReadOnly(false, false);
    EXPECT_EQ(store.paths().size(), 2u);
    EXPECT_EQ(bytesOf(file), before);
}

// Unlike the path store, this one writes its file as soon as it is built, and creates the missing
// folder "new" for it.
TEST_F(StoreTest, MidiRoutingFirstStartWritesThe45ByteEmptyFile)
{
    const auto file = folder.getChildFile("new").getChildFile("midi-routing.json");
    MidiRoutingStore store(file);
    EXPECT_EQ(bytesOf(file), "{\r\n  \"version\": 1,\r\n  \"deviceRoles\": [ ]\r\n}\r\n");
    EXPECT_EQ(file.getSize(), 45);
    // An unlisted device is a keyboard, and asking for it adds no entry.
    EXPECT_EQ(store.roleFor("any"), MidiRole::Keyboard);
    EXPECT_TRUE(store.allRoles().empty());
}

// The role of a device is stored even when it equals the default, so a device set to keyboard can
// be told from one never set.
TEST_F(StoreTest, MidiRoutingWritesSortedExplicitRolesOnlyOnChange)
{
    const auto file = folder.getChildFile("midi-routing.json");
    MidiRoutingStore store(file);
    store.setRole("zeta", MidiRole::Sequencer);
    store.setRole("C:\\dev\\alpha", MidiRole::Keyboard); // explicit keyboard line
    const std::string expected = "{\r\n"
                                 "  \"version\": 1,\r\n"
                                 "  \"deviceRoles\": [\r\n"
                                 "    { \"id\": \"C:\\\\dev\\\\alpha\", \"role\": \"keyboard\" },\r\n"
                                 "    { \"id\": \"zeta\", \"role\": \"sequencer\" }\r\n"
                                 "  ]\r\n"
                                 "}\r\n";
    EXPECT_EQ(bytesOf(file), expected);

    // The same role again writes nothing.
    file.deleteFile();
    // With the file deleted, any write would bring it back, so its absence shows that neither call
    // saved anything.
    store.setRole("C:\\dev\\alpha", MidiRole::Keyboard);
    store.setRole("zeta", MidiRole::Sequencer);
    EXPECT_FALSE(file.exists());

    // Sequencer and back: the keyboard line stays.
    store.setRole("zeta", MidiRole::Keyboard);
    // Both devices are in the file again although it had been deleted, so a change writes the
    // whole list from memory and does not patch the old file.
    MidiRoutingStore again(file);
    EXPECT_EQ(again.allRoles().size(), 2u);
    EXPECT_EQ(again.roleFor("zeta"), MidiRole::Keyboard);
    EXPECT_EQ(again.roleFor("C:\\dev\\alpha"), MidiRole::Keyboard);
    // roleFor() returns Keyboard for unknown devices too; only the count shows that the explicit
    // entry survived.
    EXPECT_EQ(again.allRoles().count("C:\\dev\\alpha"), 1u);
}

// An element without a usable id is dropped, but one with a bad or missing role is kept as a
// keyboard.
TEST_F(StoreTest, MidiRoutingReadsRolesStrictlyAndSkipsElementsWithoutId)
{
    const auto file = folder.getChildFile("midi-routing.json");
    // Nine elements: the empty and the missing id drop out, which leaves seven, and the two "e"
    // entries merge, which leaves six.
    const std::string text = "{\"deviceRoles\": ["
                             "{\"id\": \"a\", \"role\": \"sequencer\"},"
                             "{\"id\": \"b\", \"role\": \"Sequencer\"},"
                             "{\"id\": \"c\", \"role\": 1},"
                             "{\"id\": \"d\"},"
                             "{\"id\": \"\", \"role\": \"sequencer\"},"
                             "{\"role\": \"sequencer\"},"
                             "{\"id\": \"e\", \"role\": \"keyboard\"},"
                             "{\"id\": \"e\", \"role\": \"sequencer\"},"
                             "{\"id\": \"\\u00e9\\\\x\", \"role\": \"sequencer\"}"
                             "]}";
    write(file, text);
    MidiRoutingStore store(file);
    EXPECT_EQ(bytesOf(file), text); // an existing file is not rewritten at start
    EXPECT_EQ(store.allRoles().size(), 6u);
    EXPECT_EQ(store.roleFor("a"), MidiRole::Sequencer);
    // Roles match exactly: the capital S in b, the number in c and the missing role in d all fall
    // back to keyboard.
    EXPECT_EQ(store.roleFor("b"), MidiRole::Keyboard);
    EXPECT_EQ(store.roleFor("c"), MidiRole::Keyboard);
    EXPECT_EQ(store.roleFor("d"), MidiRole::Keyboard);
    // The later of the two "e" entries wins.
    EXPECT_EQ(store.roleFor("e"), MidiRole::Sequencer);
    EXPECT_EQ(store.roleFor("\xc3\xa9\\x"), MidiRole::Sequencer);
    EXPECT_EQ(store.roleFor(""), MidiRole::Keyboard);

    // Raw UTF-8 out, unchanged back in.
    store.setRole("b", MidiRole::Sequencer);
    // Changing b rewrote all entries, so the escaped letter now stands as raw bytes while the
    // backslash stays doubled.
    EXPECT_NE(bytesOf(file).find("\"\xc3\xa9\\\\x\""), std::string::npos);
    EXPECT_EQ(MidiRoutingStore(file).allRoles(), store.allRoles());
}

TEST_F(StoreTest, MidiRoutingDamagedFileMakesEveryDeviceAKeyboardUntilTheNextChange)
{
    const auto file = folder.getChildFile("midi-routing.json");
    // An existing file of zero length counts as damaged, not as missing, so the first-start text
    // is not written over it.
    for (const std::string text : {"", "null", "{\"deviceRoles\": 5}", "{\"deviceRoles\": [", "\xff\xfe"})
    {
        write(file, text);
        MidiRoutingStore store(file);
        EXPECT_TRUE(store.allRoles().empty()) << text;
        EXPECT_EQ(bytesOf(file), text);
    }
    // Bytes that are not UTF-8 are read without harm.
    write(file, "{\"deviceRoles\": [{\"id\": \"\xc3(\xff\", \"role\": \"sequencer\"}]}");
    // Allows none or one entry, since how invalid bytes are decoded is left open; reading them
    // must only end normally.
    EXPECT_LE(MidiRoutingStore(file).allRoles().size(), 1u);

    // Starts from the file with the invalid bytes, and the change must still produce one that
    // reads back.
    MidiRoutingStore store(file);
    store.setRole("dev", MidiRole::Sequencer);
    EXPECT_EQ(MidiRoutingStore(file).roleFor("dev"), MidiRole::Sequencer);
}

// What a damaged or hostile settings file reads as, for both stores: nesting deep enough to exhaust
// any recursive parser, and numbers no double holds, read as no valid JSON (the store starts empty);
// numbers that merely lose precision are read.
TEST_F(StoreTest, HostileSettingsFilesReadAsDamagedWithoutHarm)
{
    // The brackets balance, so the text is well-formed and only its depth can be the reason to
    // refuse it.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    // A double ends near 1.8e308, so 1e1234567890 and -1e400 do not fit and the whole file is
    // refused. The tiny 1e-1234567890 and the 20-digit integer lose only precision and are read.
    // There "{}" is skipped for want of a slug or id, which leaves the first element: 1.
    const struct
    {
        const char* name;
        std::string version; // the value of "version", which neither store reads
        std::string element; // one more element of the list
        size_t kept;         // what the list keeps: its first element, or nothing
    } cases[] = {
        {"nested 200,000 levels", "1", deep, 0},
        {"nested in a member", "1", "{\"x\": " + deep + "}", 0},
        {"20-digit integer", "123456789012345678901", "{}", 1},
        {"10-digit exponent", "1e1234567890", "{}", 0},
        {"10-digit negative exponent", "1e-1234567890", "{}", 1},
        {"exponent beyond a double", "-1e400", "{}", 0},
    };
    // Both stores get the same version and extra element, each in its own list format, and must
    // agree on the count.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto paths = folder.getChildFile("plugin-paths.json");
        const std::string pathsText = "{\"version\": " + c.version +
                                      ", \"entries\": [{\"slug\": \"a\", \"path\": \"/p\"}, " + c.element +
                                      "]}";
        write(paths, pathsText);
        EXPECT_EQ(PluginPathStore(paths).paths().size(), c.kept);
        // Reading leaves even a refused file untouched; it is replaced only by a later change.
        EXPECT_EQ(bytesOf(paths), pathsText);

        const auto routing = folder.getChildFile("midi-routing.json");
        const std::string routingText = "{\"version\": " + c.version +
                                        ", \"deviceRoles\": [{\"id\": \"a\", \"role\": \"sequencer\"}, " +
                                        c.element + "]}";
        write(routing, routingText);
        EXPECT_EQ(MidiRoutingStore(routing).allRoles().size(), c.kept);
        EXPECT_EQ(bytesOf(routing), routingText);
    }
}

// One stray comma from a hand edit: the file cannot be read, and the next change would replace it
// with only what the store knows (nothing). It is kept aside first, under the next free ".bad"
// name, and the new file holds the change.
TEST_F(StoreTest, AnUnreadableFileIsKeptAsideBeforeTheNextWrite)
{
    const auto paths = folder.getChildFile("plugin-paths.json");
    const auto routing = folder.getChildFile("midi-routing.json");
    const auto existing = folder.getChildFile("x.vst3");
    ASSERT_TRUE(existing.create());
    // change builds a store on the damaged file and makes one edit, as a fresh program start
    // would. changed opens another store, so it sees only what reached the disk.
    const struct
    {
        juce::File file;
        std::string damaged;
        std::function<void()> change;
        std::function<bool()> changed;
    } cases[] = {
        {paths, "{\"entries\": [{\"slug\": \"a\", \"path\": \"/a.vst3\"},, {\"slug\": \"b\"}]}",
         [&] { PluginPathStore(paths).remember("x", existing); },
         [&] { return PluginPathStore(paths).find("x") == existing; }},
        {routing, "{\"deviceRoles\": [{\"id\": \"pads\", \"role\": \"sequencer\"},, {\"id\": \"keys\"}]}",
         [&] { MidiRoutingStore(routing).setRole("seq", MidiRole::Sequencer); },
         [&] { return MidiRoutingStore(routing).roleFor("seq") == MidiRole::Sequencer; }},
        // A file that is JSON but not the store's shape is no more the store's to replace.
        {routing, "{\"deviceroles\": [{\"id\": \"pads\", \"role\": \"sequencer\"}]}",
         [&] { MidiRoutingStore(routing).setRole("seq", MidiRole::Sequencer); },
         [&] { return MidiRoutingStore(routing).roleFor("seq") == MidiRole::Sequencer; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.damaged);
        // For plugin-paths.json the first copy is plugin-paths.json.bad and the next
        // plugin-paths.json(2).bad, with the number before the ending.
        const auto bad = c.file.getSiblingFile(c.file.getFileName() + ".bad");
        const auto older = c.file.getSiblingFile(c.file.getFileName() + "(2).bad");
        // Two cases share midi-routing.json, so copies kept by the earlier one have to go before
        // names are checked again.
        bad.deleteFile();
        older.deleteFile();
        for (const bool badTaken : {false, true})
        {
            SCOPED_TRACE(badTaken ? "a .bad file is there already" : "no .bad file yet");
            // Overwrites the copy left by the first pass with different text, so that a store
            // reusing the name would be noticed.
            if (badTaken)
                write(bad, "kept before");
            const auto keptAs = badTaken ? older : bad;
            write(c.file, c.damaged);
            // Created anew in each pass and before the change, so the counts below cover this pass
            // alone.
            vesk::test::LogLines log;
            c.change();
            // The copy holds the damaged text byte for byte, so a hand edit can still be repaired
            // from it.
            EXPECT_EQ(bytesOf(keptAs), c.damaged);
            EXPECT_TRUE(c.changed());
            EXPECT_EQ(log.countContaining("kept the unreadable " + c.file.getFileName() + " as " +
                                          keptAs.getFullPathName()),
                      1)
                << log.lines.joinIntoString("\n");
            if (badTaken)
            {
                EXPECT_EQ(bytesOf(bad), "kept before");
            }
            // A readable file is replaced as always, with nothing more kept.
            c.change();
            // Still one line in total: the second change found the valid file written by the first
            // and had nothing to keep aside.
            EXPECT_EQ(log.countContaining("kept the unreadable"), 1);
        }
    }
}

TEST(MidiRoles, NamesAndParsing)
{
    EXPECT_STREQ(midiRoleName(MidiRole::Keyboard), "keyboard");
    EXPECT_STREQ(midiRoleName(MidiRole::Sequencer), "sequencer");
    // A value outside the enumeration still gets a valid name, so what is written to the file can
    // be parsed again.
    EXPECT_STREQ(midiRoleName(static_cast<MidiRole>(7)), "keyboard");
    EXPECT_EQ(parseMidiRole("sequencer"), MidiRole::Sequencer);
    // Parsing ignores neither case nor spaces, and whatever is not exactly "sequencer" becomes a
    // keyboard.
    for (const char* text : {"keyboard", "", "Sequencer", "SEQUENCER", " sequencer", "1"})
        EXPECT_EQ(parseMidiRole(text), MidiRole::Keyboard) << text;
    // Pins the numbers, so reordering the enumerators fails here.
    EXPECT_EQ(static_cast<int>(MidiRole::Keyboard), 0);
    EXPECT_EQ(static_cast<int>(MidiRole::Sequencer), 1);
}
