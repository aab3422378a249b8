#include "host/Vst3State.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <cstddef>
#include <cstring>
#include <optional>

namespace vesk::host
{

// Defined beside the framework's VST3 hosting (cmake/JuceProcessorsUnit.cpp): hands the
// controller of a VST3 instance the processor's state and reads the parameter values back from
// it, as the framework does once it has handed the processor a state. False for another kind of
// instance.
bool handComponentStateToController(juce::AudioPluginInstance& instance, const void* data, std::size_t size);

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

// A stream of the host's for a plug-in, holding a copy of the bytes: on the heap and counted, since
// a plug-in may keep the stream it is handed (a reference of its own, as any COM object may) and
// read it after the call returned. It lives as long as its references, and its bytes with it.
Steinberg::IPtr<Steinberg::MemoryStream> streamOf(const void* data, std::size_t size)
{
    auto stream = Steinberg::owned(new Steinberg::MemoryStream());
    stream->setSize(static_cast<Steinberg::TSize>(size));
    if (size > 0)
        std::memcpy(stream->getData(), data, size);
    return stream;
}

// What the processor gives as its state now; nothing when it gives none.
std::optional<juce::MemoryBlock> processorStateOf(Steinberg::Vst::IComponent& component)
{
    const auto stream = streamOf(nullptr, 0);
    if (component.getState(stream) != Steinberg::kResultOk)
        return std::nullopt;
    return juce::MemoryBlock(stream->getData(), static_cast<std::size_t>(stream->getSize()));
}

// Whether the processor is its own edit controller: one object whose one setState answers both.
bool isAlsoController(Steinberg::Vst::IComponent& component)
{
    const Steinberg::FUnknownPtr<Steinberg::Vst::IEditController> controller(&component);
    return controller.get() != nullptr;
}

std::unique_ptr<juce::XmlElement> stateElementOf(const juce::MemoryBlock& state)
{
    auto element = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    if (element == nullptr || !element->hasTagName(stateTag))
        return nullptr;
    return element;
}

// The block with only the controller's part of `state`: the framework then hands the controller
// that part and leaves the processor alone.
juce::MemoryBlock controllerOnly(const juce::XmlElement& state)
{
    juce::XmlElement element(stateTag);
    if (const auto* part = state.getChildByName(controllerTag))
        element.addChildElement(new juce::XmlElement(*part));
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(element, block);
    return block;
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
    auto processorPart = partOf(*element, processorTag);
    if (!processorPart || !partOf(*element, controllerTag))
        return StateOutcome::damaged;
    if (element->getChildByName(processorTag) == nullptr)
    {
        instance.setStateInformation(state.getData(), size);
        return StateOutcome::withoutProcessorPart;
    }

    // Edits still on their way to the controller get there first, as in the framework's own
    // hand-over (a block that is no state hands nothing over).
    instance.setStateInformation(nullptr, 0);

    // A processor may read part of a state before it refuses it (a program, a value of its own):
    // what it gives now is handed back to it then, so that the slot sounds as before.
    const auto before = processorStateOf(*component);

    // The processor is handed its part once, by the host, which reads the answer: the framework
    // would drop it and hand the controller the state all the same.
    if (component->setState(streamOf(processorPart->getData(), processorPart->getSize())) !=
        Steinberg::kResultOk)
    {
        // Unchanged by what it read (or never read at all), it is not made to read its own again.
        if (before && processorStateOf(*component) != before)
            component->setState(streamOf(before->getData(), before->getSize()));
        return StateOutcome::refused;
    }

    // Taken: the controller follows the processor, and the controller's own part (its editor's
    // size, say) comes after, as the framework orders them. A processor that is its own controller
    // has read the state already: its controller's part, given by the same getState, would make it
    // read it again (a sampler its samples), as the framework's own hand-over does.
    handComponentStateToController(instance, processorPart->getData(), processorPart->getSize());
    if (element->getChildByName(controllerTag) != nullptr && !isAlsoController(*component))
    {
        const auto controller = controllerOnly(*element);
        instance.setStateInformation(controller.getData(), static_cast<int>(controller.getSize()));
    }
    return StateOutcome::applied;
}

std::optional<juce::MemoryBlock> processorPartOf(const juce::MemoryBlock& state)
{
    if (state.isEmpty())
        return juce::MemoryBlock();
    const auto element = stateElementOf(state);
    if (element == nullptr)
        return std::nullopt;
    return partOf(*element, processorTag);
}

bool lacksProcessorPart(const juce::MemoryBlock& state)
{
    if (state.isEmpty())
        return false;
    const auto element = stateElementOf(state);
    return element != nullptr && element->getChildByName(processorTag) == nullptr;
}

bool keepsNoProcessorState(juce::AudioPluginInstance& instance)
{
    auto* component = vst3ComponentOf(instance);
    return component != nullptr && component->getState(streamOf(nullptr, 0)) == Steinberg::kNotImplemented;
}

} // namespace vesk::host
