// "Harvo Test Unicode öüäéèê-やあ-مرحبًا" by "Harvo Media öüäéèê-やあ-مرحبًا": a stereo
// effect written straight on the VST3 interfaces whose class and vendor names hold
// accented Latin, Japanese and Arabic letters, described the way the VST3 SDK's own
// factory describes classes registered with UTF-16 names:
//
// - the factory is an IPluginFactory3 that describes its two classes (the processor and
//   a separate edit controller) in UTF-16 only: their 8-bit descriptions (getClassInfo,
//   getClassInfo2) are refused, empty;
// - the factory's own information names the vendor in UTF-8.
//
// It plays its input times 2 x Gain on both channels ("Gain", unity at 0.5).
#include "BareVst3.h"

#include <atomic>

namespace harvo::testplugins
{
namespace
{

// The names above, written with universal character names; narrow literals are UTF-8.
constexpr const char* pluginName =
    "Harvo Test Unicode "
    "\u00f6\u00fc\u00e4\u00e9\u00e8\u00ea-\u3084\u3042-\u0645\u0631\u062d\u0628\u064b\u0627";
constexpr const char* controllerName =
    "Harvo Test Unicode Controller \u00f6\u00fc\u00e4\u00e9\u00e8\u00ea-\u3084\u3042";
constexpr const char* vendorName =
    "Harvo Media \u00f6\u00fc\u00e4\u00e9\u00e8\u00ea-\u3084\u3042-\u0645\u0631\u062d\u0628\u064b\u0627";

const FUID processorUid(0x48727655, 0x6E69636F, 0x50726F63, 1);
const FUID controllerUid(0x48727655, 0x6E69636F, 0x43746C72, 1);

constexpr Vst::ParamID gainId = 0;

// The processor's state block: a tag, then Gain.
struct StateBlock
{
    uint32 tag = 0x43494E55; // "UNIC"
    float gain = 0.5f;
};

class Processor final : public Counted<ProcessorDefaults>
{
public:
    Processor() : Counted(controllerUid) {}

    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        return answerQuery<Vst::IComponent>(this, wanted, obj, {offer<Vst::IAudioProcessor>(this)});
    }
    tresult PLUGIN_API initialize(FUnknown*) override { return kResultOk; }
    tresult PLUGIN_API terminate() override { return kResultOk; }

    // IComponent
    int32 PLUGIN_API getBusCount(Vst::MediaType type, Vst::BusDirection) override
    {
        return type == Vst::kAudio ? 1 : 0;
    }
    tresult PLUGIN_API getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                  Vst::BusInfo& bus) override
    {
        if (type != Vst::kAudio || index != 0)
            return kInvalidArgument;
        describeMainBus(bus, type, dir, 2, dir == Vst::kInput ? "Input" : "Output");
        return kResultOk;
    }
    tresult PLUGIN_API setState(IBStream* state) override
    {
        StateBlock block;
        if (!readBlock(state, block))
            return kResultFalse;
        gain.store(block.gain);
        return kResultOk;
    }
    tresult PLUGIN_API getState(IBStream* state) override
    {
        StateBlock block;
        block.gain = gain.load();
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
        forEachLastValue(data.inputParameterChanges,
                         [this](Vst::ParamID id, Vst::ParamValue value)
                         {
                             if (id == gainId)
                                 gain.store(static_cast<float>(value));
                         });
        if (data.numSamples <= 0 || data.numOutputs < 1 || data.outputs == nullptr)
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
};

class Controller final : public Counted<ParameterTable>
{
public:
    Controller()
        : Counted(std::vector<Vst::ParameterInfo>{
              parameterInfo(gainId, "Gain", Vst::ParameterInfo::kCanAutomate, 0, 0.5)})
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
        StateBlock block;
        if (!readBlock(state, block))
            return kResultFalse;
        setValueAt(indexOf(gainId), block.gain);
        return kResultOk;
    }
};

const PluginClass classes[] = {
    {processorUid, kVstAudioEffectClass, pluginName, "Fx",
     []() -> FUnknown* { return static_cast<Vst::IComponent*>(new Processor()); }},
    {controllerUid, kVstComponentControllerClass, controllerName, "",
     []() -> FUnknown* { return static_cast<Vst::IEditController*>(new Controller()); }},
};

} // namespace

Factory& moduleFactory()
{
    static Factory factory(classes, vendorName);
    return factory;
}

} // namespace harvo::testplugins
