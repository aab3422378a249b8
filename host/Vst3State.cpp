#include "host/Vst3State.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <optional>

namespace vesk::host
{

namespace
{

// The part under `tag` of the framework's state element: empty when there is none, nothing
// when it is there but does not decode.
std::optional<juce::MemoryBlock> partOf(const juce::XmlElement& state, const char* tag)
{
    const auto* part = state.getChildByName(tag);
    if (part == nullptr)
        return juce::MemoryBlock();
    juce::MemoryBlock bytes;
    if (!bytes.fromBase64Encoding(part->getAllSubText()))
        return std::nullopt;
    return bytes;
}

} // namespace

Steinberg::Vst::IComponent* vst3ComponentOf(juce::AudioPluginInstance& instance)
{
    struct Visitor final : juce::ExtensionsVisitor
    {
        void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    instance.getExtensions(visitor);
    return visitor.component;
}

StateOutcome applyState(juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
{
    const int size = static_cast<int>(state.getSize());
    auto* component = vst3ComponentOf(instance);
    if (component == nullptr)
    {
        instance.setStateInformation(state.getData(), size);
        return StateOutcome::applied;
    }

    const auto element = juce::AudioProcessor::getXmlFromBinary(state.getData(), size);
    if (element == nullptr || !element->hasTagName("VST3PluginState"))
        return StateOutcome::damaged;
    auto processorPart = partOf(*element, "IComponent");
    if (!processorPart || !partOf(*element, "IEditController"))
        return StateOutcome::damaged;

    // The processor is asked first, on its own: the framework would pass the same part on and
    // not look at the answer.
    if (!processorPart->isEmpty())
    {
        Steinberg::IPtr<Steinberg::MemoryStream> stream(
            new Steinberg::MemoryStream(processorPart->getData(),
                                        static_cast<Steinberg::TSize>(processorPart->getSize())),
            false);
        if (component->setState(stream) != Steinberg::kResultOk)
            return StateOutcome::refused;
    }
    instance.setStateInformation(state.getData(), size);
    return StateOutcome::applied;
}

} // namespace vesk::host
