/*
 * Keeps the open MIDI inputs in step with the system's device list and wires each one to its
 * receiver. The timer calls checkDeviceList, which calls refresh on a difference; refresh attaches
 * new inputs and undoes that for vanished ones. The device side gets raw callback pointers to the
 * master processor's collectors and to routers held in the map, so a callback must be removed
 * before its object goes. Attaching reads the master processor and the role predicate, so both are
 * set first.
 */
#include "host/MidiInputs.h"

#include <algorithm>
#include <set>

namespace vesk::host
{

MidiInputs::MidiInputs(std::unique_ptr<Devices> devices) : deviceSide(std::move(devices))
{
    jassert(deviceSide != nullptr);
}

MidiInputs::~MidiInputs()
{
    shutdown();
}

int MidiInputs::indexOf(const juce::String& identifier) const
{
    for (int i = 0; i < attached.size(); ++i)
        if (attached.getReference(i).identifier == identifier)
            return i;
    return -1;
}

// While refresh attaches a new input it is not in the list yet, so its name comes from the
// system's list. An input found in neither gives an empty string.
juce::String MidiInputs::nameOf(const juce::String& identifier)
{
    const int index = indexOf(identifier);
    if (index >= 0 && attached.getReference(index).name.isNotEmpty())
        return attached.getReference(index).name;
    for (const auto& info : deviceSide->available())
        if (info.identifier == identifier)
            return info.name;
    return {};
}

void MidiInputs::unregisterCollectors(const juce::String& identifier)
{
    if (master == nullptr)
        return;
    // The input's earlier role is not recorded, so both collectors are removed.
    deviceSide->removeCallback(identifier, &master->sequencerCollector());
    deviceSide->removeCallback(identifier, &master->keyboardCollector());
}

void MidiInputs::refresh()
{
    const auto available = deviceSide->available();

    for (const auto& info : available)
    {
        if (indexOf(info.identifier) >= 0)
            continue;
        deviceSide->setEnabled(info.identifier, true);
        // Without a master processor this returns early, yet the input is still listed as open.
        // Later refreshes skip it, so reattachAll has to connect it once a master is set.
        attach(info.identifier);
        attached.add(info);
    }

    // Runs backwards because remove(i) shifts only entries already visited.
    for (int i = attached.size(); --i >= 0;)
    {
        const auto info = attached.getReference(i);
        const bool stillThere = std::any_of(available.begin(), available.end(),
                                            [&](const auto& a) { return a.identifier == info.identifier; });
        if (stillThere)
            continue;
        unregisterCollectors(info.identifier);
        detachController(info.identifier);
        // Closed as well, so that a device that comes back under the same identifier opens again.
        deviceSide->setEnabled(info.identifier, false);
        attached.remove(i);
    }
}

void MidiInputs::attach(const juce::String& identifier)
{
    if (master == nullptr)
        return;

    const bool sequencer = sequencerPortPredicate ? sequencerPortPredicate(identifier.toStdString()) : false;

    // Exactly one attachment per device.
    unregisterCollectors(identifier);
    detachController(identifier);

    if (sequencer)
    {
        deviceSide->addCallback(identifier, &master->sequencerCollector());
        return;
    }

    const auto* profile = vesk::app::findControllerProfile(nameOf(identifier));
    // Numbers are not reused: three keyboards numbered 1 to 3 become 4 to 6 after reattachAll.
    auto router = std::make_shared<vesk::app::ControllerRouter>(nextDeviceIndex++, profile);
    // Filled in before addCallback, since messages can arrive on another thread once the router is
    // registered.
    router->passThrough.store(&master->keyboardCollector());
    router->handler = controllerActionHandler;
    deviceSide->addCallback(identifier, router.get());
    routers[identifier.toStdString()] = std::move(router);
}

void MidiInputs::detachController(const juce::String& identifier)
{
    const auto it = routers.find(identifier.toStdString());
    if (it == routers.end())
        return;
    // Removed before the erase, which may destroy the router while the device side still points to
    // it.
    deviceSide->removeCallback(identifier, it->second.get());
    routers.erase(it);
}

void MidiInputs::reattachAll()
{
    // A copy: attaching never changes the list, but the loop should not depend on that.
    const auto inputs = attached;
    for (const auto& info : inputs)
        attach(info.identifier);
    // A note started under the old role may have its note-off arrive by the new route; the panic
    // ends it.
    if (master != nullptr)
        master->requestPanic();
}

std::vector<std::pair<std::string, std::string>> MidiInputs::list() const
{
    std::vector<std::pair<std::string, std::string>> result;
    result.reserve(static_cast<size_t>(attached.size()));
    for (const auto& info : attached)
        result.emplace_back(info.name.toStdString(), info.identifier.toStdString());
    return result;
}

void MidiInputs::setSequencerPortPredicate(SequencerPortPredicate predicate)
{
    sequencerPortPredicate = std::move(predicate);
}

void MidiInputs::setControllerActionHandler(ActionHandler handler)
{
    controllerActionHandler = std::move(handler);
    for (auto& [identifier, router] : routers)
        router->handler = controllerActionHandler;
}

void MidiInputs::followDeviceList(int intervalMs)
{
    poll.startTimer(intervalMs);
}

void MidiInputs::stopFollowingDeviceList()
{
    poll.stopTimer();
}

bool MidiInputs::checkDeviceList()
{
    // Sets make the comparison ignore order, so B, A against A, B is no change. Only identifiers
    // count: a new name alone triggers no refresh.
    std::set<juce::String> now;
    for (const auto& info : deviceSide->available())
        now.insert(info.identifier);
    std::set<juce::String> open;
    for (const auto& info : attached)
        open.insert(info.identifier);
    if (now == open)
        return false;
    refresh();
    return true;
}

std::shared_ptr<vesk::app::ControllerRouter> MidiInputs::routerFor(const juce::String& identifier) const
{
    const auto it = routers.find(identifier.toStdString());
    return it != routers.end() ? it->second : nullptr;
}

// Callbacks go before the routers and the master pointer they depend on. With both cleared, a
// second call, such as the destructor's, finds no callback to remove. The list of open inputs
// stays, and the devices are not closed here.
void MidiInputs::shutdown()
{
    poll.stopTimer();
    if (master != nullptr)
        for (const auto& info : attached)
            unregisterCollectors(info.identifier);
    for (const auto& [identifier, router] : routers)
        deviceSide->removeCallback(juce::String::fromUTF8(identifier.c_str()), router.get());
    routers.clear();
    master = nullptr;
}

juce::Array<juce::MidiDeviceInfo> DeviceManagerMidiDevices::available()
{
    return juce::MidiInput::getAvailableDevices();
}

void DeviceManagerMidiDevices::setEnabled(const juce::String& identifier, bool enabled)
{
    manager.setMidiInputDeviceEnabled(identifier, enabled);
}

void DeviceManagerMidiDevices::addCallback(const juce::String& identifier, juce::MidiInputCallback* callback)
{
    manager.addMidiInputDeviceCallback(identifier, callback);
}

void DeviceManagerMidiDevices::removeCallback(const juce::String& identifier,
                                              juce::MidiInputCallback* callback)
{
    manager.removeMidiInputDeviceCallback(identifier, callback);
}

} // namespace vesk::host
