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
// It plays its input times 2 x Gain on both channels.
//
// Built with HARVO_SINGLE_SEPARATE it is "Harvo Test Single Split": the same layout
// and processor, but the edit controller is a class of its own that the factory lists
// and makes, as those frameworks build their plug-ins that have an editor. Its
// processor and controller are connection points that accept exactly one peer, so
// the instance's own processor, once the host has connected it, refuses a second
// connection.
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace Steinberg;

DEF_CLASS_IID(Vst::IComponent)
DEF_CLASS_IID(Vst::IAudioProcessor)
DEF_CLASS_IID(Vst::IEditController)
DEF_CLASS_IID(Vst::IConnectionPoint)

// The VST3 interfaces are COM-style: objects are destroyed through release(), never
// through a base pointer, so their bases have no virtual destructors.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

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

void copyString(Vst::String128 target, const std::string& text)
{
    size_t i = 0;
    for (; i < text.size() && i < 127; ++i)
        target[i] = static_cast<Vst::TChar>(text[i]);
    target[i] = 0;
}

bool sameIid(const TUID a, const TUID b)
{
    return std::memcmp(a, b, sizeof(TUID)) == 0;
}

Vst::ParameterInfo infoOf(int index)
{
    Vst::ParameterInfo info{};
    info.id = static_cast<Vst::ParamID>(index);
    std::string name;
    if (index == programIndex)
    {
        name = "Current Program";
        info.flags = Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsList |
                     Vst::ParameterInfo::kIsProgramChange | Vst::ParameterInfo::kIsHidden;
        info.stepCount = programCount - 1;
    }
    else if (index == meterIndex)
    {
        name = "Output Level";
        info.flags = Vst::ParameterInfo::kIsReadOnly;
    }
    else if (index < gainIndex)
    {
        const int controller = index - firstControllerIndex;
        name = "MIDI Ch. " + std::to_string(controller / controllersPerChannel + 1) + " CC " +
               std::to_string(controller % controllersPerChannel);
        info.flags = Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsHidden;
        info.stepCount = 127;
    }
    else
    {
        name = index == gainIndex ? "Gain" : "Character";
        info.flags = Vst::ParameterInfo::kCanAutomate;
        info.defaultNormalizedValue = index == gainIndex ? 0.5 : 0.25;
    }
    copyString(info.title, name);
    copyString(info.shortTitle, name.substr(0, 8));
    return info;
}

// The state block of the processor: a tag, then Gain, Character and the program.
constexpr uint32 stateTag = 0x4C474E53; // "SNGL"
struct StateBlock
{
    uint32 tag = stateTag;
    float gain = 0.5f;
    float character = 0.25f;
    float program = 0.0f;
};

bool readState(IBStream* stream, StateBlock& block)
{
    if (stream == nullptr)
        return false;
    StateBlock read;
    int32 got = 0;
    if (stream->read(&read, sizeof read, &got) != kResultOk || got != static_cast<int32>(sizeof read) ||
        read.tag != stateTag)
        return false;
    block = read;
    return true;
}

