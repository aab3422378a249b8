#include "host/Vst3ParameterRoles.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#if JUCE_LINUX || JUCE_BSD
#include <sys/utsname.h>
#endif

#include <atomic>
#include <cstring>
#include <map>

using namespace Steinberg;

namespace vesk::host
{
namespace
{

// The VST3 interfaces are COM-style: objects are destroyed through release(), never
// through a base pointer, so their bases have no virtual destructors.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The host context a controller gets while its flags are read: it names the host
// and makes nothing.
class ReadingContext final : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API getName(Vst::String128 name) override
    {
        const char* text = "Harvo";
        size_t i = 0;
        for (; text[i] != 0; ++i)
            name[i] = static_cast<Vst::TChar>(text[i]);
        name[i] = 0;
        return kResultOk;
    }
    tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kResultFalse;
    }
    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        if (std::memcmp(wanted, FUnknown::iid, sizeof(TUID)) == 0 ||
            std::memcmp(wanted, Vst::IHostApplication::iid, sizeof(TUID)) == 0)
        {
            addRef();
            *obj = static_cast<Vst::IHostApplication*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // Lives on the stack of the reading call, which outlasts every use.
    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override { return --references; }

private:
    std::atomic<uint32> references{1};
};

#pragma GCC diagnostic pop

Vst::IComponent* componentOf(juce::AudioPluginInstance& instance)
{
    struct Visitor final : juce::ExtensionsVisitor
    {
        void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
        Vst::IComponent* component = nullptr;
    } visitor;
    instance.getExtensions(visitor);
    return visitor.component;
}

// The shared library inside a bundle, where the framework loads it from.
juce::File moduleFileOf(const juce::String& bundlePath)
{
    const juce::File bundle(bundlePath);
    if (bundle.existsAsFile())
        return bundle;
#if JUCE_LINUX || JUCE_BSD
    utsname machine{};
    if (uname(&machine) != 0)
        return {};
    return bundle.getChildFile("Contents")
        .getChildFile(juce::String(machine.machine) + "-linux")
        .getChildFile(bundle.getFileNameWithoutExtension() + ".so");
#elif JUCE_WINDOWS
    return bundle.getChildFile("Contents").getChildFile("x86_64-win").getChildFile(bundle.getFileName());
#else
    return {};
#endif
}

using FlagsById = std::map<Vst::ParamID, int32>;

FlagsById flagsOf(Vst::IEditController& controller)
{
    FlagsById flags;
    const int32 count = controller.getParameterCount();
    for (int32 i = 0; i < count; ++i)
    {
        Vst::ParameterInfo info{};
        if (controller.getParameterInfo(i, info) == kResultOk)
            flags.insert_or_assign(info.id, info.flags);
    }
    return flags;
}

// Asks a fresh controller of the processor's controller class, made by the bundle's
// factory. The framework already holds the module open, so opening it here only
// finds the loaded one.
FlagsById flagsFromFactory(Vst::IComponent& component, const juce::String& bundlePath)
{
    TUID controllerClass{};
    if (component.getControllerClassId(controllerClass) != kResultOk)
        return {};
    const juce::File moduleFile = moduleFileOf(bundlePath);
    if (!moduleFile.existsAsFile())
        return {};
    juce::DynamicLibrary module;
    if (!module.open(moduleFile.getFullPathName()))
        return {};
    using GetFactory = IPluginFactory*(PLUGIN_API*)();
    auto getFactory = reinterpret_cast<GetFactory>(module.getFunction("GetPluginFactory"));
    if (getFactory == nullptr)
        return {};
    IPluginFactory* factory = getFactory();
    if (factory == nullptr)
        return {};

    FlagsById flags;
    void* made = nullptr;
    if (factory->createInstance(controllerClass, Vst::IEditController::iid.toTUID(), &made) == kResultOk &&
        made != nullptr)
    {
        auto* controller = static_cast<Vst::IEditController*>(made);
        ReadingContext context;
        if (controller->initialize(&context) == kResultOk)
        {
            flags = flagsOf(*controller);
            controller->terminate();
        }
        controller->release();
    }
    factory->release();
    return flags;
}

FlagsById readFlags(juce::AudioPluginInstance& instance, const juce::String& bundlePath)
{
    Vst::IComponent* component = componentOf(instance);
    if (component == nullptr)
        return {};
    void* single = nullptr;
    if (component->queryInterface(Vst::IEditController::iid, &single) == kResultOk && single != nullptr)
    {
        auto* controller = static_cast<Vst::IEditController*>(single);
        FlagsById flags = flagsOf(*controller);
        controller->release();
        return flags;
    }
    return flagsFromFactory(*component, bundlePath);
}

ParameterRole roleOf(int32 flags)
{
    if ((flags & Vst::ParameterInfo::kIsBypass) != 0)
        return ParameterRole::Bypass;
    if ((flags & Vst::ParameterInfo::kIsProgramChange) != 0)
        return ParameterRole::ProgramChange;
    if ((flags & Vst::ParameterInfo::kIsReadOnly) != 0)
        return ParameterRole::ReadOnly;
    if ((flags & Vst::ParameterInfo::kIsHidden) != 0)
        return ParameterRole::Hidden;
    return ParameterRole::User;
}

} // namespace

std::vector<ParameterRole> readParameterRoles(juce::AudioPluginInstance& instance,
                                              const juce::String& bundlePath)
{
    const auto& parameters = instance.getParameters();
    std::vector<ParameterRole> roles(static_cast<size_t>(parameters.size()), ParameterRole::User);
    if (auto* bypass = instance.getBypassParameter())
        if (const int index = bypass->getParameterIndex(); index >= 0 && index < parameters.size())
            roles[static_cast<size_t>(index)] = ParameterRole::Bypass;

    const FlagsById flags = readFlags(instance, bundlePath);
    if (flags.empty())
        return roles;
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*>(parameters[i]);
        if (hosted == nullptr)
            continue;
        const juce::String id = hosted->getParameterID();
        if (id.isEmpty() || !id.containsOnly("0123456789"))
            continue;
        const auto found = flags.find(static_cast<Vst::ParamID>(id.getLargeIntValue()));
        if (found != flags.end() && roles[static_cast<size_t>(i)] != ParameterRole::Bypass)
            roles[static_cast<size_t>(i)] = roleOf(found->second);
    }
    return roles;
}

} // namespace vesk::host
