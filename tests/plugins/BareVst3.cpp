/*
 * Implements the non-template half of what the bare VST3 test plug-ins share. A host enters
 * through GetPluginFactory, which returns the factory built by the plug-in's own moduleFactory();
 * that factory walks its list of class entries to describe them and to create objects on request.
 * The parameter table then answers for edit controllers by looking an identifier up and using its
 * position in two parallel vectors. The remaining functions are helpers for filling VST3
 * structures, comparing identifiers and logging processor calls.
 */
#include "BareVst3.h"

#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace Steinberg;

// The SDK headers only declare these identifiers; each line gives one its storage, and using an
// interface's iid without such a definition fails at link time.
DEF_CLASS_IID(Vst::IComponent)
DEF_CLASS_IID(Vst::IAudioProcessor)
DEF_CLASS_IID(Vst::IEditController)
DEF_CLASS_IID(Vst::IConnectionPoint)
DEF_CLASS_IID(Vst::IHostApplication)
DEF_CLASS_IID(Vst::IMessage)

namespace harvo::testplugins
{

void copyString(Vst::String128 target, const std::string& text)
{
    // Stopping at 127 leaves the last of the 128 units for the terminator: a 200-character text
    // ends with i at 127.
    size_t i = 0;
    for (; i < text.size() && i < 127; ++i)
        target[i] = static_cast<Vst::TChar>(text[i]);
    target[i] = 0;
}

bool sameIid(const TUID a, const TUID b)
{
    // Identifiers are raw bytes that may contain zeros, so a string comparison could stop early.
    // The parameters decay to pointers, hence the size of the type.
    return std::memcmp(a, b, sizeof(TUID)) == 0;
}

void noteProcessorCall(const char* call, long value)
{
    const char* path = std::getenv("HARVO_PROCESSOR_CALL_LOG");
    if (path == nullptr || *path == 0)
        return;
    // One write of the whole line to a file opened for appending: calls of several threads
    // never mix within a line.
    char line[96];
    const int length =
        std::snprintf(line, sizeof line, "%s %ld %ld\n", call, value, static_cast<long>(::gettid()));
    // Opened and closed on every call, so threads share no descriptor and need no lock. A failed
    // open drops the line silently, and the caller never learns of either failure.
    const int file = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (file < 0)
        return;
    if (length > 0 && ::write(file, line, static_cast<size_t>(length)) < 0)
        std::perror("HARVO_PROCESSOR_CALL_LOG");
    ::close(file);
}

namespace
{

// UTF-8 text as UTF-16 (the test plug-ins' own texts are well-formed).
std::u16string utf16Of(const std::string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
        // for four. The bytes C3 A9 give 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        if (c >= 0x10000)
        {
            // Code points above 0xFFFF need a surrogate pair: 0x1F600 leaves 0xF600 after the
            // subtraction, which yields 0xD83D and 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        else
        {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

} // namespace

tresult PLUGIN_API Factory::queryInterface(const TUID wanted, void** obj)
{
    // IPluginFactory3 is admitted only in UTF-16 mode, so other hosts' requests for it fail and
    // they stay with the 8-bit descriptions. One pointer serves all four identifiers because these
    // interfaces derive from one another in a single chain.
    if (sameIid(wanted, FUnknown::iid) || sameIid(wanted, IPluginFactory::iid) ||
        sameIid(wanted, IPluginFactory2::iid) || (inUtf16 && sameIid(wanted, IPluginFactory3::iid)))
    {
        *obj = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API Factory::getFactoryInfo(PFactoryInfo* info)
{
    if (info == nullptr)
        return kInvalidArgument;
    *info = PFactoryInfo(vendor, "https://harvo.invalid", "", PFactoryInfo::kUnicode);
    return kResultOk;
}

tresult PLUGIN_API Factory::getClassInfo(int32 index, PClassInfo* info)
{
    if (info == nullptr || index < 0 || index >= countClasses())
        return kInvalidArgument;
    // The record is cleared before the refusal, so a caller that ignores the result sees empty
    // fields instead of leftovers.
    if (inUtf16)
    {
        *info = PClassInfo();
        return kResultFalse;
    }
    const PluginClass& each = classes[static_cast<size_t>(index)];
    *info = PClassInfo(each.uid.toTUID(), PClassInfo::kManyInstances, each.category, each.name);
    return kResultOk;
}

tresult PLUGIN_API Factory::getClassInfo2(int32 index, PClassInfo2* info)
{
    if (info == nullptr || index < 0 || index >= countClasses())
        return kInvalidArgument;
    if (inUtf16)
    {
        *info = PClassInfo2();
        return kResultFalse;
    }
    const PluginClass& each = classes[static_cast<size_t>(index)];
    *info = PClassInfo2(each.uid.toTUID(), PClassInfo::kManyInstances, each.category, each.name, 0,
                        each.subCategories, vendor, "1.0.0", kVstVersionString);
    return kResultOk;
}

tresult PLUGIN_API Factory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    if (info == nullptr || index < 0 || index >= countClasses())
        return kInvalidArgument;
    // The temporary UTF-16 strings live until the end of the whole assignment, long enough for
    // PClassInfoW to copy their text.
    const PluginClass& each = classes[static_cast<size_t>(index)];
    *info = PClassInfoW(each.uid.toTUID(), PClassInfo::kManyInstances, each.category,
                        utf16Of(each.name).c_str(), 0, each.subCategories, utf16Of(vendor).c_str(), u"1.0.0",
                        utf16Of(kVstVersionString).c_str());
    return kResultOk;
}

tresult PLUGIN_API Factory::createInstance(FIDString cid, FIDString wantedIid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    FUnknown* created = nullptr;
    // The first entry with a matching identifier wins; later duplicates are never made.
    for (const PluginClass& each : classes)
        if (created == nullptr && FUnknownPrivate::iidEqual(cid, each.uid.toTUID()))
            created = each.make();
    if (created == nullptr)
        return kNoInterface;
    TUID wanted;
    // Typed as a string, wantedIid is really an identifier of raw bytes, so it is copied by size.
    std::memcpy(wanted, wantedIid, sizeof(TUID));
    const tresult result = created->queryInterface(wanted, obj);
    // Gives back the reference from make(). On success the one added by queryInterface remains for
    // the caller; if the interface was refused, this release destroys the object.
    created->release();
    return result;
}

Vst::ParameterInfo parameterInfo(Vst::ParamID id, const std::string& title, int32 flags, int32 stepCount,
                                 Vst::ParamValue defaultValue)
{
    // Zeroing leaves the units text empty and the unit at 0, the root unit.
    Vst::ParameterInfo info{};
    info.id = id;
    info.flags = flags;
    info.stepCount = stepCount;
    info.defaultNormalizedValue = defaultValue;
    copyString(info.title, title);
    copyString(info.shortTitle, title.substr(0, 8));
    return info;
}

ParameterTable::ParameterTable(std::vector<Vst::ParameterInfo> table) : infos(std::move(table))
{
    // Both vectors share one index and keep their length from here on, which setValueAt relies on,
    // as it checks no bounds.
    for (const auto& info : infos)
        normalised.push_back(info.defaultNormalizedValue);
}

int ParameterTable::indexOf(Vst::ParamID id) const
{
    for (size_t i = 0; i < infos.size(); ++i)
        if (infos[i].id == id)
            return static_cast<int>(i);
    return -1;
}

tresult PLUGIN_API ParameterTable::getParameterInfo(int32 index, Vst::ParameterInfo& info)
{
    if (index < 0 || index >= getParameterCount())
        return kInvalidArgument;
    info = infos[static_cast<size_t>(index)];
    return kResultOk;
}

tresult PLUGIN_API ParameterTable::getParamStringByValue(Vst::ParamID id, Vst::ParamValue value,
                                                         Vst::String128 string)
{
    if (indexOf(id) < 0)
        return kInvalidArgument;
    char text[32];
    // A value of 0.25 is shown as "0.250".
    std::snprintf(text, sizeof text, "%.3f", value);
    copyString(string, text);
    return kResultOk;
}

tresult PLUGIN_API ParameterTable::getParamValueByString(Vst::ParamID id, Vst::TChar* string,
                                                         Vst::ParamValue& value)
{
    if (indexOf(id) < 0 || string == nullptr)
        return kInvalidArgument;
    std::string text;
    // Reads at most 31 units. Text without a leading number becomes 0.0 and still succeeds.
    for (int i = 0; i < 31 && string[i] != 0; ++i)
        text += static_cast<char>(string[i]);
    value = std::atof(text.c_str());
    return kResultOk;
}

Vst::ParamValue PLUGIN_API ParameterTable::getParamNormalized(Vst::ParamID id)
{
    const int index = indexOf(id);
    // The return type has no room for an error, so an unknown identifier reads as 0.0.
    return index >= 0 ? normalised[static_cast<size_t>(index)] : 0.0;
}

tresult PLUGIN_API ParameterTable::setParamNormalized(Vst::ParamID id, Vst::ParamValue value)
{
    const int index = indexOf(id);
    if (index < 0)
        return kInvalidArgument;
    // Stored as passed, without clamping to 0..1.
    setValueAt(index, value);
    return kResultOk;
}

void describeMainBus(Vst::BusInfo& bus, Vst::MediaType type, Vst::BusDirection dir, int32 channels,
                     const std::string& name)
{
    bus.mediaType = type;
    bus.direction = dir;
    // For an event bus this counts MIDI channels: the test bundle passes 16 there and 2 for audio.
    bus.channelCount = channels;
    copyString(bus.name, name);
    bus.busType = Vst::kMain;
    bus.flags = Vst::BusInfo::kDefaultActive;
}

} // namespace harvo::testplugins

extern "C"
{
    // C linkage keeps the exported names unmangled, as hosts look them up by name.
    SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
    {
        // The factory belongs to the module, so the pointer is valid only while the module stays
        // loaded.
        return &harvo::testplugins::moduleFactory();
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
