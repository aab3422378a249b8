// "Harvo Test Bundle": one bundle that holds two plug-ins, written straight on the VST3
// interfaces and shaped like the suites that ship many plug-ins in one bundle:
//
// - the factory lists each plug-in's processor followed by its edit controller: first the
//   instrument "Harvo Test Bundle Piano" (no audio input, a stereo output, a MIDI input;
//   "Tone", default 0.5), then the effect "Harvo Test Bundle Delay" (stereo in and out,
//   "Time", default 0.25; it plays its input unchanged);
// - like the plug-ins of such suites, each processor takes any state it is handed without
//   refusing it: it reads as much of its one value as the state holds.
//
// Built with HARVO_BUNDLE_EMPTY it is "Harvo Test Bundle Empty": the same bundle whose factory
// lists only the two edit controllers, so it offers no plug-in at all.
#include "BareVst3.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace harvo::testplugins
{
namespace
{

#ifdef HARVO_BUNDLE_EMPTY
constexpr bool offersPlugins = false;
constexpr uint32 variant = 2;
#else
constexpr bool offersPlugins = true;
constexpr uint32 variant = 1;
#endif

const FUID pianoUid(0x48727642, 0x756E646C, 0x5069616E, variant);
const FUID pianoControllerUid(0x48727642, 0x756E646C, 0x50437472, variant);
const FUID delayUid(0x48727642, 0x756E646C, 0x44656C79, variant);
const FUID delayControllerUid(0x48727642, 0x756E646C, 0x44437472, variant);

constexpr Vst::ParamID valueId = 0;

// Takes as many bytes of the one value as the state holds; never refuses.
tresult readAnyState(IBStream* state, float& value)
{
    if (state == nullptr)
        return kInvalidArgument;
    unsigned char bytes[sizeof(float)] = {};
    int32 got = 0;
    state->read(bytes, sizeof bytes, &got);
    if (got > 0)
        std::memcpy(&value, bytes, static_cast<size_t>(std::min<int32>(got, sizeof bytes)));
    return kResultOk;
}

tresult writeState(IBStream* state, float value)
{
    if (state == nullptr)
        return kInvalidArgument;
    int32 written = 0;
    return state->write(&value, sizeof value, &written);
}

// What the two processors share; `instrument` decides the buses.
template <bool instrument>
class Processor final : public Counted<ProcessorDefaults>
{
public:
    Processor(const FUID& controller, float initial) : Counted(controller), value(initial) {}

    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        return answerQuery<Vst::IComponent>(this, wanted, obj, {offer<Vst::IAudioProcessor>(this)});
    }
    tresult PLUGIN_API initialize(FUnknown*) override { return kResultOk; }
    tresult PLUGIN_API terminate() override { return kResultOk; }

    // IComponent
    int32 PLUGIN_API getBusCount(Vst::MediaType type, Vst::BusDirection dir) override
    {
        if (type == Vst::kAudio)
            return instrument && dir == Vst::kInput ? 0 : 1;
        return instrument && type == Vst::kEvent && dir == Vst::kInput ? 1 : 0;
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
    tresult PLUGIN_API setState(IBStream* state) override
    {
        float read = value.load();
        const tresult result = readAnyState(state, read);
        value.store(read);
        return result;
    }
    tresult PLUGIN_API getState(IBStream* state) override { return writeState(state, value.load()); }

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements(Vst::SpeakerArrangement* inputs, int32 numIns,
                                          Vst::SpeakerArrangement* outputs, int32 numOuts) override
    {
        const bool inputsFit =
            instrument ? numIns == 0 : numIns == 1 && inputs[0] == Vst::SpeakerArr::kStereo;
        return inputsFit && numOuts == 1 && outputs[0] == Vst::SpeakerArr::kStereo ? kResultTrue
                                                                                   : kResultFalse;
    }
    tresult PLUGIN_API getBusArrangement(Vst::BusDirection dir, int32 index,
                                         Vst::SpeakerArrangement& arr) override
    {
        if (index != 0 || getBusCount(Vst::kAudio, dir) == 0)
            return kInvalidArgument;
        arr = Vst::SpeakerArr::kStereo;
        return kResultOk;
    }
    uint32 PLUGIN_API getTailSamples() override { return 0; }

    tresult PLUGIN_API process(Vst::ProcessData& data) override
    {
        forEachLastValue(data.inputParameterChanges,
                         [this](Vst::ParamID id, Vst::ParamValue changed)
                         {
                             if (id == valueId)
                                 value.store(static_cast<float>(changed));
                         });
        if (data.numSamples <= 0 || data.numOutputs < 1 || data.outputs == nullptr)
            return kResultOk;
        auto& out = data.outputs[0];
        const bool haveInput = !instrument && data.numInputs >= 1 && data.inputs != nullptr;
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
                target[s] = source != nullptr ? source[s] : 0.0f;
        }
        out.silenceFlags = 0;
        return kResultOk;
    }

private:
    // Read by getState on the message thread while process() runs on the audio thread.
    std::atomic<float> value;
};

class Controller final : public Counted<ParameterTable>
{
public:
    Controller(const char* title, float initial)
        : Counted(std::vector<Vst::ParameterInfo>{
              parameterInfo(valueId, title, Vst::ParameterInfo::kCanAutomate, 0, initial)})
    {
    }

    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        return answerQuery<Vst::IEditController>(this, wanted, obj, {});
    }
    tresult PLUGIN_API initialize(FUnknown*) override { return kResultOk; }
    tresult PLUGIN_API terminate() override { return kResultOk; }
    tresult PLUGIN_API setComponentState(IBStream* state) override
    {
        auto read = static_cast<float>(getParamNormalized(valueId));
        const tresult result = readAnyState(state, read);
        setValueAt(indexOf(valueId), read);
        return result;
    }
};

constexpr float pianoTone = 0.5f;
constexpr float delayTime = 0.25f;

const PluginClass classes[] = {
    {pianoUid, kVstAudioEffectClass, "Harvo Test Bundle Piano", "Instrument|Piano",
     []() -> FUnknown*
     { return static_cast<Vst::IComponent*>(new Processor<true>(pianoControllerUid, pianoTone)); }},
    {pianoControllerUid, kVstComponentControllerClass, "Harvo Test Bundle Piano Controller", "",
     []() -> FUnknown* { return static_cast<Vst::IEditController*>(new Controller("Tone", pianoTone)); }},
    {delayUid, kVstAudioEffectClass, "Harvo Test Bundle Delay", "Fx|Delay",
     []() -> FUnknown*
     { return static_cast<Vst::IComponent*>(new Processor<false>(delayControllerUid, delayTime)); }},
    {delayControllerUid, kVstComponentControllerClass, "Harvo Test Bundle Delay Controller", "",
     []() -> FUnknown* { return static_cast<Vst::IEditController*>(new Controller("Time", delayTime)); }},
};

// The empty variant lists the controllers alone.
const PluginClass controllersOnly[] = {classes[1], classes[3]};

} // namespace

Factory& moduleFactory()
{
    static Factory factory(offersPlugins ? std::span<const PluginClass>(classes)
                                         : std::span<const PluginClass>(controllersOnly));
    return factory;
}

} // namespace harvo::testplugins
