// "Harvo Test Single": a stereo effect written straight on the VST3 interfaces and
// shaped like the plug-ins of frameworks that make one object of both halves:
//
// - one object is the processor (IComponent + IAudioProcessor) and the edit
//   controller: queryInterface answers IEditController with the object itself, the
//   factory lists only the component's class, and the controller class the component
//   names is one the factory cannot make;
// - its controller lists a hidden program-change parameter "Current Program" first,
//   then the read-only meter "Output Level", then 64 hidden parameters, one per MIDI
//   controller and channel ("MIDI Ch. 1 CC 0" ...), and last the user parameters
//   "Gain" (unity at 0.5) and "Character";
// - like processors of those frameworks it returns from a process call of zero
//   samples before it looks at the parameter changes, so a change delivered that way
//   is lost; its state block holds the processor's own copy of the values.
//
// It plays its input times 2 x Gain on both channels. Its module exports how many states its
// processors have read so far (see the end of this file): one object reads a state handed to
// either half, as a single-object sampler would read its samples again at each.
//
// Built with HARVO_SINGLE_SEPARATE it is "Harvo Test Single Split": the same layout
// and processor, but the edit controller is a class of its own that the factory lists
// and makes, as those frameworks build their plug-ins that have an editor. Its
// processor and controller are connection points that accept exactly one peer, so
// the instance's own processor, once the host has connected it, refuses a second
// connection.
#include "BareVst3.h"

#include <pluginterfaces/vst/ivstmessage.h>

#include <atomic>
#include <string>
#include <vector>

namespace harvo::testplugins
{
namespace
{

#ifdef HARVO_SINGLE_SEPARATE
constexpr bool separateController = true;
constexpr const char* pluginName = "Harvo Test Single Split";
constexpr uint32 variant = 2;
#else
constexpr bool separateController = false;
constexpr const char* pluginName = "Harvo Test Single";
constexpr uint32 variant = 1;
#endif
constexpr const char* controllerName = "Harvo Test Single Controller";

const FUID componentUid(0x48727653, 0x696E676C, 0x436F6D70, variant);
// Named by the component; only the separate variant's factory makes it.
const FUID controllerUid(0x48727653, 0x696E676C, 0x43746C72, variant);

// Parameter layout, in the order the controller lists them; identifiers are indices.
constexpr int programIndex = 0;
constexpr int meterIndex = 1;
constexpr int firstControllerIndex = 2;
constexpr int controllerChannels = 16;
constexpr int controllersPerChannel = 4;
constexpr int controllerCount = controllerChannels * controllersPerChannel;
constexpr int gainIndex = firstControllerIndex + controllerCount;
constexpr int characterIndex = gainIndex + 1;
constexpr int parameterCount = characterIndex + 1;
constexpr int programCount = 3;

// How many states the module's processors have been handed (setState) so far.
std::atomic<int> stateReads{0};

std::vector<Vst::ParameterInfo> parameterLayout()
{
    std::vector<Vst::ParameterInfo> infos;
    infos.reserve(parameterCount);
    infos.push_back(parameterInfo(programIndex, "Current Program",
                                  Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsList |
                                      Vst::ParameterInfo::kIsProgramChange | Vst::ParameterInfo::kIsHidden,
                                  programCount - 1));
    infos.push_back(parameterInfo(meterIndex, "Output Level", Vst::ParameterInfo::kIsReadOnly));
    for (int controller = 0; controller < controllerCount; ++controller)
        infos.push_back(parameterInfo(static_cast<Vst::ParamID>(firstControllerIndex + controller),
                                      "MIDI Ch. " + std::to_string(controller / controllersPerChannel + 1) +
                                          " CC " + std::to_string(controller % controllersPerChannel),
                                      Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsHidden, 127));
    infos.push_back(parameterInfo(gainIndex, "Gain", Vst::ParameterInfo::kCanAutomate, 0, 0.5));
    infos.push_back(parameterInfo(characterIndex, "Character", Vst::ParameterInfo::kCanAutomate, 0, 0.25));
    return infos;
}

// The state block of the processor: a tag, then Gain, Character and the program.
struct StateBlock
{
    uint32 tag = 0x4C474E53; // "SNGL"
    float gain = 0.5f;
    float character = 0.25f;
    float program = 0.0f;
};

// One end of the connection between the two halves of the separate variant: it takes
// one peer and refuses any other until that one is disconnected.
class OnePeer
{
public:
    tresult connect(Vst::IConnectionPoint* other)
    {
        if (other == nullptr || peer != nullptr)
            return kInvalidArgument;
        peer = other;
        return kResultOk;
    }
    tresult disconnect(Vst::IConnectionPoint* other)
    {
        if (other == nullptr || other != peer)
            return kInvalidArgument;
        peer = nullptr;
        return kResultOk;
    }

private:
    Vst::IConnectionPoint* peer = nullptr;
};

// The edit controller's half: the parameter table and its state from the component's.
class ControllerHalf : public ParameterTable
{
public:
    ControllerHalf() : ParameterTable(parameterLayout()) {}