class RefCounted
{
protected:
    virtual ~RefCounted() = default;
    uint32 addReference() { return ++references; }
    uint32 releaseReference()
    {
        const uint32 left = --references;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<uint32> references{1};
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

// The edit controller's half: parameter information and the controller's own copy
// of the values.
class ControllerHalf : public Vst::IEditController
{
public:
    ControllerHalf()
    {
        for (int i = 0; i < parameterCount; ++i)
            normalised[static_cast<size_t>(i)] = infoOf(i).defaultNormalizedValue;
    }

    tresult PLUGIN_API setComponentState(IBStream* state) override
    {
        StateBlock block;
        if (!readState(state, block))
            return kResultFalse;
        normalised[gainIndex] = block.gain;
        normalised[characterIndex] = block.character;
        normalised[programIndex] = block.program;
        return kResultOk;
    }
    tresult PLUGIN_API setState(IBStream*) override { return kResultOk; }
    tresult PLUGIN_API getState(IBStream*) override { return kResultOk; }
    int32 PLUGIN_API getParameterCount() override { return parameterCount; }
    tresult PLUGIN_API getParameterInfo(int32 index, Vst::ParameterInfo& info) override
    {
        if (index < 0 || index >= parameterCount)
            return kInvalidArgument;
        info = infoOf(index);
        return kResultOk;
    }
    tresult PLUGIN_API getParamStringByValue(Vst::ParamID id, Vst::ParamValue value,
                                             Vst::String128 string) override
    {
        if (id >= parameterCount)
            return kInvalidArgument;
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", value);
        copyString(string, text);
        return kResultOk;
    }
    tresult PLUGIN_API getParamValueByString(Vst::ParamID id, Vst::TChar* string,
                                             Vst::ParamValue& value) override
    {
        if (id >= parameterCount || string == nullptr)
            return kInvalidArgument;
        std::string text;
        for (int i = 0; i < 31 && string[i] != 0; ++i)
            text += static_cast<char>(string[i]);
        value = std::atof(text.c_str());
        return kResultOk;
    }
    Vst::ParamValue PLUGIN_API normalizedParamToPlain(Vst::ParamID, Vst::ParamValue value) override
    {
        return value;
    }
    Vst::ParamValue PLUGIN_API plainParamToNormalized(Vst::ParamID, Vst::ParamValue value) override
    {
        return value;
    }
    Vst::ParamValue PLUGIN_API getParamNormalized(Vst::ParamID id) override
    {
        return id < parameterCount ? normalised[id] : 0.0;
    }
    tresult PLUGIN_API setParamNormalized(Vst::ParamID id, Vst::ParamValue value) override
    {
        if (id >= parameterCount)
            return kInvalidArgument;
        normalised[id] = value;
        return kResultOk;
    }
    tresult PLUGIN_API setComponentHandler(Vst::IComponentHandler*) override { return kResultOk; }
    IPlugView* PLUGIN_API createView(FIDString) override { return nullptr; }

private:
    std::array<Vst::ParamValue, parameterCount> normalised{};
};

class Component final : public RefCounted,
                        public Vst::IComponent,
                        public Vst::IAudioProcessor,
                        public ControllerHalf,
                        public Vst::IConnectionPoint
{
public:
    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        if (sameIid(wanted, FUnknown::iid) || sameIid(wanted, IPluginBase::iid) ||
            sameIid(wanted, Vst::IComponent::iid))
            return hand(static_cast<Vst::IComponent*>(this), obj);
        if (sameIid(wanted, Vst::IAudioProcessor::iid))
            return hand(static_cast<Vst::IAudioProcessor*>(this), obj);
        if (!separateController && sameIid(wanted, Vst::IEditController::iid))
            return hand(static_cast<Vst::IEditController*>(this), obj);
        if (separateController && sameIid(wanted, Vst::IConnectionPoint::iid))
            return hand(static_cast<Vst::IConnectionPoint*>(this), obj);
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return addReference(); }
    uint32 PLUGIN_API release() override { return releaseReference(); }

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
    tresult PLUGIN_API getControllerClassId(TUID classId) override
    {
        controllerUid.toTUID(classId);
        return kResultOk;
    }
    tresult PLUGIN_API setIoMode(Vst::IoMode) override { return kResultOk; }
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
        bus.mediaType = type;
        bus.direction = dir;
        bus.channelCount = type == Vst::kAudio ? 2 : 16;
        copyString(bus.name, type == Vst::kEvent ? "MIDI In" : (dir == Vst::kInput ? "Input" : "Output"));
        bus.busType = Vst::kMain;
        bus.flags = Vst::BusInfo::kDefaultActive;
        return kResultOk;
    }
    tresult PLUGIN_API getRoutingInfo(Vst::RoutingInfo&, Vst::RoutingInfo&) override
    {
        return kNotImplemented;
    }
    tresult PLUGIN_API activateBus(Vst::MediaType, Vst::BusDirection, int32, TBool) override
    {
        return kResultOk;
    }
    tresult PLUGIN_API setActive(TBool) override { return kResultOk; }
    // One object answers both halves' state calls (IComponent's and IEditController's
    // have the same signature), as single-object effects of the SDK do.
    tresult PLUGIN_API setState(IBStream* state) override
    {
        StateBlock block;
        if (!readState(state, block))
            return kResultFalse;
        gain.store(block.gain);
        character.store(block.character);
        program.store(block.program);
        return kResultOk;
    }
    tresult PLUGIN_API getState(IBStream* state) override
    {
        if (state == nullptr)
            return kInvalidArgument;
        StateBlock block;
        block.gain = gain.load();
        block.character = character.load();
        block.program = program.load();
        int32 written = 0;
        return state->write(&block, sizeof block, &written);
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
    tresult PLUGIN_API canProcessSampleSize(int32 size) override
    {
        return size == Vst::kSample32 ? kResultTrue : kResultFalse;
    }
    uint32 PLUGIN_API getLatencySamples() override { return 0; }
    tresult PLUGIN_API setupProcessing(Vst::ProcessSetup&) override { return kResultOk; }
    tresult PLUGIN_API setProcessing(TBool) override { return kResultOk; }
    uint32 PLUGIN_API getTailSamples() override { return 0; }

    tresult PLUGIN_API process(Vst::ProcessData& data) override
    {
        // As those frameworks do: nothing at all happens in a call without samples,
        // not even the parameter changes it carries.
        if (data.numSamples <= 0)
            return kResultOk;
        takeParameterChanges(data.inputParameterChanges);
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
    template <typename Interface>
    tresult hand(Interface* face, void** obj)
    {
        *obj = face;
        addRef();
        return kResultOk;
    }

    void takeParameterChanges(Vst::IParameterChanges* changes)
    {
        if (changes == nullptr)
            return;
        const int32 count = changes->getParameterCount();
        for (int32 i = 0; i < count; ++i)
        {
            Vst::IParamValueQueue* queue = changes->getParameterData(i);
            if (queue == nullptr || queue->getPointCount() <= 0)
                continue;
            int32 offset = 0;
            Vst::ParamValue value = 0.0;
            if (queue->getPoint(queue->getPointCount() - 1, offset, value) != kResultOk)
                continue;
            const Vst::ParamID id = queue->getParameterId();
            if (id == gainIndex)
                gain.store(static_cast<float>(value));
            else if (id == characterIndex)
                character.store(static_cast<float>(value));
            else if (id == programIndex)
                program.store(static_cast<float>(value));
        }
    }

    // Read by getState on the message thread while process() runs on the audio thread.
    std::atomic<float> gain{0.5f};
    std::atomic<float> character{0.25f};
    std::atomic<float> program{0.0f};
    bool initialised = false;
    OnePeer connection;
};

// The edit controller of the separate variant.
class Controller final : public RefCounted, public ControllerHalf, public Vst::IConnectionPoint
{
public:
    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        if (sameIid(wanted, FUnknown::iid) || sameIid(wanted, IPluginBase::iid) ||
            sameIid(wanted, Vst::IEditController::iid))
        {
            *obj = static_cast<Vst::IEditController*>(this);
            addRef();
            return kResultOk;
        }
        if (sameIid(wanted, Vst::IConnectionPoint::iid))
        {
            *obj = static_cast<Vst::IConnectionPoint*>(this);
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return addReference(); }
    uint32 PLUGIN_API release() override { return releaseReference(); }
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

class Factory final : public IPluginFactory2
{
public:
    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        if (sameIid(wanted, FUnknown::iid) || sameIid(wanted, IPluginFactory::iid) ||
            sameIid(wanted, IPluginFactory2::iid))
        {
            *obj = static_cast<IPluginFactory2*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // The factory lives as long as the module.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override
    {
        if (info == nullptr)
            return kInvalidArgument;
        *info = PFactoryInfo("Harvo", "https://harvo.invalid", "", PFactoryInfo::kUnicode);
        return kResultOk;
    }
    int32 PLUGIN_API countClasses() override { return separateController ? 2 : 1; }
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override
    {
        if (info == nullptr || index < 0 || index >= countClasses())
            return kInvalidArgument;
        if (index == 0)
            *info = PClassInfo(componentUid.toTUID(), PClassInfo::kManyInstances, kVstAudioEffectClass,
                               pluginName);
        else
            *info = PClassInfo(controllerUid.toTUID(), PClassInfo::kManyInstances,
                               kVstComponentControllerClass, controllerName);
        return kResultOk;
    }
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override
    {
        if (info == nullptr || index < 0 || index >= countClasses())
            return kInvalidArgument;
        if (index == 0)
            *info = PClassInfo2(componentUid.toTUID(), PClassInfo::kManyInstances, kVstAudioEffectClass,
                                pluginName, 0, "Fx", "Harvo", "1.0.0", kVstVersionString);
        else
            *info =
                PClassInfo2(controllerUid.toTUID(), PClassInfo::kManyInstances, kVstComponentControllerClass,
                            controllerName, 0, "", "Harvo", "1.0.0", kVstVersionString);
        return kResultOk;
    }
    tresult PLUGIN_API createInstance(FIDString cid, FIDString wantedIid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        *obj = nullptr;
        FUnknown* created = nullptr;
        if (FUnknownPrivate::iidEqual(cid, componentUid.toTUID()))
            created = static_cast<Vst::IComponent*>(new Component());
        else if (separateController && FUnknownPrivate::iidEqual(cid, controllerUid.toTUID()))
            created = static_cast<Vst::IEditController*>(new Controller());
        if (created == nullptr)
            return kNoInterface;
        TUID wanted;
        std::memcpy(wanted, wantedIid, sizeof(TUID));
        const tresult result = created->queryInterface(wanted, obj);
        created->release();
        return result;
    }
};

Factory factory;

} // namespace

extern "C"
{
    SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
    {
        return &factory;
    }

    SMTG_EXPORT_SYMBOL bool ModuleEntry(void*)
    {
        return true;
    }

    SMTG_EXPORT_SYMBOL bool ModuleExit()
    {
        return true;
    }
}
