// What the test plug-ins written straight on the VST3 interfaces (no framework) have in
// common: reference counting, queryInterface over a list of offered interfaces, the class
// factory over a list of classes, an edit controller's parameter table, the processor's
// calls they answer alike and the whole-or-nothing state block.
//
// Each plug-in's module compiles BareVst3.cpp beside its own source; that file defines
// the interface identifiers and the module's exported entry points, and hands out the
// factory the plug-in's moduleFactory() makes.
#pragma once

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <atomic>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

// The VST3 interfaces are COM-style: objects are destroyed through release(), never
// through a base pointer, so their bases have no virtual destructors.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace harvo::testplugins
{

using namespace Steinberg;

// Copies ASCII text into a VST3 string, cut to the string's 127 characters.
void copyString(Vst::String128 target, const std::string& text);

bool sameIid(const TUID a, const TUID b);

// An object of the plug-in with its interfaces as bases: it is made with one reference
// and deletes itself when the last one is released.
template <typename... Interfaces>
class Counted : public Interfaces...
{
public:
    using Interfaces::Interfaces...;

    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override
    {
        const uint32 left = --references;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~Counted() = default;

private:
    std::atomic<uint32> references{1};
};

// One interface an object hands out from queryInterface, where it offers it.
struct Offer
{
    const char* iid;
    FUnknown* face;
    bool offered;
};

template <typename Interface, typename Object>
Offer offer(Object* object, bool offered = true)
{
    return {Interface::iid, static_cast<Interface*>(object), offered};
}

// queryInterface of a plug-in object: its main interface answers FUnknown, IPluginBase
// and its own identifier; each further offer answers its own, if offered. The interface
// handed out carries a new reference.
template <typename Main, typename Object>
tresult answerQuery(Object* object, const TUID wanted, void** obj, std::initializer_list<Offer> further)
{
    Main* main = object;
    FUnknown* face = nullptr;
    if (sameIid(wanted, FUnknown::iid) || sameIid(wanted, IPluginBase::iid) || sameIid(wanted, Main::iid))
        face = main;
    for (const Offer& each : further)
        if (face == nullptr && each.offered && sameIid(wanted, each.iid))
            face = each.face;
    *obj = face;
    if (face == nullptr)
        return kNoInterface;
    face->addRef();
    return kResultOk;
}

// One class of the module's factory; `make` returns it with one reference. The name is
// UTF-8.
struct PluginClass
{
    const FUID& uid;
    const char* category;
    const char* name;
    const char* subCategories;
    FUnknown* (*make)();
};

// The module's factory, every class at version 1.0.0. It lives as long as the module, so
// its reference count is a constant.
//
// Made with the classes alone, its vendor is "Harvo" and it describes its classes in 8
// bits only, as an IPluginFactory2. Made with a vendor (UTF-8) as well, it is an
// IPluginFactory3 that describes its classes in UTF-16 only, as the VST3 SDK's own
// factory does for classes registered with UTF-16 names: their 8-bit descriptions are
// refused, empty; the factory's own information carries the vendor in UTF-8.
class Factory final : public IPluginFactory3
{
public:
    explicit Factory(std::span<const PluginClass> offered) : classes(offered) {}
    Factory(std::span<const PluginClass> offered, const char* vendorUtf8)
        : classes(offered)
        , vendor(vendorUtf8)
        , inUtf16(true)
    {
    }

    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override;
    int32 PLUGIN_API countClasses() override { return static_cast<int32>(classes.size()); }
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override;
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override;
    tresult PLUGIN_API createInstance(FIDString cid, FIDString wantedIid, void** obj) override;
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override;
    tresult PLUGIN_API setHostContext(FUnknown*) override { return kResultOk; }

private:
    std::span<const PluginClass> classes;
    const char* vendor = "Harvo";
    bool inUtf16 = false;
};

// Made by each plug-in's source: the factory its module hands out.
Factory& moduleFactory();

// A parameter's information; its short title is the title's first eight characters.
Vst::ParameterInfo parameterInfo(Vst::ParamID id, const std::string& title, int32 flags, int32 stepCount = 0,
                                 Vst::ParamValue defaultValue = 0.0);

// The parameter side of an edit controller over a fixed table: the controller's own copy
// of each value (starting at its default), values shown and read as plain numbers with
// three decimals, plain values equal to normalised ones, no editor and no state of its own.
class ParameterTable : public Vst::IEditController
{
public:
    tresult PLUGIN_API setState(IBStream*) override { return kResultOk; }
    tresult PLUGIN_API getState(IBStream*) override { return kResultOk; }
    int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(infos.size()); }
    tresult PLUGIN_API getParameterInfo(int32 index, Vst::ParameterInfo& info) override;
    tresult PLUGIN_API getParamStringByValue(Vst::ParamID id, Vst::ParamValue value,
                                             Vst::String128 string) override;
    tresult PLUGIN_API getParamValueByString(Vst::ParamID id, Vst::TChar* string,
                                             Vst::ParamValue& value) override;
    Vst::ParamValue PLUGIN_API normalizedParamToPlain(Vst::ParamID, Vst::ParamValue value) override
    {
        return value;
    }
    Vst::ParamValue PLUGIN_API plainParamToNormalized(Vst::ParamID, Vst::ParamValue value) override
    {
        return value;
    }
    Vst::ParamValue PLUGIN_API getParamNormalized(Vst::ParamID id) override;
    tresult PLUGIN_API setParamNormalized(Vst::ParamID id, Vst::ParamValue value) override;
    tresult PLUGIN_API setComponentHandler(Vst::IComponentHandler*) override { return kResultOk; }
    IPlugView* PLUGIN_API createView(FIDString) override { return nullptr; }

protected:
    explicit ParameterTable(std::vector<Vst::ParameterInfo> table);

    // The position of the parameter with this identifier in the table, or -1.
    int indexOf(Vst::ParamID id) const;
    void setValueAt(int index, Vst::ParamValue value) { normalised[static_cast<size_t>(index)] = value; }

private:
    std::vector<Vst::ParameterInfo> infos;
    std::vector<Vst::ParamValue> normalised;
};

// For tests of the thread a host switches its plug-ins on and off from: with
// HARVO_PROCESSOR_CALL_LOG naming a file, each setupProcessing, setActive and
// setProcessing call appends a line "<call> <value> <thread id>" to it (the value is the
// call's state, or the sample rate of setupProcessing; the thread id is the kernel's).
// Without it, nothing is written.
void noteProcessorCall(const char* call, long value);

// The processor's calls the bare plug-ins answer alike: the controller class it names,
// no routing, every I/O mode, bus activation and activity accepted, 32-bit samples only,
// no latency.
class ProcessorDefaults : public Vst::IComponent, public Vst::IAudioProcessor
{
public:
    explicit ProcessorDefaults(const FUID& controller) : controllerClass(controller) {}

    tresult PLUGIN_API getControllerClassId(TUID classId) override
    {
        controllerClass.toTUID(classId);
        return kResultOk;
    }
    tresult PLUGIN_API setIoMode(Vst::IoMode) override { return kResultOk; }
    tresult PLUGIN_API getRoutingInfo(Vst::RoutingInfo&, Vst::RoutingInfo&) override
    {
        return kNotImplemented;
    }
    tresult PLUGIN_API activateBus(Vst::MediaType, Vst::BusDirection, int32, TBool) override
    {
        return kResultOk;
    }
    tresult PLUGIN_API setActive(TBool state) override
    {
        noteProcessorCall("setActive", state);
        return kResultOk;
    }

    tresult PLUGIN_API canProcessSampleSize(int32 size) override
    {
        return size == Vst::kSample32 ? kResultTrue : kResultFalse;
    }
    uint32 PLUGIN_API getLatencySamples() override { return 0; }
    tresult PLUGIN_API setupProcessing(Vst::ProcessSetup& setup) override
    {
        noteProcessorCall("setupProcessing", static_cast<long>(setup.sampleRate));
        return kResultOk;
    }
    tresult PLUGIN_API setProcessing(TBool state) override
    {
        noteProcessorCall("setProcessing", state);
        return kResultOk;
    }

private:
    const FUID& controllerClass;
};

// Fills in a main bus that is active by default.
void describeMainBus(Vst::BusInfo& bus, Vst::MediaType type, Vst::BusDirection dir, int32 channels,
                     const std::string& name);

// Calls take(id, value) with the last value of each parameter's queue in a process call;
// it neither allocates nor locks.
template <typename Take>
void forEachLastValue(Vst::IParameterChanges* changes, Take&& take)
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
        take(queue->getParameterId(), value);
    }
}

// A plug-in's state block is a plain struct whose first member `tag` marks it. Reading
// takes the whole block with the right tag or leaves `block` as it was.
template <typename Block>
bool readBlock(IBStream* stream, Block& block)
{
    if (stream == nullptr)
        return false;
    Block read;
    int32 got = 0;
    if (stream->read(&read, sizeof read, &got) != kResultOk || got != static_cast<int32>(sizeof read) ||
        read.tag != Block{}.tag)
        return false;
    block = read;
    return true;
}

template <typename Block>
tresult writeBlock(IBStream* stream, Block block)
{
    if (stream == nullptr)
        return kInvalidArgument;
    int32 written = 0;
    return stream->write(&block, sizeof block, &written);
}

} // namespace harvo::testplugins
