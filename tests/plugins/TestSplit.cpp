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
//
// Its processor reads a state value by value, taking each as it goes, and refuses a state that
// is cut short or holds a value outside 0..1 at the first such value, having taken the ones
// before it; its controller takes any value, as lenient controllers do. After the program a state
// may go on with a section a later version added: its tag, then the sample bank (0..1), a value
// of the processor's own that no parameter shows (a state without it is bank 0, and only a bank
// other than 0 is written); other bytes after the program are left unread, as a newer version's.
//
// Built with HARVO_SPLIT_DEFERRED it is "Harvo Test Deferred": the same instrument, but its
// processor hands a state it takes to its audio thread, which applies it at the start of the next
// block: until a block has run, its state still reads as before.
//
// Built with HARVO_SPLIT_SAMPLER it is "Harvo Test Sampler": the same instrument standing for
// one that reads its samples from its state. Its module exports calls for the tests (see the end
// of this file): how often its processors were handed a state, how long each such hand-over takes
// (the reading of the samples), whether its processors are still reading samples, when they
// cannot give their state (getState fails), and whether its processors and controllers keep the
// stream a state they take came in (a reference of their own) to read it again later, as
// samplers that read their samples in the background do.
//
// Built with HARVO_SPLIT_STATELESS it is "Harvo Test Stateless": the same instrument, but its
// processor keeps no state of its own (getState and setState answer kNotImplemented, as the VST3
// SDK's component does by default): its sound lives in its parameter values alone.
#include "BareVst3.h"

