// Plug-ins whose class and vendor names hold letters outside ASCII, their classes described
// in UTF-16 only (as the VST3 SDK's own factory describes classes with such names): found
// by the framework's scan under their real names, created, loaded into a slot and heard,
// also from a bundle whose own name is not ASCII.
#include "host/JucePluginHost.h"
#include "host/MasterProcessor.h"
#include "host/TestPlugins.h"
#include "host/Vst3Loader.h"
#include "host/Vst3Utf16Classes.h"
#include "support/TempFolder.h"

#include <filesystem>

using namespace harvo::test;
using vesk::core::ParameterDescriptor;
using vesk::core::SlotKind;
using vesk::core::SlotRef;
using vesk::host::utf8InField;

namespace fs = std::filesystem;

namespace
{

const juce::String pluginName = juce::String::fromUTF8(unicodeName);
const juce::String vendorName = juce::String::fromUTF8(unicodeVendor);

// "ハルヴォ Tëst" in UTF-8: a bundle, and the library inside it, named outside ASCII.
const std::string foreignBundleStem = "\u30cf\u30eb\u30f4\u30a9 T\u00ebst";

class Utf16Classes : public PluginTest
{
protected:
    // The test plug-in's bundle copied to `stem`.vst3, its library renamed to match, the way
    // such a bundle is laid out: <stem>.vst3/Contents/<machine>-linux/<stem>.so.
    juce::String copiedBundle(const std::string& stem)
    {
        const fs::path library(HARVO_TEST_UNICODE_BINARY);
        const fs::path bundle = temp.path() / (stem + ".vst3");
        const fs::path folder = bundle / "Contents" / library.parent_path().filename();
        fs::create_directories(folder);
        fs::copy_file(library, folder / (stem + ".so"));
        return juce::String(bundle.string());
    }

    vesk::test::TempFolder temp{"harvo-utf16-classes"};
};

TEST_F(Utf16Classes, TheScanListsTheTypeUnderItsOwnNames)
{
    for (const juce::String& bundle : {unicodeBundle(), copiedBundle(foreignBundleStem)})
    {
        SCOPED_TRACE(bundle);
        juce::OwnedArray<juce::PluginDescription> types;
        juce::VST3PluginFormat().findAllTypesForFile(types, bundle);
        ASSERT_EQ(types.size(), 1);
        const juce::PluginDescription& type = *types.getFirst();
        EXPECT_EQ(type.name, pluginName);
        EXPECT_EQ(type.manufacturerName, vendorName);
        EXPECT_EQ(type.version, "1.0.0");
        EXPECT_EQ(type.category, "Fx");
        EXPECT_FALSE(type.isInstrument);
        EXPECT_EQ(type.numInputChannels, 2);
        EXPECT_EQ(type.numOutputChannels, 2);
        EXPECT_EQ(type.fileOrIdentifier, bundle);
        EXPECT_NE(type.uniqueId, 0);
    }
}

TEST_F(Utf16Classes, CreatedInstancesPassTheirInput)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    for (const juce::String& bundle : {unicodeBundle(), copiedBundle(foreignBundleStem)})
    {
        SCOPED_TRACE(bundle);
        auto result = createVst3Instance(formats, bundle, 44100.0, 512);
        ASSERT_NE(result.instance, nullptr) << result.error;
        EXPECT_EQ(result.name, pluginName);
        EXPECT_EQ(result.instance->getName(), pluginName);
        EXPECT_EQ(result.instance->getTotalNumInputChannels(), 2);
        EXPECT_EQ(result.instance->getTotalNumOutputChannels(), 2);

        juce::AudioBuffer<float> buffer(2, 64);
        juce::FloatVectorOperations::fill(buffer.getWritePointer(0), 0.25f, 64);
        juce::FloatVectorOperations::fill(buffer.getWritePointer(1), -0.5f, 64);
        juce::MidiBuffer midi;
        result.instance->processBlock(buffer, midi);
        EXPECT_FLOAT_EQ(buffer.getSample(0, 10), 0.25f);
        EXPECT_FLOAT_EQ(buffer.getSample(1, 10), -0.5f);
    }
}

