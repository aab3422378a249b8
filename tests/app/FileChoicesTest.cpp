// What a chooser's answer stands for: a set folder or a ".vst3" bundle, whether the chooser
// handed over the folder itself or a file inside it; and how the choosers are asked.
#include "app/FileChoices.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace
{

class FileChoicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* folder :
             {"Sets/Gig.veskrack/plugin-states", "Sets/Plain", "Sets/Upper.VESKRACK", "Sets/Empty.veskrack",
              "Other", "VST3/Synth.vst3/Contents/x86_64-linux", "VST3/Synth.vst3/Contents/Resources",
              "VST3/Outer.vst3/Contents/Inner.vst3/Contents", "VST3/Empty.vst3",
              "Home/.vst3/Pad.vst3/Contents/x86_64-linux"})
            ASSERT_TRUE(at(folder).createDirectory()) << folder;
        for (const char* file :
             {"Sets/Gig.veskrack/project.json", "Sets/Gig.veskrack/notes.txt",
              "Sets/Gig.veskrack/plugin-states/a.vststate", "Sets/Plain/project.json",
              "Sets/Upper.VESKRACK/project.json", "Sets/Empty.veskrack/readme.txt", "Sets/Loose.veskrack",
              "Other/project.txt", "Other/notes.txt", "VST3/Synth.vst3/Contents/x86_64-linux/Synth.so",
              "VST3/Synth.vst3/Contents/Resources/moduleinfo.json", "VST3/Single.vst3",
              "VST3/Outer.vst3/Contents/Inner.vst3/Contents/x.so", "VST3/loose.so",
              "VST3/Empty.vst3/notes.txt", "Home/.vst3/readme.txt",
              "Home/.vst3/Pad.vst3/Contents/x86_64-linux/Pad.so"})
            ASSERT_TRUE(at(file).replaceWithText("x")) << file;
    }

    juce::File at(const char* relative) const
    {
        return juce::File(juce::String(root.path().string())).getChildFile(relative);
    }

    vesk::test::TempFolder root{"harvo-choices"};
};

TEST_F(FileChoicesTest, AChosenPathStandsForItsSetFolder)
{
    const struct
    {
        const char* chosen;
        const char* set; // what the load is given
    } cases[] = {
        {"Sets/Gig.veskrack", "Sets/Gig.veskrack"},                             // the set folder
        {"Sets/Gig.veskrack/project.json", "Sets/Gig.veskrack"},                // its set file
        {"Sets/Gig.veskrack/notes.txt", "Sets/Gig.veskrack"},                   // any file directly inside
        {"Sets/Gig.veskrack/plugin-states", "Sets/Gig.veskrack/plugin-states"}, // a folder is itself
        {"Sets/Gig.veskrack/plugin-states/a.vststate",
         "Sets/Gig.veskrack/plugin-states/a.vststate"},              // deeper: not
        {"Sets/Plain/project.json", "Sets/Plain"},                   // a set folder without the extension
        {"Sets/Upper.VESKRACK/project.json", "Sets/Upper.VESKRACK"}, // the extension in any case
        {"Sets/Empty.veskrack/readme.txt", "Sets/Empty.veskrack"},   // fails later: no project.json
        {"Sets/Loose.veskrack", "Sets/Loose.veskrack"},              // a plain file of that name
        {"Other/notes.txt", "Other/notes.txt"},                      // not a set: fails as such
        {"Other/missing.json", "Other/missing.json"},                // gone since it was chosen
    };
    for (const auto& c : cases)
        EXPECT_EQ(setFolderForChoice(at(c.chosen)).getFullPathName(), at(c.set).getFullPathName())
            << c.chosen;
    EXPECT_EQ(setFolderForChoice(juce::File()), juce::File()); // cancelled
}