#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace harvo::testplugins
{
namespace
{

#if defined(HARVO_SPLIT_STATELESS)
constexpr bool linkedHalves = false;
constexpr const char* pluginName = "Harvo Test Stateless";
constexpr const char* controllerName = "Harvo Test Stateless Controller";
constexpr uint32 variant = 5;
#elif defined(HARVO_SPLIT_DEFERRED)
constexpr bool linkedHalves = false;
constexpr const char* pluginName = "Harvo Test Deferred";
constexpr const char* controllerName = "Harvo Test Deferred Controller";
constexpr uint32 variant = 4;
#elif defined(HARVO_SPLIT_SAMPLER)
constexpr bool linkedHalves = false;
constexpr const char* pluginName = "Harvo Test Sampler";
constexpr const char* controllerName = "Harvo Test Sampler Controller";
constexpr uint32 variant = 3;
#elif defined(HARVO_SPLIT_LINKED)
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

#ifdef HARVO_SPLIT_SAMPLER
// The sampler's switches, shared by all its processors (see the exported calls below).
std::atomic<int> stateHandOvers{0};
std::atomic<int> sampleReadingMicroseconds{0};
std::atomic<bool> readingSamples{false};
// The streams states came in, kept by the processors and controllers that took them while
// keeping is on for their half (message thread only).
std::atomic<bool> processorsKeepStreams{false};
std::atomic<bool> controllersKeepStreams{false};
std::vector<IBStream*> keptStreams;

void keepStream(const std::atomic<bool>& keeping, IBStream* stream)
{
    if (!keeping.load() || stream == nullptr)
        return;
    stream->addRef();
    keptStreams.push_back(stream);
}
#endif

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

std::vector<Vst::ParameterInfo> parameterLayout()
{
    std::vector<Vst::ParameterInfo> infos;
    infos.reserve(parameterCount);
    for (int i = 0; i < hiddenCount; ++i)
        infos.push_back(parameterInfo(idOfIndex(i), "MIDI CC " + std::to_string(i),
                                      Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsHidden));
    infos.push_back(parameterInfo(idOfIndex(bufferSizeIndex), "Buffer Size", Vst::ParameterInfo::kIsReadOnly,
                                  0, 512.0 / 8192.0));
    infos.push_back(parameterInfo(idOfIndex(programIndex), "Program",
                                  Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsProgramChange |
                                      Vst::ParameterInfo::kIsList,
                                  programCount - 1));
    for (int user = 0; user < userCount; ++user)
        infos.push_back(parameterInfo(idOfIndex(firstUserIndex + user), userNames[static_cast<size_t>(user)],
                                      Vst::ParameterInfo::kCanAutomate, user == 3 ? modeSteps : 0,
                                      userDefaults[static_cast<size_t>(user)]));
    infos.push_back(parameterInfo(idOfIndex(bypassIndex), "Bypass",
                                  Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsBypass, 1));
    return infos;
}

// The controller's state block: a tag and the editor's width.
struct EditorBlock
{
    uint32 tag = 0x44455348; // "HSED"
    int32 width = 0;
};

// The width of the editor of every controller of the module (see the exported call below).
std::atomic<int32> editorWidth{400};

// What the processor tells its controller when the two are connected.
constexpr const char* layoutMessage = "HarvoLayout";
constexpr Vst::TChar layoutVendor[] = {'H', 'a', 'r', 'v', 'o', 0};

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
struct StateBlock
{
    uint32 tag = 0x4C505348; // "HSPL"
    std::array<float, userCount> values{};
    float program = 0.0f;
};

// The tag of the section a later version added after the block: the sample bank follows.
constexpr uint32 bankTag = 0x4B4E4248; // "HBNK"

class Processor final : public Counted<ProcessorDefaults, Vst::IConnectionPoint>
{
public:
    Processor() : Counted(controllerUid)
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
        return answerQuery<Vst::IComponent>(
            this, wanted, obj,
            {offer<Vst::IAudioProcessor>(this), offer<Vst::IConnectionPoint>(this, linkedHalves)});
    }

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
        describeMainBus(bus, type, dir, type == Vst::kAudio ? 2 : 16,
                        type == Vst::kAudio ? "Output" : "MIDI In");
        return kResultOk;
    }

    tresult PLUGIN_API setState(IBStream* state) override
    {
#ifdef HARVO_SPLIT_STATELESS
        (void)state;
        return kNotImplemented;
#else
#ifdef HARVO_SPLIT_SAMPLER
        ++stateHandOvers;
        if (const int reading = sampleReadingMicroseconds.load(); reading > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(reading));
#endif
        if (state == nullptr)
            return kInvalidArgument;
        uint32 tag = 0;
        if (!readValue(state, tag) || tag != StateBlock{}.tag)
            return kResultFalse;
#ifdef HARVO_SPLIT_DEFERRED
        // Read whole into the hand-over for the audio thread, which takes it at its next block.
        for (size_t i = 0; i < values.size(); ++i)
        {
            float value = 0.0f;
            if (!readValue(state, value) || !(value >= 0.0f && value <= 1.0f))
                return kResultFalse;
            pendingValues[i].store(value);
        }
        float newProgram = 0.0f;
        if (!readValue(state, newProgram) || !(newProgram >= 0.0f && newProgram <= 1.0f))
            return kResultFalse;
        float newBank = 0.0f;
        if (!readBank(state, newBank))
            return kResultFalse;
        pendingProgram.store(newProgram);
        pendingBank.store(newBank);
        statePending.store(true, std::memory_order_release);
#else
        // Value by value, each taken as it is read.
        for (size_t i = 0; i < values.size(); ++i)
        {
            float value = 0.0f;
            if (!readValue(state, value) || !(value >= 0.0f && value <= 1.0f))
                return kResultFalse;
            values[i].store(value);
        }
        float newProgram = 0.0f;
        if (!readValue(state, newProgram) || !(newProgram >= 0.0f && newProgram <= 1.0f))
            return kResultFalse;
        program.store(newProgram);
        float newBank = 0.0f;
        if (!readBank(state, newBank))
            return kResultFalse;
        bank.store(newBank);
#endif
#ifdef HARVO_SPLIT_SAMPLER
        keepStream(processorsKeepStreams, state);
#endif
        return kResultOk;
#endif
    }
    tresult PLUGIN_API getState(IBStream* state) override
    {
#ifdef HARVO_SPLIT_STATELESS
        (void)state;
        return kNotImplemented;
#else
#ifdef HARVO_SPLIT_SAMPLER
        if (readingSamples.load())
            return kResultFalse;
#endif
        StateBlock block;
        for (size_t i = 0; i < values.size(); ++i)
            block.values[i] = values[i].load();
        block.program = program.load();
        const tresult written = writeBlock(state, block);
        if (written != kResultOk || bank.load() == 0.0f)
            return written;
        uint32 section = bankTag;
        float ownBank = bank.load();
        int32 got = 0;
        if (state->write(&section, sizeof section, &got) != kResultOk ||
            state->write(&ownBank, sizeof ownBank, &got) != kResultOk)
            return kResultFalse;
        return kResultOk;
#endif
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
    uint32 PLUGIN_API getTailSamples() override
    {
        return Vst::kNoTail;
    }

    tresult PLUGIN_API process(Vst::ProcessData& data) override
    {
#ifdef HARVO_SPLIT_DEFERRED
        if (statePending.exchange(false, std::memory_order_acquire))
        {
            for (size_t i = 0; i < values.size(); ++i)
                values[i].store(pendingValues[i].load());
            program.store(pendingProgram.load());
            bank.store(pendingBank.load());
        }
#endif
        forEachLastValue(data.inputParameterChanges,
                         [this](Vst::ParamID id, Vst::ParamValue value)
                         {
                             const int index = indexOfId(id);
                             if (index >= firstUserIndex && index < firstUserIndex + userCount)
                                 values[static_cast<size_t>(index - firstUserIndex)].store(
                                     static_cast<float>(value));
                             else if (index == programIndex)
                                 program.store(static_cast<float>(value));
                             else if (index == bypassIndex)
                                 bypass = static_cast<float>(value);
                         });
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

    // One value of the state block, as the block lays it out.
    template <typename Value>
    static bool readValue(IBStream* stream, Value& value)
    {
        int32 got = 0;
        return stream->read(&value, sizeof value, &got) == kResultOk &&
               got == static_cast<int32>(sizeof value);
    }

    // The sample bank of a later version's section, if the state goes on with one: 0 without it.
    // False for a section cut short or a bank outside 0..1.
    static bool readBank(IBStream* stream, float& bank)
    {
        bank = 0.0f;
        uint32 section = 0;
        if (!readValue(stream, section) || section != bankTag)
            return true;
        return readValue(stream, bank) && bank >= 0.0f && bank <= 1.0f;
    }

    // Read by getState on the message thread while process() runs on the audio thread.
    std::array<std::atomic<float>, userCount> values;
#ifdef HARVO_SPLIT_DEFERRED
    // A state taken by setState, for the next block.
    std::array<std::atomic<float>, userCount> pendingValues{};
    std::atomic<float> pendingProgram{0.0f};
    std::atomic<float> pendingBank{0.0f};
    std::atomic<bool> statePending{false};
#endif
    std::atomic<float> program{0.0f};
    std::atomic<float> bank{0.0f};
    float bypass = 0.0f;
    int held = 0;
    HostHolder host;
    Vst::IConnectionPoint* peer = nullptr;
};

class Controller final : public Counted<ParameterTable, Vst::IConnectionPoint>
{
public:
    Controller() : Counted(parameterLayout()) {}

    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        return answerQuery<Vst::IEditController>(this, wanted, obj,
                                                 {offer<Vst::IConnectionPoint>(this, linkedHalves)});
    }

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

    // The controller's own state: the width of its editor, as the musician left it. No part of
    // the sound.
    tresult PLUGIN_API getState(IBStream* state) override
    {
        return writeBlock(state, EditorBlock{EditorBlock{}.tag, editorWidth.load()});
    }
    tresult PLUGIN_API setState(IBStream* state) override
    {
        EditorBlock block;
        return readBlock(state, block) ? kResultOk : kResultFalse;
    }

    tresult PLUGIN_API setComponentState(IBStream* state) override
    {
        StateBlock block;
        if (!readBlock(state, block))
            return kResultFalse;
        for (int i = 0; i < userCount; ++i)
            setValueAt(firstUserIndex + i, block.values[static_cast<size_t>(i)]);
        setValueAt(programIndex, block.program);
#ifdef HARVO_SPLIT_SAMPLER
        keepStream(controllersKeepStreams, state);
#endif
        return kResultOk;
    }

    // The linked variant lists its parameters only once it knows the layout.
    int32 PLUGIN_API getParameterCount() override
    {
        return knowsLayout ? ParameterTable::getParameterCount() : 0;
    }

private:
    bool knowsLayout = !linkedHalves;
    HostHolder host;
};

const PluginClass classes[] = {
    {processorUid, kVstAudioEffectClass, pluginName, "Instrument|Synth",
     []() -> FUnknown* { return static_cast<Vst::IComponent*>(new Processor()); }},
    {controllerUid, kVstComponentControllerClass, controllerName, "",
     []() -> FUnknown* { return static_cast<Vst::IEditController*>(new Controller()); }},
};

} // namespace

