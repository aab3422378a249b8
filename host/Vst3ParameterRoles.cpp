#include "host/Vst3ParameterRoles.h"

#include "host/Vst3State.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#if JUCE_LINUX || JUCE_BSD
#include <sys/utsname.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

using namespace Steinberg;

namespace vesk::host
{
namespace
{

// The VST3 interfaces are COM-style: objects are destroyed through release(), never
// through a base pointer, so their bases have no virtual destructors.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

bool sameId(const TUID a, const TUID b)
{
    return std::memcmp(a, b, sizeof(TUID)) == 0;
}

// Reference counting shared by the small objects made here: each deletes itself when
// its last holder lets go, since a plug-in may keep a reference a little longer than
// the call that handed it over.
template <typename Interface>
class Counted : public Interface
{
public:
    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        if (sameId(wanted, FUnknown::iid) || sameId(wanted, Interface::iid))
        {
            addRef();
            *obj = static_cast<Interface*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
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

// The attributes of a message one half of a plug-in sends the other while the pair is
// connected for reading (some controllers learn their processor that way).
class ReadingAttributes final : public Counted<Vst::IAttributeList>
{
public:
    tresult PLUGIN_API setInt(AttrID id, int64 value) override { return set(id, value); }
    tresult PLUGIN_API getInt(AttrID id, int64& value) override { return get(id, value); }
    tresult PLUGIN_API setFloat(AttrID id, double value) override { return set(id, value); }
    tresult PLUGIN_API getFloat(AttrID id, double& value) override { return get(id, value); }
    tresult PLUGIN_API setString(AttrID id, const Vst::TChar* text) override
    {
        if (text == nullptr)
            return kInvalidArgument;
        std::u16string copy;
        for (size_t i = 0; text[i] != 0; ++i)
            copy.push_back(static_cast<char16_t>(text[i]));
        return set(id, std::move(copy));
    }
    tresult PLUGIN_API getString(AttrID id, Vst::TChar* text, uint32 sizeInBytes) override
    {
        const auto* stored = find<std::u16string>(id);
        const size_t room = sizeInBytes / sizeof(Vst::TChar);
        if (stored == nullptr || text == nullptr || room == 0)
            return kResultFalse;
        // Cut to the caller's room, always ending the text.
        const size_t length = std::min(stored->size(), room - 1);
        for (size_t i = 0; i < length; ++i)
            text[i] = static_cast<Vst::TChar>((*stored)[i]);
        text[length] = 0;
        return kResultOk;
    }
    tresult PLUGIN_API setBinary(AttrID id, const void* data, uint32 sizeInBytes) override
    {
        if (data == nullptr && sizeInBytes != 0)
            return kInvalidArgument;
        const auto* bytes = static_cast<const char*>(data);
        return set(id, std::string(bytes, bytes + sizeInBytes));
    }
    tresult PLUGIN_API getBinary(AttrID id, const void*& data, uint32& sizeInBytes) override
    {
        const auto* stored = find<std::string>(id);
        if (stored == nullptr)
            return kResultFalse;
        data = stored->data();
        sizeInBytes = static_cast<uint32>(stored->size());
        return kResultOk;
    }

private:
    using Value = std::variant<int64, double, std::u16string, std::string>;

    tresult set(AttrID id, Value value)
    {
        if (id == nullptr)
            return kInvalidArgument;
        values.insert_or_assign(std::string(id), std::move(value));
        return kResultOk;
    }

    template <typename T>
    const T* find(AttrID id) const
    {
        if (id == nullptr)
            return nullptr;
        const auto found = values.find(std::string(id));
        return found == values.end() ? nullptr : std::get_if<T>(&found->second);
    }

    template <typename T>
    tresult get(AttrID id, T& value) const
    {
        const T* stored = find<T>(id);
        if (stored == nullptr)
            return kResultFalse;
        value = *stored;
        return kResultOk;
    }

    std::map<std::string, Value> values;
};

class ReadingMessage final : public Counted<Vst::IMessage>
{
public:
    FIDString PLUGIN_API getMessageID() override { return id.c_str(); }
    void PLUGIN_API setMessageID(FIDString newId) override { id = newId == nullptr ? "" : newId; }
    Vst::IAttributeList* PLUGIN_API getAttributes() override { return attributes; }

private:
    std::string id;
    IPtr<ReadingAttributes> attributes{new ReadingAttributes, false};
};

// The host context a processor and its controller get while their flags are read: it
// names the host and makes the messages and attribute lists the two may send each
// other, nothing else.
class ReadingContext final : public Counted<Vst::IHostApplication>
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
    tresult PLUGIN_API createInstance(TUID cid, TUID interfaceId, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        *obj = nullptr;
        if (sameId(cid, Vst::IMessage::iid) && sameId(interfaceId, Vst::IMessage::iid))
            *obj = static_cast<Vst::IMessage*>(new ReadingMessage);
        else if (sameId(cid, Vst::IAttributeList::iid) && sameId(interfaceId, Vst::IAttributeList::iid))
            *obj = static_cast<Vst::IAttributeList*>(new ReadingAttributes);
        return *obj != nullptr ? kResultOk : kResultFalse;
    }
};

#pragma GCC diagnostic pop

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
using ParamIds = std::set<Vst::ParamID>;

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

bool listsAnyOf(const FlagsById& flags, const ParamIds& wanted)
{
    for (const auto& entry : flags)
        if (wanted.count(entry.first) != 0)
            return true;
    return false;
}

// A new object of class `cid` from the factory, seen through `Interface`.
template <typename Interface>
IPtr<Interface> make(IPluginFactory& factory, const TUID cid)
{
    void* made = nullptr;
    TUID wanted{};
    std::memcpy(wanted, Interface::iid, sizeof(TUID));
    if (factory.createInstance(cid, wanted, &made) != kResultOk || made == nullptr)
        return {};
    return IPtr<Interface>(static_cast<Interface*>(made), false);
}

// The flags of a fresh controller, left unconnected: what plug-ins whose controller
// knows its parameters on its own (most of those not built on a framework wrapper) list.
FlagsById flagsOfLoneController(IPluginFactory& factory, const TUID controllerClass, ReadingContext& context)
{
    auto controller = make<Vst::IEditController>(factory, controllerClass);
    if (!controller || controller->initialize(&context) != kResultOk)
        return {};
    FlagsById flags = flagsOf(*controller);
    controller->terminate();
    return flags;
}

// The flags of a fresh controller while it is connected, both ways, to `component`,
// as a host connects the two halves of a plug-in: some controllers (the framework's
// own plug-in wrapper among them) list their parameters only once they have learnt
// their processor that way.
FlagsById flagsWhileConnected(IPluginFactory& factory, Vst::IComponent& component, const TUID controllerClass,
                              ReadingContext& context)
{
    auto controller = make<Vst::IEditController>(factory, controllerClass);
    if (!controller || controller->initialize(&context) != kResultOk)
        return {};
    FlagsById flags;
    {
        FUnknownPtr<Vst::IConnectionPoint> componentPoint(&component);
        FUnknownPtr<Vst::IConnectionPoint> controllerPoint(controller.get());
        if (componentPoint && controllerPoint)
        {
            const bool componentConnected = componentPoint->connect(controllerPoint) == kResultOk;
            const bool controllerConnected = controllerPoint->connect(componentPoint) == kResultOk;
            if (componentConnected || controllerConnected)
                flags = flagsOf(*controller);
            if (controllerConnected)
                controllerPoint->disconnect(componentPoint);
            if (componentConnected)
                componentPoint->disconnect(controllerPoint);
        }
    }
    controller->terminate();
    return flags;
}

// Makes a short-lived processor of the instance's class next to a short-lived
// controller, connects the two and reads the flags. The instance's own processor is
// never touched: it stays connected to the controller the framework gave it.
FlagsById flagsOfConnectedPair(IPluginFactory& factory, const juce::String& className,
                               const TUID controllerClass, ReadingContext& context)
{
    const int32 classes = factory.countClasses();
    for (int32 i = 0; i < classes; ++i)
    {
        PClassInfo info{};
        if (factory.getClassInfo(i, &info) != kResultOk ||
            std::strncmp(info.category, kVstAudioEffectClass, sizeof(info.category)) != 0)
            continue;
        const auto name =
            juce::String::fromUTF8(info.name, static_cast<int>(strnlen(info.name, sizeof(info.name))));
        if (name.trim() != className)
            continue;
        auto component = make<Vst::IComponent>(factory, info.cid);
        if (!component || component->initialize(&context) != kResultOk)
            continue;
        FlagsById flags;
        TUID itsController{};
        // The same class name with another controller is another plug-in of the bundle.
        if (component->getControllerClassId(itsController) == kResultOk &&
            sameId(itsController, controllerClass))
            flags = flagsWhileConnected(factory, *component, controllerClass, context);
        component->terminate();
        if (!flags.empty())
            return flags;
    }
    return {};
}

// Asks fresh objects of the instance's classes, made by the bundle's factory: a lone
// controller first, and a connected processor and controller when the lone one lists
// none of the instance's parameters. The framework already holds the module open, so
// opening it here only finds the loaded one.
FlagsById flagsFromFactory(Vst::IComponent& component, const juce::String& className,
                           const juce::String& bundlePath, const ParamIds& wanted)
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
    IPtr<IPluginFactory> factory(getFactory(), false);
    if (!factory)
        return {};