    tresult PLUGIN_API setComponentState(IBStream* state) override
    {
        StateBlock block;
        if (!readBlock(state, block))
            return kResultFalse;
        setValueAt(gainIndex, block.gain);
        setValueAt(characterIndex, block.character);
        setValueAt(programIndex, block.program);
        return kResultOk;
    }
};

class Component final : public Counted<ProcessorDefaults, ControllerHalf, Vst::IConnectionPoint>
{
public:
    Component() : Counted(controllerUid) {}

    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        return answerQuery<Vst::IComponent>(this, wanted, obj,
                                            {offer<Vst::IAudioProcessor>(this),
                                             offer<Vst::IEditController>(this, !separateController),
                                             offer<Vst::IConnectionPoint>(this, separateController)});
    }

    // IPluginBase, shared by both halves: a second initialisation is refused.
    tresult PLUGIN_API initialize(FUnknown*) override
    {
        if (initialised)
            return kResultFalse;
        initialised = true;
        return kResultOk;
    }
    tresult PLUGIN_API terminate() override
    {
        initialised = false;
        return kResultOk;
    }

    // IConnectionPoint (separate variant only)
    tresult PLUGIN_API connect(Vst::IConnectionPoint* other) override { return connection.connect(other); }
    tresult PLUGIN_API disconnect(Vst::IConnectionPoint* other) override
    {
        return connection.disconnect(other);
    }
    tresult PLUGIN_API notify(Vst::IMessage*) override { return kResultOk; }

    // IComponent
    int32 PLUGIN_API getBusCount(Vst::MediaType type, Vst::BusDirection dir) override
    {
        if (type == Vst::kAudio)
            return 1;
        return type == Vst::kEvent && dir == Vst::kInput ? 1 : 0;
    }
    tresult PLUGIN_API getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                  Vst::BusInfo& bus) override
    {
        if (index != 0 || getBusCount(type, dir) == 0)
            return kInvalidArgument;
        describeMainBus(bus, type, dir, type == Vst::kAudio ? 2 : 16,
                        type == Vst::kEvent ? "MIDI In" : (dir == Vst::kInput ? "Input" : "Output"));
        return kResultOk;
    }
    // One object answers both halves' state calls (IComponent's and IEditController's
    // have the same signature), as single-object effects of the SDK do.
    tresult PLUGIN_API setState(IBStream* state) override
    {
        ++stateReads;
        StateBlock block;
        if (!readBlock(state, block))
            return kResultFalse;
        gain.store(block.gain);
        character.store(block.character);
        program.store(block.program);
        return kResultOk;
    }
    tresult PLUGIN_API getState(IBStream* state) override
    {
        StateBlock block;
        block.gain = gain.load();
        block.character = character.load();
        block.program = program.load();
        return writeBlock(state, block);
    }

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements(Vst::SpeakerArrangement* inputs, int32 numIns,
                                          Vst::SpeakerArrangement* outputs, int32 numOuts) override
    {
        return numIns == 1 && numOuts == 1 && inputs[0] == Vst::SpeakerArr::kStereo &&
                       outputs[0] == Vst::SpeakerArr::kStereo
                   ? kResultTrue
                   : kResultFalse;
    }
    tresult PLUGIN_API getBusArrangement(Vst::BusDirection dir, int32 index,
                                         Vst::SpeakerArrangement& arr) override
    {
        if (index != 0 || (dir != Vst::kInput && dir != Vst::kOutput))
            return kInvalidArgument;
        arr = Vst::SpeakerArr::kStereo;
        return kResultOk;
    }
    uint32 PLUGIN_API getTailSamples() override { return 0; }