Factory& moduleFactory()
{
    static Factory factory(classes);
    return factory;
}

} // namespace harvo::testplugins

extern "C"
{
    // The width every controller of the module gives in its state from now on: its editor resized.
    SMTG_EXPORT_SYMBOL void harvoSplitEditorWidth(int width)
    {
        harvo::testplugins::editorWidth.store(width);
    }
}

#ifdef HARVO_SPLIT_SAMPLER
extern "C"
{
    // How many times the module's processors have been handed a state (setState) so far.
    SMTG_EXPORT_SYMBOL int harvoSamplerStateHandOvers()
    {
        return harvo::testplugins::stateHandOvers.load();
    }
    // How long each later hand-over takes, in microseconds: the samples being read.
    SMTG_EXPORT_SYMBOL void harvoSamplerReadingTime(int microseconds)
    {
        harvo::testplugins::sampleReadingMicroseconds.store(microseconds);
    }
    // While on, every processor is still reading its samples and gives no state.
    SMTG_EXPORT_SYMBOL void harvoSamplerStillReading(int on)
    {
        harvo::testplugins::readingSamples.store(on != 0);
    }
    // While on for their half, the processors (setState) and the controllers (setComponentState)
    // keep (a reference of their own) the stream of each state they take. Turned off for both, the
    // streams kept are let go unread.
    SMTG_EXPORT_SYMBOL void harvoSamplerKeepStreams(int processors, int controllers)
    {
        using namespace harvo::testplugins;
        processorsKeepStreams.store(processors != 0);
        controllersKeepStreams.store(controllers != 0);
        if (processors == 0 && controllers == 0)
        {
            for (auto* stream : keptStreams)
                stream->release();
            keptStreams.clear();
        }
    }
    // Reads each stream kept since from its start, as a sampler reading its samples later does, and
    // lets it go: how many of them held a whole state block and lived on by the plug-in's own
    // reference alone (its release was the last).
    SMTG_EXPORT_SYMBOL int harvoSamplerReadKeptStreams()
    {
        using namespace harvo::testplugins;
        int whole = 0;
        for (auto* stream : keptStreams)
        {
            StateBlock block;
            const bool read =
                stream->seek(0, IBStream::kIBSeekSet, nullptr) == kResultOk && readBlock(stream, block);
            if (stream->release() == 0 && read)
                ++whole;
        }
        keptStreams.clear();
        return whole;
    }
}
#endif
