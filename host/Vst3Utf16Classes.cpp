#include "host/Vst3Utf16Classes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <utility>

using namespace Steinberg;

namespace vesk::host
{

std::string utf8InField(const char16_t* text, std::size_t length, std::size_t capacity)
{
    std::string utf8;
    if (text == nullptr || capacity == 0)
        return utf8;
    const std::size_t room = capacity - 1;
    std::size_t i = 0;
    while (i < length && text[i] != 0)
    {
        char32_t c = text[i++];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        if (high && i < length && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i++]) - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;

        char bytes[4];
        std::size_t count = 0;
        if (c < 0x80)
        {
            bytes[count++] = static_cast<char>(c);
        }
        else if (c < 0x800)
        {
            bytes[count++] = static_cast<char>(0xC0 | (c >> 6));
            bytes[count++] = static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            bytes[count++] = static_cast<char>(0xE0 | (c >> 12));
            bytes[count++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes[count++] = static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            bytes[count++] = static_cast<char>(0xF0 | (c >> 18));
            bytes[count++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            bytes[count++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes[count++] = static_cast<char>(0x80 | (c & 0x3F));
        }
        if (utf8.size() + count > room)
            break;
        utf8.append(bytes, count);
    }
    return utf8;
}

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

// An 8-bit text field from a UTF-16 one, in UTF-8.
template <std::size_t To, std::size_t From>
void fill(char8 (&field)[To], const char16 (&text)[From])
{
    const std::string utf8 = utf8InField(reinterpret_cast<const char16_t*>(text), From, To);
    std::memcpy(field, utf8.c_str(), utf8.size() + 1);
}

// An 8-bit text field from another, cut to fit and always ended: the plug-in's own field
// may lack its terminating zero.
template <std::size_t To, std::size_t From>
void fill(char8 (&field)[To], const char8 (&text)[From])
{
    const std::size_t length = std::min(strnlen(text, From), To - 1);
    std::memcpy(field, text, length);
    field[length] = 0;
}

// A plug-in's factory that answers as the factory does, except that an 8-bit class
// description the factory refuses is made from the class's UTF-16 description.
class Utf8Descriptions final : public IPluginFactory3
{
public:
    // Takes over the caller's reference to `factory`.
    Utf8Descriptions(IPluginFactory* factory, IPtr<IPluginFactory3> unicode)
        : original(factory, false)
        , described(std::move(unicode))
    {
    }

    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        if (sameId(wanted, FUnknown::iid) || sameId(wanted, IPluginFactory::iid) ||
            sameId(wanted, IPluginFactory2::iid) || sameId(wanted, IPluginFactory3::iid))
        {
            addRef();
            *obj = static_cast<IPluginFactory3*>(this);
            return kResultOk;
        }
        return original->queryInterface(wanted, obj);
    }
    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override
    {
        const uint32 left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override { return described->getFactoryInfo(info); }
    int32 PLUGIN_API countClasses() override { return described->countClasses(); }

    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override
    {
        const tresult answer = described->getClassInfo(index, info);
        PClassInfoW unicode;
        return refusedButDescribed(answer, index, info, unicode) ? kResultOk : answer;
    }

    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override
    {
        const tresult answer = described->getClassInfo2(index, info);
        PClassInfoW unicode;
        if (!refusedButDescribed(answer, index, info, unicode))
            return answer;
        info->classFlags = unicode.classFlags;
        fill(info->subCategories, unicode.subCategories);
        fill(info->vendor, unicode.vendor);
        fill(info->version, unicode.version);
        fill(info->sdkVersion, unicode.sdkVersion);
        return kResultOk;
    }

    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override
    {
        return described->getClassInfoUnicode(index, info);
    }
    tresult PLUGIN_API setHostContext(FUnknown* context) override
    {
        return described->setHostContext(context);
    }
    tresult PLUGIN_API createInstance(FIDString cid, FIDString wanted, void** obj) override
    {
        return described->createInstance(cid, wanted, obj);
    }

private:
    // Whether the factory refused the 8-bit description of class `index` (`answer`) but has a
    // UTF-16 one, which then fills `unicode` and the fields the two descriptions share in `info`.
    template <typename Info>
    bool refusedButDescribed(tresult answer, int32 index, Info* info, PClassInfoW& unicode)
    {
        if (answer == kResultOk || info == nullptr ||
            described->getClassInfoUnicode(index, &unicode) != kResultOk)
            return false;
        *info = Info();
        std::memcpy(info->cid, unicode.cid, sizeof(TUID));
        info->cardinality = unicode.cardinality;
        fill(info->category, unicode.category);
        fill(info->name, unicode.name);
        return true;
    }

    ~Utf8Descriptions() = default;

    IPtr<IPluginFactory> original;
    IPtr<IPluginFactory3> described;
    std::atomic<uint32> references{1};
};

#pragma GCC diagnostic pop

// The factory a module's entry returned, as the framework can use it: seen through the
// adapter when some class has a UTF-16 description and no 8-bit one, else as it is.
IPluginFactory* usable(IPluginFactory* factory)
{
    if (factory == nullptr)
        return nullptr;
    FUnknownPtr<IPluginFactory3> unicode(factory);
    if (!unicode)
        return factory;
    bool needed = false;
    const int32 classes = factory->countClasses();
    for (int32 i = 0; i < classes && !needed; ++i)
    {
        PClassInfo info;
        PClassInfoW described;
        needed = factory->getClassInfo(i, &info) != kResultOk &&
                 unicode->getClassInfoUnicode(i, &described) == kResultOk;
    }
    if (!needed)
        return factory;
    return new Utf8Descriptions(factory, std::move(unicode));
}

using ModuleEntry = IPluginFactory*(PLUGIN_API*)();

// The modules' own entries, one per place; each place has an entry of ours that calls it
// (an entry takes no argument, so each module needs an entry of its own). A place holds the
// address of the module's function, so it stays right for as long as anyone may call it:
// while the module is loaded. The framework keeps every module it opens until the end of
// the run, and a module's second lookup finds its place again, so a place is taken per
// module a process opens: the program, per plug-in it loads; the refresh tool, per bundle it
// scans. Should they all be taken, a module's own entry is handed out, as without this file.
constexpr std::size_t placeCount = 1024;
std::array<std::atomic<ModuleEntry>, placeCount> moduleEntries{};

template <std::size_t Place>
IPluginFactory* PLUGIN_API entryAt()
{
    return usable(moduleEntries[Place].load(std::memory_order_acquire)());
}

template <std::size_t... Places>
constexpr std::array<ModuleEntry, sizeof...(Places)> makeEntries(std::index_sequence<Places...>)
{
    return {&entryAt<Places>...};
}

constexpr std::array<ModuleEntry, placeCount> ourEntries =
    makeEntries(std::make_index_sequence<placeCount>{});

void* entryFor(void* found)
{
    const auto entry = reinterpret_cast<ModuleEntry>(found);
    for (std::size_t place = 0; place < placeCount; ++place)
    {
        ModuleEntry held = moduleEntries[place].load(std::memory_order_acquire);
        if (held == nullptr &&
            moduleEntries[place].compare_exchange_strong(held, entry, std::memory_order_acq_rel))
            return reinterpret_cast<void*>(ourEntries[place]);
        if (held == entry)
            return reinterpret_cast<void*>(ourEntries[place]);
    }
    return found;
}

} // namespace
} // namespace vesk::host

// The linker sends every dlsym call of the programs that link this layer here (and
// __real_dlsym to the system's own). Only a module's factory entry is answered otherwise.
extern "C" void* __real_dlsym(void* module, const char* symbol);

extern "C" void* __wrap_dlsym(void* module, const char* symbol)
{
    void* found = __real_dlsym(module, symbol);
    if (found == nullptr || symbol == nullptr || std::strcmp(symbol, "GetPluginFactory") != 0)
        return found;
    return vesk::host::entryFor(found);
}