    tresult PLUGIN_API process(Vst::ProcessData& data) override
    {
        // As those frameworks do: nothing at all happens in a call without samples,
        // not even the parameter changes it carries.
        if (data.numSamples <= 0)
            return kResultOk;
        forEachLastValue(data.inputParameterChanges,
                         [this](Vst::ParamID id, Vst::ParamValue value)
                         {
                             if (id == gainIndex)
                                 gain.store(static_cast<float>(value));
                             else if (id == characterIndex)
                                 character.store(static_cast<float>(value));
                             else if (id == programIndex)
                                 program.store(static_cast<float>(value));
                         });
        if (data.numOutputs < 1 || data.outputs == nullptr)
            return kResultOk;
        const float factor = 2.0f * gain.load();
        auto& out = data.outputs[0];
        const bool haveInput = data.numInputs >= 1 && data.inputs != nullptr;
        for (int32 ch = 0; ch < out.numChannels; ++ch)
        {
            float* target = out.channelBuffers32 != nullptr ? out.channelBuffers32[ch] : nullptr;
            if (target == nullptr)
                continue;
            const float* source =
                haveInput && ch < data.inputs[0].numChannels && data.inputs[0].channelBuffers32 != nullptr
                    ? data.inputs[0].channelBuffers32[ch]
                    : nullptr;
            for (int32 s = 0; s < data.numSamples; ++s)
                target[s] = source != nullptr ? source[s] * factor : 0.0f;
        }
        out.silenceFlags = 0;
        return kResultOk;
    }

private:
    // Read by getState on the message thread while process() runs on the audio thread.
    std::atomic<float> gain{0.5f};
    std::atomic<float> character{0.25f};
    std::atomic<float> program{0.0f};
    bool initialised = false;
    OnePeer connection;
};

// The edit controller of the separate variant.
class Controller final : public Counted<ControllerHalf, Vst::IConnectionPoint>
{
public:
    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        return answerQuery<Vst::IEditController>(this, wanted, obj, {offer<Vst::IConnectionPoint>(this)});
    }
    tresult PLUGIN_API initialize(FUnknown*) override { return kResultOk; }
    tresult PLUGIN_API terminate() override { return kResultOk; }
    tresult PLUGIN_API connect(Vst::IConnectionPoint* other) override { return connection.connect(other); }
    tresult PLUGIN_API disconnect(Vst::IConnectionPoint* other) override
    {
        return connection.disconnect(other);
    }
    tresult PLUGIN_API notify(Vst::IMessage*) override { return kResultOk; }

private:
    OnePeer connection;
};

// The factory lists the controller's class only in the separate variant.
const PluginClass classes[] = {
    {componentUid, kVstAudioEffectClass, pluginName, "Fx",
     []() -> FUnknown* { return static_cast<Vst::IComponent*>(new Component()); }},
    {controllerUid, kVstComponentControllerClass, controllerName, "",
     []() -> FUnknown* { return static_cast<Vst::IEditController*>(new Controller()); }},
};

} // namespace

Factory& moduleFactory()
{
    static Factory factory(std::span<const PluginClass>(classes).first(separateController ? 2 : 1));
    return factory;
}

} // namespace harvo::testplugins

extern "C"
{
    // How many times the module's processors have been handed a state (setState) so far.
    SMTG_EXPORT_SYMBOL int harvoSingleStateReads()
    {
        return harvo::testplugins::stateReads.load();
    }
}