TEST_F(FileChoicesTest, AChosenPathStandsForItsPluginBundle)
{
    const struct
    {
        const char* chosen;
        const char* plugin;
    } cases[] = {
        {"VST3/Synth.vst3", "VST3/Synth.vst3"},                                // the bundle folder
        {"VST3/Synth.vst3/Contents/x86_64-linux/Synth.so", "VST3/Synth.vst3"}, // its library
        {"VST3/Synth.vst3/Contents/Resources/moduleinfo.json", "VST3/Synth.vst3"},
        {"VST3/Synth.vst3/Contents", "VST3/Synth.vst3"}, // a folder inside
        {"VST3/Outer.vst3/Contents/Inner.vst3/Contents/x.so",
         "VST3/Outer.vst3/Contents/Inner.vst3"},  // nearest
        {"VST3/Single.vst3", "VST3/Single.vst3"}, // a file: as it is
        {"VST3/loose.so", "VST3/loose.so"},       // not in a bundle
        {"VST3", "VST3"},
        {"VST3/Gone.vst3/Contents/x.so", "VST3/Gone.vst3/Contents/x.so"}, // nothing there
        // A bundle holds "Contents": a folder only named like one is none.
        {"VST3/Empty.vst3", "VST3/Empty.vst3"},
        {"VST3/Empty.vst3/notes.txt", "VST3/Empty.vst3/notes.txt"},
        // The per-user folder of bundles, handed over by OK without a pick, and a loose file in it.
        {"Home/.vst3", "Home/.vst3"},
        {"Home/.vst3/readme.txt", "Home/.vst3/readme.txt"},
        {"Home/.vst3/Pad.vst3/Contents/x86_64-linux/Pad.so", "Home/.vst3/Pad.vst3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pluginBundleForChoice(at(c.chosen)).getFullPathName(), at(c.plugin).getFullPathName())
            << c.chosen;
    EXPECT_EQ(pluginBundleForChoice(juce::File()), juce::File());
    EXPECT_EQ(pluginBundleForChoice(juce::File("/")), juce::File("/"));

    // What a chooser's answer may be loaded as: anything but a folder that is no bundle.
    const struct
    {
        const char* chosen;
        bool plugin;
    } items[] = {
        {"VST3/Synth.vst3", true},       {"VST3/Single.vst3", true}, {"VST3/loose.so", true},
        {"Home/.vst3/readme.txt", true}, {"VST3/Gone.vst3", true}, // fail to load, as files do
        {"Home/.vst3", false},           {"VST3/Empty.vst3", false}, {"Other", false},
    };
    for (const auto& item : items)
        EXPECT_EQ(mayBePlugin(at(item.chosen)), item.plugin) << item.chosen;
}

TEST(FolderItemChooser, DesktopChoosersAreAskedForAFolderTheFrameworksForBoth)
{
    using Browser = juce::FileBrowserComponent;
    // zenity and kdialog choose files only when files and folders are both allowed.
    const auto desktop = folderItemChooser(true, "*.veskrack", "project.json");
    EXPECT_EQ(desktop.flags, Browser::openMode | Browser::canSelectDirectories);
    EXPECT_EQ(desktop.patterns, "*");
    const auto own = folderItemChooser(false, "*.vst3", "*.so");
    EXPECT_EQ(own.flags, Browser::openMode | Browser::canSelectFiles | Browser::canSelectDirectories);
    EXPECT_EQ(own.patterns, "*.vst3;*.so");
}

// Save As asks for a folder to save into, and only the main window asks before a set there is
// replaced: the framework's own chooser, asked to warn as well, would ask a second time.
TEST(SaveSetChooser, AsksForAFolderAndLeavesTheQuestionToTheMainWindow)
{
    using Browser = juce::FileBrowserComponent;
    EXPECT_EQ(saveSetChooserFlags(), Browser::saveMode | Browser::canSelectDirectories);
    EXPECT_EQ(saveSetChooserFlags() & Browser::warnAboutOverwriting, 0);
}

} // namespace