TEST_F(Utf16Classes, LoadsIntoASlotListsItsParameterAndIsHeardThroughTheChain)
{
    JucePluginHost host;
    const SlotRef fx{SlotKind::Fx, 0};
    std::string name;
    std::vector<ParameterDescriptor> descriptors;
    ASSERT_TRUE(host.loadPlugin(0, fx, unicodeBundle(), name, descriptors)) << host.lastLoadError();
    EXPECT_EQ(name, unicodeName);
    // The edit controller, a class of its own, is reached: its one parameter is listed.
    ASSERT_EQ(descriptors.size(), 1u);
    EXPECT_EQ(descriptors[0].name, "Gain");

    // A live input runs through the effect, as the audio thread runs a track's chain.
    auto config = std::make_shared<vesk::host::GraphConfig>();
    config->chains[0].inputChannelBase = 0;
    config->chains[0].processors = {host.instance(0, fx)};
    vesk::host::MasterProcessor master;
    master.prepareToPlay(44100.0, 512);
    master.setGraph(config.get());
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer unused;
    const auto run = [&]
    {
        juce::FloatVectorOperations::fill(buffer.getWritePointer(0), 0.4f, 512);
        juce::FloatVectorOperations::fill(buffer.getWritePointer(1), 0.2f, 512);
        master.processBlock(buffer, unused);
    };
    run();
    EXPECT_NEAR(buffer.getSample(0, 200), 0.4f, 1.0e-6);
    EXPECT_NEAR(buffer.getSample(1, 200), 0.2f, 1.0e-6);

    host.setParameter(0, fx, descriptors[0].id, 1.0f);
    run();
    EXPECT_NEAR(buffer.getSample(0, 200), 0.8f, 1.0e-6);
    EXPECT_NEAR(buffer.getSample(1, 200), 0.4f, 1.0e-6);
    master.setGraph(nullptr);
}

TEST(Utf8InField, CutsAfterTheLastWholeCharacterThatFits)
{
    const struct
    {
        std::u16string text;
        std::size_t capacity;
        std::string utf8;
    } cases[] = {
        {u"Plain", 64, "Plain"},
        {u"Plain", 4, "Pla"},
        {u"", 64, ""},
        {u"Caf\u00e9", 64, "Caf\xc3\xa9"},
        // The two bytes of é need room for both.
        {u"Caf\u00e9", 5, "Caf"},
        {u"Caf\u00e9", 6, "Caf\xc3\xa9"},
        // やあ: three bytes each.
        {u"\u3084\u3042", 6, "\xe3\x82\x84"},
        {u"\u3084\u3042", 7, "\xe3\x82\x84\xe3\x81\x82"},
        // مر: two bytes each.
        {u"\u0645\u0631", 4, "\xd9\x85"},
        // A character beyond the first plane comes as a surrogate pair: four bytes.
        {u"a\U0001F3B9", 5, "a"},
        {u"a\U0001F3B9", 6, "a\xf0\x9f\x8e\xb9"},
        // Unpaired surrogates, high and low.
        {std::u16string(u"x") + char16_t(0xD83C) + u"y", 64, "x\xef\xbf\xbdy"},
        {std::u16string(u"x") + char16_t(0xDFB9), 64, "x\xef\xbf\xbd"},
        {u"any", 0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.utf8 << " in " << c.capacity);
        const std::string utf8 = utf8InField(c.text.c_str(), c.text.size() + 1, c.capacity);
        EXPECT_EQ(utf8, c.utf8);
        EXPECT_LT(utf8.size(), std::max<std::size_t>(c.capacity, 1));
    }

    // A field without its terminating zero is read to its end and no further; a zero ends it.
    const char16_t unended[3] = {u'a', u'b', u'c'};
    EXPECT_EQ(utf8InField(unended, 2, 64), "ab");
    EXPECT_EQ(utf8InField(u"ab\0cd", 5, 64), "ab");
    EXPECT_EQ(utf8InField(nullptr, 5, 64), "");
}

} // namespace