    IPtr<ReadingContext> context(new ReadingContext, false);
    FlagsById flags = flagsOfLoneController(*factory, controllerClass, *context);
    if (listsAnyOf(flags, wanted))
        return flags;
    flags = flagsOfConnectedPair(*factory, className, controllerClass, *context);
    if (listsAnyOf(flags, wanted))
        return flags;
    return {};
}

FlagsById readFlags(juce::AudioPluginInstance& instance, const juce::String& bundlePath,
                    const ParamIds& wanted)
{
    Vst::IComponent* component = vst3ComponentOf(instance);
    if (component == nullptr || wanted.empty())
        return {};
    if (FUnknownPtr<Vst::IEditController> single(component); single)
        return flagsOf(*single);
    return flagsFromFactory(*component, instance.getPluginDescription().name, bundlePath, wanted);
}

// The plug-in's own identifier of each entry of the instance's parameter list.
std::vector<std::optional<Vst::ParamID>> idsOf(juce::AudioPluginInstance& instance)
{
    std::vector<std::optional<Vst::ParamID>> ids;
    for (const auto* parameter : instance.getParameters())
    {
        const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*>(parameter);
        const juce::String id = hosted != nullptr ? hosted->getParameterID() : juce::String();
        if (id.isEmpty() || !id.containsOnly("0123456789"))
            ids.emplace_back();
        else
            ids.emplace_back(static_cast<Vst::ParamID>(id.getLargeIntValue()));
    }
    return ids;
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

    const auto ids = idsOf(instance);
    ParamIds wanted;
    for (const auto& id : ids)
        if (id)
            wanted.insert(*id);
    const FlagsById flags = readFlags(instance, bundlePath, wanted);
    for (size_t i = 0; i < ids.size() && i < roles.size(); ++i)
    {
        if (!ids[i] || roles[i] == ParameterRole::Bypass)
            continue;
        if (const auto found = flags.find(*ids[i]); found != flags.end())
            roles[i] = roleOf(found->second);
    }
    return roles;
}

} // namespace vesk::host
