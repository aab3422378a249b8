// The framework's audio-processors module, compiled as one unit with a call of ours that needs
// its VST3 hosting class. The framework hands a VST3 plug-in a state in one call that drops the
// processor's answer and hands the controller the state whatever that answer was; the host hands
// the processor its part itself, reads its answer, and only when the processor took it lets the
// framework hand the controller the same part and read the parameter values back, as the
// framework's own hand-over does after the processor. That last step is the framework's, but
// only reachable from inside this unit.
#include <juce_audio_processors/juce_audio_processors.cpp>

#include <cstddef>
#include <cstring>

namespace vesk::host
{

bool handComponentStateToController(juce::AudioPluginInstance& instance, const void* data, std::size_t size)
{
#if JUCE_PLUGINHOST_VST3 && JUCE_LINUX
    auto* vst3 = dynamic_cast<juce::VST3PluginInstance*>(&instance);
    if (vst3 == nullptr)
        return false;
    // On the heap and counted, as the framework makes its own: the controller may keep the stream
    // (a reference of its own) and read it after the call.
    juce::VSTComSmartPtr<Steinberg::MemoryStream> stream(new Steinberg::MemoryStream(), false);
    stream->setSize(static_cast<Steinberg::TSize>(size));
    if (size > 0)
        std::memcpy(stream->getData(), data, size);
    vst3->setComponentStateAndResetParameters(*stream);
    return true;
#else
    juce::ignoreUnused(instance, data, size);
    return false;
#endif
}

} // namespace vesk::host
