// "Harvo Test Split": an instrument written straight on the VST3 interfaces, without
// any plug-in framework, shaped like the third-party instruments musicians own:
//
// - the processor (IComponent + IAudioProcessor) and the edit controller are separate
//   classes of the factory, so a host reaches the controller only through the factory;
// - the controller lists 48 hidden parameters first (one per MIDI controller, as many
//   instruments do), then a read-only "Buffer Size", then a program-change parameter,
//   then the four user parameters, and last a bypass switch;
// - a parameter change reaches the processor only inside process(), through the
//   parameter queues, and the processor's state block holds the processor's own copy
//   of the user values, so a host that reads the state before delivering its pending
//   changes saves the old values.
//
// While a note is held it plays a constant level of `Level` on both channels.
//
// Built with HARVO_SPLIT_LINKED it is "Harvo Test Linked": the same instrument, but
// its controller lists no parameters until the processor, once the host has connected
// the two, has told it its layout in a message made by the host (a message with an
// integer, a text and a binary attribute), as controllers of some frameworks do.
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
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
DEF_CLASS_IID(Vst::IHostApplication)
DEF_CLASS_IID(Vst::IMessage)

// The VST3 interfaces are COM-style: objects are destroyed through release(), never
// through a base pointer, so their bases have no virtual destructors.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace
{

#ifdef HARVO_SPLIT_LINKED
constexpr bool linkedHalves = true;
constexpr const char* pluginName = "Harvo Test Linked";
constexpr const char* controllerName = "Harvo Test Linked Controller";
constexpr uint32 variant = 2;
#else
constexpr bool linkedHalves = false;
constexpr const char* pluginName = "Harvo Test Split";
constexpr const char* controllerName = "Harvo Test Split Controller";
constexpr uint32 variant = 1;
#endif

// Class identifiers of the processor and of the controller.
const FUID processorUid(0x48727653, 0x706C6974, 0x50726F63, variant);
const FUID controllerUid(0x48727653, 0x706C6974, 0x43746C72, variant);

// Parameter layout, in the order the controller lists them.
constexpr int hiddenCount = 48;
constexpr int userCount = 4; // Level, Cutoff, Resonance, Mode
constexpr int programCount = 4;
constexpr int parameterCount = hiddenCount + 1 + 1 + userCount + 1;
constexpr int bufferSizeIndex = hiddenCount;
constexpr int programIndex = hiddenCount + 1;
constexpr int firstUserIndex = hiddenCount + 2;
constexpr int bypassIndex = firstUserIndex + userCount;

// The plug-in's own parameter identifiers: deliberately unlike the indices.
constexpr Vst::ParamID idOfIndex(int index)
{
    return static_cast<Vst::ParamID>(1000 + index * 7);
}

int indexOfId(Vst::ParamID id)
{
    if (id < 1000 || (id - 1000) % 7 != 0)
        return -1;
    const int index = static_cast<int>((id - 1000) / 7);
    return index < parameterCount ? index : -1;
}

constexpr std::array<const char*, userCount> userNames{"Level", "Cutoff", "Resonance", "Mode"};
constexpr std::array<float, userCount> userDefaults{0.5f, 0.7f, 0.2f, 0.0f};
constexpr int modeSteps = 3; // four modes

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

// What the processor tells its controller when the two are connected.
constexpr const char* layoutMessage = "HarvoLayout";
constexpr Vst::TChar layoutVendor[] = {'H', 'a', 'r', 'v', 'o', 0};

// Reference counting shared by every object of the plug-in.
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

// The host application one half of the plug-in was initialised with.
class HostHolder
{
public:
    HostHolder() = default;
    HostHolder(const HostHolder&) = delete;
    HostHolder& operator=(const HostHolder&) = delete;
    ~HostHolder() { drop(); }

    // Keeps the host, unless it is to be refused `step` (an initialisation).
    tresult take(FUnknown* context, const char* step)
    {
        drop();
        void* application = nullptr;
        if (context != nullptr &&
            context->queryInterface(Vst::IHostApplication::iid, &application) == kResultOk)
            host = static_cast<Vst::IHostApplication*>(application);
        if (!refuses(step))
            return kResultOk;
        drop();
        return kResultFalse;
    }
    void drop()
    {
        if (host != nullptr)
            host->release();
        host = nullptr;
    }
    Vst::IHostApplication* get() const { return host; }

    // For tests of a host that meets a refusal: the linked variant refuses the step
    // HARVO_LINKED_REFUSE names ("initialize-processor", "initialize-controller",
    // "connect-processor", "connect-controller") when its host calls itself "Harvo",
    // so that the same plug-in still loads in a host of another name.
    bool refuses(const char* step) const
    {
        const char* refused = std::getenv("HARVO_LINKED_REFUSE");
        if (!linkedHalves || host == nullptr || refused == nullptr || std::strcmp(refused, step) != 0)
            return false;
        Vst::String128 name{};
        if (host->getName(name) != kResultOk)
            return false;
        const std::string harvo = "Harvo";
        for (size_t i = 0; i <= harvo.size(); ++i)
            if (name[i] != static_cast<Vst::TChar>(i < harvo.size() ? harvo[i] : 0))
                return false;
        return true;
    }

private:
    Vst::IHostApplication* host = nullptr;
};

// The state block of the processor: a tag, then the user values and the program.
constexpr uint32 stateTag = 0x4C505348; // "HSPL"
struct StateBlock
{
    uint32 tag = stateTag;
    std::array<float, userCount> values{};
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

class Processor final : public RefCounted,
                        public Vst::IComponent,
                        public Vst::IAudioProcessor,
                        public Vst::IConnectionPoint
{
public:
    Processor()
    {
        for (int i = 0; i < userCount; ++i)
            values[static_cast<size_t>(i)].store(userDefaults[static_cast<size_t>(i)]);
    }
    ~Processor() override
    {
        if (peer != nullptr)
            peer->release();
    }

    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        if (sameIid(wanted, FUnknown::iid) || sameIid(wanted, IPluginBase::iid) ||
            sameIid(wanted, Vst::IComponent::iid))
        {
            *obj = static_cast<Vst::IComponent*>(this);
            addRef();
            return kResultOk;
        }
        if (sameIid(wanted, Vst::IAudioProcessor::iid))
        {
            *obj = static_cast<Vst::IAudioProcessor*>(this);
            addRef();
            return kResultOk;
        }
        if (linkedHalves && sameIid(wanted, Vst::IConnectionPoint::iid))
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

    // IPluginBase
    tresult PLUGIN_API initialize(FUnknown* context) override
    {
        return host.take(context, "initialize-processor");
    }
    tresult PLUGIN_API terminate() override
    {
        host.drop();
        return kResultOk;
    }

    // IConnectionPoint: on connecting, tells the controller the parameter layout.
    tresult PLUGIN_API connect(Vst::IConnectionPoint* other) override
    {
        if (other == nullptr || peer != nullptr || host.refuses("connect-processor"))
            return kResultFalse;
        peer = other;
        peer->addRef();
        tellLayout();
        return kResultOk;
    }
    tresult PLUGIN_API disconnect(Vst::IConnectionPoint* other) override
    {
        if (other == nullptr || other != peer)
            return kResultFalse;
        peer->release();
        peer = nullptr;
        return kResultOk;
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
        if (type == Vst::kAudio && dir == Vst::kOutput)
            return 1;
        if (type == Vst::kEvent && dir == Vst::kInput)
            return 1;
        return 0;
    }
    tresult PLUGIN_API getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                  Vst::BusInfo& bus) override
    {
        if (index != 0 || getBusCount(type, dir) == 0)
            return kInvalidArgument;
        bus.mediaType = type;
        bus.direction = dir;
        bus.channelCount = type == Vst::kAudio ? 2 : 16;
        copyString(bus.name, type == Vst::kAudio ? "Output" : "MIDI In");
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

    tresult PLUGIN_API setState(IBStream* state) override
    {
        StateBlock block;
        if (!readState(state, block))
            return kResultFalse;
        for (size_t i = 0; i < values.size(); ++i)
            values[i].store(block.values[i]);
        program.store(block.program);
        return kResultOk;
    }
    tresult PLUGIN_API getState(IBStream* state) override
    {
        if (state == nullptr)
            return kInvalidArgument;
        StateBlock block;
        for (size_t i = 0; i < values.size(); ++i)
            block.values[i] = values[i].load();
        block.program = program.load();
        int32 written = 0;
        return state->write(&block, sizeof block, &written);
    }

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements(Vst::SpeakerArrangement*, int32 numIns,
                                          Vst::SpeakerArrangement* outputs, int32 numOuts) override
    {
        return numIns == 0 && numOuts == 1 && outputs[0] == Vst::SpeakerArr::kStereo ? kResultTrue
                                                                                     : kResultFalse;
    }
    tresult PLUGIN_API getBusArrangement(Vst::BusDirection dir, int32 index,
                                         Vst::SpeakerArrangement& arr) override
    {
        if (dir != Vst::kOutput || index != 0)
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
    uint32 PLUGIN_API getTailSamples() override { return Vst::kNoTail; }

    tresult PLUGIN_API process(Vst::ProcessData& data) override
    {
        takeParameterChanges(data.inputParameterChanges);
        if (data.inputEvents != nullptr)
        {
            const int32 count = data.inputEvents->getEventCount();
            for (int32 i = 0; i < count; ++i)
            {
                Vst::Event event{};
                if (data.inputEvents->getEvent(i, event) != kResultOk)
                    continue;
                if (event.type == Vst::Event::kNoteOnEvent && event.noteOn.velocity > 0.0f)
                    ++held;
                else if ((event.type == Vst::Event::kNoteOffEvent ||
                          (event.type == Vst::Event::kNoteOnEvent && event.noteOn.velocity <= 0.0f)) &&
                         held > 0)
                    --held;
            }
        }
        if (data.numOutputs < 1 || data.outputs == nullptr || data.numSamples <= 0)
            return kResultOk;
        const bool sounding = held > 0 && bypass < 0.5f;
        const float level = sounding ? values[0].load() : 0.0f;
        auto& out = data.outputs[0];
        for (int32 ch = 0; ch < out.numChannels; ++ch)
            if (out.channelBuffers32 != nullptr && out.channelBuffers32[ch] != nullptr)
                for (int32 s = 0; s < data.numSamples; ++s)
                    out.channelBuffers32[ch][s] = level;
        out.silenceFlags = sounding ? 0 : ~uint64(0);
        return kResultOk;
    }

private:
    void tellLayout()
    {
        if (host.get() == nullptr)
            return;
        TUID messageIid;
        std::memcpy(messageIid, Vst::IMessage::iid, sizeof(TUID));
        void* made = nullptr;
        if (host.get()->createInstance(messageIid, messageIid, &made) != kResultOk || made == nullptr)
            return;
        auto* message = static_cast<Vst::IMessage*>(made);
        message->setMessageID(layoutMessage);
        if (Vst::IAttributeList* attributes = message->getAttributes())
        {
            const std::array<int32, 3> layout{hiddenCount, programIndex, firstUserIndex};
            attributes->setInt("parameters", parameterCount);
            attributes->setString("vendor", layoutVendor);
            attributes->setBinary("layout", layout.data(), sizeof layout);
        }
        peer->notify(message);
        message->release();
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
            const int index = indexOfId(queue->getParameterId());
            if (index >= firstUserIndex && index < firstUserIndex + userCount)
                values[static_cast<size_t>(index - firstUserIndex)].store(static_cast<float>(value));
            else if (index == programIndex)
                program.store(static_cast<float>(value));
            else if (index == bypassIndex)
                bypass = static_cast<float>(value);
        }
    }

    // Read by getState on the message thread while process() runs on the audio thread.
    std::array<std::atomic<float>, userCount> values;
    std::atomic<float> program{0.0f};
    float bypass = 0.0f;
    int held = 0;
    HostHolder host;
    Vst::IConnectionPoint* peer = nullptr;
};

class Controller final : public RefCounted, public Vst::IEditController, public Vst::IConnectionPoint
{
public:
    Controller()
    {
        for (int i = 0; i < parameterCount; ++i)
        {
            Vst::ParameterInfo& info = infos[static_cast<size_t>(i)];
            info = {};
            info.id = idOfIndex(i);
            info.unitId = 0; // the root unit
            std::string name;
            if (i < hiddenCount)
            {
                name = "MIDI CC " + std::to_string(i);
                info.flags = Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsHidden;
            }
            else if (i == bufferSizeIndex)
            {
                name = "Buffer Size";
                info.flags = Vst::ParameterInfo::kIsReadOnly;
                info.defaultNormalizedValue = 512.0 / 8192.0;
            }
            else if (i == programIndex)
            {
                name = "Program";
                info.flags = Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsProgramChange |
                             Vst::ParameterInfo::kIsList;
                info.stepCount = programCount - 1;
            }
            else if (i == bypassIndex)
            {
                name = "Bypass";
                info.flags = Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsBypass;
                info.stepCount = 1;
            }
            else
            {
                const auto user = static_cast<size_t>(i - firstUserIndex);
                name = userNames[user];
                info.flags = Vst::ParameterInfo::kCanAutomate;
                info.defaultNormalizedValue = userDefaults[user];
                if (i == firstUserIndex + 3)
                    info.stepCount = modeSteps;
            }
            copyString(info.title, name);
            copyString(info.shortTitle, name.substr(0, 8));
            normalised[static_cast<size_t>(i)] = info.defaultNormalizedValue;
        }
    }

    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        if (sameIid(wanted, FUnknown::iid) || sameIid(wanted, IPluginBase::iid) ||
            sameIid(wanted, Vst::IEditController::iid))
        {
            *obj = static_cast<Vst::IEditController*>(this);
            addRef();
            return kResultOk;
        }
        if (linkedHalves && sameIid(wanted, Vst::IConnectionPoint::iid))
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

    tresult PLUGIN_API initialize(FUnknown* context) override
    {
        return host.take(context, "initialize-controller");
    }
    tresult PLUGIN_API terminate() override
    {
        host.drop();
        return kResultOk;
    }

    // IConnectionPoint: the processor's layout message makes the parameters known.
    tresult PLUGIN_API connect(Vst::IConnectionPoint* other) override
    {
        if (other == nullptr)
            return kInvalidArgument;
        return host.refuses("connect-controller") ? kResultFalse : kResultOk;
    }
    tresult PLUGIN_API disconnect(Vst::IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API notify(Vst::IMessage* message) override
    {
        if (message == nullptr || message->getMessageID() == nullptr ||
            std::strcmp(message->getMessageID(), layoutMessage) != 0)
            return kResultFalse;
        Vst::IAttributeList* attributes = message->getAttributes();
        int64 count = 0;
        Vst::TChar vendor[16]{};
        const void* layout = nullptr;
        uint32 layoutSize = 0;
        const std::array<int32, 3> expected{hiddenCount, programIndex, firstUserIndex};
        if (attributes == nullptr || attributes->getInt("parameters", count) != kResultOk ||
            count != parameterCount || attributes->getString("vendor", vendor, sizeof vendor) != kResultOk ||
            std::memcmp(vendor, layoutVendor, sizeof layoutVendor) != 0 ||
            attributes->getBinary("layout", layout, layoutSize) != kResultOk ||
            layoutSize != sizeof expected || std::memcmp(layout, expected.data(), sizeof expected) != 0)
            return kResultFalse;
        knowsLayout = true;
        return kResultOk;
    }

    tresult PLUGIN_API setComponentState(IBStream* state) override
    {
        StateBlock block;
        if (!readState(state, block))
            return kResultFalse;
        for (int i = 0; i < userCount; ++i)
            normalised[static_cast<size_t>(firstUserIndex + i)] = block.values[static_cast<size_t>(i)];
        normalised[programIndex] = block.program;
        return kResultOk;
    }
    tresult PLUGIN_API setState(IBStream*) override { return kResultOk; }
    tresult PLUGIN_API getState(IBStream*) override { return kResultOk; }

    int32 PLUGIN_API getParameterCount() override { return knowsLayout ? parameterCount : 0; }
    tresult PLUGIN_API getParameterInfo(int32 index, Vst::ParameterInfo& info) override
    {
        if (index < 0 || index >= getParameterCount())
            return kInvalidArgument;
        info = infos[static_cast<size_t>(index)];
        return kResultOk;
    }
    tresult PLUGIN_API getParamStringByValue(Vst::ParamID id, Vst::ParamValue value,
                                             Vst::String128 string) override
    {
        if (indexOfId(id) < 0)
            return kInvalidArgument;
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", value);
        copyString(string, text);
        return kResultOk;
    }
    tresult PLUGIN_API getParamValueByString(Vst::ParamID id, Vst::TChar* string,
                                             Vst::ParamValue& value) override
    {
        if (indexOfId(id) < 0 || string == nullptr)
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
        const int index = indexOfId(id);
        return index >= 0 ? normalised[static_cast<size_t>(index)] : 0.0;
    }
    tresult PLUGIN_API setParamNormalized(Vst::ParamID id, Vst::ParamValue value) override
    {
        const int index = indexOfId(id);
        if (index < 0)
            return kInvalidArgument;
        normalised[static_cast<size_t>(index)] = value;
        return kResultOk;
    }
    tresult PLUGIN_API setComponentHandler(Vst::IComponentHandler*) override { return kResultOk; }
    IPlugView* PLUGIN_API createView(FIDString) override { return nullptr; }

private:
    std::array<Vst::ParameterInfo, parameterCount> infos{};
    std::array<Vst::ParamValue, parameterCount> normalised{};
    bool knowsLayout = !linkedHalves;
    HostHolder host;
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
    int32 PLUGIN_API countClasses() override { return 2; }
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override
    {
        if (info == nullptr || index < 0 || index > 1)
            return kInvalidArgument;
        if (index == 0)
            *info = PClassInfo(processorUid.toTUID(), PClassInfo::kManyInstances, kVstAudioEffectClass,
                               pluginName);
        else
            *info = PClassInfo(controllerUid.toTUID(), PClassInfo::kManyInstances,
                               kVstComponentControllerClass, controllerName);
        return kResultOk;
    }
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override
    {
        if (info == nullptr || index < 0 || index > 1)
            return kInvalidArgument;
        if (index == 0)
            *info = PClassInfo2(processorUid.toTUID(), PClassInfo::kManyInstances, kVstAudioEffectClass,
                                pluginName, 0, "Instrument|Synth", "Harvo", "1.0.0", kVstVersionString);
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
        if (FUnknownPrivate::iidEqual(cid, processorUid.toTUID()))
            created = static_cast<Vst::IComponent*>(new Processor());
        else if (FUnknownPrivate::iidEqual(cid, controllerUid.toTUID()))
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
