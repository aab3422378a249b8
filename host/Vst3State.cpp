#include "host/Vst3State.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <optional>

namespace vesk::host
{

namespace
{

constexpr const char* stateTag = "VST3PluginState";
constexpr const char* processorTag = "IComponent";
constexpr const char* controllerTag = "IEditController";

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

std::unique_ptr<juce::XmlElement> stateElementOf(const juce::MemoryBlock& state)
{
    auto element = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    if (element == nullptr || !element->hasTagName(stateTag))
        return nullptr;
    return element;
}

// What the processor gives as its state now; nothing when it gives none.
std::optional<juce::MemoryBlock> processorStateOf(Steinberg::Vst::IComponent& component)
{
    Steinberg::MemoryStream stream;
    if (component.getState(&stream) != Steinberg::kResultTrue)
        return std::nullopt;
    return juce::MemoryBlock(stream.getData(), static_cast<size_t>(stream.getSize()));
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

    const auto element = stateElementOf(state);
    if (element == nullptr)
        return StateOutcome::damaged;
    const auto processorPart = partOf(*element, processorTag);
    if (!processorPart || !partOf(*element, controllerTag))
        return StateOutcome::damaged;
    if (element->getChildByName(processorTag) == nullptr)
    {
        instance.setStateInformation(state.getData(), size);
        return StateOutcome::withoutProcessorPart;
    }

    // The processor is handed its part once, by the framework, which does not pass its answer
    // on. Asking the processor on its own first would hand it the state twice (an instrument
    // that reads samples from its state would read them twice), so the answer is read from
    // what the processor holds before and after.
    const auto before = processorStateOf(*component);
    instance.setStateInformation(state.getData(), size);
    const auto after = processorStateOf(*component);
    if (!after || *after == *processorPart)
        return StateOutcome::applied;
    if (before && *after == *before)
        return StateOutcome::refused;
    return StateOutcome::applied;
}

bool lacksProcessorPart(const juce::MemoryBlock& state)
{
    if (state.isEmpty())
        return false;
    const auto element = stateElementOf(state);
    return element != nullptr && element->getChildByName(processorTag) == nullptr;
}

} // namespace vesk::host
