// The shared JUCE library links and carries what the program relies on.
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

TEST(JuceLibrary, HostsVst3Only)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    ASSERT_EQ(formats.getNumFormats(), 1);
    EXPECT_EQ(formats.getFormat(0)->getName(), "VST3");
}

TEST(JuceLibrary, ReadsAndWritesJsonAndFiles)
{
    auto tmp = juce::File::createTempFile(".json");
    ASSERT_TRUE(tmp.replaceWithText("{\"version\": 1}"));
    auto parsed = juce::JSON::parse(tmp);
    EXPECT_EQ(static_cast<int>(parsed.getProperty("version", 0)), 1);
    EXPECT_TRUE(tmp.deleteFile());
}
